#!/usr/bin/env bash
# Pictures of every message box RunSetup can show, taken from the real
# TSY41.dll (win32 build) under Wine with a Japanese font, on a virtual X
# display of its own (Xvfb). setup_launcher/README.md shows them, so a
# reviewer who reads no Shift-JIS bytes can check texts, buttons and icons.
# Not part of the tests.
#
#   bash scripts/launcher-screenshots.sh [OUTPUT_FOLDER]
#
# Writes confirmation.png, insert-disk.png, quit-question.png,
# cancellation.png and failure.png (default: setup_launcher/screenshots).
# Builds TSY41.dll when the win32 build lacks it, and installs the X
# packages it needs. Works in a Wine prefix of its own, made in the
# Japanese locale after the font is there (build/screenshots/).
#
# Two runs on Windows 98, the box answered as a user would:
#   a floppy with the set's marker but not disk #1: confirmation (OK),
#     insert disk (Cancel), quit question (OK), cancellation (OK);
#   no media anywhere: confirmation (OK), failure (OK).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD
out=${1:-setup_launcher/screenshots}
work=$root/build/screenshots
dll=build/win32/bin/TSY41.dll
caption='^Tessaly '
# Every Wine process starts slowly where 32-bit programs are emulated.
box_timeout=${SCREENSHOT_TIMEOUT:-300}

say() { echo "== $*"; }
fail() { echo "launcher-screenshots: $*" >&2; exit 1; }

# --- What it needs ----------------------------------------------------------

bash scripts/install-deps.sh
wanted=(xvfb xdotool imagemagick fonts-ipafont-gothic fonts-wine xauth)
missing=()
for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    SUDO=""; [[ $(id -u) -eq 0 ]] || SUDO=sudo
    say "installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
source scripts/wine-prefix.sh
reason=$(wine_usable) || fail "$reason"

if [[ ! -f build/win32/CMakeCache.txt ]]; then
    cmake --preset win32 >/dev/null
fi
cmake --build --preset win32 --target TSY41 >/dev/null
[[ -f $dll ]] || fail "$dll was not built"

# --- Display and prefix -----------------------------------------------------

export WINEPREFIX=$work/wineprefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=ja_JP.UTF-8
mkdir -p "$work" "$out"

display=""
for n in $(seq 70 99); do
    if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then display=$n; break; fi
done
[[ -n $display ]] || fail "no free X display number between 70 and 99"
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
rundll_pid=""
cleanup() {
    if [[ -n $rundll_pid ]]; then kill "$rundll_pid" 2>/dev/null || true; fi
    wineserver -k 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.2; done

server_down() { wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true; }

# A prefix made in another locale, or before the font, keeps box fonts
# without Japanese glyphs: it is made anew unless this script made it.
made=$WINEPREFIX/.made-for-screenshots
if [[ ! -f $made ]]; then
    say "making the Wine prefix (Japanese locale)"
    rm -rf "$WINEPREFIX"
    timeout 900 wineboot -i </dev/null >/dev/null 2>&1 || fail "wineboot failed"
    wineserver -w
    : >"$made"
fi

# Settings the server reads at its start: a virtual desktop (it draws the
# boxes' frames and captions), a real display, and the floppy drive A:.
floppy=$work/floppy
mkdir -p "$floppy"
ln -sfn "$floppy" "$WINEPREFIX/dosdevices/a:"
{
    printf 'REGEDIT4\n\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\n"Desktop"="Default"\n\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\n"Default"="800x600"\n\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\n"Graphics"=-\n\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\rundll32.exe]\n"Version"="win98"\n\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives]\n"a:"="floppy"\n\n'
    printf '[-HKEY_CURRENT_USER\\InstallLocationsMRU]\n\n'
    printf '[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Kavro]\n'
} >"$WINEPREFIX/drive_c/screenshots.reg"
timeout 300 wine regedit /S 'C:\screenshots.reg' </dev/null >/dev/null 2>&1 || fail "regedit failed"
server_down
cp "$dll" "$WINEPREFIX/drive_c/TSY41.dll"

# --- The boxes --------------------------------------------------------------

box_ids() { xdotool search --onlyvisible --name "$caption" 2>/dev/null || true; }

# Waits for a box other than the one answered before; prints its window.
next_box() {
    local previous=$1 deadline=$((SECONDS + box_timeout)) id
    while ((SECONDS < deadline)); do
        for id in $(box_ids); do
            if [[ $id != "$previous" ]]; then echo "$id"; return 0; fi
        done
        sleep 1
    done
    return 1
}

shot() {  # shot WINDOW NAME
    local window=$1 file=$out/$2.png
    # Clicked on its caption, the box is the active window and draws so.
    local _
    for _ in 1 2; do
        xdotool mousemove --window "$window" 40 8 click 1 2>/dev/null || true
        sleep 2  # let the emulated Wine repaint
    done
    import -window "$window" "$work/$2.png"
    # No time stamps or other chunks that change from run to run.
    convert "$work/$2.png" -strip "$file"
    echo "   $file ($(identify -format '%wx%h' "$file"))"
}

# run_setup "NAME:KEY" ...: one call of RunSetup; each box in turn is
# photographed as NAME (unless "-") and answered with KEY.
run_setup() {
    say "RunSetup: $*"
    (cd "$WINEPREFIX/drive_c" && exec timeout $((box_timeout * 4)) wine rundll32.exe 'C:\TSY41.dll,RunSetup' \
        </dev/null >"$work/rundll32.log" 2>&1) &
    rundll_pid=$!
    local previous="" step name key window
    for step in "$@"; do
        name=${step%%:*} key=${step##*:}
        window=$(next_box "$previous") || fail "no box for $name within $box_timeout s; visible windows: $(
            xdotool search --onlyvisible --name . 2>/dev/null | while read -r w; do
                printf '[%s] ' "$(xdotool getwindowname "$w")"; done)"
        [[ $name == - ]] || shot "$window" "$name"
        xdotool key --window "$window" "$key" 2>/dev/null
        previous=$window
    done
    wait "$rundll_pid" || fail "rundll32 did not end after the last box"
    rundll_pid=""
    [[ -z $(box_ids) ]] || fail "a box is still shown after the last one"
    wineserver -w
}

say "prefix $WINEPREFIX, display $DISPLAY"
: >"$floppy/TSY41.DL_"
run_setup confirmation:Return insert-disk:Escape quit-question:Return cancellation:Return
rm -f "$floppy/TSY41.DL_"
run_setup -:Return failure:Return
say "done: $(du -ch "$out"/*.png | tail -1 | cut -f1) in $out"
