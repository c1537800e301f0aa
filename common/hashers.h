// The hashers hashmap_spread offers: one table that the option check, --help, --version, the
// reports and the timing all read, the ones from hash libraries included.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_SPREAD_HASHERS_H
#define HASHMAP_SPREAD_HASHERS_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace spread {

enum class key_kind { text, integer };

struct hasher_info {
    std::string_view name;        // as --hash takes it
    key_kind kind;                // the keys it hashes
    std::string_view description; // one line for --help and the reports
    std::string_view library;     // where the function comes from, e.g. "xxHash"
    std::string_view version;     // the library's version as built, "" if it was not found
    // What is computed, with every seed, secret and key, so that a figure can be reproduced.
    std::string_view definition;
    std::string_view package;                    // the Debian package it needs, "" for none
    std::uint64_t (*text)(std::string_view key); // set for key_kind::text when built
    std::uint64_t (*integer)(long long key);     // set for key_kind::integer when built
    bool seeded_per_process = false;             // its values change from run to run

    bool built() const { return text != nullptr || integer != nullptr; }
};

// The table, in the order --help lists it; the first of each kind is its default. A hasher
// whose library was not found at build time keeps its row, without a function.
using hasher_table = std::array<hasher_info, 20>;
const hasher_table& hashers();

// The hasher of `kind` called `name`, built or not, or null.
const hasher_info* find_hasher(std::string_view name, key_kind kind);

// "std, fnv1a, xxh3, ...": the names of one kind that were built, in table order.
std::string hasher_names(key_kind kind);

// --help's list of the hashers of both kinds: name, description, library and version, and the
// definition with every seed, secret and key; for a hasher not built, the package it needs.
std::string hasher_help();

// A hash library the program was built with: its name and version, or "" if it was not found.
struct hash_library {
    std::string_view name;
    std::string_view version;
    std::string_view package;
};
std::vector<hash_library> hash_libraries();

// How this program was built, for --version and the JSON: its version, the compiler, the
// build type and the flags the compiler got for it.
struct build_info {
    std::string_view version;
    std::string_view compiler;
    std::string_view build_type;
    std::string_view flags;
};
build_info this_build();

// An integer key as the byte hashers read it, and as a user's function is promised it: its 8
// bytes, least significant first, on every machine.
std::array<unsigned char, 8> little_endian(long long key);

// The published definitions, for tests to check the table against.
std::uint64_t fnv1a(std::string_view key);
std::uint64_t fmix64(std::uint64_t key);

} // namespace spread

#endif // HASHMAP_SPREAD_HASHERS_H
