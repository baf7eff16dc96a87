#!/usr/bin/env bash
# Runs a Windows program under Wine in the build's own prefix, with the
# Japanese ANSI code page (932) and no display. ctest uses it as the
# emulator of the win32 build; it works by hand as well.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/../build/win32/wineprefix}
export WINEARCH=${WINEARCH:-win32}  # a new prefix stays 32-bit
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export LC_ALL=ja_JP.UTF-8
unset DISPLAY
exec wine "$@"
