#!/usr/bin/env bash
# Builds everything with sanitizers and runs the tests under them:
#   scripts/sanitize.sh asan [ctest arguments]   AddressSanitizer + UndefinedBehaviorSanitizer
#   scripts/sanitize.sh tsan [ctest arguments]   ThreadSanitizer
# for example `scripts/sanitize.sh tsan -L 'unit|peer'`. Each has its own build folder
# (build-asan/, build-tsan/, or $KESTO_SANITIZE_BUILD_DIR). Any report fails the test that made
# it; the only reports ignored are those inside libraries that are not instrumented, each named
# with its reason in tests/sanitize/*.supp. A sanitizer build is a full build the first time;
# KESTO_SANITIZE_TARGETS narrows it to the named programs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kind="${1:-}"
case "$kind" in
  asan | tsan) shift ;;
  *) echo "usage: scripts/sanitize.sh asan|tsan [ctest arguments]" >&2; exit 2 ;;
esac
build="${KESTO_SANITIZE_BUILD_DIR:-$root/build-$kind}"
jobs="${KESTO_JOBS:-$(nproc)}"
supp="$root/tests/sanitize"

# Set before building too: the build lists each test program's tests by running it.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$supp/lsan.supp:print_suppressions=0}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-suppressions=$supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1}"

"$root/scripts/install-deps.sh"
. "$root/scripts/build-env.sh"
new_folder_options "$build"
cmake -S "$root" -B "$build" "${folder_options[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTO_SANITIZE="$kind" >/dev/null
# KESTO_SANITIZE_TARGETS="a_tests b_tests" builds only those programs (and what they need).
targets=()
if [[ -n "${KESTO_SANITIZE_TARGETS:-}" ]]; then read -r -a targets <<<"$KESTO_SANITIZE_TARGETS"; fi
cmake --build "$build" -j "$jobs" ${targets[@]+--target "${targets[@]}"}
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900 "$@"
