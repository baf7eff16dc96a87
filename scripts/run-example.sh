#!/usr/bin/env bash
# The main job on a bundled example: compiles examples/office-printer.txt
# through LoadQTRInfo (the cache file lands beside it) and prints the
# image's header fields and items.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/install-deps.sh --native-only
cmake --preset native >/dev/null
cmake --build --preset native --target qtrc >/dev/null
exec build/native/bin/qtrc dump "${1:-examples/office-printer.txt}"
