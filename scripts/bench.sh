#!/usr/bin/env bash
# Builds and runs every benchmark in bench/; each prints its ratio to a reference measured in the same run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTO_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
shopt -s nullglob
for bench in "$build"/bench/*; do
  [[ -x "$bench" && -f "$bench" ]] || continue
  echo "=== $(basename "$bench")"
  "$bench" "$@"
done
