#!/usr/bin/env bash
# The WebAssembly map's lookups beside the native build's, in one run: builds bench/lab_lookups.cpp
# with g++ -O2 and with em++ -O2 (run by node, whose engine is Chromium's), runs them by turns,
# seven times each on the same keys, and prints the fastest of each (the run least disturbed by
# whatever else the machine does) and their ratio, with every run's figure.
#   bench/lab_ratio.sh [KEYS]
set -euo pipefail
cd "$(dirname "$0")/.."
keys="${1:-100000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
flags=(-O2 -std=c++17 -Iinclude -Ilab)
g++ "${flags[@]}" bench/lab_lookups.cpp -o "$work/native"
# em++'s optimiser loads acorn from Debian's node modules.
NODE_PATH=/usr/share/nodejs em++ "${flags[@]}" -sENVIRONMENT=node -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1 \
    bench/lab_lookups.cpp -o "$work/wasm.js"
ns() { sed -E 's/.*, ([0-9.]+) ns per lookup.*/\1/' <<<"$1"; }
fastest() { sort -g | head -n 1; }
natives=() wasms=()
for _ in 1 2 3 4 5 6 7; do
    natives+=("$(ns "$("$work/native" "$keys")")")
    wasms+=("$(ns "$(node "$work/wasm.js" "$keys")")")
done
native="$(printf '%s\n' "${natives[@]}" | fastest)"
wasm="$(printf '%s\n' "${wasms[@]}" | fastest)"
echo "$keys keys, ns per lookup, the fastest of 7 runs by turns"
echo "native:      $native (${natives[*]})"
echo "WebAssembly: $wasm (${wasms[*]})"
awk -v w="$wasm" -v n="$native" 'BEGIN { printf "ratio: %.2f (WebAssembly / native)\n", w / n }'
