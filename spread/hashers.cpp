// SPDX-License-Identifier: MIT
#include "hashers.h"

#include <array>
#include <functional>

namespace spread {

// Computes the built-in hashes and keeps them in one constant table, which is searched by name and
// key kind together. Each row points to a function for its own kind of key and holds null for the
// other, so callers must pick the pointer by kind, as function_of does.
std::uint64_t fnv1a(std::string_view key) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : key) {
        hash ^= static_cast<unsigned char>(c); // a byte, never a sign-extended char
        hash *= 1099511628211ULL;
    }
    return hash;
}

// Every step can be undone, so distinct keys keep distinct hashes; 0 stays 0.
std::uint64_t fmix64(std::uint64_t key) {
    key ^= key >> 33U;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33U;
    key *= 0xc4ceb9fe1a85ec53ULL;
    key ^= key >> 33U;
    return key;
}

namespace {

std::uint64_t std_text(std::string_view key) {
    return std::hash<std::string_view>()(key); // the values of std::hash<std::string>
}
std::uint64_t length(std::string_view key) {
    return key.size();
}
// Order is lost: "ab" and "ba" both give 97 + 98 = 195.
std::uint64_t bytesum(std::string_view key) {
    std::uint64_t sum = 0;
    for (const char c : key) {
        sum += static_cast<unsigned char>(c);
    }
    return sum;
}

std::uint64_t std_integer(long long key) {
    return std::hash<long long>()(key);
}
std::uint64_t fmix64_integer(long long key) {
    return fmix64(static_cast<std::uint64_t>(key));
}
// Multiplies as unsigned, where overflow wraps modulo 2^64; the factor is odd, so distinct keys
// never collide before reduction.
std::uint64_t fibonacci(long long key) {
    return static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ULL;
}

// The array's size is fixed in hasher_table, so a new row needs a larger count there.
constexpr hasher_table table{{
    {"std", key_kind::text, "std::hash<std::string>", std_text, nullptr},
    {"fnv1a", key_kind::text, "64-bit FNV-1a", fnv1a, nullptr},
    {"length", key_kind::text, "the key's length in bytes (a poor hash)", length, nullptr},
    {"bytesum", key_kind::text, "the sum of the key's bytes (a poor hash)", bytesum, nullptr},
    {"std", key_kind::integer, "std::hash<long long>, the identity here", nullptr, std_integer},
    {"fmix64", key_kind::integer, "the 64-bit finalizer of MurmurHash3", nullptr, fmix64_integer},
    {"fibonacci", key_kind::integer, "the key times 0x9E3779B97F4A7C15", nullptr, fibonacci},
}};

} // namespace

const hasher_table& hashers() {
    return table;
}

// The pointer is into the static table and stays valid throughout the run. deduplicate
// dereferences it untested for text "std" and integer "fmix64", so those rows must stay.
const hasher_info* find_hasher(std::string_view name, key_kind kind) {
    for (const hasher_info& entry : table) {
        if (entry.kind == kind && entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

std::string hasher_names(key_kind kind) {
    std::string names;
    for (const hasher_info& entry : table) {
        if (entry.kind == kind) {
            names += (names.empty() ? "" : ", ") + std::string(entry.name);
        }
    }
    return names;
}

} // namespace spread
