#!/usr/bin/env bash
# Checks what a built library shows the outside world against the
# expected lists: exports as "ORDINAL NAME", imports as "DLL FUNCTION",
# one a line. A Windows DLL must also carry version information. For a
# native shared library only the exported names are checked.
#   check-dll-tables.sh LIBRARY EXPORTS [IMPORTS]
set -euo pipefail
export LC_ALL=C
library=$1 expected_exports=$2 expected_imports=${3:-}
status=0

if [[ $library == *.so ]]; then
    actual=$(nm -D --defined-only "$library" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sort)
    # clang's function sanitizer gives every function type it checks a
    # type_info, exported: not the library's own.
    if [[ ${SANITIZED:-} == 1 ]]; then actual=$(grep -vE '^_ZT[IS]F' <<<"$actual" || true); fi
    diff -u <(awk '{print $2}' "$expected_exports" | sort) <(echo "$actual") ||
        { echo "exports of $library differ"; exit 1; }
    echo "$(basename "$library"): exports as expected"
    exit 0
fi

table=$(${OBJDUMP:-i686-w64-mingw32-objdump} -p "$library")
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

diff -u <(sort "$expected_exports") <(echo "$actual_exports") || { echo "exports of $library differ"; status=1; }
diff -u <(sort "$expected_imports") <(echo "$actual_imports") || { echo "imports of $library differ"; status=1; }
strings -e l "$library" | grep -qx VS_VERSION_INFO || { echo "$library carries no version information"; status=1; }
if [[ $status -eq 0 ]]; then echo "$(basename "$library"): export and import tables as expected"; fi
exit $status
