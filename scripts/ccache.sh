# Compiler caching for the build scripts; sourced by them from the source
# root. Sets kbr_launcher, the CMake arguments that put ccache in front of the
# compilers (or take it away again in a reused build tree).
#
# The cache lives in $KBR_CCACHE_DIR, by default ~/.cache/kbrcv-ccache: one
# directory that CI runs, the three builds of the test script and every
# checkout on the machine share. Paths are hashed relative to the source
# root, so another checkout of the same sources hits too. Where that
# directory cannot be written, the cache goes into build-ccache/ in the source
# tree. KBR_CCACHE=0 builds without the cache. An empty cache only costs the
# first run its misses.
kbr_launcher=(-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)
if [ "${KBR_CCACHE:-1}" = 1 ] && command -v ccache >/dev/null 2>&1; then
  CCACHE_DIR="${KBR_CCACHE_DIR:-}"
  if [ -z "$CCACHE_DIR" ] && [ -n "${XDG_CACHE_HOME:-}${HOME:-}" ]; then
    CCACHE_DIR="${XDG_CACHE_HOME:-$HOME/.cache}/kbrcv-ccache"
  fi
  if [ -z "$CCACHE_DIR" ] || ! { mkdir -p "$CCACHE_DIR" 2>/dev/null && [ -w "$CCACHE_DIR" ]; }; then
    CCACHE_DIR="$PWD/build-ccache"
    mkdir -p "$CCACHE_DIR"
  fi
  export CCACHE_DIR
  export CCACHE_BASEDIR="$PWD"
  # Objects do not depend on the directory a build runs in, only the debug
  # information's compilation directory does: another checkout's objects serve.
  export CCACHE_NOHASHDIR=1
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-4G}"
  kbr_launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Prints the cache's hits and misses since the counts given as arguments
# (from kbr_ccache_counts); nothing without ccache.
kbr_ccache_counts() {
  [ "${kbr_launcher[0]}" = "-DCMAKE_C_COMPILER_LAUNCHER=ccache" ] || return 0
  ccache --print-stats 2>/dev/null | awk '
    $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hit += $2 }
    $1 == "cache_miss" { miss += $2 }
    END { print hit + 0, miss + 0 }'
}
kbr_ccache_report() {
  [ $# = 2 ] || return 0
  local now
  now=($(kbr_ccache_counts))
  [ $(( now[0] - $1 + now[1] - $2 )) -gt 0 ] || return 0
  echo "ccache: $(( now[0] - $1 )) hits, $(( now[1] - $2 )) misses ($CCACHE_DIR)"
}
