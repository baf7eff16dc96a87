#!/usr/bin/env bash
# Lets 32-bit (i386) Linux programs, and so 32-bit Wine, run on a kernel
# that cannot run them itself (some virtual machines boot with 32-bit
# emulation off; dmesg says so). Every i386 program then runs under
# qemu's user-mode emulation, started by binfmt_misc; the wineserver is
# the native 64-bit one. Does nothing where 32-bit programs already run.
# Needs root; safe to run again; binfmt registrations do not survive a
# reboot, so the test command runs it every time.
#
# Packages, all Debian's:
#   wine32-preloader:i386   without it each Wine process spends minutes
#                           reserving its address space under qemu
#   wine64                  the native wineserver (prefixes are made with
#                           WINEARCH=win32, so they stay 32-bit)
#   qemu-user >= 8          from bookworm-backports: bookworm's 7.2 crashes
#                           as soon as a Wine process has two threads
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

log() { echo "[wine32-emulation] $*"; }
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

if /lib/ld-linux.so.2 --version >/dev/null 2>&1 && [[ ! -e /proc/sys/fs/binfmt_misc/qemu-i386 ]]; then
    exit 0  # the kernel runs 32-bit programs itself
fi

# bookworm-backports, from the archive the machine already uses.
need_update=0
if ! grep -rqs '^[^#]*bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    source "$(dirname "${BASH_SOURCE[0]}")/apt-archive.sh"
    stanza=$(debian_archive_stanza deb bookworm-backports) ||
        { log "cannot add bookworm-backports (qemu-user 8 for 32-bit Wine)"; exit 1; }
    printf '%s\n' "$stanza" > /etc/apt/sources.list.d/bookworm-backports.sources
    log "added bookworm-backports from the machine's Debian archive"
    need_update=1
fi
[[ $need_update == 1 ]] && apt-get update -qq

missing=()
for p in wine32-preloader:i386 wine64; do installed "$p" || missing+=("$p"); done
if ((${#missing[@]})); then
    log "installing ${missing[*]}"
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
qv=$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null || true)
if [[ -z $qv ]] || dpkg --compare-versions "$qv" lt 1:8; then
    qpk=(qemu-user)
    installed qemu-user-static && qpk+=(qemu-user-static)  # an old one would conflict
    log "installing ${qpk[*]} from bookworm-backports"
    apt-get install -y -qq --no-install-recommends -t bookworm-backports "${qpk[@]}" >/dev/null
fi

WRAPPER=/usr/local/libexec/qemu-binfmt/qemu-i386-wrapper
BINFMT_DIR=/proc/sys/fs/binfmt_misc
ENTRY=qemu-i386
# i386 ELF executables and shared objects (e_machine 3); same magic/mask as Debian's qemu-user-binfmt
MAGIC='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
MASK='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
FLAGS=PF   # P: keep the original argv[0]; F: open the interpreter at registration time

{
        # binfmt_misc (flags PF) calls: WRAPPER <path-of-i386-binary> <orig-argv0> <args...>
    # -B 0 (guest_base 0): guest addresses == host addresses, so the native
    # wineserver64 can read/write an emulated process's memory (ReadProcessMemory,
    # WriteProcessMemory, winedbg backtraces).
    want_wrapper='#!/bin/sh
# binfmt_misc interpreter for i386 ELF (scripts/wine32-emulation.sh)
bin=$1; a0=$2; shift 2
exec /usr/bin/qemu-i386 -B 0 -0 "$a0" "$bin" "$@"'
    wrapper_changed=0
    if [ "$(cat "$WRAPPER" 2>/dev/null || true)" != "$want_wrapper" ]; then
        mkdir -p "$(dirname "$WRAPPER")"
        printf '%s\n' "$want_wrapper" > "$WRAPPER.tmp"
        chmod 755 "$WRAPPER.tmp"; mv -f "$WRAPPER.tmp" "$WRAPPER"
        wrapper_changed=1
    fi
    if [ ! -e "$BINFMT_DIR/register" ]; then
        mkdir -p "$BINFMT_DIR"
        mount -t binfmt_misc binfmt_misc "$BINFMT_DIR"
    fi
    cur_interp=$(sed -n 's/^interpreter //p' "$BINFMT_DIR/$ENTRY" 2>/dev/null || true)
    cur_flags=$(sed -n 's/^flags: //p' "$BINFMT_DIR/$ENTRY" 2>/dev/null || true)
    if [ "$cur_interp" != "$WRAPPER" ] || [ "$cur_flags" != "$FLAGS" ] || [ "$wrapper_changed" = 1 ] \
       || ! grep -qx enabled "$BINFMT_DIR/$ENTRY" 2>/dev/null; then
        [ -e "$BINFMT_DIR/$ENTRY" ] && echo -1 > "$BINFMT_DIR/$ENTRY"
        echo ":$ENTRY:M::$MAGIC:$MASK:$WRAPPER:$FLAGS" > "$BINFMT_DIR/register"
        log "registered binfmt_misc entry $ENTRY -> $WRAPPER"
    fi
    grep -qx enabled "$BINFMT_DIR/status" || echo 1 > "$BINFMT_DIR/status"
}

/lib/ld-linux.so.2 --version >/dev/null || { echo "i386 ELF still not runnable" >&2; exit 1; }
