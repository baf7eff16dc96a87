#!/usr/bin/env bash
# Builds Google Benchmark for the Windows build (mingw-w64, i686) from
# Debian's source package, the same version as the native
# libbenchmark-dev, and installs it as a static library into
# build/deps/mingw-i686, where scripts/bench.sh --wine points the win32
# build. Debian has no mingw build of it. Each step is skipped when it
# is done already: the source entry, the download, the unpacking, the
# build. Needs root (or sudo) only for the source entry and apt-get update.
#
#   build/deps/src/                  the source package, as downloaded
#   build/deps/src/benchmark-VERSION Debian's source tree, patches applied
#   build/deps/benchmark-mingw-i686  the build folder
#   build/deps/mingw-i686            the install prefix
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD

log() { echo "[benchmark-mingw] $*"; }
SUDO=""; [[ $(id -u) -eq 0 ]] || SUDO=sudo

deps=$root/build/deps
prefix=$deps/mingw-i686
if [[ -f $prefix/lib/libbenchmark.a && -f $prefix/lib/cmake/benchmark/benchmarkConfig.cmake ]]; then
    exit 0
fi

# The output of the steps below goes to a log, shown when one fails.
mkdir -p "$deps/src"
step_log=$deps/benchmark-mingw.log
: >"$step_log"
step() { "$@" >>"$step_log" 2>&1 || { cat "$step_log" >&2; log "failed: $*"; exit 1; }; }

# Source packages of bookworm: apt knows none without a deb-src entry.
need_update=0
if ! apt-get indextargets --format '$(RELEASE)' 'Identifier: Sources' 2>/dev/null | grep -qx bookworm; then
    # From the archive the machine already uses.
    source "$root/scripts/apt-archive.sh"
    stanza=$(debian_archive_stanza deb-src bookworm) || { log "cannot add a deb-src entry for bookworm"; exit 1; }
    log "adding a deb-src entry for bookworm"
    printf '%s\n' "$stanza" | $SUDO tee /etc/apt/sources.list.d/bookworm-src.sources >/dev/null
    need_update=1
fi
apt-cache showsrc benchmark 2>/dev/null | grep -q '^Package: benchmark$' || need_update=1
[[ $need_update == 1 ]] && $SUDO apt-get update -qq

# The version the native build uses, Debian revision and all.
version=$(dpkg-query -W -f='${Version}' libbenchmark-dev 2>/dev/null || true)
version=${version:-1.7.1-1}
upstream=${version%-*}
dsc=$deps/src/benchmark_$version.dsc
if [[ ! -f $dsc ]]; then
    log "downloading the source of benchmark $version"
    (cd "$deps/src" && step apt-get source --download-only "benchmark=$version")
fi
# apt checked the files against the archive's signed index; dpkg-source
# warns that it cannot check the .dsc's own signature (no debian-keyring).
source_dir=$deps/src/benchmark-$upstream
if [[ ! -f $source_dir/CMakeLists.txt ]]; then
    rm -rf "$source_dir"
    step dpkg-source -x "$dsc" "$source_dir"
fi

# The win32 preset's toolchain; a static library, nothing but the library.
# The version and -Werror off as Debian's own build has them (its patches
# take the version from GIT_VERSION, not from Git).
log "building benchmark $upstream for mingw-w64 i686 (about a minute)"
build_dir=$deps/benchmark-mingw-i686
step cmake -S "$source_dir" -B "$build_dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DGIT_VERSION="$upstream" \
    -DBUILD_SHARED_LIBS=OFF \
    -DBENCHMARK_ENABLE_TESTING=OFF \
    -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
    -DBENCHMARK_ENABLE_WERROR=OFF \
    -DBENCHMARK_INSTALL_DOCS=OFF
step cmake --build "$build_dir"
step cmake --install "$build_dir"
log "installed in ${prefix#"$root"/}"
