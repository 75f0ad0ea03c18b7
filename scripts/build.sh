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

generator=()
if command -v ninja >/dev/null 2>&1 && [[ ! -f "$build/CMakeCache.txt" ]]; then
  generator=(-G Ninja)
fi
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE="${KESTO_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" -j "$jobs"
