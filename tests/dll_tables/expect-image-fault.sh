#!/usr/bin/env bash
# Passes when check-dll-image.sh refuses DLL and names FAULT among its
# reasons: the check's own test, on probe DLLs built with one fault each.
#   expect-image-fault.sh DLL FAULT
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
if report=$(bash "$here/check-dll-image.sh" "$1"); then
    echo "the image check passed $(basename "$1"), which has this fault: $2"
    exit 1
fi
echo "$report"
grep -qF -- "$2" <<<"$report" || { echo "the image check refused $(basename "$1") but did not name: $2"; exit 1; }
