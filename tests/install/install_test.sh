#!/usr/bin/env bash
# cmake --install and cpack, as a user or a packager runs them: installs
# into a temporary prefix, checks what lands there, and runs the installed
# qtrc on an example. Natively the prefix is moved elsewhere first, so the
# libraries must be found through $ORIGIN, never through the build tree,
# and a small caller is compiled against the installed header and library.
# For Windows the installed qtrc.exe runs under Wine when RUN_UNDER is
# given.
#   install_test.sh native|win32 BUILD_DIR SOURCE_DIR VERSION [CXX | RUN_UNDER]
set -uo pipefail
export LC_ALL=C
mode=$1 build=$2 source=$3 version=$4 extra=${5:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/install-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
run() { "$@" >"$work/out" 2>&1 || { cat "$work/out"; return 1; }; }

prefix=$work/prefix
run cmake --install "$build" --prefix "$prefix" || { echo "cmake --install failed"; exit 1; }

if [[ $mode == native ]]; then
    expected=(bin/qtrc lib/libQTR32V1.so lib/libwin32standin.so include/qtr32v1/QTR32V1.h
              include/platform/win32.h include/platform/standin/win32_standin.h
              include/platform/standin/win32_standin_world.h
              share/doc/printer-support/README.md share/doc/printer-support/docs/qtrc.md
              share/doc/printer-support/docs/description-format.md)
    package_glob="*.tar.gz"
else
    expected=(QTR32V1.dll TSY41.dll tools/qtrc.exe include/qtr32v1/QTR32V1.h include/platform/win32.h
              README.md docs/qtrc.md docs/description-format.md)
    package_glob="*.zip"
fi
for file in "${expected[@]}"; do
    [[ -f $prefix/$file ]] || fail "cmake --install put no $file under the prefix"
done
tested_programs=$(cd "$prefix" && find . -not -name '*.md' \( -name '*test*' -o -name 'image_probe*' -o -name 'box_answerer*' \))
[[ -z $tested_programs ]] || fail "test programs were installed: $tested_programs"

if [[ $mode == native ]]; then
    # Elsewhere, as an unpacked archive would be.
    moved="$work/moved elsewhere/printer support"
    mkdir -p "$(dirname "$moved")" && mv "$prefix" "$moved"
    for binary in bin/qtrc lib/libQTR32V1.so; do
        # ldd rows: "NAME => PATH (ADDRESS)"; the path may hold blanks.
        missing=$(ldd "$moved/$binary" | grep 'not found') && fail "$binary misses libraries: $missing"
        while IFS=$'\t' read -r library path; do
            case $library in libQTR32V1.so | libwin32standin.so)
                [[ $(readlink -f "$path") == $(readlink -f "$moved/lib/$library") ]] || fail "$binary finds $library at $path, not in the installed tree" ;;
            esac
        done < <(ldd "$moved/$binary" | sed -n 's/^[[:space:]]*\([^ ]*\) => \(.*\) (0x[0-9a-f]*)$/\1\t\2/p')
    done
    qtrc=("$moved/bin/qtrc")
    example_dir=$work/examples
else
    moved=$prefix
    # A Windows program takes the file's name relative to its folder.
    qtrc=()
    [[ -n $extra ]] && qtrc=("$extra" tools/qtrc.exe)
    example_dir=$moved
    for dll in QTR32V1.dll TSY41.dll; do
        cmp -s "$build/bin/$dll" "$moved/$dll" || fail "the installed $dll is not the built one"
    done
fi

# The installed qtrc on an example: its version, a compile and a check.
if ((${#qtrc[@]})); then
    mkdir -p "$example_dir"
    cp "$source/examples/office-printer.txt" "$example_dir/"
    (
        cd "$moved" || exit 1
        out=$("${qtrc[@]}" --version 2>&1 | tr -d '\r')
        [[ $out == "qtrc $version" ]] || { echo "FAILED: the installed qtrc --version says [$out], not [qtrc $version]"; exit 1; }
        if [[ $mode == native ]]; then desc=$example_dir/office-printer.txt image=$work/office.img
        else desc=office-printer.txt image=office.img; fi
        run "${qtrc[@]}" compile "$desc" -o "$image" || { echo "FAILED: the installed qtrc compile failed"; exit 1; }
        run "${qtrc[@]}" verify "$image" || { echo "FAILED: the installed qtrc verify refused its own image"; exit 1; }
        echo "the installed qtrc $version compiled and verified examples/office-printer.txt"
    ) || failures=$((failures + 1))
fi

# A caller of the installed library, built against the installed header.
if [[ $mode == native && -n $extra ]]; then
    cat >"$work/caller.cpp" <<'CALLER'
#include <cstdio>
#include "qtr32v1/QTR32V1.h"
int main(int argc, char** argv) {
    DWORD length = 0;
    BOOL result = LoadQTRInfo(argv[argc - 1], nullptr, 0, &length);
    std::printf("%d %lu\n", static_cast<int>(result), static_cast<unsigned long>(length));
    return result == 0 && length >= 168 ? 0 : 1;
}
CALLER
    if run "$extra" -std=c++20 -I"$moved/include" "$work/caller.cpp" -o "$work/caller" \
           -L"$moved/lib" -lQTR32V1 -Wl,-rpath,"$moved/lib"; then
        run "$work/caller" "$example_dir/office-printer.txt" ||
            fail "a caller of the installed libQTR32V1.so got no image length"
    else
        fail "a caller does not compile or link against the installed header and library"
    fi
fi

# cpack: the same tree in one archive.
if run cpack --config "$build/CPackConfig.cmake" -B "$work/package"; then
    package=$(find "$work/package" -maxdepth 1 -name "$package_glob" | head -1)
    if [[ -z $package ]]; then
        fail "cpack made no $package_glob"
    else
        listing=$(cd "$work" && cmake -E tar tf "$package")
        for file in "${expected[@]}"; do
            grep -q "/$file\$" <<<"$listing" || fail "$(basename "$package") holds no $file"
        done
        echo "cpack made $(basename "$package") with ${#expected[@]} expected files"
    fi
else
    fail "cpack failed"
fi

[[ $failures -eq 0 ]]
