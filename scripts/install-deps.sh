#!/usr/bin/env bash
# Installs what the builds and tests need, from Debian's archive only.
# Quick when everything is already there: it asks dpkg first.
set -euo pipefail

# gettext: msgfmt, xgettext and msgcmp make and check qtrc's catalogs (po/);
# locales: the tests read numbers under Japanese and German locales.
native_pkgs=(g++ cmake ninja-build googletest libbenchmark-dev libcli11-dev nlohmann-json3-dev libfmt-dev
             valgrind clang libclang-rt-14-dev ccache python3 gettext locales)
win_pkgs=(g++-mingw-w64-i686 wine wine32:i386 locales)
want=("${native_pkgs[@]}")
if [[ "${1:-}" != "--native-only" ]]; then
    want+=("${win_pkgs[@]}")
    # The language server's and the editor set-ups' tests. A Node.js that
    # brings its own npm is kept: Debian's npm package would replace it.
    want+=(neovim nodejs); command -v npm >/dev/null || want+=(npm)
    # VS Code itself (code-server, from npm) driven through Chromium: its
    # native modules build against these, and its search needs ripgrep.
    want+=(chromium ripgrep libkrb5-dev libxkbfile-dev libsecret-1-dev make)
    # Japanese text in the screenshots of qtrc dump --format html's page.
    want+=(fonts-ipafont-gothic)
fi

missing=()
for p in "${want[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
    SUDO=""; [[ $(id -u) -eq 0 ]] || SUDO=sudo
    if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        $SUDO dpkg --add-architecture i386
    fi
    echo "installing from Debian's archive: ${missing[*]}"
    # apt's chatter (debconf notes and the like) is shown only when it fails.
    log=$(mktemp)
    if ! { $SUDO apt-get update -qq &&
           DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; } \
           >"$log" 2>&1; then
        cat "$log"
        rm -f "$log"
        echo "could not install: ${missing[*]}"
        exit 1
    fi
    rm -f "$log"
fi

# Where the kernel cannot run 32-bit programs, emulate them for Wine.
if [[ " ${want[*]} " == *" wine32:i386 "* ]]; then
    SUDO=""; [[ $(id -u) -eq 0 ]] || SUDO=sudo
    $SUDO bash "$(dirname "${BASH_SOURCE[0]}")/wine32-emulation.sh"
fi

# Wine takes its ANSI code page from the Unix locale: Japanese gives 932.
# qtrc's tests speak Japanese, and read numbers under a locale whose
# decimal separator is a comma (German), where nothing may change.
for wanted_locale in ja_JP de_DE; do
    if [[ " ${want[*]} " == *" locales "* ]] && ! locale -a 2>/dev/null | grep -qi "^${wanted_locale}.utf8$"; then
        SUDO=""; [[ $(id -u) -eq 0 ]] || SUDO=sudo
        $SUDO localedef -i "$wanted_locale" -f UTF-8 "$wanted_locale.UTF-8"
    fi
done

# The editor set-ups' npm packages, as their lock files pin them (for the
# tests; a run of the example alone needs none).
[[ "${1:-}" == "--native-only" ]] || bash "$(dirname "${BASH_SOURCE[0]}")/npm-packages.sh"
