#!/usr/bin/env bash
# The native test programs under valgrind memcheck: any error or leak
# fails the run. Uses the native build (scripts/test.sh makes it).
#   bash scripts/memcheck.sh [gtest filter]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
command -v valgrind >/dev/null || { echo "valgrind is not installed (scripts/install-deps.sh)"; exit 1; }
bin=build/native/bin
work=build/native/tests/work
filter="${1:-*}"
mkdir -p "$work"
readonly_folder=build/native/tests/readonly-folder
bash tests/fixtures/readonly-folder.sh setup "$readonly_folder"
trap 'bash tests/fixtures/readonly-folder.sh cleanup "$readonly_folder"' EXIT
status=0
options=(--quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect,possible
         --errors-for-leak-kinds=definite,indirect,possible)
run() {  # program, gtest filter, extra valgrind options
    echo "== memcheck: $1 $2"
    # Relative paths in the tests are taken from their working folder.
    if ! (cd "$work" && QTR_READONLY_FOLDER=../readonly-folder \
          valgrind "${options[@]}" "${@:3}" "../../bin/$1" --gtest_filter="$2" --gtest_brief=1); then
        echo "memcheck: $1 $2 failed"
        status=1
    fi
}
# A gigabyte of text takes memcheck many minutes; the sanitizer build runs it.
run description_compiler_tests "${filter}:-CacheStorm.*:*Gigabyte*"
run setup_launcher_tests "$filter"
# The storm's caller processes are forks that end with _exit, holding the
# test program's heap as it was at the fork: leaks mean nothing there.
# Every other error still counts.
run description_compiler_tests "CacheStorm.*" --leak-check=no
exit $status
