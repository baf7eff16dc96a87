# Sourced by scripts/test.sh: the run as a row of timed stages.
#
#   stage NAME SHARE FUNCTION [WHERE]
#       prints "== NAME", runs FUNCTION, prints "-- NAME: N s"; when N is
#       over SHARE seconds, a NOTE line names what took longest in it,
#       read from WHERE: a build folder (its slowest compiles from
#       .ninja_log and slowest tests from ctest-output.log), or
#       build/mutate (its slowest faults, from fault-times.tsv)
#   stage_beside NAME SHARE FUNCTION [WHERE] ... stage_joined
#       the same for a stage run in the background beside the stages
#       between the two calls
#   stages_done
#       prints every stage's time beside its share, and the total
#   on_exit COMMAND...
#       runs COMMAND when the run ends, however it ends
#
# A stage that fails ends the run there (set -e), saying how long it ran.

run_started=$SECONDS
stage_rows=()
current_stage=""
exit_steps=()

on_exit() { exit_steps+=("$*"); }

run_ended() {
    local step
    if [[ -n $current_stage ]]; then
        echo "-- $current_stage: failed after $((SECONDS - stage_started)) s (the run so far: $((SECONDS - run_started)) s)"
    fi
    for step in "${exit_steps[@]}"; do eval "$step"; done
}
trap run_ended EXIT

# The slowest LIMIT rows of "SECONDS<TAB>WHAT" lines on standard input,
# as "WHAT (N s), ...".
slowest_of() {
    sort -t $'\t' -k1,1 -g -r | head -n "$1" |
        awk -F '\t' '{ printf "%s%s (%.0f s)", (NR > 1 ? ", " : ""), $2, $1 }'
}

longest_in() {
    local where=$1
    if [[ -f $where/fault-times.tsv ]]; then
        echo "faults $(slowest_of 5 <"$where/fault-times.tsv")"
        return
    fi
    if [[ -f $where/.ninja_log ]]; then
        # One line per output (the last build of it); start and end in ms.
        local compiles
        compiles=$(awk -F '\t' 'NR > 1 { t[$4] = ($2 - $1) / 1000 } END { for (o in t) printf "%s\t%s\n", t[o], o }' \
                   "$where/.ninja_log" | slowest_of 3)
        echo -n "compiles $compiles"
    fi
    if [[ -f $where/ctest-output.log ]]; then
        local tests
        tests=$(sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.*.* ([0-9.]+) sec$/\2\t\1/p' \
                "$where/ctest-output.log" | slowest_of 5)
        echo -n "; tests $tests"
    fi
    echo
}

# stage_ended NAME SHARE WHERE TOOK: the stage's line, its row in the
# table, and a NOTE when it went over its share.
stage_ended() {
    local name=$1 share=$2 where=$3 took=$4
    echo "-- $name: $took s"
    stage_rows+=("$(printf '%-34s %5d s   share %4d s' "$name" "$took" "$share")")
    if ((took > share)); then
        echo "NOTE: $name took $took s, over its share of $share s; longest in it: $(longest_in "$where")"
    fi
}

stage() {
    local name=$1 share=$2 run=$3 where=${4:-}
    echo "== $name"
    current_stage=$name stage_started=$SECONDS
    "$run"
    current_stage=""
    stage_ended "$name" "$share" "$where" $((SECONDS - stage_started))
}

# stage_beside NAME SHARE FUNCTION [WHERE] ... stage_joined: a stage that
# runs in the background beside the stages between the two calls, for
# work that leaves a core idle most of the time. Its output is kept in
# build/NAME.log and shown when it is joined; its time is its own, from
# its start to its end.
beside_name="" beside_share=0 beside_where="" beside_pid="" beside_log="" beside_started=0
stage_beside() {
    beside_name=$1 beside_share=$2 beside_where=${4:-}
    beside_log=build/$(tr ' ,' '--' <<<"$1").log
    echo "== $1 (in the background, beside the stages that follow)"
    mkdir -p build
    beside_started=$SECONDS
    ( "$3"; echo "$((SECONDS - beside_started))" >"$beside_log.took" ) >"$beside_log" 2>&1 &
    beside_pid=$!
    on_exit 'kill $beside_pid 2>/dev/null || true'
}

stage_joined() {
    echo "== $beside_name (joined)"
    current_stage=$beside_name stage_started=$beside_started
    local status=0
    wait "$beside_pid" || status=$?
    cat "$beside_log"
    ((status == 0)) || return $status
    current_stage=""
    stage_ended "$beside_name" "$beside_share" "$beside_where" "$(cat "$beside_log.took")"
}

stages_done() {
    echo "== times"
    printf '%s\n' "${stage_rows[@]}"
    echo "-- all stages: $((SECONDS - run_started)) s"
}
