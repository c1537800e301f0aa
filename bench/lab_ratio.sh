#!/usr/bin/env bash
# The WebAssembly map's lookups beside the native build's, in one run: builds bench/lab_lookups.cpp
# with g++ -O2 and with em++ -O2 (run by node, whose engine is Chromium's), runs them one after
# the other on the same keys and prints both and the ratio.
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
native="$("$work/native" "$keys")"
wasm="$(node "$work/wasm.js" "$keys")"
echo "native:      $native"
echo "WebAssembly: $wasm"
ns() { sed -E 's/.*, ([0-9.]+) ns per lookup.*/\1/' <<<"$1"; }
awk -v w="$(ns "$wasm")" -v n="$(ns "$native")" 'BEGIN { printf "ratio: %.2f (WebAssembly / native)\n", w / n }'
