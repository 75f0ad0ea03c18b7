#!/usr/bin/env bash
# Sets everything up and runs the tests: installs the Debian packages, builds, runs ctest.
# Extra arguments go to ctest (for example: -L unit, -R Json).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTO_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
ctest --test-dir "$build" --output-on-failure -j "${KESTO_JOBS:-$(nproc)}" --timeout 300 "$@"
