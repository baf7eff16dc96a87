#!/usr/bin/env bash
# Checks a built Windows DLL as a whole image, for the oldest machines it
# ships to (i486 and Windows 95) and for reproducible bytes:
#   - no instruction newer than the i486: no Pentium (cpuid, rdtsc,
#     cmpxchg8b), P6 (cmov, fcmov, fcomi, long nops) or later instruction,
#     and no MMX, SSE or AVX register;
#   - subsystem Windows GUI, version 4.0;
#   - no symbol table, no .eh_frame, no debug sections;
#   - no time stamp: file header, export, import and resource directories.
# Prints one line per fault and exits 1 when there is any.
#   check-dll-image.sh DLL
set -euo pipefail
export LC_ALL=C
dll=$1
name=$(basename "$dll")
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
status=0
fault() { echo "$name: $*"; status=1; }

# Little-endian fields at byte offsets of the file.
u16() { od -An -t u2 -j "$1" -N 2 "$dll" | tr -d ' '; }
u32() { od -An -t u4 -j "$1" -N 4 "$dll" | tr -d ' '; }

pe=$(u32 60)
if [[ $(od -An -c -j "$pe" -N 4 "$dll" | tr -d ' ') != 'PE\0\0' ]]; then
    echo "$name: not a PE image"
    exit 1
fi
optional=$((pe + 24))

[[ $(u16 $((pe + 4))) == 332 ]] || fault "machine is not i386 (0x14c)"
stamp=$(u32 $((pe + 8)))
[[ $stamp == 0 ]] || fault "file header time stamp is $stamp, not 0"
symbols_at=$(u32 $((pe + 12))) symbol_count=$(u32 $((pe + 16)))
[[ $symbols_at == 0 && $symbol_count == 0 ]] ||
    fault "carries a symbol table ($symbol_count symbols at offset $symbols_at)"
subsystem=$(u16 $((optional + 68)))
subsystem_version=$(u16 $((optional + 48))).$(u16 $((optional + 50)))
[[ $subsystem == 2 ]] || fault "subsystem is $subsystem, not 2 (Windows GUI)"
[[ $subsystem_version == 4.0 ]] || fault "subsystem version is $subsystem_version, not 4.0"

# Section names: PE keeps eight characters (".eh_fram"); longer names
# ("/4", for .debug_info) point into the symbol table's strings.
sections=$("$objdump" -h "$dll" | awk '$1 ~ /^[0-9]+$/ {print $2}')
grep -q '^\.eh_fram' <<<"$sections" && fault "carries an .eh_frame section (unwind tables)"
grep -qE '^(\.debug|\.stab|/[0-9])' <<<"$sections" && fault "carries debug sections: $(grep -E '^(\.debug|\.stab|/[0-9])' <<<"$sections" | tr '\n' ' ')"

# Time stamps inside the directories, as objdump shows them.
headers=$("$objdump" -p "$dll")
export_stamp=$(awk -F'\t' '/^Time\/Date stamp/ {print $NF}' <<<"$headers")
[[ -z $export_stamp || $export_stamp =~ ^0+$ ]] || fault "export directory time stamp is $export_stamp, not 0"
# Import descriptor rows: "vma lookup-table time-stamp forward-chain name first-thunk".
awk '/^ vma: +Hint/ {rows = 1; next}
     rows && /^ [0-9a-f]+\t[0-9a-f]+ [0-9a-f]+ / {if ($3 !~ /^0+$/) print $3}
     /DLL Name:/ {rows = 0}' <<<"$headers" | grep -q . && fault "an import descriptor carries a time stamp"
grep -E 'Table: Char: [0-9]+, Time: ' <<<"$headers" | grep -qv 'Time: 00000000,' &&
    fault "a resource directory carries a time stamp"

# Instructions newer than the i486, and the registers of MMX and later.
# ud2 stays allowed: it is an invalid opcode on every processor.
newer='((lock|rep[a-z]*) )*(cmov|fcmov|fcomi|fucomi|rdpmc|sysenter|sysexit|cpuid|rdtsc|rdmsr|wrmsr|cmpxchg8b|rsm|emms|femms|pf|pi2f|pswapd|fxsave|fxrstor|ldmxcsr|stmxcsr|prefetch|movnti|lfence|mfence|sfence|clflush|popcnt|lzcnt|tzcnt|movbe|crc32|endbr32|rdrand|nop[wl]? +[^ ])'
code=$("$objdump" -d --no-show-raw-insn "$dll" | awk -F'\t' 'NF >= 2 && $1 ~ /^ *[0-9a-f]+:$/ {print $1 " " $2}')
report_code() {  # what, matching lines
    [[ -n $2 ]] || return 0
    fault "$1 ($(wc -l <<<"$2") of them), first:"
    head -3 <<<"$2"
}
report_code "instructions newer than the i486" "$(grep -E "^ *[0-9a-f]+: $newer" <<<"$code" || true)"
report_code "MMX, SSE or AVX registers" "$(grep -E '%[xyz]?mm[0-9]' <<<"$code" || true)"

if [[ $status -eq 0 ]]; then echo "$name: an i486, Windows GUI 4.0 image with no symbols, unwind tables or time stamps"; fi
exit $status
