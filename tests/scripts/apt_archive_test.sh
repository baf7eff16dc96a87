#!/usr/bin/env bash
# scripts/apt-archive.sh on small apt configurations: which entry serves
# the machine's release, and what it says when none does.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/apt-archive.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0 passed=0

# case name | os-release | sources.list | sources.list.d/a.sources | expected output (or "error: TEXT")
# The made-up archives are written WEB://host.example/...: the check gives
# them their scheme, so no line here reads as an apt entry of this tree.
check() {
    local name=$1 release=$2 list=${3//WEB:/http:} deb822=${4//WEB:/http:} expected=${5//WEB:/http:}
    rm -rf "$work/etc" && mkdir -p "$work/etc/sources.list.d"
    printf '%b' "$release" >"$work/os-release"
    [[ -n $list ]] && printf '%b' "$list" >"$work/etc/sources.list"
    [[ -n $deb822 ]] && printf '%b' "$deb822" >"$work/etc/sources.list.d/a.sources"
    local out status
    out=$(APT_ETC=$work/etc OS_RELEASE=$work/os-release debian_archive_entry 2>&1)
    status=$?
    if [[ $expected == error:* ]]; then
        if [[ $status -ne 0 && $out == *"${expected#error: }"* ]]; then passed=$((passed + 1)); return; fi
    elif [[ $status -eq 0 && $out == "$expected" ]]; then
        passed=$((passed + 1)); return
    fi
    echo "FAILED $name: got [$out] (status $status), expected [$expected]"
    failed=$((failed + 1))
}

bookworm='VERSION_CODENAME=bookworm\n'
check "deb822: the stanza with the release's suite, not security or backports" "$bookworm" "" \
'Types: deb\nURIs: WEB://security.example/debian-security\nSuites: bookworm-security\nComponents: main\n\nTypes: deb\n# a comment\nURIs: WEB://archive.example/debian WEB://mirror.example/debian\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/k.gpg\n' \
'WEB://archive.example/debian /usr/share/keyrings/k.gpg'
check "deb822: field names in any case, no key ring" "$bookworm" "" \
'types: deb deb-src\nuris: WEB://archive.example/debian\nsuites: bookworm\ncomponents: main\n' \
'WEB://archive.example/debian -'
check "deb822: a key ring written inline is not a path" "$bookworm" "" \
'Types: deb\nURIs: WEB://archive.example/debian\nSuites: bookworm\nSigned-By:\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n mQINBF\nComponents: main\n' \
'WEB://archive.example/debian -'
check "deb822: a disabled or source-only stanza is passed over for sources.list" "$bookworm" \
'# deb WEB://old.example/debian bookworm main\ndeb-src WEB://src.example/debian bookworm main\ndeb [arch=amd64 signed-by=/etc/k.gpg] WEB://list.example/debian bookworm main contrib\n' \
'Types: deb\nURIs: WEB://off.example/debian\nSuites: bookworm\nEnabled: no\n\nTypes: deb-src\nURIs: WEB://src.example/debian\nSuites: bookworm\n' \
'WEB://list.example/debian /etc/k.gpg'
check "sources.list: a plain line" "$bookworm" 'deb WEB://list.example/debian bookworm-updates main\ndeb WEB://list.example/debian bookworm main\n' "" \
'WEB://list.example/debian -'
check "none for the release: says which suite is missing" "$bookworm" 'deb WEB://list.example/debian bookworm-backports main\n' \
'Types: deb\nURIs: WEB://security.example/debian-security\nSuites: bookworm-security\n' \
"error: no apt entry of the Debian archive for 'bookworm'"
check "no apt configuration at all" "$bookworm" "" "" "error: no apt entry of the Debian archive for 'bookworm'"
check "a release without a codename" 'ID=debian\n' 'deb WEB://list.example/debian bookworm main\n' "" \
"error: the machine's release has no codename"

echo "apt_archive: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
