#!/usr/bin/env bash
# Headless Neovim (Debian's 0.7) with editors/nvim on its runtime path.
#   nvim_test.sh filetype     the filetype detection and the highlighting
#   nvim_test.sh lsp QTRC     Neovim's LSP client against `qtrc lsp`;
#                             skipped, with the reason, while qtrc has no
#                             lsp command
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
command -v nvim >/dev/null || { echo "nvim is missing (scripts/install-deps.sh installs it)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The scripts' shared harness (harness.lua) is found through NVIM_TESTS.
export NVIM_TESTS="$here/nvim"
run_nvim() {
    timeout 120 nvim --headless -u NONE -i NONE -n \
        --cmd "set rtp^=$here/../../editors/nvim" \
        -c 'filetype plugin on' -c 'syntax on' -c "luafile $1" 2>&1
}

case "$1" in
filetype)
    run_nvim "$here/nvim/filetype_test.lua"
    run_nvim "$here/nvim/syntax_test.lua" ;;
lsp)
    qtrc="$2"
    if ! "$qtrc" lsp --help >/dev/null 2>&1; then
        echo "SKIPPED: this qtrc has no 'lsp' command yet"
        exit 77
    fi
    # A copy: the editor may leave files beside what it opens.
    cp "$here/nvim/shift-jis.txt" "$work/"
    QTRC="$qtrc" FIXTURE="$work/shift-jis.txt" run_nvim "$here/nvim/lsp_test.lua"
    # The server's language: Neovim in the C.UTF-8 locale, where the
    # script's :language messages alone chooses.
    (unset LANGUAGE LC_ALL LC_MESSAGES; LANG=C.UTF-8 QTRC="$qtrc" run_nvim "$here/nvim/lsp_language_test.lua") ;;
*)
    echo "usage: nvim_test.sh filetype | lsp QTRC"; exit 2 ;;
esac
