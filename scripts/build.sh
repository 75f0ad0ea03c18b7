#!/usr/bin/env bash
# Configures (once) and builds everything into build/ (or $KESTO_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTO_BUILD_DIR:-$root/build}"
jobs="${KESTO_JOBS:-$(nproc)}"

export CCACHE_BASEDIR="$root"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Debug information names the build folder; without this every clone (CI's, a worktree) misses the cache.
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

# A new build folder takes Ninja and clang 16 where they are installed (scripts/deps/base.txt):
# clang compiles this tree in about half gcc's time. CC/CXX set by the caller win; a folder keeps
# the compiler it was first configured with.
configure=()
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  command -v ninja >/dev/null 2>&1 && configure+=(-G Ninja)
  if [[ -z "${CC:-}${CXX:-}" ]] && command -v clang++-16 >/dev/null 2>&1; then
    configure+=(-DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16)
  fi
fi
cmake -S "$root" -B "$build" "${configure[@]}" -DCMAKE_BUILD_TYPE="${KESTO_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" -j "$jobs"
