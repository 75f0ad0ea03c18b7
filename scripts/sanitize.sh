#!/usr/bin/env bash
# Builds everything with sanitizers and runs the tests under them:
#   scripts/sanitize.sh asan [ctest arguments]   AddressSanitizer + UndefinedBehaviorSanitizer
#   scripts/sanitize.sh tsan [ctest arguments]   ThreadSanitizer
# for example `scripts/sanitize.sh tsan -L 'unit|peer'`. Each has its own build folder
# (build-asan/, build-tsan/, or $KESTO_SANITIZE_BUILD_DIR). Any report fails the test that made
# it; the only reports ignored are the uninstrumented libraries' own, each named with its reason
# in tests/sanitize/*.supp. Before the tests, a probe proves that those files hide no report of
# ours: a race of ours in a GLib callback (tsan) and a leak of ours through fontconfig (asan)
# must be reported under them, with our frames named. A sanitizer build is a full build the
# first time; KESTO_SANITIZE_TARGETS="a_tests b_tests" narrows it to the named programs, and
# then only the tests of the programs built run (ctest's arguments pick among them).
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

"$root/scripts/install-deps.sh"

# The suppressions name functions, which only a symbolizer gives a report's frames; the
# runtimes are given its real path (they rejected Debian's /usr/bin/llvm-symbolizer, a link).
symbolizer=""
for candidate in llvm-symbolizer-16 llvm-symbolizer; do
  if command -v "$candidate" >/dev/null 2>&1; then
    symbolizer="$(readlink -f "$(command -v "$candidate")")"
    break
  fi
done
if [[ -z "$symbolizer" ]]; then
  echo "no llvm-symbolizer (Debian package llvm, scripts/deps/base.txt)" >&2
  exit 2
fi

# Set before building too: the build lists each test program's tests by running it.
# Allocation stacks are unwound from debug information, not frame pointers: uninstrumented
# libraries (fontconfig) keep none, and the suppressions match frames beyond them
# (tests/sanitize/lsan.supp). 16 frames keep the cost at about half of the default 30's.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0:fast_unwind_on_malloc=0:malloc_context_size=16}:external_symbolizer_path=$symbolizer"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}:external_symbolizer_path=$symbolizer"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$supp/lsan.supp:print_suppressions=0}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-suppressions=$supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1}:external_symbolizer_path=$symbolizer"

. "$root/scripts/build-env.sh"
new_folder_options "$build"
cmake -S "$root" -B "$build" "${folder_options[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTO_SANITIZE="$kind" >/dev/null
# KESTO_SANITIZE_TARGETS="a_tests b_tests" builds only those programs (and what they need).
targets=()
if [[ -n "${KESTO_SANITIZE_TARGETS:-}" ]]; then
  read -r -d '' -a targets <<<"$KESTO_SANITIZE_TARGETS" || true  # words over any lines
  targets+=(kesto_suppression_probe)
fi
cmake --build "$build" -j "$jobs" ${targets[@]+--target "${targets[@]}"}

# The probe (tests/sanitize/suppression_probe.cpp): each fault must be reported, naming the
# probe's own source, under exactly the options the tests run with.
probe() {
  local fault="$1" expect="$2" log="$build/suppression-probe-$1.log" status=0
  "$build/tests/kesto_suppression_probe" "$fault" >"$log" 2>&1 || status=$?
  if ((status == 0)) || ! grep -q "$expect" "$log" || ! grep -q 'suppression_probe\.cpp' "$log"; then
    echo "The suppression files hide a $fault of our own (tests/sanitize/suppression_probe.cpp" >&2
    echo "must be reported, with its frames named; exit status $status; see $log)." >&2
    exit 1
  fi
  echo "Suppression probe: our $fault is reported under tests/sanitize/$3."
}
if [[ "$kind" == tsan ]]; then
  probe race 'WARNING: ThreadSanitizer: data race' tsan.supp
else
  probe leak 'ERROR: LeakSanitizer: detected memory leaks' lsan.supp
fi

# A narrowed build runs only the tests whose programs it built: the others (the corpus replays
# of the fuzz targets, the placeholders of unbuilt test programs) would count as not run.
ctest_args=("$@")
if ((${#targets[@]} > 0)); then
  unbuilt="$(ctest --test-dir "$build" --show-only=json-v1 |
    jq -r '.tests[] | [.name, (.command // [""])[0]] | @tsv' |
    while IFS=$'\t' read -r name program; do
      [[ -n "$program" && -x "$program" ]] && continue
      printf '%s\n' "$name" | sed 's/[][\\.^$*+?(){}|]/\\&/g'
    done | paste -sd '|')"
  if [[ -n "$unbuilt" ]]; then
    exclude="^($unbuilt)\$"
    # An exclusion given by the caller is kept beside ours (ctest keeps only the last -E).
    for ((i = 0; i < ${#ctest_args[@]}; i++)); do
      case "${ctest_args[i]}" in
        -E | --exclude-regex)
          exclude="($exclude)|(${ctest_args[i + 1]})"
          unset 'ctest_args[i]' 'ctest_args[i + 1]'
          ctest_args=("${ctest_args[@]}")
          break ;;
      esac
    done
    ctest_args+=(-E "$exclude")
  fi
fi
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900 ${ctest_args[@]+"${ctest_args[@]}"}
