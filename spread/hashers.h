// The hashers hashmap_spread offers: one table that the option check, --help and the reports
// all read.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_SPREAD_HASHERS_H
#define HASHMAP_SPREAD_HASHERS_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace spread {

enum class key_kind { text, integer };

struct hasher_info {
    std::string_view name;                       // as --hash takes it
    key_kind kind;                               // the keys it hashes
    std::string_view description;                // one line for --help and the reports
    std::uint64_t (*text)(std::string_view key); // set for key_kind::text
    std::uint64_t (*integer)(long long key);     // set for key_kind::integer
};

// The table, in the order --help lists it; the first of each kind is its default.
using hasher_table = std::array<hasher_info, 7>;
const hasher_table& hashers();

// The hasher of `kind` called `name`, or null.
const hasher_info* find_hasher(std::string_view name, key_kind kind);

// "std, fnv1a, length, bytesum": the names of one kind, in table order.
std::string hasher_names(key_kind kind);

// The published definitions, for tests to check the table against.
std::uint64_t fnv1a(std::string_view key);
std::uint64_t fmix64(std::uint64_t key);

} // namespace spread

#endif // HASHMAP_SPREAD_HASHERS_H
