#!/usr/bin/env bash
# qtrc.exe writing to a console: Wine gives a program started on a
# terminal a console, which shows what WriteConsoleW gets and reads bytes
# written to it in the console's code page (932). UTF-8 bytes written
# there come out garbled ("カ" as "繧ｫ"); the UTF-16 form comes out right.
# `script` gives the program a terminal.
# Usage: console_output_test.sh QTRC_EXE WINE_EXEC
set -euo pipefail
qtrc=$1
wine_exec=$2
# English for the checks below, which read its words; the Japanese
# session at the end chooses its language itself.
export LANGUAGE=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
    echo "FAIL: $*"
    exit 1
}

# On a terminal, through the console: CODE QTRC-ARGS... runs the program,
# which must exit with CODE; what its output becomes goes into $out.
# script -e passes the program's exit code on.
on_console() {
    local expected=$1 code=0
    shift
    local command="bash $(printf '%q' "$wine_exec") $(printf '%q' "$qtrc")"
    for arg in "$@"; do command+=" $(printf '%q' "$arg")"; done
    timeout 120 script -qec "$command" /dev/null </dev/null >console.raw || code=$?
    # The console draws with terminal controls: a cursor move right
    # stands for blanks, the rest draws nothing.
    out=$(tr -d '\r' <console.raw | perl -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[0-9;?]*[A-Za-z]//g')
    [[ $code == "$expected" ]] || fail "qtrc.exe $* on a console: exit code $code, not $expected: $out"
}

printf '*FriendlyName "\x83J\x83Z\x83b\x83g"\n' > cassette.txt
on_console 0 dump --format json cassette.txt
grep -qF '"text": "カセット"' <<<"$out" || fail "dump on a console: no \"カセット\" in: $out"
grep -qF '繧' <<<"$out" && fail "dump on a console: UTF-8 bytes shown in code page 932: $out"

# Standard error too: a Japanese name in a failure line.
on_console 2 lint 無い.txt
grep -qF 'qtrc: 無い.txt: cannot be read' <<<"$out" || fail "lint on a console, standard error: $out"

# Output far longer than one buffer of the program (64 KiB), its lines
# mostly three-byte characters: characters that fall across the end of a
# buffer still come out whole.
wide=$(for ((i = 0; i < 20; ++i)); do printf '\x82\x51'; done)
for ((i = 0; i < 400; ++i)); do printf '*PPM \x82\x51 ; %s\n' "$wide"; done > digits.txt
on_console 1 lint --max-findings 0 digits.txt
count=$(grep -c 'warning: full-width ２ (U+FF12)' <<<"$out" || true)
[[ $count == 400 ]] || fail "lint of 400 full-width digits on a console: $count of 400 findings shown"
grep -qF '799 warnings' <<<"$out" || fail "lint on a console: no count at the end"
grep -qF $'\xEF\xBF\xBD' <<<"$out" && fail "lint on a console: a character was cut at a buffer's end"
grep -qF '繧' <<<"$out" && fail "lint on a console: UTF-8 bytes shown in code page 932"

# Redirected, the same program writes the UTF-8 bytes.
bash "$wine_exec" "$qtrc" dump --format json cassette.txt > redirected.json || fail "dump to a file"
grep -qF '"text": "カセット"' redirected.json || fail "dump to a file: $(cat redirected.json)"
# In Japanese (po/ja.po, compiled into qtrc.exe): the console shows the
# catalog's words as a file gets them in UTF-8, character for character
# (the console may wrap long lines: blanks and line ends aside).
export LANGUAGE=ja
printf '*PPM 1.5\n*Bogus 1\n*FriendlyName "\x83J\x83Z\x83b\x83g\n' > findings.txt
on_console 1 lint findings.txt
# The console's own line breaks may fall inside a terminal control: they
# go first, then the controls.
shown=$(tr -d '\r\n' <console.raw | perl -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[0-9;?]*[A-Za-z]//g' | tr -d ' ')
code=0
bash "$wine_exec" "$qtrc" lint findings.txt > piped.txt || code=$?
[[ $code == 1 ]] || fail "lint in Japanese to a file: exit code $code"
written=$(tr -d ' \r\n' < piped.txt)
[[ "$shown" == "$written" ]] || fail "lint in Japanese: the console shows $out
where a file gets $(cat piped.txt)"
grep -qF '繧' <<<"$out" && fail "lint in Japanese on a console: UTF-8 bytes shown in code page 932: $out"
echo "console output: fine"
