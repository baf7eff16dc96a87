#!/usr/bin/env bash
# The texts generator on small fixtures: the bytes a compiled definition
# holds for the characters a C++ literal or Shift-JIS makes hard (quote,
# backslash, question marks, a double-byte character whose second byte is
# 0x5C, empty lines), and a stop with the line for each text the launcher
# must not ship (a character code page 932 lacks, carriage returns,
# malformed lines).
#   texts_to_cp932_test.sh GENERATOR CXX
set -euo pipefail
export LC_ALL=C
generator=$1 cxx=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

generate() {  # generate TEXTS OUTPUT: the generator's messages on stdout
    cmake -DTEXTS="$1" -DOUTPUT="$2" -DICONV=iconv -P "$generator" 2>&1
}

# Bytes: each text of the fixture compiled and printed as hex.
printf '%s\n' '# a comment' '' 'kFirst' '| "ソ\?" ??=' '|' '| ｱ' 'kSecond' '| x' >"$work/good.txt"
printf '#pragma once\nextern const char kFirst[];\nextern const char kSecond[];\n' >"$work/launcher_texts.h"
generate "$work/good.txt" "$work/good.cpp" >/dev/null
cat >"$work/main.cpp" <<'EOF'
#include <cstdio>
#include "launcher_texts.h"
static void Print(const char* text) {
    for (const char* c = text; *c; ++c) std::printf("%02x", static_cast<unsigned char>(*c));
    std::printf("\n");
}
int main() { Print(kFirst); Print(kSecond); }
EOF
"$cxx" -std=c++20 -I"$work" "$work/main.cpp" "$work/good.cpp" -o "$work/print"
expected=$'22835c5c3f22203f3f3d0a0ab1\n78'
actual=$("$work/print")
if [[ $actual != "$expected" ]]; then
    echo "FAIL: bytes of the good fixture"
    echo "  expected: ${expected//$'\n'/ }"
    echo "  actual:   ${actual//$'\n'/ }"
    status=1
fi

# Faults: fixture lines | what the message must say.
faults=(
    'kA\n| caf\xc3\xa9 \xe2\x82\xac|code page 932'
    'kA\n| one\r\n| two|:2: a carriage return'
    '| orphan\nkA\n| x|:1: a text line before any name'
    'kA\n|x|:2: a text line starts with'
    'kA\nkB\n| x|:2: kA has no text'
    'kA\n| x\nkA\n| y|:3: kA is given twice'
    'kA\n| x\n9lives\n| y|:3: neither a name'
    '# only a comment|no texts'
)
for fault in "${faults[@]}"; do
    lines=${fault%|*} want=${fault##*|}
    printf "$lines\n" >"$work/bad.txt"
    rm -f "$work/bad.cpp"
    if message=$(generate "$work/bad.txt" "$work/bad.cpp"); then
        echo "FAIL: accepted: $lines"
        status=1
    elif [[ $message != *"$want"* ]]; then
        echo "FAIL: $lines: message lacks \"$want\":"
        echo "$message"
        status=1
    elif [[ -e $work/bad.cpp ]]; then
        echo "FAIL: $lines: a source was written all the same"
        status=1
    fi
done
[[ $status == 0 ]] && echo "texts generator: bytes and every fault as expected"
exit $status
