#!/usr/bin/env bash
# Installs a build into a temporary prefix and builds the demo of examples/
# against the installed tree from outside the source tree, once through
# find_package(kbrcv) and once through pkg-config, then runs both programs.
# A Windows build (configured with the MinGW-w64 toolchain file) is built
# with the same toolchain and its programs run under wine, in the build's
# wine prefix.
#
#   bash scripts/check-install.sh <build dir>
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(cd "$1" && pwd)
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
toolchain=$(cache_value CMAKE_TOOLCHAIN_FILE)
version=$(cache_value CMAKE_PROJECT_VERSION)

work=$(mktemp -d "${TMPDIR:-/tmp}/kbrcv-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
echo "installed into a temporary prefix:"
(cd "$prefix" && find . \( -type f -o -type l \) | sort | sed 's|^\./|  |')

fail() { echo "check-install: $*" >&2; exit 1; }
# Every public header, and no static library: the objects' archive that the
# tests link stays in the build tree.
(cd include && find . -name '*.h') | while read -r h; do
  [ -f "$prefix/include/$h" ] || fail "header $h not installed"
done
static=$(find "$prefix" -name '*.a' ! -name '*.dll.a')
[ -z "$static" ] || fail "static library installed: $static"

# The demo's project, copied: nothing of the source tree is within its reach.
mkdir -p "$work/demo" "$work/run"
cp examples/demo.c examples/CMakeLists.txt "$work/demo/"

if [ -z "$toolchain" ]; then
  lib="$prefix/lib/libkbrcvq5.so"
  soname=$(objdump -p "$lib" | awk '$1 == "SONAME" { print $2 }')
  [ "$soname" = "libkbrcvq5.so.${version%%.*}" ] || fail "SONAME is '$soname'"
  [ "$(readlink -f "$lib")" = "$(readlink -f "$prefix/lib/libkbrcvq5.so.$version")" ] || fail "version links"
  echo "SONAME $soname"
  run() { (cd "$work/run" && "$@"); }
  cc_pc() { cc "$@"; }
  pc_rpath=(-Wl,-rpath,"$prefix/lib")
  exe=""
  # The package is found by the usual search below the prefix.
  find_args=(-DCMAKE_PREFIX_PATH="$prefix")
else
  for f in bin/kbrcvq5.dll bin/kbrcore.dll lib/libkbrcvq5.dll.a lib/libkbrcore.dll.a; do
    [ -f "$prefix/$f" ] || fail "$f not installed"
  done
  wine=$(cache_value KBR_WINE)
  wineserver=$(cache_value KBR_WINESERVER)
  # The tests' prefix, already set up by their run; stopped again afterwards.
  export WINEPREFIX="$build/wine-prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
  trap '"$wineserver" --kill >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
  run() { (cd "$work/run" && "$wine" "$@"); }
  cc_pc() { x86_64-w64-mingw32-gcc-posix "$@"; }
  pc_rpath=()
  exe=.exe
  # The toolchain file confines package searches to the MinGW-w64 root: the
  # package directory is named instead.
  find_args=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -Dkbrcv_DIR="$prefix/lib/cmake/kbrcv")
fi

echo "--- find_package(kbrcv)"
cmake -S "$work/demo" -B "$work/demo-cmake" -DCMAKE_BUILD_TYPE=Release "${find_args[@]}" >/dev/null
cmake --build "$work/demo-cmake" >/dev/null
out=$(run "$work/demo-cmake/kbrcv_demo$exe")
echo "$out"
grep -q "^variant: q5 ($version," <<<"$out" || fail "the find_package demo did not report release $version"

echo "--- pkg-config kbrcv"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
[ "$(pkg-config --modversion kbrcv)" = "$version" ] || fail "pkg-config reports $(pkg-config --modversion kbrcv)"
echo "pkg-config --cflags --libs kbrcv: $(pkg-config --cflags --libs kbrcv)"
mkdir -p "$work/demo-pc"
# shellcheck disable=SC2046
cc_pc -std=c99 -Wall -Wextra -pedantic -Werror $(pkg-config --cflags kbrcv) "$work/demo/demo.c" \
  -o "$work/demo-pc/kbrcv_demo$exe" $(pkg-config --libs kbrcv) "${pc_rpath[@]}"
[ -z "$toolchain" ] || cp "$prefix"/bin/*.dll "$work/demo-pc/"
out=$(run "$work/demo-pc/kbrcv_demo$exe")
echo "$out"
grep -q "^variant: q5 ($version," <<<"$out" || fail "the pkg-config demo did not report release $version"
echo "install and use: passed"
