#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz) and runs each for a bounded
# time: FUZZ_SECONDS (30 by default) per target. The committed corpora in
# fuzz/corpus/<target> are seeds and regression inputs: every one of them
# is run first. New finds go to build/fuzz/corpus/<target>, never into
# the tree. docs/fuzzing.md says how to run longer.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds="${FUZZ_SECONDS:-30}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target compile_fuzzer cache_fuzzer launcher_path_fuzzer decompile_fuzzer lsp_fuzzer -- --quiet
for target in compile cache launcher_path decompile lsp; do
    found=build/fuzz/corpus/$target
    mkdir -p "$found" build/fuzz/crashes
    echo "== fuzzing ${target}_fuzzer for ${seconds} s"
    # Each fuzzing process makes its files in a folder of its own there.
    # The fuzzer's progress goes to a log; its summary, or on a find the
    # log's end, is shown.
    log=build/fuzz/$target.log
    if ! TMPDIR=$(mktemp -d) build/fuzz/bin/${target}_fuzzer -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix=build/fuzz/crashes/${target}- "$found" fuzz/corpus/$target >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "${target}_fuzzer failed: the input is in build/fuzz/crashes/, the whole run in $log"
        exit 1
    fi
    grep -E '^Done |^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$log" || true
done
