#!/usr/bin/env bash
# Peak memory (maximum resident set size, from /usr/bin/time -v) of hashmap_spread in the two
# cases whose memory should not grow with the work asked for:
#   - a sweep of 2,000 bucket counts with --export-json beside the same sweep with --summary,
#     which should stay within 1.5 times of it (the JSON is streamed, a report at a time);
#   - 72 keys in 10^8 buckets, which should need far less than the 800 MB a length per bucket
#     would take (only the occupied buckets are counted).
# Usage: bench/spread_memory.sh PROGRAM [KEYS]
# KEYS defaults to 400,000 made-up paths, the size of a real file system's list.
set -euo pipefail
program="${1:?usage: $0 PROGRAM [KEYS]}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
keys="${2:-$work/paths.txt}"
if [[ $# -lt 2 ]]; then
    awk 'BEGIN { for (i = 0; i < 400000; ++i)
                     printf "/usr/share/pkg%d/lib/module%d/file%d.txt\n", i % 977, i % 131, i }' \
        >"$keys"
fi
head -n 72 "$keys" >"$work/few.txt"

peak() { # prints the peak RSS in MB of the command given
    /usr/bin/time -v "$@" 2>"$work/time" >/dev/null || { cat "$work/time" >&2; exit 1; }
    awk -F: '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$work/time"
}

summary=$(peak "$program" "$keys" --buckets 1..2000 --summary)
json=$(peak "$program" "$keys" --buckets 1..2000 --summary --export-json "$work/sweep.json")
json_text=$(peak "$program" "$keys" --buckets 1..2000 --export-json "$work/sweep.json")
sparse=$(peak "$program" "$work/few.txt" --buckets 100000000)
echo "keys: $(wc -l <"$keys") lines from $keys"
echo "sweep of 2000 counts, --summary:                 $summary MB"
echo "sweep of 2000 counts, --summary --export-json:   $json MB ($(awk -v a="$json" -v b="$summary" 'BEGIN { printf "%.2f", a / b }') x)"
echo "sweep of 2000 counts, --export-json (and text):  $json_text MB"
echo "72 keys in 100000000 buckets:                    $sparse MB"
