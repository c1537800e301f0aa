#!/usr/bin/env bash
# Installs the library into a temporary prefix and builds the consumer project against it, then
# builds it again through add_subdirectory and through FetchContent.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The library alone, installed unbuilt: the programs, which the install would need built, are off.
cmake -S "$source_dir" -B "$work/library" -G Ninja -DHASHMAP_BUILD_TESTS=OFF -DHASHMAP_BUILD_DEMO=OFF \
    -DHASHMAP_BUILD_SPREAD=OFF -DHASHMAP_BUILD_LAB=OFF
cmake --install "$work/library" --prefix "$work/prefix"
test -f "$work/prefix/include/hashmap/hash_map.h"
test -f "$work/prefix/include/hashmap/hash_map_iterator.h"
test -f "$work/prefix/include/hashmap/detail/prefetch.h"
test -f "$work/prefix/include/hashmap/layout_stats.h"
test -f "$work/prefix/include/hashmap/detail/gdb_printers.h"
cmp "$source_dir/gdb/hashmap_printers.py" "$work/prefix/share/hashmap/gdb/hashmap_printers.py"
cmp "$source_dir/gdb/hashmap_common.py" "$work/prefix/share/hashmap/gdb/hashmap_common.py"
cmp "$source_dir/lldb/hashmap_lldb.py" "$work/prefix/share/hashmap/lldb/hashmap_lldb.py"
cmp "$source_dir/gdb/hashmap_common.py" "$work/prefix/share/hashmap/lldb/hashmap_common.py"
# The pkg-config file is relocatable: it finds the headers wherever the prefix went.
if command -v pkg-config >/dev/null; then
    cflags="$(PKG_CONFIG_PATH="$work/prefix/share/pkgconfig" pkg-config --cflags hashmap)"
    # shellcheck disable=SC2086 # cflags may hold several words
    c++ -std=c++17 $cflags "$source_dir/tests/consumer/main.cpp" -o "$work/pkg-config-consumer"
    "$work/pkg-config-consumer"
    echo "consumer: pkg-config"
fi

for way in package subdirectory fetchcontent; do
    echo "consumer: $way"
    cmake -S "$source_dir/tests/consumer" -B "$work/$way" -G Ninja -DHASHMAP_CONSUME="$way" \
        -DHASHMAP_SOURCE_DIR="$source_dir" -DCMAKE_PREFIX_PATH="$work/prefix"
    cmake --build "$work/$way"
    ctest --test-dir "$work/$way" --output-on-failure
done
