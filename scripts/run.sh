#!/usr/bin/env bash
# Sets up (the Debian packages), builds, and starts the program from the build's program folder;
# every argument is passed on to it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec "${KESTO_BUILD_DIR:-$root/build}/program/KestoPCAssistant" "$@"
