#!/usr/bin/env bash
# Extracts qtrc's messages (_("...") and N_("...")) from its sources into
# po/qtrc.pot, and brings every po/LANG.po up to it (po/README.md).
#   scripts/update-pot.sh             write po/qtrc.pot, merge it into po/*.po
#   scripts/update-pot.sh --template  write po/qtrc.pot alone
#   scripts/update-pot.sh --check     fail when po/qtrc.pot is not what the
#                                     sources give (a message marked or
#                                     changed without the template updated)
# The template names each message's files, not its lines, so an edit
# elsewhere in a file leaves it as it is.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

extract() {
    # Sorted by file and line, with no date in the header, so the same
    # sources give the same bytes.
    # (xgettext's advice about a bug-report address is not for this project.)
    find tools/qtrc -name '*.cpp' -o -name '*.h' | LC_ALL=C sort |
        xgettext 2> >(grep -v -e 'msgid-bugs-address' -e 'Makevars' -e 'MSGID_BUGS_ADDRESS' -e 'line option' >&2) --files-from=- --output=- --language=C++ --from-code=UTF-8 \
                 -k --keyword=_ --keyword=N_ --keyword=Localized:1 --keyword=LocalizedPlural:1,2 --keyword=TranslatedPlural:1,2 \
                 --add-comments=TRANSLATORS: --package-name=qtrc --package-version=1.0.0 \
                 --msgid-bugs-address= --add-location=file --sort-by-file --no-wrap |
        sed -e '/^"POT-Creation-Date:/d' -e '/^#, c-format$/d' \
            -e "1s/.*/# qtrc's messages: the template every po\/LANG.po translates (po\/README.md)./" \
            -e '2s/.*/# Copyright (C) 2026 Kavro/' -e '/^# FIRST AUTHOR/d' \
            -e 's/^"Content-Type: text\/plain; charset=CHARSET\\n"$/"Content-Type: text\/plain; charset=UTF-8\\n"/'
}

if [[ "${1:-}" == "--check" ]]; then
    if ! diff -u po/qtrc.pot <(extract) >&2; then
        echo "po/qtrc.pot is not what the sources give: run scripts/update-pot.sh" >&2
        exit 1
    fi
    exit 0
fi

extract >po/qtrc.pot.new
mv po/qtrc.pot.new po/qtrc.pot
[[ "${1:-}" == "--template" ]] && exit 0
for po in po/*.po; do
    [[ -e "$po" ]] || continue
    msgmerge --quiet --update --backup=none --no-wrap "$po" po/qtrc.pot
done
