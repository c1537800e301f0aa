#!/usr/bin/env bash
# Draws the pictures the manual (docs/) shows, with a build of hashmap_spread:
#   docs/make_pictures.sh [SPREAD [DIR]] [--svg-only]
# SPREAD defaults to build/programs/spread/hashmap_spread, DIR to docs/. The SVG is the same
# bytes on every run (a test compares the committed one with a fresh one); the screenshots of a
# flipbook frame and of a sweep chart need chromium and depend on its fonts, so only the SVG is
# checked.
set -euo pipefail
cd "$(dirname "$0")/.."
svg_only=false
arguments=()
for argument in "$@"; do
    if [[ "$argument" == --svg-only ]]; then svg_only=true; else arguments+=("$argument"); fi
done
spread="${arguments[0]:-build/programs/spread/hashmap_spread}"
dir="${arguments[1]:-docs}"
mkdir -p "$dir"

# Multiples of 8 over 64 and 61 buckets, under the identity and under a mixer.
seq 0 8 504 | "$spread" --int --buckets 64,61 --hash std,fmix64 --summary \
    --export-svg "$dir/multiples_of_eight.svg" >/dev/null
"$svg_only" && exit 0

# The lecturer table's rehash from 10 to 5 buckets, half-way through.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf 'Jorl\nBelvo\nRombek\nKavud\nWendolo\nTreman\n' |
    "$spread" --buckets 10,5 --summary --export-html "$work/lecturers.html" >/dev/null
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --user-data-dir="$work/profile")
if [[ "$(id -u)" == 0 ]]; then flags+=(--no-sandbox); fi # Chromium will not start as root else
chromium "${flags[@]}" --window-size=1000,900 --screenshot="$dir/flipbook_frame.png" \
    "file://$work/lecturers.html#frame=9" 2>/dev/null

# The sweep chart of the multiples of 8 over 2 to 100 buckets, under the identity and under a
# mixer: 251 keys are too many for a flipbook, so the chart comes first on the page.
seq 0 8 2000 | "$spread" --int --buckets 2..100 --hash std,fmix64 --summary \
    --export-html "$work/sweep.html" >/dev/null
chromium "${flags[@]}" --window-size=960,640 --screenshot="$dir/sweep_chart.png" \
    "file://$work/sweep.html" 2>/dev/null
