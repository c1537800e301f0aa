// The keys as the reports use them: every key line, the distinct keys in order of first
// appearance, and the hasher functions a map is built with.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_SPREAD_KEYS_H
#define HASHMAP_SPREAD_KEYS_H

#include "hashers.h"
#include "input.h"
#include "progress.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace spread {

template <typename K>
using hash_function = std::uint64_t (*)(K);

template <typename K>
hash_function<K> function_of(const hasher_info& info) {
    if constexpr (std::is_same_v<K, long long>) {
        return info.integer;
    } else {
        return info.text;
    }
}

// A table entry as a HashMap's hasher.
template <typename K>
struct table_hasher {
    hash_function<K> function;
    std::uint64_t operator()(const K& key) const { return function(key); }
};

// The keys, every line and the distinct ones in order of first appearance with the line each
// first appeared on, and the distinct keys' hashes under the good hash that found the
// duplicates, whatever the hasher under study: std::hash for strings, fmix64 for integers.
template <typename K>
struct keyed_input {
    std::vector<K> all;
    std::vector<std::pair<K, std::size_t>> distinct;
    std::vector<std::uint64_t> good_hashes;
    std::string_view good_hash; // its name in the table
};

// Finds the distinct keys of `all`, whose lines are `lines`, shown on `meter` if any.
template <typename K>
keyed_input<K> deduplicate(std::vector<K> all, const std::vector<std::size_t>& lines,
                           progress* meter = nullptr);

extern template keyed_input<std::string_view> deduplicate(std::vector<std::string_view> all,
                                                          const std::vector<std::size_t>& lines,
                                                          progress* meter);
extern template keyed_input<long long>
deduplicate(std::vector<long long> all, const std::vector<std::size_t>& lines, progress* meter);

// Key line n as a signed 64-bit integer; throws failure naming its file and line.
long long parse_integer(const key_lines& read, std::size_t n);

} // namespace spread

#endif // HASHMAP_SPREAD_KEYS_H
