#!/usr/bin/env bash
# Our own mutation check: plants each fault of the tables in
# tests/mutations/*.faults, one at a time, in a scratch copy of the
# sources, rebuilds what the table names and runs its native tests. A
# fault is caught when a test program fails (a test fails, it crashes or
# it runs out of time); one that leaves every test green survived.
#
# Before anything is built, every row is checked against the sources: a
# row whose find text is not there exactly once no longer applies (STALE).
# A row that applies but whose planted fault does not compile is BROKEN.
# Exits non-zero when a fault survives, when a row is stale or broken, when
# a table is malformed, or when the tests fail before any fault is planted.
#
#   bash scripts/mutate.sh                      every table
#   bash scripts/mutate.sh description_compiler one table (the file's name)
#   bash scripts/mutate.sh -k cache             only faults whose name holds "cache"
#   bash scripts/mutate.sh --check              check that every row applies; build nothing
#   bash scripts/mutate.sh -q                   print only what was not caught, and the summary
#
# The faults run two at a time (MUTATE_WORKERS), each worker with a
# scratch copy and build tree of its own in build/mutate/wN/, kept from
# run to run: only what a fault touches is compiled again. The workers
# share one compiler cache, so the second tree builds from the first.
#
# A table file (tests/mutations/NAME.faults), line by line:
#
#   # comment                      anywhere (a whole line)
#   test: PROGRAM [GTEST_FILTER]   the table's test programs, one line each,
#                                  built as targets and run with the filter;
#                                  before the first fault
#   fault: NAME                    starts a row; names are unique in a table
#   in: FILE                       the source file to change, from the top of
#                                  the repository; holds until the next in:
#   find: TEXT                     exact text to find: everything after
#                                  "find: "; more find: lines right after it
#                                  continue the text on new lines
#   put: TEXT                      what replaces it (put: alone: nothing);
#                                  more put: lines continue it likewise
#   test: PROGRAM [GTEST_FILTER]   inside a row: run these instead of the
#                                  table's tests for this fault
#   out: REASON                    the fault is not run: it changes nothing a
#                                  test can observe, and REASON says why (its
#                                  text must still be found)
#
# A row may hold several find:/put: pairs (each its own in: or the one
# before); they are applied in order, and each find text must occur exactly
# once in its file at that moment. To swap two calls, find both lines
# (two find: lines) and put them back the other way round.
#
# Adding a row: plant the fault by hand once to see it is the one meant,
# copy the line(s) into find:, write the faulty version into put:, give it
# a name that says what the fault is, and run
#   bash scripts/mutate.sh -k 'part of its name'
# A new library gets a table file of its own with its test: lines.
# The whole script is one block, read before it runs: editing the sources
# (or this file) while a run goes on does not disturb it.
# Rows are taken by name (local -n fault=fault_$i), which shellcheck misreads.
# shellcheck disable=SC2178,SC2004
{
set -uo pipefail
# A put: text is taken as it is: "&" in it must not stand for the find text.
shopt -u patsub_replacement 2>/dev/null || true
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1
top=$PWD

only_tables=()
name_filter=""
check_only=0
quiet=0
while [[ $# -gt 0 ]]; do
    case $1 in
    -k)
        [[ $# -ge 2 ]] || { echo "mutate.sh: -k needs a part of a fault's name" >&2; exit 2; }
        name_filter=$2; shift 2 ;;
    --check) check_only=1; shift ;;
    -q) quiet=1; shift ;;
    -h | --help) sed -n '2,/^# The whole script/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "mutate.sh: unknown option $1" >&2; exit 2 ;;
    *) only_tables+=("$1"); shift ;;
    esac
done

scratch=$top/build/mutate
jobs=${MUTATE_JOBS:-2}
workers=${MUTATE_WORKERS:-2}
[[ $workers =~ ^[1-9][0-9]*$ ]] || { echo "mutate.sh: MUTATE_WORKERS is a number of workers, not '$workers'" >&2; exit 2; }
run_timeout=${MUTATE_TIMEOUT:-120}

# --- reading a table -----------------------------------------------------------
# parse_table FILE reads one table into:
#   table_tests   its test: lines (before the first fault), an array
#   fault_count   how many rows it has
#   table_error   1 when a line of it is malformed (told on stderr)
# and one record per row: the associative array fault_I, I from 0, with
#   [name]        the row's name
#   [line]        the line of its fault: in the table
#   [out]         why it is left out; empty when it is run
#   [tests]       its own test: lines, one per line; empty: the table's
#   [edits]       how many find:/put: pairs it holds; pair K (from 1) is
#   [file.K] [find.K] [put.K]     its in: file, find: text and put: text
# Code takes a record by name: local -n fault=fault_$i.
table_tests=()
fault_count=0
table_error=0

malformed() {
    echo "$@" >&2
    table_error=1
}

parse_table() {
    local file=$1 lineno=0 line key value
    # The find:/put: pair being read: pair is "" (none), find (its find:
    # lines so far) or put (its put: lines so far). It goes into the row
    # at the first line that does not continue it.
    local current_in="" pair="" find_text="" put_text=""
    local -A seen=()
    local i
    for ((i = 0; i < fault_count; i++)); do unset "fault_$i"; done # the last table's rows
    table_tests=()
    fault_count=0
    table_error=0

    # These see parse_table's variables; fault is the row being read.
    end_pair() {
        if [[ $pair == find ]]; then
            malformed "$file:$lineno: find: without put:"
        elif [[ $pair == put ]]; then
            local k=$((${fault[edits]} + 1))
            fault[edits]=$k
            fault[file.$k]=$current_in fault[find.$k]=$find_text fault[put.$k]=$put_text
        fi
        pair="" find_text="" put_text=""
    }
    end_row() {
        ((fault_count > 0)) || return 0
        end_pair
        if [[ ${fault[edits]} == 0 ]]; then
            malformed "$file: fault '${fault[name]}' has no find:/put:"
        fi
    }

    while IFS= read -r line || [[ -n $line ]]; do
        lineno=$((lineno + 1))
        [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
        key=${line%%:*}
        value=${line#*:}
        value=${value# }
        case $key in
        fault)
            end_row
            if [[ -n ${seen[$value]:-} ]]; then
                malformed "$file:$lineno: fault '$value' is named twice"
            fi
            seen[$value]=1
            declare -gA "fault_$fault_count"
            local -n fault=fault_$fault_count
            fault=([name]=$value [line]=$lineno [out]="" [tests]="" [edits]=0)
            fault_count=$((fault_count + 1))
            ;;
        in)
            end_pair
            current_in=$value
            ;;
        find)
            if ((fault_count == 0)) || [[ -z $current_in ]]; then
                malformed "$file:$lineno: find: outside a fault or before in:"
                continue
            fi
            if [[ $pair == find ]]; then find_text+=$'\n'$value
            else end_pair; pair=find find_text=$value; fi
            ;;
        put)
            if [[ $pair == find ]]; then pair=put put_text=$value
            elif [[ $pair == put ]]; then put_text+=$'\n'$value
            else malformed "$file:$lineno: put: without find:"; fi
            ;;
        test)
            if ((fault_count > 0)); then fault[tests]+=$value$'\n'
            else table_tests+=("$value"); fi
            ;;
        out)
            if ((fault_count == 0)); then
                malformed "$file:$lineno: out: outside a fault"
                continue
            fi
            fault[out]=$value
            ;;
        *)
            malformed "$file:$lineno: not a row of the table: $line"
            ;;
        esac
    done <"$file"
    end_row
    if [[ ${#table_tests[@]} -eq 0 ]]; then
        malformed "$file: no test: line"
    fi
}

# fault_tests I: sets `tests` to the test lines fault I runs.
fault_tests() {
    local -n fault=fault_$1
    if [[ -n ${fault[tests]} ]]; then mapfile -t tests <<<"${fault[tests]%$'\n'}"
    else tests=("${table_tests[@]}"); fi
}

# --- planting a fault ------------------------------------------------------------
# replace_once TEXT FIND PUT FILE: sets `edited` to TEXT with FIND, which
# must be there exactly once, replaced by PUT; else sets `why` (FILE names
# the text there) and returns 1: the row no longer applies.
replace_once() {
    local text=$1 find=$2 put=$3 rest count
    # Occurrences: how much shorter the text gets without them.
    rest=${text//"$find"/}
    count=$(((${#text} - ${#rest}) / ${#find}))
    if [[ $count -ne 1 ]]; then
        why="found $count times in $4: ${find%%$'\n'*}"
        return 1
    fi
    edited=${text/"$find"/"$put"}
}

# plant_fault I ROOT: applies fault I's find:/put: pairs to the files under
# ROOT, in order. Prints why and returns 1 when one no longer applies.
plant_fault() {
    local -n fault=fault_$1
    local root=$2 k file content
    for ((k = 1; k <= ${fault[edits]}; k++)); do
        file=${fault[file.$k]}
        if [[ ! -f $root/$file ]]; then
            echo "no file $file"
            return 1
        fi
        IFS= read -r -d '' content <"$root/$file"
        if ! replace_once "$content" "${fault[find.$k]}" "${fault[put.$k]}" "$file"; then
            echo "$why"
            return 1
        fi
        printf '%s' "$edited" >"$root/$file"
    done
    return 0
}

# copy_fault_files I FROM TO: copies the files fault I changes from the
# tree FROM to the tree TO; a file already in TO is kept, so the copy is
# the one from before the first change.
copy_fault_files() {
    local -n fault=fault_$1
    local from=$2 to=$3 k file
    for ((k = 1; k <= ${fault[edits]}; k++)); do
        file=${fault[file.$k]}
        mkdir -p "$to/$(dirname "$file")"
        [[ -f $from/$file && ! -f $to/$file ]] && cp "$from/$file" "$to/$file"
    done
    return 0
}

# fault_applies I: 0 when fault I applies to the repository's sources as
# they are; else sets `why`. Tried in memory, each file read once.
declare -A source_text=()
fault_applies() {
    local -n fault=fault_$1
    local -A planted=()
    local k file content
    for ((k = 1; k <= ${fault[edits]}; k++)); do
        file=${fault[file.$k]}
        if [[ -z ${planted[$file]+set} ]]; then
            if [[ -z ${source_text[$file]+set} ]]; then
                [[ -f $top/$file ]] || { why="no file $file"; return 1; }
                IFS= read -r -d '' content <"$top/$file"
                source_text[$file]=$content
            fi
            planted[$file]=${source_text[$file]}
        fi
        replace_once "${planted[$file]}" "${fault[find.$k]}" "${fault[put.$k]}" "$file" || return 1
        planted[$file]=$edited
    done
    return 0
}

# --- the scratch copies --------------------------------------------------------------
# Worker K works in build/mutate/wK: src (the copy), build, pristine (a
# fault's files before it was planted) and its log. use_worker K points
# src, bld, pristine and log at them.
use_worker() {
    local root=$scratch/w$1
    src=$root/src bld=$root/build pristine=$root/pristine log=$root/last-run.log
    # Paths under the worker's folder reach the cache relative to it, so
    # every worker's compile of a file is the same compile.
    export CCACHE_BASEDIR=$root
}

# Copies the repository's files into the worker's scratch copy, touching
# only those that differ, so the build tree's objects stay valid.
sync_scratch() {
    mkdir -p "$src"
    local f differ=()
    while IFS= read -r -d '' f; do
        [[ -f $f ]] || continue
        [[ -f $src/$f ]] && cmp -s "$f" "$src/$f" && continue
        differ+=("$f")
    done < <(git ls-files -z --cached --others --exclude-standard)
    [[ ${#differ[@]} -eq 0 ]] || cp --parents -t "$src" -- "${differ[@]}"
}

# The scratch copies of a fault's files are kept before it is planted and
# put back after it: the repository's sources may change meanwhile.
save_files() {
    rm -rf "$pristine"
    copy_fault_files "$1" "$src" "$pristine"
}

restore_files() {
    local -n fault=fault_$1
    local k file
    for ((k = 1; k <= ${fault[edits]}; k++)); do
        file=${fault[file.$k]}
        [[ -f $pristine/$file ]] && cp "$pristine/$file" "$src/$file"
    done
    return 0
}

# --- building and testing ------------------------------------------------------------
# A test line is "PROGRAM [GTEST_FILTER]"; PROGRAM is also its build target.

# build_targets LOG TEST...: builds the tests' programs; 0 when they built.
build_targets() {
    local log=$1 t targets=()
    shift
    for t in "$@"; do targets+=("${t%% *}"); done
    cmake --build "$bld" -j "$jobs" --target "${targets[@]}" >>"$log" 2>&1
}

# run_tests LOG TEST...: runs each test program with its filter in the
# tests' work folder; 0 when all pass, else 1 with the reason in
# test_failure.
test_failure=""
run_tests() {
    local log=$1 t program filter status
    shift
    for t in "$@"; do
        program=${t%% *}
        filter=""
        [[ $t == *" "* ]] && filter=${t#* }
        # The braces take the shell's own word on a crash into the log.
        {
            (cd "$bld/tests/work" && QTR_READONLY_FOLDER=$readonly_folder \
                timeout "$run_timeout" "$bld/bin/$program" --gtest_brief=1 --gtest_fail_fast \
                ${filter:+"--gtest_filter=$filter"}) >>"$log" 2>&1
            status=$?
        } 2>>"$log"
        [[ $status == 0 ]] && continue
        if [[ $status == 124 ]]; then test_failure="$program ran out of time"
        elif [[ $status -gt 128 ]]; then test_failure="$program died of signal $((status - 128))"
        else test_failure=$(grep -m1 '^\[  FAILED  \]' "$log" | sed 's/^\[  FAILED  \] //; s/ ([0-9]* ms)$//')
        fi
        [[ -n $test_failure ]] || test_failure="$program failed"
        return 1
    done
    return 0
}

# --- the run -----------------------------------------------------------------------
tables=()
if [[ ${#only_tables[@]} -eq 0 ]]; then
    tables=(tests/mutations/*.faults)
else
    for t in "${only_tables[@]}"; do tables+=("tests/mutations/$t.faults"); done
fi

# What a run finds wrong, one entry per row, named "TABLE: FAULT".
stale=()    # its find text is not there exactly once: nothing is planted
broken=()   # planted, but the sources no longer compile
survived=() # planted and built, and every test passes
malformed_table=0

# First, before anything is built: every row must apply to the sources as
# they are, whatever is run.
every_test=() # the test lines of every table, for the first build
for table in "${tables[@]}"; do
    [[ -f $table ]] || { echo "no table $table" >&2; exit 2; }
    parse_table "$table"
    [[ $table_error == 0 ]] || malformed_table=1
    table_name=$(basename "$table" .faults)
    every_test+=("${table_tests[@]}")
    for ((i = 0; i < fault_count; i++)); do
        declare -n fault=fault_$i
        if ! fault_applies "$i"; then
            stale+=("$table_name: ${fault[name]} (line ${fault[line]}): $why")
        fi
    done
done
if [[ ${#stale[@]} -gt 0 ]]; then
    printf 'STALE  %s\n' "${stale[@]}"
    echo "mutate.sh: ${#stale[@]} row(s) no longer apply to the sources; mend them first" >&2
    exit 1
fi
[[ $malformed_table == 0 ]] || exit 1
if [[ $check_only == 1 ]]; then
    echo "every row of ${tables[*]} applies"
    exit 0
fi

# Then each fault, planted in a worker's scratch copy.
mkdir -p "$scratch"
# A fault's file is compiled twice: planted, and again as it was when the
# next fault is built. A compiler cache shared by the workers makes the
# second time a copy, and the second worker's first build too.
compiler_cache=()
if command -v ccache >/dev/null; then
    export CCACHE_DIR=$scratch/ccache CCACHE_MAXSIZE=2G
    compiler_cache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Clang without optimisation or debug information: a fault's file
# compiles in about half the time GCC takes at -O1, and the tests still
# run quickly. A tree configured otherwise is made anew.
configuration=(-G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
               -DCMAKE_CXX_FLAGS=-O0 -DCMAKE_C_FLAGS=-O0 "${compiler_cache[@]}")
for ((k = 0; k < workers; k++)); do
    use_worker "$k"
    mkdir -p "$(dirname "$log")"
    : >"$log"
    sync_scratch
    if [[ -f $bld/build.ninja && "$(cat "$bld/mutate-configuration" 2>/dev/null)" == "${configuration[*]}" ]]; then
        continue
    fi
    rm -rf "$bld"
    cmake -S "$src" -B "$bld" "${configuration[@]}" >>"$log" 2>&1 ||
        { echo "mutate.sh: configure failed, see $log" >&2; exit 1; }
    echo "${configuration[*]}" >"$bld/mutate-configuration"
done
# Each fault's time, "SECONDS<TAB>TABLE: FAULT", for scripts/test.sh.
times=$scratch/fault-times.tsv
: >"$times"
# Each fault's verdict, "VERDICT<TAB>TABLE: FAULT", from every worker.
verdicts=$scratch/verdicts.tsv
: >"$verdicts"
# A test needs a folder in which no file can be created.
readonly_folder=$scratch/readonly-folder
bash tests/fixtures/readonly-folder.sh setup "$readonly_folder"
trap 'bash "$top/tests/fixtures/readonly-folder.sh" cleanup "$readonly_folder"' EXIT

# run_fault I: plants fault I in the worker's copy, builds and tests it,
# puts the files back; prints the verdict unless it is an expected one.
run_fault() {
    local -n fault=fault_$1
    local name=${fault[name]} t0=$SECONDS verdict how
    fault_tests "$1"
    : >"$log"
    save_files "$1"
    plant_fault "$1" "$src" >>"$log" # it applied at the check
    if ! build_targets "$log" "${tests[@]}"; then
        verdict="BROKEN" how="does not build: mend the row"
        cp "$log" "$scratch/broken-$table_name-$1.log"
    elif ! run_tests "$log" "${tests[@]}"; then
        verdict="caught" how=$test_failure
    else
        verdict="SURVIVED" how="every test passes"
        cp "$log" "$scratch/survived-$table_name-$1.log"
    fi
    restore_files "$1"
    printf '%s\t%s: %s\n' "$((SECONDS - t0))" "$table_name" "$name" >>"$times"
    printf '%s\t%s: %s\n' "$verdict" "$table_name" "$name" >>"$verdicts"
    [[ $quiet == 1 && $verdict == caught ]] ||
        printf '%-9s %s  [%ss: %s]\n' "$verdict" "$name" "$((SECONDS - t0))" "$how"
}

# work_queue K: worker K takes the faults of the queue one after another,
# each that no other worker took yet (a claim is a folder: making it
# succeeds for one worker alone).
work_queue() {
    use_worker "$1"
    local n
    for ((n = 0; n < ${#queue[@]}; n++)); do
        mkdir "$claims/$n" 2>/dev/null || continue
        run_fault "${queue[n]}"
    done
}

# base_failed TABLE LOG: with no fault planted, the table's tests do not
# build or do not pass; nothing the run finds would mean anything.
base_failed() {
    echo "mutate.sh: with no fault planted, the tests of $1 do not build or do not pass; see $2" >&2
    # A failing test's lines; else the end, where a build stops.
    grep -B 5 -m 3 '^\[  FAILED  \]' "$2" >&2 || tail -n 30 "$2" >&2
    exit 1
}

start=$SECONDS
left_out=0
claims=$scratch/claims
declare -A proven=() # test lines that pass with no fault planted, in every tree
# Every table's programs in one build per tree: ninja keeps both cores
# busy across them, where a build per table would wait on each link.
for ((k = 0; k < workers; k++)); do
    use_worker "$k"
    : >"$log"
    build_targets "$log" "${every_test[@]}" || base_failed "every table" "$log"
done
for table in "${tables[@]}"; do
    parse_table "$table"
    table_name=$(basename "$table" .faults)
    echo "== $table_name: $fault_count faults ($table)"
    # A fault counts as caught only if the tests pass without it, in every
    # worker's tree. The trees are built one after the other: the second
    # takes what the first compiled from the cache. Then their tests run
    # side by side; a test line that passed earlier in the run (another
    # table's) is not run again, as the trees are as they were then.
    unproven=()
    for t in "${table_tests[@]}"; do [[ -n ${proven[$t]:-} ]] || unproven+=("$t"); done
    for ((k = 0; k < workers; k++)); do
        use_worker "$k"
        : >"$log"
        build_targets "$log" "${table_tests[@]}" || base_failed "$table_name" "$log"
    done
    if [[ ${#unproven[@]} -gt 0 ]]; then
        pids=()
        for ((k = 0; k < workers; k++)); do
            (use_worker "$k"; run_tests "$log" "${unproven[@]}") &
            pids+=($!)
        done
        for ((k = 0; k < workers; k++)); do
            use_worker "$k"
            wait "${pids[k]}" || base_failed "$table_name" "$log"
        done
        for t in "${unproven[@]}"; do proven[$t]=1; done
    fi
    queue=()
    for ((i = 0; i < fault_count; i++)); do
        declare -n fault=fault_$i
        if [[ -n $name_filter && ${fault[name]} != *"$name_filter"* ]]; then continue; fi
        if [[ -n ${fault[out]} ]]; then
            left_out=$((left_out + 1))
            [[ $quiet == 1 ]] || printf '%-9s %s  (%s)\n' "left out" "${fault[name]}" "${fault[out]}"
            continue
        fi
        queue+=("$i")
    done
    rm -rf "$claims"
    mkdir -p "$claims"
    for ((k = 0; k < workers; k++)); do work_queue "$k" & done
    wait
done
rm -rf "$claims"
caught=$(grep -c '^caught' "$verdicts")
mapfile -t survived < <(sed -n 's/^SURVIVED\t//p' "$verdicts")
mapfile -t broken < <(sed -n 's/^BROKEN\t//p' "$verdicts")
echo "mutation check: $caught caught, ${#survived[@]} survived, ${#broken[@]} broken, $left_out left out ($((SECONDS - start))s)"
if [[ ${#survived[@]} -gt 0 || ${#broken[@]} -gt 0 ]]; then
    [[ ${#survived[@]} -eq 0 ]] || printf 'survived: %s\n' "${survived[@]}"
    [[ ${#broken[@]} -eq 0 ]] || printf 'does not build: %s\n' "${broken[@]}"
    echo "logs: build/mutate/" >&2
    exit 1
fi
echo "every fault caught"
exit 0
}
