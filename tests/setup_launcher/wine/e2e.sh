#!/usr/bin/env bash
# End-to-end runs of the real TSY41.dll under Wine, called by Wine's own
# rundll32 as an installer calls it, in a prefix of the tests' own with
# the Japanese code page (932).
#
#   e2e.sh prepare          make or refresh the prefix (ctest fixture)
#   e2e.sh run SCENARIO     one scenario: build its world, run, compare
#   e2e.sh finish           stop the prefix's server
#   e2e.sh list             the scenarios
#
# Environment: TSY41_BIN (TSY41.dll, box_answerer.exe, start_recorder.exe,
# winspool.drv), TSY41_PREFIX (the prefix), TSY41_WORK (drive folders).
#
# What stands in for what: box_answerer.exe answers the boxes and writes
# down each one (caption, text, buttons, topmost = system-modal);
# start_recorder.exe is SETUP.EXE on the media and TSY41.EXE in the system
# directory, and writes down its command line and directory; the
# test-double winspool.drv lists the printers of printers.txt and writes
# down every spooler call, since Wine keeps no printer status. Drives are
# folders linked into dosdevices with their type in the registry.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../.." && pwd)
export WINEPREFIX=${TSY41_PREFIX:?TSY41_PREFIX: the tests prefix}
bin=${TSY41_BIN:-}
work=${TSY41_WORK:-}
export WINEDEBUG=-all
export LC_ALL=ja_JP.UTF-8
unset DISPLAY
base_overrides="mscoree,mshtml="
testdir=$WINEPREFIX/drive_c/tsy41test
system32=$WINEPREFIX/drive_c/windows/system32
printer_key='System\CurrentControlSet\Control\Print\Printers\Kavro Lumora 7100X'

wine_run() { WINEDLLOVERRIDES=$base_overrides bash "$root/scripts/wine-exec.sh" "$@"; }
server_down() { wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true; }

# The bytes of a text in code page 932, in hex, as box_answerer writes them.
hex() { printf '%s' "$1" | iconv -f UTF-8 -t CP932 | od -An -v -tx1 | tr -d ' \n'; }

caption="Tessaly ｾｯﾄｱｯﾌﾟ"
confirm_text=$'TessalyおよびKavro NetSpool Systemを\nインストールします。\n\nTessalyおよびKavro NetSpool Systemを\nインストールしない場合は[ｷｬﾝｾﾙ]を選択し\nセットアッププログラムを終了してください。\n\nKavro NetSpool SystemはLANボード標準\n装備のプリンタやLANボード、LANアダプタを使用し\nたピアツーピアネットワーク印刷時に必要です。'
insert_text="'ZKLDディスク #1'を挿入して[OK]を押してください。"
quit_text="Tessaly をインストールせずに終了しますか？"
cancelled_text=$'Tessaly のインストールを中止しました。\nTessalyをインストールするには、SETUP.EXEを起動してください。'
failed_text=$'Tessaly のインストールに失敗しました。\nTessalyをインストールするには、SETUP.EXEを起動してください。'

prepare() {
    : "${bin:?TSY41_BIN}" "${work:?TSY41_WORK}"
    mkdir -p "$work"
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
        wine_run wineboot -i
    fi
    wine_run reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
    server_down
    # HKEY_CURRENT_CONFIG\System is volatile in Wine; a non-volatile key
    # below it needs its parents on file.
    local section='[System\\CurrentControlSet\\Hardware Profiles\\Current\\System\\CurrentControlSet\\Control\\Print\\Printers]'
    grep -qF "$section" "$WINEPREFIX/system.reg" || printf '\n%s\n' "$section" >>"$WINEPREFIX/system.reg"
    mkdir -p "$testdir"
    cp "$bin/TSY41.dll" "$bin/box_answerer.exe" "$bin/start_recorder.exe" "$testdir/"
    # Loaded instead of Wine's own only where WINEDLLOVERRIDES asks for it.
    cp "$bin/winspool.drv" "$system32/winspool.drv"
}

# --- The world of one scenario ---------------------------------------------

reg_lines=()
answers=()
expected_boxes=()
expected_starts=()
expected_spooler=()
expected_key=no
world=""

platform() {
    reg_lines+=("[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\rundll32.exe]")
    case $1 in
    win98) reg_lines+=('"Version"="win98"') ;;
    nt) reg_lines+=('"Version"="winxp"') ;;
    esac
}

# drive LETTER cdrom|floppy|hd
world_has_drives=0
drive() {
    world_has_drives=1
    mkdir -p "$world/drive_$1"
    ln -sfn "$world/drive_$1" "$WINEPREFIX/dosdevices/$1:"
    reg_lines+=("[HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives]" "\"$1:\"=\"$2\"")
}

# media LETTER [FOLDER/BELOW/ROOT]: LM7100X.INI and SETUP.EXE
media() {
    local folder=$world/drive_$1/${2:-}
    mkdir -p "$folder"
    : >"$folder/LM7100X.INI"
    cp "$bin/start_recorder.exe" "$folder/SETUP.EXE"
}

# disk NAME: a disk #1 that box_answerer can put in (C:\tsy41test\disks\NAME)
disk() {
    local folder=$testdir/disks/$1
    mkdir -p "$folder"
    : >"$folder/LM7100X.INI"
    : >"$folder/TSY41.DL_"
    cp "$bin/start_recorder.exe" "$folder/SETUP.EXE"
}

marker() { mkdir -p "$world/drive_$1/${2:-}"; : >"$world/drive_$1/${2:-}/TSY41.DL_"; }

# mru NAME VALUE (NAME empty: the unnamed value)
mru() {
    local value=${2//\\/\\\\}
    reg_lines+=("[HKEY_CURRENT_USER\\InstallLocationsMRU]")
    if [[ -z $1 ]]; then reg_lines+=("@=\"$value\""); else reg_lines+=("\"$1\"=\"$value\""); fi
}

product() { reg_lines+=("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kavro\\Tessaly\\Printers\\Lumora 7100X]"); }
companion() { cp "$bin/start_recorder.exe" "$system32/TSY41.EXE"; }
printer() { printf '%s|%s|%s\n' "$1" "$2" "$3" >>"$testdir/printers.txt"; }

expect_box() {
    local text buttons=ok,cancel topmost=1
    case $1 in
    confirm) text=$confirm_text topmost=0 ;;
    insert) text=$insert_text ;;
    quit) text=$quit_text ;;
    cancelled) text=$cancelled_text buttons=ok ;;
    failed) text=$failed_text buttons=ok ;;
    esac
    expected_boxes+=("box owner=none caption=$(hex "$caption") text=$(hex "$text") buttons=$buttons topmost=$topmost")
}
expect_start() { expected_starts+=("start cmd=$1 dir=$2"); }
expect_spooler() { expected_spooler+=("$@"); }

# The spooler calls for one matching printer that goes through.
printer_handled() {
    expect_spooler "OpenPrinterA \"$1\" datatype=null devmode=null access=0xF000C" \
        "GetPrinterA \"$1\" level=2 buffer=null size=0 -> 0" \
        "GetPrinterA \"$1\" level=2 buffer=given size=needed" \
        "SetPrinterA \"$1\" level=2 command=0 status=$2 others=as-read" \
        "ClosePrinter \"$1\""
}
listing() {
    expect_spooler "EnumPrintersA flags=2 name=null level=2 size=0${1:+ -> 0}" \
        "EnumPrintersA flags=2 name=null level=2 size=needed"
}

# --- Scenarios -------------------------------------------------------------

scenario_nt_starts_companion() {
    platform nt
    companion
    answers=(ok)
    expect_box confirm
    expect_start '"C:\windows\system32\TSY41.EXE"' 'C:\tsy41test'
}

scenario_nt_product_set_up() {
    platform nt
    product
    companion
}

scenario_nt_cancel_starts_nothing() {
    platform nt
    companion
    answers=(cancel)
    expect_box confirm
}

scenario_win98_product_set_up_still_repairs() {
    platform win98
    product
    printer Front "Kavro Lumora 7100X" 100000
    answers=()
    listing fails
    printer_handled Front 0x0
    expected_key=yes
}

scenario_win98_recorded_cdrom_folder() {
    platform win98
    drive d cdrom
    media d SOURCE/Disk1
    mru MRUList a
    mru a 'D:\SOURCE\PRINTER'
    printer Front "Kavro Lumora 7100X" 100000
    printer Back "Lumora 7100X" 100080
    printer Office "Other Printer" 100000
    answers=(ok)
    listing fails
    printer_handled Front 0x0
    printer_handled Back 0x100080
    expect_box confirm
    expect_start '"D:\SOURCE\Disk1\setup.exe" /d' 'D:\SOURCE\Disk1'
    expected_key=yes
}

scenario_win98_blank_and_double_byte_folder() {
    platform win98
    drive d cdrom
    media d "My Disks/Disk1"
    mru MRUList a
    mru a 'D:\My Disks\ソフト'
    answers=(ok)
    expect_spooler "EnumPrintersA flags=2 name=null level=2 size=0"
    expect_box confirm
    expect_start '"D:\My Disks\Disk1\setup.exe" /d' 'D:\My Disks\Disk1'
}

scenario_win98_scan_finds_cdrom() {
    platform win98
    drive a floppy
    media a
    drive e cdrom
    media e LM7100X/DISK1
    answers=(ok)
    expect_spooler "EnumPrintersA flags=2 name=null level=2 size=0"
    expect_box confirm
    expect_start '"E:\LM7100X\DISK1\setup.exe" /d' 'E:\LM7100X\DISK1'
}

scenario_win98_disk_changed_at_prompt() {
    platform win98
    drive a floppy
    marker a
    disk one
    answers=(ok ok 'ok:swap=A:\=C:\tsy41test\disks\one')
    expect_spooler "EnumPrintersA flags=2 name=null level=2 size=0"
    expect_box confirm
    expect_box insert
    expect_box insert
    expect_start '"A:\setup.exe" /d' 'A:\'
}

scenario_win98_insert_disk_given_up() {
    platform win98
    drive a floppy
    marker a
    answers=(ok cancel cancel cancel ok ok)
    expect_spooler "EnumPrintersA flags=2 name=null level=2 size=0"
    expect_box confirm
    expect_box insert
    expect_box quit
    expect_box insert
    expect_box quit
    expect_box cancelled
}

scenario_win98_no_media_fails() {
    platform win98
    drive d cdrom
    answers=(ok ok)
    expect_spooler "EnumPrintersA flags=2 name=null level=2 size=0"
    expect_box confirm
    expect_box failed
}

# --- Running ---------------------------------------------------------------

compare() {
    local what=$1 file=$2
    shift 2
    local expected actual
    expected=$(printf '%s\n' "$@" | sed '/^$/d')
    actual=$(sed '/^$/d' "$file" 2>/dev/null || true)
    if [[ $expected != "$actual" ]]; then
        echo "FAIL: $what differ" >&2
        diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") >&2 || true
        return 1
    fi
}

run() {
    local name=$1
    : "${bin:?TSY41_BIN}" "${work:?TSY41_WORK}"
    declare -F "scenario_$name" >/dev/null || { echo "no scenario $name" >&2; exit 2; }
    server_down
    world=$work/$name
    rm -rf "$world" "$testdir/disks"
    mkdir -p "$world"
    rm -f "$testdir"/boxes.log* "$testdir/starts.log" "$testdir/spooler.log" "$testdir/printers.txt" \
        "$system32/TSY41.EXE"
    for letter in a b d e; do rm -f "$WINEPREFIX/dosdevices/$letter:"; done
    reg_lines=(
        "[-HKEY_CURRENT_USER\\InstallLocationsMRU]"
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Kavro]"
        "[-HKEY_CURRENT_CONFIG\\$printer_key]"
        "[-HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\rundll32.exe]"
        "[-HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives]"
    )
    "scenario_$name"

    { echo "REGEDIT4"; echo; printf '%s\n' "${reg_lines[@]}"; } | iconv -f UTF-8 -t CP932 >"$testdir/world.reg"
    wine_run regedit /S 'C:\tsy41test\world.reg'
    # Drive types are read when the server starts; a world without drives
    # keeps the server that is up (a start costs seconds under emulation).
    if [[ $world_has_drives == 1 ]]; then server_down; fi

    cd "$testdir"
    wine_run 'C:\tsy41test\box_answerer.exe' 'C:\tsy41test\boxes.log' "${answers[@]}" &
    local answerer=$!
    for _ in $(seq 600); do [[ -f $testdir/boxes.log.ready ]] && break; sleep 0.1; done
    # Wine's rundll32 exits 0 even when it finds no DLL or no export, so
    # its status says nothing: the registry trace shows what RunSetup did.
    WINEDLLOVERRIDES="$base_overrides;winspool.drv=n" WINEDEBUG=-all,trace+reg timeout 300 \
        bash "$root/scripts/wine-exec.sh" rundll32.exe 'C:\tsy41test\TSY41.dll,RunSetup' 2>"$world/rundll32.trace" || true
    : >"$testdir/boxes.log.stop"
    wait "$answerer" || true
    # Asked while the server is still up: a server start costs seconds
    # where 32-bit programs are emulated.
    local key=no
    wine_run reg query "HKCC\\$printer_key" >/dev/null 2>&1 && key=yes
    # The started programs run on their own: the server ends when every
    # program of the prefix has ended, so whatever was started has written.
    timeout 120 wineserver -w || true
    server_down

    local failed=0
    # Every path of RunSetup asks whether the product is set up: a
    # run that never opened the product key never reached RunSetup, and
    # its empty logs would match a scenario that expects none.
    if ! grep -q 'Kavro\\\+Tessaly\\\+Printers\\\+Lumora 7100X' "$world/rundll32.trace"; then
        echo "FAIL: RunSetup did not run: the product key was never opened (trace: $world/rundll32.trace)" >&2
        failed=1
    fi
    compare "message boxes" "$testdir/boxes.log" "${expected_boxes[@]}" || failed=1
    compare "started programs" "$testdir/starts.log" "${expected_starts[@]}" || failed=1
    compare "spooler calls" "$testdir/spooler.log" "${expected_spooler[@]}" || failed=1
    if [[ $key != "$expected_key" ]]; then
        echo "FAIL: printer key exists: $key, expected $expected_key" >&2
        failed=1
    fi
    ((failed == 0)) && echo "scenario $name: as expected"
    return $failed
}

case ${1:-} in
prepare) prepare ;;
run) run "${2:?scenario}" ;;
finish) server_down ;;
list) declare -F | sed -n 's/^declare -f scenario_//p' ;;
*) echo "usage: e2e.sh prepare | run SCENARIO | finish | list" >&2; exit 2 ;;
esac
