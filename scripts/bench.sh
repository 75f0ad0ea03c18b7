#!/usr/bin/env bash
# Builds and runs every benchmark in bench/ (or those whose names match the arguments), then prints
# one table of their summary lines: path, ours, reference, min/median/max of the ratio reference
# time / our time (above 1: ours is faster), and the load average when it was measured.
#   scripts/bench.sh                 every benchmark
#   scripts/bench.sh link screenshot the benchmarks whose file names contain "link" or "screenshot"
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTO_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cmake --build "$build" -j "${KESTO_JOBS:-$(nproc)}" --target kesto_benchmarks

selected() {
  local name="$1" pattern
  [[ ${#patterns[@]} -eq 0 ]] && return 0
  for pattern in "${patterns[@]}"; do [[ "$name" == *"$pattern"* ]] && return 0; done
  return 1
}

patterns=("$@")
summary="$(mktemp)" log="$(mktemp)"
trap 'rm -f "$summary" "$log"' EXIT
status=0
shopt -s nullglob
for bench in "$build"/bench/*; do
  [[ -x "$bench" && -f "$bench" ]] || continue
  selected "$(basename "$bench")" || continue
  echo "=== $(basename "$bench")"
  "$bench" | tee "$log" || status=1
  grep '^SUMMARY|' "$log" >>"$summary" || true
done

echo
echo "=== summary (ratio = reference time / our time; above 1: ours is faster)"
{
  echo "path|ours|reference|min|median|max|load"
  sed 's/^SUMMARY|//' "$summary"
} | awk -F'|' '{ for (i = 1; i <= NF; i++) { cell[NR, i] = $i; if (length($i) > width[i]) width[i] = length($i) } rows = NR; cols = NF }
  END { for (r = 1; r <= rows; r++) { line = ""; for (i = 1; i <= cols; i++) line = line sprintf("%-*s  ", width[i], cell[r, i]); print line } }'
exit "$status"
