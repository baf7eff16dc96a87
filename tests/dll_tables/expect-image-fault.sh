#!/usr/bin/env bash
# Passes when check-dll-image.sh refuses DLL and names every FAULT among
# its reasons: the check's own test, on probe DLLs built with faults.
#   expect-image-fault.sh DLL FAULT...
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
dll=$1
shift
if report=$(bash "$here/check-dll-image.sh" "$dll"); then
    echo "the image check passed $(basename "$dll"), which has these faults: $*"
    exit 1
fi
echo "$report"
status=0
for fault in "$@"; do
    grep -qF -- "$fault" <<<"$report" || { echo "the image check refused $(basename "$dll") but did not name: $fault"; status=1; }
done
exit $status
