#!/usr/bin/env bash
# Every test: the native build over the Win32 stand-in, then the 32-bit
# Windows build under Wine against the real DLLs. Installs what it needs.
#
# The run is a row of stages. Each prints its time in one line
# ("-- STAGE: N s"), the run its total; a stage that takes more than its
# share prints a NOTE naming what took longest in it, so growth shows long
# before CI's limit does. The shares and the figures they come from:
# docs/testing.md.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/test-stages.sh

# What is worth reading: the stages, warnings and errors of the builds,
# the tests that fail with their output, and each run's summary. The
# builds' progress lines and the tests that pass are left out.
build() { cmake --build --preset "$1" -- --quiet; }
# The whole output is kept in build/PRESET/ctest-output.log, whose times
# name the slowest tests when a stage runs over its share.
run_tests() {
    ctest --preset "$1" 2>&1 | tee "build/$1/ctest-output.log" |
        { grep -vE '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$' || true; }
}
rm -f build/*/ctest-output.log

# The native build's packages first. The rest (Wine, mingw-w64, the
# editors, VS Code and the npm packages) installs beside the native build,
# which needs none of it: an install waits mostly on the archive and the
# npm registry, and its builds of native modules keep one core busy.
install_native() { bash scripts/install-deps.sh --native-only; }

# GCC, optimised as shipped natively: every test, the editors' too.
native() {
    mkdir -p build
    (started=$SECONDS; bash scripts/install-deps.sh; status=$?
     echo "(the rest installed beside the native build in $((SECONDS - started)) s)"; exit $status) \
        >build/install-rest.log 2>&1 &
    local installing=$!
    # A failed build ends the run only once the install has finished:
    # never in the middle of dpkg's work.
    on_exit "wait $installing 2>/dev/null || true"
    cmake --preset native >/dev/null
    build native
    if ! wait "$installing"; then
        cat build/install-rest.log
        echo "installing failed"
        return 1
    fi
    cat build/install-rest.log
    run_tests native
}

# Clang with AddressSanitizer and UndefinedBehaviorSanitizer, warnings as
# errors: every test again, and the fuzzing targets from the same objects.
sanitizers() {
    cmake --preset sanitize >/dev/null
    build sanitize
    run_tests sanitize
}

# Six fuzz targets, two at a time, in three rounds of their time each;
# memcheck runs beside the last (valgrind runs a program's threads one at
# a time, and the fuzzers' time is fixed: they run fewer inputs, and the
# stage no longer).
fuzzing_and_memcheck() {
    bash scripts/fuzz.sh compile cache launcher_path decompile
    mkdir -p build
    bash scripts/memcheck.sh >build/memcheck.log 2>&1 &
    local memcheck=$! status=0
    bash scripts/fuzz.sh lsp fmt || status=1
    wait "$memcheck" || status=1
    cat build/memcheck.log
    return $status
}

mutation() { bash scripts/mutate.sh -q; }

windows() {
    source scripts/wine-prefix.sh
    if reason=$(wine_usable); then
        cmake --preset win32 -DPRINTER_SUPPORT_WINE_TESTS=ON >/dev/null
        build win32
        wine_tests=1
    else
        # The DLLs are still built and their tables checked; only what
        # needs Wine to run is left out, and the run says so.
        echo "NOTE: no tests under Wine here: $reason"
        cmake --preset win32 -DPRINTER_SUPPORT_WINE_TESTS=OFF >/dev/null
        build win32
    fi
}

wine_tests=0
under_wine() {
    if [[ $wine_tests == 1 ]]; then
        wine_prefix_start
        on_exit wine_prefix_stop
    fi
    run_tests win32
}

# The shares add up to no more than 30 minutes (docs/testing.md).
#     name                         share (s)  run          longest in it
stage "installing"                 120        install_native
stage "native build and tests"     300        native       build/native
stage "sanitizer build and tests"  290        sanitizers   build/sanitize
stage "fuzzing and memcheck"       130        fuzzing_and_memcheck
stage "mutation check"             560        mutation     build/mutate
stage "Windows build"              180        windows      build/win32
stage "tests under Wine"           190        under_wine   build/win32/ctest-output.log
stages_done
