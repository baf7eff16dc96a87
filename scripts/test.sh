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

echo "== native build and tests with clang"
cmake --preset clang >/dev/null
cmake --build --preset clang
ctest --preset clang

echo "== native tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan

echo "== native tests under valgrind memcheck"
bash scripts/memcheck.sh

echo "== fuzzing, bounded"
bash scripts/fuzz.sh

echo "== 32-bit Windows build"
source scripts/wine-prefix.sh
if reason=$(wine_usable); then
    cmake --preset win32 -DPRINTER_SUPPORT_WINE_TESTS=ON >/dev/null
    cmake --build --preset win32
    echo "== tests of the Windows build, under Wine"
    wine_prefix_start
    trap wine_prefix_stop EXIT
    ctest --preset win32
else
    # The DLLs are still built and their tables checked; only what needs
    # Wine to run is left out, and the run says so.
    echo "NOTE: no tests under Wine here: $reason"
    cmake --preset win32 -DPRINTER_SUPPORT_WINE_TESTS=OFF >/dev/null
    cmake --build --preset win32
    ctest --preset win32
fi
