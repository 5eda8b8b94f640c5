#!/usr/bin/env bash
# Installs a build into a temporary prefix, moves the installed tree to
# another directory (it must work wherever it lies), and builds the example
# programs of examples/ against it from outside the source tree, once through
# find_package(kbrcv) and once through pkg-config, then runs them all. A
# Windows build (configured with the MinGW-w64 toolchain file) is built with
# the same toolchain and its programs run under wine, in the build's wine
# prefix.
#
#   bash scripts/check-install.sh <build dir>
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(cd "$1" && pwd)
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
toolchain=$(cache_value CMAKE_TOOLCHAIN_FILE)
# A build tree first configured without the toolchain file and then given
# it caches the path as it was written: relative to the source tree.
[ -z "$toolchain" ] || [ "${toolchain#/}" != "$toolchain" ] || toolchain=$root/$toolchain
version=$(cache_value CMAKE_PROJECT_VERSION)

work=$(mktemp -d "${TMPDIR:-/tmp}/kbrcv-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$work/installed" >/dev/null
# Relocated: nothing of the installed files may name the prefix it was
# installed into.
mv "$work/installed" "$prefix"
echo "installed into a temporary prefix, then moved:"
(cd "$prefix" && find . \( -type f -o -type l \) | sort | sed 's|^\./|  |')

fail() { echo "check-install: $*" >&2; exit 1; }
# Every public header, and no static library: the objects' archive that the
# tests link stays in the build tree.
(cd include && find . -name '*.h') | while read -r h; do
  [ -f "$prefix/include/$h" ] || fail "header $h not installed"
done
static=$(find "$prefix" -name '*.a' ! -name '*.dll.a')
[ -z "$static" ] || fail "static library installed: $static"
# Each area header stands on its own (it includes kbrcv/types.h, not kbrcv.h)
# and compiles as C99.
for h in "$prefix"/include/kbrcv/*.h; do
  ! grep -q '#include "kbrcv.h"' "$h" || fail "$(basename "$h") includes kbrcv.h"
  echo "#include \"kbrcv/$(basename "$h")\"" | cc -std=c99 -pedantic -Wall -Wextra -Werror -fsyntax-only \
    -I"$prefix/include" -x c - || fail "kbrcv/$(basename "$h") does not compile on its own"
done

# The examples' project, copied: nothing of the source tree is within its reach.
examples=(demo gaussian)
mkdir -p "$work/demo" "$work/run"
cp examples/CMakeLists.txt "$work/demo/"
for e in "${examples[@]}"; do cp "examples/$e.c" "$work/demo/"; done

if [ -z "$toolchain" ]; then
  lib="$prefix/lib/libkbrcvq5.so"
  soname=$(objdump -p "$lib" | awk '$1 == "SONAME" { print $2 }')
  [ "$soname" = "libkbrcvq5.so.${version%%.*}" ] || fail "SONAME is '$soname'"
  [ "$(readlink -f "$lib")" = "$(readlink -f "$prefix/lib/libkbrcvq5.so.$version")" ] || fail "version links"
  echo "SONAME $soname"
  core="$prefix/lib/libkbrcore.so"
  core_soname=$(objdump -p "$core" | awk '$1 == "SONAME" { print $2 }')
  [ "$core_soname" = "libkbrcore.so.${version%%.*}" ] || fail "kbrcore's SONAME is '$core_soname'"
  [ "$(readlink -f "$core")" = "$(readlink -f "$prefix/lib/libkbrcore.so.$version")" ] || fail "kbrcore's version links"
  objdump -p "$lib" | grep -q "NEEDED *$core_soname\$" || fail "the library does not load $core_soname"
  ! objdump -p "$core" | grep -q 'NEEDED *libstdc++' || fail "kbrcore depends on libstdc++"
  echo "SONAME $core_soname (needs $(objdump -p "$core" | awk '$1 == "NEEDED" { print $2 }' | xargs))"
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

# Runs the examples built in a directory: the demo reports the release, the
# Gaussian example writes a PGM image of twice the test card's width.
run_examples() {
  local dir=$1 out
  out=$(run "$dir/kbrcv_demo$exe")
  echo "$out"
  grep -q "^variant: q5 ($version," <<<"$out" || fail "the demo in $dir did not report release $version"
  rm -f "$work/run/gaussian.pgm"
  out=$(run "$dir/kbrcv_gaussian$exe")
  echo "$out"
  grep -q "^wrote gaussian.pgm (640x240)" <<<"$out" || fail "the Gaussian example in $dir failed"
  [ "$(head -c 15 "$work/run/gaussian.pgm")" = "$(printf 'P5\n640 240\n255\n')" ] || fail "gaussian.pgm header"
  [ "$(stat -c %s "$work/run/gaussian.pgm")" = $((15 + 640 * 240)) ] || fail "gaussian.pgm size"
}

echo "--- find_package(kbrcv)"
cmake -S "$work/demo" -B "$work/demo-cmake" -DCMAKE_BUILD_TYPE=Release "${find_args[@]}" >/dev/null
cmake --build "$work/demo-cmake" >/dev/null
run_examples "$work/demo-cmake"

echo "--- pkg-config kbrcv"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
[ "$(pkg-config --modversion kbrcv)" = "$version" ] || fail "pkg-config reports $(pkg-config --modversion kbrcv)"
echo "pkg-config --cflags --libs kbrcv: $(pkg-config --cflags --libs kbrcv)"
mkdir -p "$work/demo-pc"
for e in "${examples[@]}"; do
  # shellcheck disable=SC2046
  cc_pc -std=c99 -Wall -Wextra -pedantic -Werror $(pkg-config --cflags kbrcv) "$work/demo/$e.c" \
    -o "$work/demo-pc/kbrcv_$e$exe" $(pkg-config --libs kbrcv) "${pc_rpath[@]}"
done
[ -z "$toolchain" ] || cp "$prefix"/bin/*.dll "$work/demo-pc/"
run_examples "$work/demo-pc"
echo "install and use: passed"
