#!/usr/bin/env bash
# Fuzzes every reader of untrusted input (tests/fuzz) with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer: each target runs for the given number of seconds (default 300),
# starting from its committed corpus, and a summary line per target gives the executions, the
# inputs that reached new code and the findings (saved under <build>/findings/<target>/).
#   scripts/fuzz.sh [seconds] [target...]      (targets by name, e.g. json_reader; default all;
#                                               only the named targets and what they need are built)
# Installs clang and libFuzzer from Debian when missing (clang 16 where Debian has it, else 14)
# and builds in build-fuzz/ (or $KESTO_FUZZ_BUILD_DIR). The exit status is 1 when anything was found.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTO_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${KESTO_JOBS:-$(nproc)}"
seconds="${1:-300}"
shift $(($# > 0 ? 1 : 0))

clang_version() {
  for version in 16 14; do
    if dpkg-query -W -f='${db:Status-Status}' "clang-$version" 2>/dev/null | grep -qx installed ||
       apt-cache show "clang-$version" >/dev/null 2>&1; then
      echo "$version"
      return
    fi
  done
  echo "no clang 16 or 14 in the Debian archive" >&2
  exit 2
}

install_clang() {
  local wanted=("clang-$1" "libclang-rt-$1-dev") missing=()
  for pkg in "${wanted[@]}"; do
    dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null | grep -qx installed || missing+=("$pkg")
  done
  ((${#missing[@]} == 0)) && return
  local sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

"$root/scripts/install-deps.sh"
version="$(clang_version)"
install_clang "$version"
export CC="clang-$version" CXX="clang++-$version"
. "$root/scripts/build-env.sh"
new_folder_options "$build"
cmake -S "$root" -B "$build" "${folder_options[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTO_FUZZ=ON >/dev/null
targets=("$@")
if ((${#targets[@]} == 0)); then
  cmake --build "$build" -j "$jobs" --target kesto_fuzz_targets
  for program in "$build"/fuzz/*_fuzz; do targets+=("$(basename "${program%_fuzz}")"); done
else
  cmake --build "$build" -j "$jobs" --target "${targets[@]/%/_fuzz}"
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/fuzz/lsan.supp}"
found=0
summary=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  log="$build/logs/$target.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  cp -n "$root/tests/fuzz/corpus/$target"/* "$corpus"/ 2>/dev/null || true
  before=$(find "$findings" -type f | wc -l)
  echo "=== $target: ${seconds} s"
  status=0
  "$build/fuzz/${target}_fuzz" "$corpus" -max_total_time="$seconds" -timeout=10 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  added=$(sed -n 's/^stat::new_units_added: *//p' "$log" | tail -1)
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  new=$(($(find "$findings" -type f | wc -l) - before))
  if ((status != 0 && new == 0)); then new=1; fi  # stopped without an artifact: see the log
  ((new > 0)) && found=1
  summary+=("$(printf '%-18s %12s executions %6s new inputs %7s edges %3s findings' \
    "$target" "${runs:-?}" "${added:-?}" "${coverage:-?}" "$new")")
  grep -E '^#[0-9]+[[:space:]]+DONE|^SUMMARY|^fuzz finding|Test unit written' "$log" | tail -n 3 || true
done

echo
echo "=== summary (clang $version, $seconds s per target; logs in $build/logs, findings in $build/findings)"
printf '%s\n' "${summary[@]}"
exit "$found"
