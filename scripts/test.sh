#!/usr/bin/env bash
# Every test: the native build over the Win32 stand-in, then the 32-bit
# Windows build under Wine against the real DLLs. Installs what it needs.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/install-deps.sh

# What is worth reading: the stages, warnings and errors of the builds,
# the tests that fail with their output, and each run's summary. The
# builds' progress lines and the tests that pass are left out.
build() { cmake --build --preset "$1" -- --quiet; }
run_tests() {
    ctest --preset "$1" | grep -vE '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$'
}

echo "== native build and tests"
cmake --preset native >/dev/null
build native
run_tests native

echo "== native build and tests with clang"
cmake --preset clang >/dev/null
build clang
run_tests clang

echo "== native tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
build asan
run_tests asan

echo "== mutation check: planted faults the native tests must catch"
bash scripts/mutate.sh -q

echo "== native tests under valgrind memcheck"
bash scripts/memcheck.sh

echo "== fuzzing, bounded"
bash scripts/fuzz.sh

echo "== 32-bit Windows build"
source scripts/wine-prefix.sh
if reason=$(wine_usable); then
    cmake --preset win32 -DPRINTER_SUPPORT_WINE_TESTS=ON >/dev/null
    build win32
    echo "== tests of the Windows build, under Wine"
    wine_prefix_start
    trap wine_prefix_stop EXIT
    run_tests win32
else
    # The DLLs are still built and their tables checked; only what needs
    # Wine to run is left out, and the run says so.
    echo "NOTE: no tests under Wine here: $reason"
    cmake --preset win32 -DPRINTER_SUPPORT_WINE_TESTS=OFF >/dev/null
    build win32
    run_tests win32
fi
