#!/usr/bin/env bash
# Instructions per entry of HashMap's timed insert, hit, miss and walk at N = 100,000 (or the N
# given), counted by valgrind's callgrind inside the benchmark's out-of-line timed function only:
# repeatable for the same binary, whatever else the machine is doing.
#   bench/instructions.sh [build/release/bench/hashmap_bench] [N]
set -euo pipefail
bench="${1:-build/release/bench/hashmap_bench}"
n="${2:-100000}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
printf '%-8s %-7s %12s\n' operation keys "Ir/entry"
for keys in u64 string; do
    for operation in insert hit miss walk; do
        case "$operation" in
            insert) timed='*timed_fill*' ;;
            walk) timed='*timed_walk*' ;;
            *) timed='*timed_probe*' ;;
        esac
        valgrind --tool=callgrind --callgrind-out-file="$out/cg" --collect-atstart=no \
            --toggle-collect="$timed" "$bench" --sizes=$n --default-sizes=10 \
            --benchmark_filter="^$operation/$keys/$n/HashMap/" --benchmark_min_time=0 \
            --benchmark_format=json >"$out/json" 2>/dev/null
        calls="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["benchmarks"][0]["iterations"])' "$out/json")"
        # Lookups and walks fill their map once, untimed but through timed_fill, which is not
        # collected for them; an insert's iterations are all timed_fill.
        total="$(callgrind_annotate "$out/cg" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')"
        printf '%-8s %-7s %12.1f\n' "$operation" "$keys" "$(echo "$total / ($calls * $n)" | bc -l)"
    done
done
