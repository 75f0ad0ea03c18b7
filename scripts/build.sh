#!/usr/bin/env bash
# Configures (once) and builds everything into build/ (or $KESTO_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTO_BUILD_DIR:-$root/build}"
jobs="${KESTO_JOBS:-$(nproc)}"

. "$root/scripts/build-env.sh"
new_folder_options "$build"
cmake -S "$root" -B "$build" "${folder_options[@]}" -DCMAKE_BUILD_TYPE="${KESTO_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" -j "$jobs"
