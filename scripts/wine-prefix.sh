# Sourced by scripts/test.sh: the Wine side of the test run.
#
#   wine_usable         0 when 32-bit Windows programs can run here;
#                       otherwise prints why and returns 1
#   wine_prefix_start   make the build's prefix if needed, start its server
#   wine_prefix_stop    end that server
#
# 32-bit Wine needs 32-bit (i386) Linux programs to run: natively, or
# through the emulation that scripts/wine32-emulation.sh sets up where the
# kernel cannot run them.

WINE_PREFIX_DIR=${WINEPREFIX:-$PWD/build/win32/wineprefix}

wine_usable() {
    if ! command -v wine >/dev/null; then
        echo "wine is not installed"
        return 1
    fi
    if ! timeout 60 /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
        echo "32-bit (i386) programs cannot run on this machine"
        return 1
    fi
    return 0
}

wine_prefix_start() {
    export WINEPREFIX=$WINE_PREFIX_DIR WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY
    # The Japanese locale goes to Wine's processes alone: this shell may
    # have started before the locale was made, and would only warn.
    local japanese=(env LC_ALL=ja_JP.UTF-8)
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
        echo "making the Wine prefix ${WINEPREFIX#"$PWD"/}"
        mkdir -p "$WINEPREFIX"
        timeout 600 "${japanese[@]}" wineboot -i </dev/null >/dev/null 2>&1
        wineserver -w
    fi
    # A persistent server: without it every test waits for the one that
    # holds ctest's output pipe. A server left by an interrupted run would
    # make -p fail, so that one is ended first.
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    wineserver -p
    timeout 120 "${japanese[@]}" wine cmd /c exit 0 </dev/null >/dev/null 2>&1
}

wine_prefix_stop() {
    WINEPREFIX=$WINE_PREFIX_DIR wineserver -k 2>/dev/null || true
}
