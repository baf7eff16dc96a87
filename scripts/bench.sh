#!/usr/bin/env bash
# Benchmarks LoadQTRInfo against the floor of this machine and prints the
# ratios (docs/performance.md says what is measured and what was found).
# Builds the benchmark in the native build (optimised, with NDEBUG).
# Arguments go to the benchmark program, for instance
#   bash scripts/bench.sh --benchmark_filter=compile --benchmark_repetitions=5
#   bash scripts/bench.sh --work=/dev/shm     # descriptions on a RAM disk
# Exit status 2: a case missed its target.
#
#   bash scripts/bench.sh --wine [arguments]
# builds the benchmark for Windows instead (the win32 build, with Google
# Benchmark built for mingw by scripts/benchmark-mingw.sh) and runs it on
# QTR32V1.dll under Wine, in a prefix of its own (build/win32/bench-wineprefix).
# Its figures are for information: the targets are judged natively only,
# and a miss there is no exit status 2. --work takes a Windows path there
# (--work=Z:/dev/shm).
#
#   bash scripts/bench.sh --lint [benchmark flags]
# runs qtrc lint's output benchmark instead (native): text, JSON and SARIF
# on a 5 MB description with about 450 000 findings and on a clean one,
# time and heap peak of each.
#
#   bash scripts/bench.sh --lsp [ROUNDS]
# runs qtrc lsp's benchmark instead (tests/lsp/bench.js, native): changes
# until their diagnostics arrive, requests, memory; and a change on 10 000
# statements with about 10 000 findings beside qtrc lint --format json on
# the same bytes, with their ratio.
#
#   bash scripts/bench.sh --page
# measures qtrc dump --format html's page in headless Chromium instead
# (tests/page/page_bench.js, native): its size, its first paint and a
# hover's answer, for the office printer example and for the largest
# image the format allows.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

args=()
wine=0
lint=0
lsp=0
page=0
for arg in "$@"; do
    if [[ $arg == --wine ]]; then wine=1; elif [[ $arg == --lint ]]; then lint=1; elif [[ $arg == --lsp ]]; then lsp=1
    elif [[ $arg == --page ]]; then page=1; else args+=("$arg"); fi
done

if [[ $page == 1 ]]; then
    # Chromium comes with the editor set-ups' packages.
    bash scripts/install-deps.sh
    bash scripts/npm-packages.sh >/dev/null
    cmake --preset native >/dev/null
    cmake --build --preset native --target qtrc >/dev/null
    exec node tests/page/page_bench.js build/native/bin/qtrc build/native/page-bench
fi

if [[ $lsp == 1 ]]; then
    bash scripts/install-deps.sh --native-only
    bash scripts/npm-packages.sh >/dev/null
    cmake --preset native >/dev/null
    cmake --build --preset native --target qtrc >/dev/null
    exec node tests/lsp/bench.js build/native/bin/qtrc ${args[@]+"${args[@]}"}
fi

if [[ $lint == 1 ]]; then
    bash scripts/install-deps.sh --native-only
    cmake --preset native >/dev/null
    cmake --build --preset native --target qtrc_lint_bench >/dev/null
    exec build/native/bin/qtrc_lint_bench ${args[@]+"${args[@]}"}
fi

if [[ $wine == 0 ]]; then
    bash scripts/install-deps.sh --native-only
    cmake --preset native >/dev/null
    cmake --build --preset native --target qtr_bench >/dev/null
    exec build/native/bin/qtr_bench "$@"
fi

bash scripts/install-deps.sh
# A prefix and server of its own: stopping them at the end must not end
# a test run's server, and a test run must not share this one.
export WINEPREFIX=$PWD/build/win32/bench-wineprefix
source scripts/wine-prefix.sh
if ! reason=$(wine_usable); then
    echo "bench.sh: cannot run the Windows benchmark here: $reason" >&2
    exit 1
fi
bash scripts/benchmark-mingw.sh
cmake --preset win32 -DCMAKE_PREFIX_PATH="$PWD/build/deps/mingw-i686" >/dev/null
cmake --build --preset win32 --target qtr_bench >/dev/null

wine_prefix_start
trap wine_prefix_stop EXIT
echo "bench.sh: the Windows build under Wine; figures for information, the targets are judged natively only"
scripts/wine-exec.sh build/win32/bin/qtr_bench.exe ${args[@]+"${args[@]}"}
