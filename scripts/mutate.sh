#!/usr/bin/env bash
# Our own mutation check: plants each fault of the tables in
# tests/mutations/*.faults, one at a time, in a scratch copy of the
# sources, rebuilds what the table names and runs its native tests. A
# fault is caught when a test program fails (a test fails, it crashes or
# it runs out of time); one that leaves every test green survived. Exits
# non-zero when a fault survives, when a row no longer applies (its text
# is not found exactly once, or the planted fault does not build), or when
# the tests fail before any fault is planted.
#
#   bash scripts/mutate.sh                      every table
#   bash scripts/mutate.sh description_compiler one table (the file's name)
#   bash scripts/mutate.sh -k cache             only faults whose name holds "cache"
#   bash scripts/mutate.sh --check              check that every row applies; build nothing
#   bash scripts/mutate.sh -q                   print only what was not caught, and the summary
#
# The scratch copy and its build tree live in build/mutate/ and are kept
# from run to run: only what a fault touches is compiled again.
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
{
set -uo pipefail
shopt -u patsub_replacement 2>/dev/null || true
cd "$(dirname "${BASH_SOURCE[0]}")/.."
top=$PWD

only_tables=()
name_filter=""
check_only=0
quiet=0
while [[ $# -gt 0 ]]; do
    case $1 in
    -k) name_filter=$2; shift 2 ;;
    --check) check_only=1; shift ;;
    -q) quiet=1; shift ;;
    -h | --help) sed -n '2,/^# The whole script/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "mutate.sh: unknown option $1" >&2; exit 2 ;;
    *) only_tables+=("$1"); shift ;;
    esac
done

scratch=$top/build/mutate
src=$scratch/src
bld=$scratch/build
jobs=${MUTATE_JOBS:-2}
run_timeout=${MUTATE_TIMEOUT:-120}

# --- reading a table -------------------------------------------------------
# Parsed into parallel arrays: one entry per fault, its edits and tests as
# records separated by \x1e (edits: file \x1f find \x1f put).
fault_names=() fault_edits=() fault_tests=() fault_out=() fault_line=()
table_tests=""
table_error=0

parse_table() {
    local file=$1 lineno=0 line key value
    local in_row=0 current_in="" mode="" find="" put="" edits="" tests="" out=""
    local -A seen=()
    fault_names=() fault_edits=() fault_tests=() fault_out=() fault_line=()
    table_tests=""
    table_error=0
    flush_edit() {
        if [[ $mode == find ]]; then
            echo "$file:$lineno: find: without put:" >&2
            table_error=1
        fi
        if [[ $mode == put ]]; then edits+="$current_in"$'\x1f'"$find"$'\x1f'"$put"$'\x1e'; fi
        mode="" find="" put=""
    }
    flush_row() {
        [[ $in_row == 1 ]] || return 0
        flush_edit
        if [[ -z $edits ]]; then
            echo "$file: fault '${fault_names[-1]}' has no find:/put:" >&2
            table_error=1
        fi
        fault_edits+=("$edits") fault_tests+=("$tests") fault_out+=("$out")
        in_row=0 edits="" tests="" out=""
    }
    while IFS= read -r line || [[ -n $line ]]; do
        lineno=$((lineno + 1))
        [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
        key=${line%%:*}
        value=${line#*:}
        value=${value# }
        case $key in
        fault)
            flush_row
            if [[ -n ${seen[$value]:-} ]]; then
                echo "$file:$lineno: fault '$value' is named twice" >&2
                table_error=1
            fi
            seen[$value]=1
            fault_names+=("$value") fault_line+=("$lineno")
            in_row=1
            ;;
        in)
            flush_edit
            current_in=$value
            ;;
        find)
            [[ $in_row == 1 && -n $current_in ]] || { echo "$file:$lineno: find: outside a fault or before in:" >&2; table_error=1; continue; }
            if [[ $mode == find ]]; then find+=$'\n'"$value"
            else flush_edit; mode=find find=$value; fi
            ;;
        put)
            if [[ $mode == find ]]; then mode=put put=$value
            elif [[ $mode == put ]]; then put+=$'\n'"$value"
            else echo "$file:$lineno: put: without find:" >&2; table_error=1; fi
            ;;
        test)
            if [[ $in_row == 1 ]]; then tests+="$value"$'\x1e'
            else table_tests+="$value"$'\x1e'; fi
            ;;
        out)
            [[ $in_row == 1 ]] || { echo "$file:$lineno: out: outside a fault" >&2; table_error=1; continue; }
            out=$value
            ;;
        *)
            echo "$file:$lineno: not a row of the table: $line" >&2
            table_error=1
            ;;
        esac
    done <"$file"
    flush_row
    if [[ -z $table_tests ]]; then
        echo "$file: no test: line" >&2
        table_error=1
    fi
}

# --- the scratch copy --------------------------------------------------------
# Copies the repository's files into the scratch tree, touching only those
# that differ, so the build tree's objects stay valid.
sync_scratch() {
    mkdir -p "$src"
    local f
    while IFS= read -r -d '' f; do
        [[ -f $f ]] || continue
        if ! cmp -s "$f" "$src/$f"; then
            mkdir -p "$src/$(dirname "$f")"
            cp "$f" "$src/$f"
        fi
    done < <(git ls-files -z --cached --others --exclude-standard)
}

# apply_edits EDITS ROOT: applies a row's edits to the files under ROOT.
# Prints why and returns 1 when a find text is not there exactly once.
apply_edits() {
    local edits=$1 root=$2 record file find put content count rest
    while IFS= read -r -d $'\x1e' record; do
        file=${record%%$'\x1f'*}
        rest=${record#*$'\x1f'}
        find=${rest%%$'\x1f'*}
        put=${rest#*$'\x1f'}
        if [[ ! -f $root/$file ]]; then
            echo "no file $file"
            return 1
        fi
        IFS= read -r -d '' content <"$root/$file"
        rest=${content//"$find"/}
        count=$(((${#content} - ${#rest}) / ${#find}))
        if [[ $count -ne 1 ]]; then
            echo "found $count times in $file: $(head -n1 <<<"$find")"
            return 1
        fi
        printf '%s' "${content/"$find"/"$put"}" >"$root/$file"
    done <<<"$edits"
    return 0
}

# Keeps the scratch copies of a row's files before the fault is planted,
# and puts them back after (the sources may change meanwhile).
save_files() {
    local edits=$1 record file
    rm -rf "$scratch/pristine"
    while IFS= read -r -d $'\x1e' record; do
        file=${record%%$'\x1f'*}
        mkdir -p "$scratch/pristine/$(dirname "$file")"
        [[ -f $src/$file && ! -f $scratch/pristine/$file ]] && cp "$src/$file" "$scratch/pristine/$file"
    done <<<"$edits"
}

restore_files() {
    local edits=$1 record file
    while IFS= read -r -d $'\x1e' record; do
        file=${record%%$'\x1f'*}
        [[ -f $scratch/pristine/$file ]] && cp "$scratch/pristine/$file" "$src/$file"
    done <<<"$edits"
}

# run_tests TESTS LOG: builds and runs each "PROGRAM [FILTER]"; 0 when all
# built and passed.
build_targets() {
    local tests=$1 log=$2 t targets=()
    while IFS= read -r -d $'\x1e' t; do targets+=("${t%% *}"); done <<<"$tests"
    cmake --build "$bld" -j "$jobs" --target "${targets[@]}" >>"$log" 2>&1
}

# run_tests TESTS LOG: runs each "PROGRAM [FILTER]" in the tests' work
# folder; 0 when all pass, else 1 with the reason in test_failure.
test_failure=""
run_tests() {
    local tests=$1 log=$2 t program filter status
    while IFS= read -r -d $'\x1e' t; do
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
    done <<<"$tests"
    return 0
}

# --- the run -----------------------------------------------------------------
tables=()
if [[ ${#only_tables[@]} -eq 0 ]]; then
    tables=(tests/mutations/*.faults)
else
    for t in "${only_tables[@]}"; do tables+=("tests/mutations/$t.faults"); done
fi

failed=0
survived=() stale=()

# Every row must apply to the sources as they are, whatever is run.
check_root=$scratch/check
for table in "${tables[@]}"; do
    [[ -f $table ]] || { echo "no table $table" >&2; exit 2; }
    parse_table "$table"
    [[ $table_error == 0 ]] || failed=1
    for i in "${!fault_names[@]}"; do
        rm -rf "$check_root"
        mkdir -p "$check_root"
        while IFS= read -r -d $'\x1e' record; do
            f=${record%%$'\x1f'*}
            mkdir -p "$check_root/$(dirname "$f")"
            [[ -f $top/$f ]] && cp "$top/$f" "$check_root/$f"
        done <<<"${fault_edits[i]}"
        if ! why=$(apply_edits "${fault_edits[i]}" "$check_root"); then
            stale+=("$(basename "$table" .faults): ${fault_names[i]} (line ${fault_line[i]}): $why")
        fi
    done
done
rm -rf "$check_root"
if [[ ${#stale[@]} -gt 0 ]]; then
    printf 'STALE  %s\n' "${stale[@]}"
    echo "mutate.sh: ${#stale[@]} row(s) no longer apply to the sources; mend them first" >&2
    exit 1
fi
[[ $failed == 0 ]] || exit 1
if [[ $check_only == 1 ]]; then
    echo "every row of ${tables[*]} applies"
    exit 0
fi

mkdir -p "$scratch"
log=$scratch/last-run.log
: >"$log"
sync_scratch
if [[ ! -f $bld/build.ninja ]]; then
    # No debug information and light optimisation: quick to rebuild.
    cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_C_FLAGS=-O1 \
        >>"$log" 2>&1 || { echo "mutate.sh: configure failed, see $log" >&2; exit 1; }
fi
readonly_folder=$scratch/readonly-folder
bash tests/fixtures/readonly-folder.sh setup "$readonly_folder"
trap 'bash "$top/tests/fixtures/readonly-folder.sh" cleanup "$readonly_folder"' EXIT

start=$SECONDS
caught=0 left_out=0
for table in "${tables[@]}"; do
    parse_table "$table"
    library=$(basename "$table" .faults)
    echo "== $library: ${#fault_names[@]} faults ($table)"
    : >"$log"
    if ! build_targets "$table_tests" "$log" || ! run_tests "$table_tests" "$log"; then
        echo "mutate.sh: the tests of $library fail with no fault planted; see $log" >&2
        tail -n 30 "$log" >&2
        exit 1
    fi
    for i in "${!fault_names[@]}"; do
        name=${fault_names[i]}
        if [[ -n $name_filter && $name != *"$name_filter"* ]]; then continue; fi
        if [[ -n ${fault_out[i]} ]]; then
            left_out=$((left_out + 1))
            [[ $quiet == 1 ]] || printf '%-9s %s  (%s)\n' "left out" "$name" "${fault_out[i]}"
            continue
        fi
        tests=${fault_tests[i]:-$table_tests}
        : >"$log"
        save_files "${fault_edits[i]}"
        apply_edits "${fault_edits[i]}" "$src" >>"$log"
        t0=$SECONDS
        if ! build_targets "$tests" "$log"; then
            verdict="BROKEN" how="does not build: mend the row"
            stale+=("$library: $name")
            cp "$log" "$scratch/broken-$library-$i.log"
        elif ! run_tests "$tests" "$log"; then
            verdict="caught" how=$test_failure
        else
            verdict="SURVIVED" how="every test passes"
            survived+=("$library: $name")
            cp "$log" "$scratch/survived-$library-$i.log"
        fi
        restore_files "${fault_edits[i]}"
        [[ $verdict == caught ]] && caught=$((caught + 1))
        [[ $quiet == 1 && $verdict == caught ]] ||
            printf '%-9s %s  [%ss: %s]\n' "$verdict" "$name" "$((SECONDS - t0))" "$how"
    done
done
echo "mutation check: $caught caught, ${#survived[@]} survived, ${#stale[@]} broken, $left_out left out ($((SECONDS - start))s)"
if [[ ${#survived[@]} -gt 0 || ${#stale[@]} -gt 0 ]]; then
    [[ ${#survived[@]} -eq 0 ]] || printf 'survived: %s\n' "${survived[@]}"
    [[ ${#stale[@]} -eq 0 ]] || printf 'does not build: %s\n' "${stale[@]}"
    echo "logs: build/mutate/" >&2
    exit 1
fi
echo "every fault caught"
exit 0
}
