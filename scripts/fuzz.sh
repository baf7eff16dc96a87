#!/usr/bin/env bash
# Builds the libFuzzer targets (preset sanitize, which the tests under the
# sanitizers share) and runs each for a bounded time: FUZZ_SECONDS (30 by
# default) per target, FUZZ_PARALLEL (2) targets at a time. The committed
# corpora in fuzz/corpus/<target> are seeds and regression inputs: every
# one of them is run first. New finds go to build/sanitize/fuzz/corpus/
# <target>, never into the tree. docs/fuzzing.md says how to run longer.
#   bash scripts/fuzz.sh [TARGET...]   the named targets (compile, cache,
#                                      launcher_path, decompile, lsp, fmt); all
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds="${FUZZ_SECONDS:-30}"
parallel="${FUZZ_PARALLEL:-2}"
targets=(compile cache launcher_path decompile lsp fmt)
if [[ $# -gt 0 ]]; then
    for target in "$@"; do
        [[ " ${targets[*]} " == *" $target "* ]] || { echo "fuzz.sh: no target '$target': ${targets[*]}" >&2; exit 2; }
    done
    targets=("$@")
fi
out=build/sanitize/fuzz
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize --target "${targets[@]/%/_fuzzer}" -- --quiet
mkdir -p "$out/crashes"

# fuzz TARGET: one bounded run. The fuzzer's progress goes to a log; its
# summary, or on a find the log's end, is shown when it is done.
fuzz() {
    local target=$1 found=$out/corpus/$1 log=$out/$1.log
    mkdir -p "$found"
    # Each fuzzing process makes its files in a folder of its own there.
    if TMPDIR=$(mktemp -d) "build/sanitize/bin/${target}_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$out/crashes/$target-" "$found" "fuzz/corpus/$target" >"$log" 2>&1; then
        echo "== ${target}_fuzzer, ${seconds} s: $(grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$log" |
            sed -E 's/^stat::([a-z_]+): +/\1 /' | paste -sd ' ')"
        return 0
    fi
    tail -n 60 "$log"
    echo "${target}_fuzzer failed: the input is in $out/crashes/, the whole run in $log"
    return 1
}

# The targets run side by side, FUZZ_PARALLEL at a time; the run fails
# when any of them finds something.
status=0
running=()
for target in "${targets[@]}"; do
    fuzz "$target" &
    running+=($!)
    if ((${#running[@]} >= parallel)); then
        wait "${running[0]}" || status=1
        running=("${running[@]:1}")
    fi
done
for pid in "${running[@]}"; do wait "$pid" || status=1; done
exit $status
