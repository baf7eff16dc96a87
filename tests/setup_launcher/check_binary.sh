#!/usr/bin/env bash
# Checks what the built library shows the outside world.
#   check_binary.sh native libTSY41.so   only DllEntryPoint and RunSetup are exported
#   check_binary.sh win32 TSY41.dll OBJDUMP
#       exports exactly DllEntryPoint @1 and RunSetup @2, undecorated, and
#       imports exactly the Win32 functions the launcher calls, from the
#       four system DLLs and nothing else (no C runtime)
set -euo pipefail
mode=$1 library=$2

fail() { echo "FAIL: $*" >&2; exit 1; }

if [[ $mode == native ]]; then
    exported=$(nm -D --defined-only "$library" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sort | tr '\n' ' ')
    [[ $exported == "DllEntryPoint RunSetup " ]] || fail "exported: $exported"
    echo "exports: $exported"
    exit 0
fi

objdump=$3
dump=$("$objdump" -p "$library")

# The name table lists "[index] name"; with ordinal base 1 the index is ordinal - 1.
names=$(awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^[[:space:]]*$/ {on=0} on {print}' <<<"$dump" |
        sed -E 's/^\s*\[\s*([0-9]+)\]\s+(\S+).*/\1 \2/' | tr '\n' ';')
base=$(sed -nE 's/^Ordinal Base\s+([0-9]+).*/\1/p' <<<"$dump")
[[ $base == 1 ]] || fail "ordinal base $base"
[[ $names == "0 DllEntryPoint;1 RunSetup;" ]] || fail "export names: $names"

imports=$(awk '/DLL Name:/ {dll=$3; next} dll && /^[[:space:]]+[0-9a-f]+[[:space:]]+[0-9]+[[:space:]]+[^[:space:]]+/ {print dll ":" $3} /^[[:space:]]*$/ {dll=""}' \
          <<<"$dump" | sort | tr '\n' ' ')
expected="ADVAPI32.dll:RegCloseKey ADVAPI32.dll:RegCreateKeyExA ADVAPI32.dll:RegOpenKeyExA \
ADVAPI32.dll:RegQueryValueExA KERNEL32.dll:CloseHandle KERNEL32.dll:CreateProcessA KERNEL32.dll:GetDriveTypeA \
KERNEL32.dll:GetSystemDirectoryA KERNEL32.dll:GetVersionExA KERNEL32.dll:GlobalAlloc KERNEL32.dll:GlobalFree \
KERNEL32.dll:GlobalLock KERNEL32.dll:GlobalUnlock KERNEL32.dll:IsDBCSLeadByte KERNEL32.dll:SearchPathA \
KERNEL32.dll:SetCurrentDirectoryA KERNEL32.dll:Sleep KERNEL32.dll:lstrcatA KERNEL32.dll:lstrcmpA \
KERNEL32.dll:lstrcpyA KERNEL32.dll:lstrcpynA KERNEL32.dll:lstrlenA USER32.dll:MessageBoxA USER32.dll:wsprintfA \
WINSPOOL.DRV:ClosePrinter WINSPOOL.DRV:EnumPrintersA WINSPOOL.DRV:GetPrinterA WINSPOOL.DRV:OpenPrinterA \
WINSPOOL.DRV:SetPrinterA "
[[ $imports == "$expected" ]] || fail "imports differ:
  got:      $imports
  expected: $expected"
grep -q "VS_VERSION_INFO\|\.rsrc" <<<"$dump" || fail "no resource section"
echo "exports: $names imports: $(wc -w <<<"$imports") functions"
