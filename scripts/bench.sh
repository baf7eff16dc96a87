#!/usr/bin/env bash
# Benchmarks LoadQTRInfo against the floor of this machine and prints the
# ratios (docs/performance.md says what is measured and what was found).
# Builds the benchmark in the native build (optimised, with NDEBUG).
# Arguments go to the benchmark program, for instance
#   bash scripts/bench.sh --benchmark_filter=compile --benchmark_repetitions=5
#   bash scripts/bench.sh --work=/dev/shm     # descriptions on a RAM disk
# Exit status 2: a case missed its target.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/install-deps.sh --native-only
cmake --preset native >/dev/null
cmake --build --preset native --target qtr_bench >/dev/null
exec build/native/bin/qtr_bench "$@"
