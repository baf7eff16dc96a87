# Sourced by the scripts that add an apt entry (a backports suite, source
# packages): the new entry takes its archive's address from the machine's
# own apt configuration, so no address is written in this repository.
#
#   debian_archive_entry    prints "URI SIGNED-BY" of the entry that serves
#                           the machine's release (a suite equal to its
#                           codename; SIGNED-BY is "-" when the entry names
#                           no key ring), or says what is missing and
#                           returns 1
#
# APT_ETC (default /etc/apt) and OS_RELEASE (default /etc/os-release) are
# for the tests.

debian_codename() {
    (. "${OS_RELEASE:-/etc/os-release}" 2>/dev/null && echo "${VERSION_CODENAME:-}")
}

debian_archive_entry() {
    local etc=${APT_ETC:-/etc/apt} codename entry
    codename=$(debian_codename)
    if [[ -z $codename ]]; then
        echo "the machine's release has no codename (VERSION_CODENAME in ${OS_RELEASE:-/etc/os-release})" >&2
        return 1
    fi
    local sources=() lists=()
    [[ -f $etc/sources.list ]] && lists+=("$etc/sources.list")
    for f in "$etc"/sources.list.d/*.list; do [[ -f $f ]] && lists+=("$f"); done
    for f in "$etc"/sources.list.d/*.sources; do [[ -f $f ]] && sources+=("$f"); done
    entry=""
    if ((${#sources[@]})); then
        # deb822 stanzas, separated by blank lines; field names in any case.
        entry=$(awk -v codename="$codename" '
            function finish() {
                if (uri != "" && types ~ /(^| )deb( |$)/ && enabled !~ /^(no|false|0)$/ &&
                    (" " suites " ") ~ (" " codename " ") && found == "")
                    found = uri " " (signed == "" ? "-" : signed)
                uri = types = suites = signed = enabled = ""
            }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { finish(); next }
            /^[ \t]/ { next }  # continuation lines (a key ring written inline)
            {
                field = tolower($1); sub(/:$/, "", field)
                value = $0; sub(/^[^:]*:[ \t]*/, "", value); sub(/[ \t]+$/, "", value)
                if (field == "types") types = value
                else if (field == "uris") { split(value, u, /[ \t]+/); uri = u[1] }
                else if (field == "suites") suites = value
                else if (field == "signed-by") signed = (value ~ /^-----BEGIN/ || value == "") ? "" : value
                else if (field == "enabled") enabled = tolower(value)
            }
            END { finish(); print found }' "${sources[@]}")
    fi
    if [[ -z $entry ]] && ((${#lists[@]})); then
        # One-line entries: deb [options] URI SUITE COMPONENT...
        entry=$(awk -v codename="$codename" '
            $1 != "deb" { next }
            {
                signed = "-"; i = 2
                if ($2 ~ /^\[/) {
                    for (; i <= NF; i++) {
                        if ($i ~ /^\[?signed-by=/) { signed = $i; sub(/^\[?signed-by=/, "", signed); sub(/\]$/, "", signed) }
                        if ($i ~ /\]$/) { i++; break }
                    }
                }
                if ($(i + 1) == codename) { print $i " " signed; exit }
            }' "${lists[@]}")
    fi
    if [[ -z $entry ]]; then
        echo "no apt entry of the Debian archive for '$codename' on this machine: none in $etc/sources.list, $etc/sources.list.d/*.list or $etc/sources.list.d/*.sources has the suite '$codename'. Add the machine's own archive (for instance 'deb URI $codename main' in $etc/sources.list), then run this again." >&2
        return 1
    fi
    echo "$entry"
}

# debian_archive_stanza TYPES SUITES: a deb822 stanza for the machine's
# archive, as debian_archive_entry finds it.
debian_archive_stanza() {
    local entry uri signed
    entry=$(debian_archive_entry) || return 1
    read -r uri signed <<<"$entry"
    printf 'Types: %s\nURIs: %s\nSuites: %s\nComponents: main\n' "$1" "$uri" "$2"
    [[ $signed == - ]] || printf 'Signed-By: %s\n' "$signed"
}
