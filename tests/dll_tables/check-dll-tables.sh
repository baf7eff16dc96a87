#!/usr/bin/env bash
# Checks a DLL's export and import tables against the expected lists:
# exports as "ORDINAL NAME", imports as "DLL FUNCTION", one a line.
set -euo pipefail
dll=$1 expected_exports=$2 expected_imports=$3
table=$(${OBJDUMP:-i686-w64-mingw32-objdump} -p "$dll")

# "[Ordinal/Name Pointer] Table" rows are "[index] name"; ordinal = base + index.
actual_exports=$(awk '
    /Export Address Table -- Ordinal Base/ { base = $NF }
    /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
    names && /^[ \t]*\[/ { gsub(/[\[\]]/, " "); print base + $1, $2; next }
    names { names = 0 }' <<<"$table" | sort)
# Import rows under "DLL Name: X" are "vma hint name".
actual_imports=$(awk '
    /DLL Name:/ { dll = $3; next }
    dll && /^[ \t]+[0-9a-f]+[ \t]+[0-9]+[ \t]+[A-Za-z_]/ { print dll, $3; next }
    /^[ \t]*$/ { dll = "" }' <<<"$table" | sort)

status=0
diff -u <(sort "$expected_exports") <(echo "$actual_exports") || { echo "exports of $dll differ"; status=1; }
diff -u <(sort "$expected_imports") <(echo "$actual_imports") || { echo "imports of $dll differ"; status=1; }
strings -e l "$dll" | grep -qx VS_VERSION_INFO || { echo "$dll carries no version information"; status=1; }
if [[ $status -eq 0 ]]; then echo "$(basename "$dll"): export and import tables as expected"; fi
exit $status
