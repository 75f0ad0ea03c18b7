#!/usr/bin/env bash
# Sets up and runs the program. The desktop program is not built yet: this says so instead of
# pretending. It still installs the packages and builds what exists.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
program="${KESTO_BUILD_DIR:-$root/build}/program/KestoPCAssistant"
if [[ ! -x "$program" ]]; then
  echo "KestoPCAssistant is not built yet: only its libraries and tests exist so far (see README.md)." >&2
  exit 1
fi
exec "$program" "$@"
