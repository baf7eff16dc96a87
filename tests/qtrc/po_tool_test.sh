#!/usr/bin/env bash
# scripts/po-tool.py placeholders: a translation that loses, adds, renames
# or reorders a fmt placeholder fails the build (qtrc would fall back to
# English at run time); one that keeps them, reordered by number or not,
# passes. And the pseudo-locale keeps every placeholder of the template.
# Usage: po_tool_test.sh PO_TOOL
set -euo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

# message | translation | 0 (passes) or 1 (fails)
cases=(
    '{} and {}|{}と{}|0'
    '{} and {}|{1}と{0}|0'
    '{} of {} bytes|{0} / {1} バイト|0'
    'text at {:#06x}|{:#06x} のテキスト|0'
    '{} and {}|{}|1'
    '{} and {}|{}と{}と{}|1'
    '{} and {}|{1}と{}|1'
    'the {base} value|{base} の値|0'
    'the {base} value|{value} の値|1'
    'literal {{braces}} and {}|{{括弧}} と {}|0'
    'no placeholder|{} なし|1'
    'text at {:#06x}|{:x} のテキスト|1'
)
for row in "${cases[@]}"; do
    IFS='|' read -r message translation expected <<<"$row"
    printf 'msgid ""\nmsgstr "Content-Type: text/plain; charset=UTF-8\\n"\n\nmsgid "%s"\nmsgstr "%s"\n' \
        "$message" "$translation" > "$work/case.po"
    code=0
    python3 "$tool" placeholders "$work/case.po" 2>"$work/said" || code=$?
    [[ $code == "$expected" ]] || fail "'$message' -> '$translation': exit $code, not $expected: $(cat "$work/said")"
done

# A plural entry: each form is checked.
printf 'msgid ""\nmsgstr "Content-Type: text/plain; charset=UTF-8\\n"\n\nmsgid "{} error"\nmsgid_plural "{} errors"\nmsgstr[0] "{} 件"\nmsgstr[1] "件"\n' > "$work/plural.po"
python3 "$tool" placeholders "$work/plural.po" 2>/dev/null && fail "a plural form without its placeholder passed"

# The pseudo-locale of a template: every placeholder kept and marked, every line wrapped.
printf 'msgid ""\nmsgstr ""\n\nmsgid "{} of {:#06x}\\n  next {base}"\nmsgstr ""\n\nmsgid "{} error"\nmsgid_plural "{} errors"\nmsgstr[0] ""\nmsgstr[1] ""\n' > "$work/t.pot"
python3 "$tool" pseudo "$work/t.pot" "$work/qps.po"
python3 "$tool" placeholders "$work/qps.po" || fail "the pseudo-locale lost a placeholder"
grep -qF 'msgstr "⟦⸢{}⸣ of ⸢{:#06x}⸣~~~~⟧\n  ⟦next ⸢{base}⸣~~~⟧"' "$work/qps.po" || fail "pseudo-locale: $(cat "$work/qps.po")"
grep -qF 'msgstr[1] "⟦⸢{}⸣ errors~~~⟧"' "$work/qps.po" || fail "pseudo-locale plural: $(cat "$work/qps.po")"
echo "po-tool: fine"
