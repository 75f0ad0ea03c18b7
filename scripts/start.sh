#!/usr/bin/env bash
# Starts the program from the build's program folder; every argument is passed on to it.
#
#   scripts/start.sh [arguments]          the program alone (no phone until one is plugged in)
#   scripts/start.sh --demo [arguments]   the program on the simulated phone (phonesim): a free
#       loopback port P for the program's adb server and a temporary folder T for the phone's USB
#       tree; phonesim serves the demo phone and writes the tree, the program reads it (KESTO_USB_ROOT)
#       and starts its adb server on P (ANDROID_ADB_SERVER_PORT). SIGINT and SIGTERM go to the
#       program; once it has ended, phonesim is ended, the adb server on P is told to stop and T
#       is removed. While it runs, D's adb_server.ini names P too (for KestoApkUtils opened from
#       its desktop entry, which the variable does not reach).
#       The demo also starts stand-ins of the operator's web services on loopback (demoservices:
#       the assistant server with its app store page, the music and IM pages) and runs the program
#       from a copy of the staged program folder, D (KESTO_DEMO_PROGRAM_DIR, default
#       <build>/demo-program), refreshed at every start, whose services.ini points at them; the
#       staged folder's own settings stay as shipped. A folder named by KESTO_PROGRAM_DIR is taken
#       as the caller's own copy: the demo runs there and writes that services.ini. The stand-ins
#       end with the program. KESTO_DEMO_SERVICES=off leaves them out and the program folder's
#       services.ini as it is (a test that serves the program's web requests itself).
# KESTO_BUILD_DIR and KESTO_PROGRAM_DIR name another build folder or program folder;
# KESTO_PHONESIM_JOURNAL names a file where the simulated phone notes every contact it stores or
# deletes; KESTO_PHONESIM_OPTIONS holds more of phonesim's options, separated by blanks;
# KESTO_PHONESIM_PID_FILE names a file that gets phonesim's process id once it is ready (the
# phone is unplugged with "kill -USR1 <pid>" and plugged in again with "kill -USR2 <pid>");
# KESTO_PHONESIM_CONTROL names a FIFO phonesim makes and reads: a line "unplug" or "plug" does the
# same (for a caller outside the demo's PID namespace, such as the walk tests), "adb-gone" keeps the
# phone plugged in while adb no longer finds it and "adb-back" lets adb find it again.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTO_BUILD_DIR:-$root/build}"
program="${KESTO_PROGRAM_DIR:-$build/program}"

if [[ "${1:-}" != "--demo" ]]; then
  exec "$program/KestoPCAssistant" "$@"
fi
shift

# A loopback port nothing listens on.
free_port() {
  local port hex
  for _ in $(seq 1 100); do
    port=$((20000 + RANDOM % 40000))
    printf -v hex '%04X' "$port"
    if ! grep -qi ":$hex " /proc/net/tcp /proc/net/tcp6 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

port="$(free_port)"
tree="$(mktemp -d "${TMPDIR:-/tmp}/kesto-demo.XXXXXX")"
if [[ -n "${KESTO_DEMO_PROGRAM_DIR:-}" ]]; then
  demo_program="$KESTO_DEMO_PROGRAM_DIR"
elif [[ -n "${KESTO_PROGRAM_DIR:-}" ]]; then
  demo_program="$program"
else
  demo_program="$build/demo-program"
fi
phonesim_pid=""
services_pid=""
program_pid=""

cleanup() {
  if [[ -n "$phonesim_pid" ]]; then
    kill -TERM "$phonesim_pid" 2>/dev/null || true
    wait "$phonesim_pid" 2>/dev/null || true
  fi
  if [[ -n "$services_pid" ]]; then
    kill -TERM "$services_pid" 2>/dev/null || true
    wait "$services_pid" 2>/dev/null || true
  fi
  "$program/AndroidInterface/kestotool" -P "$port" kill-server >/dev/null 2>&1 || true
  rm -f "$demo_program/adb_server.ini"
  rm -rf "$tree"
}
trap cleanup EXIT

forward() {
  [[ -n "$program_pid" ]] && kill -"$1" "$program_pid" 2>/dev/null || true
}
trap 'forward INT' INT
trap 'forward TERM' TERM

journal=()
if [[ -n "${KESTO_PHONESIM_JOURNAL:-}" ]]; then journal=(--journal "$KESTO_PHONESIM_JOURNAL"); fi
if [[ -n "${KESTO_PHONESIM_CONTROL:-}" ]]; then journal+=(--control "$KESTO_PHONESIM_CONTROL"); fi
options=()
read -r -a options <<< "${KESTO_PHONESIM_OPTIONS:-}"

# phonesim prints "ready" once the phone, its USB tree and the registration with the server are set up.
exec {phonesim_out}< <(exec "$build/tools/bin/phonesim" --demo --usb-root "$tree" --adb-server-port "$port" \
                         --companion-apk "$program/apk/KestoClient.apk" --aapt "$program/AndroidInterface/aaptbd" \
                         "${journal[@]}" "${options[@]}")
phonesim_pid=$!
ready=""
while IFS= read -r -t 30 line <&"$phonesim_out"; do
  if [[ "$line" == ready ]]; then ready=1; break; fi
done
if [[ -z "$ready" ]]; then
  echo "start.sh: the simulated phone did not start" >&2
  exit 1
fi
cat <&"$phonesim_out" >/dev/null &
if [[ -n "${KESTO_PHONESIM_PID_FILE:-}" ]]; then echo "$phonesim_pid" > "$KESTO_PHONESIM_PID_FILE"; fi

# The demo's program folder: the staged files (newer ones copied over) and what earlier demo runs
# wrote there; its services.ini is written by demoservices from the shipped one.
mkdir -p "$demo_program" "$tree/services"
if [[ "$demo_program" != "$program" ]]; then cp -a -u "$program/." "$demo_program/"; fi
if [[ "${KESTO_DEMO_SERVICES:-on}" != off ]]; then
exec {services_out}< <(exec "$build/tools/bin/demoservices" --pages "$root/tools/demoservices/pages" \
                         --aapt "$program/AndroidInterface/aaptbd" \
                         --framework-res /usr/share/android-framework-res/framework-res.apk \
                         --icon "$root/tools/staging/companion/res/drawable-mdpi/ic_launcher.png" \
                         --work "$tree/services" --songs "$build/tools/demo-songs" \
                         --services-ini "$program/services.ini" \
                         --write-ini "$demo_program/services.ini")
services_pid=$!
ready=""
while IFS= read -r -t 60 line <&"$services_out"; do
  if [[ "$line" == ready ]]; then ready=1; break; fi
done
if [[ -z "$ready" ]]; then
  echo "start.sh: the demo services did not start" >&2
  exit 1
fi
cat <&"$services_out" >/dev/null &
fi

# The folder's setting names the same server, for its programs started from the desktop while the
# demo runs (KestoApkUtils opened on an .apk): the variable does not reach them.
printf '[Adb]\nServerPort=%s\n' "$port" > "$demo_program/adb_server.ini"
ANDROID_ADB_SERVER_PORT="$port" KESTO_USB_ROOT="$tree" "$demo_program/KestoPCAssistant" "$@" &
program_pid=$!
status=0
while kill -0 "$program_pid" 2>/dev/null; do
  wait "$program_pid" && status=0 || status=$?
done
exit "$status"
