#!/usr/bin/env bash
# Renders the SVG sources under artwork/ into the PNG images under resources/ (same relative path,
# .png instead of .svg) with rsvg-convert (Debian's librsvg2-bin). Run it after editing a source
# and commit both files.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if ! command -v rsvg-convert >/dev/null 2>&1; then
  echo "rsvg-convert is missing: install librsvg2-bin (scripts/install-deps.sh)" >&2
  exit 1
fi
find "$root/artwork" -name '*.svg' -print0 | sort -z | while IFS= read -r -d '' svg; do
  rel="${svg#"$root/artwork/"}"
  png="$root/resources/${rel%.svg}.png"
  mkdir -p "$(dirname "$png")"
  rsvg-convert --output "$png" "$svg"
  echo "$rel -> resources/${rel%.svg}.png"
done
