#!/usr/bin/env bash
# Every test: the native build over the Win32 stand-in, then the 32-bit
# Windows build under Wine against the real DLLs. Installs what it needs.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/install-deps.sh

echo "== native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native

echo "== 32-bit Windows build, tests under Wine"
cmake --preset win32 >/dev/null
cmake --build --preset win32
source scripts/wine-prefix.sh
wine_prefix_start
trap wine_prefix_stop EXIT
ctest --preset win32
