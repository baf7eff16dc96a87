#!/usr/bin/env bash
# Builds the DLLs once more, from a copy of the sources in another folder
# with a build folder of another name, and compares them byte for byte
# with the DLLs given: their bytes must depend on the sources alone, not
# on where or when they were built.
#   rebuild-elsewhere.sh SOURCE_DIR BUILD_TYPE DLL...
set -euo pipefail
export LC_ALL=C
source_dir=$1 build_type=$2
shift 2
elsewhere=$(mktemp -d "${TMPDIR:-/tmp}/dlls-rebuilt-elsewhere.XXXXXX")
trap 'rm -rf "$elsewhere"' EXIT

mkdir "$elsewhere/copy of the sources"
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$elsewhere/copy of the sources" -xf -
log=$elsewhere/build.log
targets=()
for dll; do targets+=("$(basename "$dll" .dll)"); done
if ! { cmake -S "$elsewhere/copy of the sources" -B "$elsewhere/other-build" -G Ninja \
           -DCMAKE_TOOLCHAIN_FILE="$elsewhere/copy of the sources/cmake/mingw-i686.cmake" \
           -DCMAKE_BUILD_TYPE="$build_type" -DPRINTER_SUPPORT_TESTS=OFF &&
       cmake --build "$elsewhere/other-build" -j 2 --target "${targets[@]}"; } >"$log" 2>&1; then
    cat "$log"
    echo "the second build failed"
    exit 1
fi
status=0
for dll; do
    name=$(basename "$dll")
    if cmp "$dll" "$elsewhere/other-build/bin/$name"; then
        echo "$name: the same bytes when built elsewhere ($(sha256sum <"$dll" | cut -c1-16)...)"
    else
        echo "$name: differs when built elsewhere"
        status=1
    fi
done
exit $status
