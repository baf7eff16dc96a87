#!/usr/bin/env bash
# Puts the check reference that qtrc prints from its check table into
# docs/qtrc.md, in place of the one there (between its two marker lines).
# Builds the native qtrc first.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake --preset native >/dev/null
cmake --build --preset native --target qtrc -- --quiet
reference=$(mktemp)
trap 'rm -f "$reference"' EXIT
# docs/qtrc.md is English: the reference too, whatever the locale.
LC_ALL=C LANGUAGE= build/native/bin/qtrc lint --list-checks --format markdown > "$reference"
awk -v reference="$reference" '
    /^<!-- check reference: / { while ((getline line < reference) > 0) print line; skipping = 1; next }
    skipping && /^<!-- end of the check reference -->/ { skipping = 0; next }
    !skipping { print }
' docs/qtrc.md > docs/qtrc.md.new
if ! grep -q '^<!-- check reference: ' docs/qtrc.md; then
    rm docs/qtrc.md.new
    echo "docs/qtrc.md has no line beginning '<!-- check reference: ': put one where the reference goes" >&2
    exit 1
fi
mv docs/qtrc.md.new docs/qtrc.md
echo "docs/qtrc.md: check reference updated"
