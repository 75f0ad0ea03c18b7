#!/usr/bin/env bash
# Sets up (the Debian packages), builds, and starts the program through scripts/start.sh with
# every argument: "scripts/run.sh" runs the program alone, "scripts/run.sh --demo" on the
# simulated phone.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec "$root/scripts/start.sh" "$@"
