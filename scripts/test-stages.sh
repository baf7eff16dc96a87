# Sourced by scripts/test.sh: the run as a row of timed stages.
#
#   stage NAME SHARE FUNCTION [WHERE]
#       prints "== NAME", runs FUNCTION, prints "-- NAME: N s"; when N is
#       over SHARE seconds, a NOTE line names what took longest in it,
#       read from WHERE: a build folder (its slowest compiles from
#       .ninja_log and slowest tests from ctest-output.log), a build's
#       ctest-output.log alone (its slowest tests), or build/mutate (its
#       slowest faults, from fault-times.tsv)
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
    local where=$1 compiles=""
    if [[ -f $where/fault-times.tsv ]]; then
        echo "faults $(slowest_of 5 <"$where/fault-times.tsv")"
        return
    fi
    if [[ $where == */ctest-output.log ]]; then
        where=${where%/*}
    elif [[ -f $where/.ninja_log ]]; then
        # One line per output (the last build of it); start and end in ms.
        compiles=$(awk -F '\t' 'NR > 1 { t[$4] = ($2 - $1) / 1000 } END { for (o in t) printf "%s\t%s\n", t[o], o }' \
                   "$where/.ninja_log" | slowest_of 3)
        echo -n "compiles $compiles"
    fi
    if [[ -f $where/ctest-output.log ]]; then
        local tests
        tests=$(sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.*.* ([0-9.]+) sec$/\2\t\1/p' \
                "$where/ctest-output.log" | slowest_of 5)
        echo -n "${compiles:+; }tests $tests"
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
        local longest=""
        [[ -z $where ]] || longest=$(longest_in "$where")
        echo "NOTE: $name took $took s, over its share of $share s${longest:+; longest in it: $longest}"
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

stages_done() {
    echo "== times"
    printf '%s\n' "${stage_rows[@]}"
    echo "-- all stages: $((SECONDS - run_started)) s"
}
