# Sourced by the scripts that configure a build folder (build.sh, sanitize.sh, fuzz.sh), with
# $root set to the checkout: the compiler cache's settings, and `new_folder_options <folder>`,
# which fills `folder_options` with what a new folder is configured with — Ninja, and clang 16
# where it is installed (scripts/deps/base.txt; clang compiles this tree in about half gcc's time).
# CC/CXX set by the caller win; a folder keeps what it was first configured with.

export CCACHE_BASEDIR="$root"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Debug information names the build folder; without this every clone (CI's, a worktree) misses the cache.
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

new_folder_options() {
  folder_options=()
  [[ -f "$1/CMakeCache.txt" ]] && return 0
  if command -v ninja >/dev/null 2>&1; then folder_options+=(-G Ninja); fi
  if [[ -z "${CC:-}${CXX:-}" ]] && command -v clang++-16 >/dev/null 2>&1; then
    folder_options+=(-DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16)
  fi
  return 0
}
