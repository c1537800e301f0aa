// The hashers of hashmap_spread's table that come from hash libraries: each pinned against its
// published test vectors or against the library's own output, and their table rows.
// SPDX-License-Identifier: MIT
#include "hashers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/container_hash/hash.hpp>

#if HASHMAP_SPREAD_ABSL
#include <absl/hash/hash.h>
#endif

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using spread::key_kind;

const spread::hasher_info& row(std::string_view name, key_kind kind) {
    const spread::hasher_info* info = spread::find_hasher(name, kind);
    if (info == nullptr) {
        throw std::logic_error("no row " + std::string(name));
    }
    return *info;
}

std::string bytes_0_to(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        bytes += static_cast<char>(i);
    }
    return bytes;
}

const std::string fox = "The quick brown fox jumps over the lazy dog";

struct vector_case {
    const char* hash;
    std::string key;
    std::uint64_t value;
};

// Published values where the function has them (the empty key of XXH3 and XXH64, SipHash-2-4's
// reference vectors under its test key, MurmurHash3 x64-128 of the fox sentence, FarmHash's k2
// for the empty key), else the library's output recorded here, so that another seed, secret,
// byte order or library version shows.
TEST(SpreadHashers, TextHashersGiveTheirLibrariesValues) {
    const vector_case cases[] = {
        {"xxh3", "", 0x2d06800538d394c2ULL},
        {"xxh3", "abc", 0x78af5f94892f3950ULL},
        {"xxh3", fox, 0xce7d19a5418fb365ULL},
        {"xxh64", "", 0xef46db3751d8e999ULL},
        {"xxh64", "abc", 0x44bc2cf5ad770999ULL},
        {"wyhash", "", 0x42bc986dc5eec4d3ULL},
        {"wyhash", "a", 0x6cf84e5a2465e867ULL},
        {"wyhash", fox, 0xf4028f6b9d91e00aULL},
        {"farmhash", "", 0x9ae16a3b2f90404fULL},
        {"farmhash", "abc", 0x24a5b3a074e7f369ULL},
        {"farmhash", fox, 0xabbe83f33b1b5134ULL},
        {"murmur3", "", 0},
        {"murmur3", fox, 0xe34bbc7bbc071b6cULL}, // bytes 6c 1b 07 bc 7b bc 4b e3
        {"murmur3", "abc", 0xb4963f3f3fad7867ULL},
        {"siphash", "", 0x726fdb47dd0e0e31ULL},
        {"siphash", bytes_0_to(15), 0xa129ca6149be45e5ULL},
        {"siphash", bytes_0_to(1), 0x74f839c593dc67fdULL},
    };
    for (const vector_case& c : cases) {
        SCOPED_TRACE(std::string(c.hash) + " of '" + c.key + "'");
        const spread::hasher_info& info = row(c.hash, key_kind::text);
        if (!info.built()) {
            continue; // its library was not found: the table row test checks that case
        }
        EXPECT_EQ(info.text(c.key), c.value);
    }
}

// Integers are hashed as their 8 bytes, least significant first: XXH3 and wyhash of them are
// the byte hashers' own values of those bytes.
TEST(SpreadHashers, IntegerHashersHashTheKeysLittleEndianBytes) {
    const long long keys[] = {0, 1, -1, 4096, 0x0102030405060708LL};
    for (const char* name : {"xxh3", "wyhash"}) {
        const spread::hasher_info& integer = row(name, key_kind::integer);
        const spread::hasher_info& text = row(name, key_kind::text);
        if (!integer.built()) {
            continue;
        }
        for (const long long key : keys) {
            SCOPED_TRACE(std::string(name) + " of " + std::to_string(key));
            std::string bytes;
            for (int i = 0; i < 8; ++i) {
                bytes += static_cast<char>(static_cast<std::uint64_t>(key) >> (8 * i) & 0xffU);
            }
            EXPECT_EQ(integer.integer(key), text.text(bytes));
        }
    }
    if (row("xxh3", key_kind::integer).built()) {
        EXPECT_EQ(row("xxh3", key_kind::integer).integer(1), 0x2fbc593564db792eULL);
    }
    if (row("wyhash", key_kind::integer).built()) {
        EXPECT_EQ(row("wyhash", key_kind::integer).integer(1), 0x92bbe5fe8c5525cdULL);
    }
    EXPECT_EQ(row("identity", key_kind::integer).integer(-2), 0xfffffffffffffffeULL);
    EXPECT_EQ(row("boost", key_kind::integer).integer(-2), boost::hash<long long>()(-2));
    EXPECT_EQ(row("boost", key_kind::integer).integer(12345), 12345U);
}

// boost::hash and absl::Hash as the libraries compute them in this process (absl::Hash's seed
// is this process's, so only its own output can pin it).
TEST(SpreadHashers, BoostAndAbseilAreTheLibrariesOwnHashes) {
    for (const std::string& key : {std::string(), std::string("a"), fox, std::string(300, 'x')}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(row("boost", key_kind::text).text(key), boost::hash<std::string>()(key));
#if HASHMAP_SPREAD_ABSL
        EXPECT_EQ(row("absl", key_kind::text).text(key), absl::Hash<std::string>()(key));
#endif
    }
#if HASHMAP_SPREAD_ABSL
    for (const long long key : {0LL, -1LL, 4096LL}) {
        EXPECT_EQ(row("absl", key_kind::integer).integer(key), absl::Hash<long long>()(key));
    }
#endif
}

// Every row names its library and says what it computes; a row not built names the package it
// needs and is left out of the names the option accepts; the names of a kind are unique.
TEST(SpreadHashers, EveryRowSaysWhatItIsAndWhereItComesFrom) {
    std::set<std::pair<std::string_view, key_kind>> seen;
    for (const spread::hasher_info& info : spread::hashers()) {
        SCOPED_TRACE(info.name);
        EXPECT_TRUE(seen.emplace(info.name, info.kind).second);
        EXPECT_FALSE(info.description.empty());
        EXPECT_FALSE(info.library.empty());
        EXPECT_FALSE(info.definition.empty());
        const std::string names = ", " + spread::hasher_names(info.kind) + ",";
        const bool listed = names.find(", " + std::string(info.name) + ",") != std::string::npos;
        EXPECT_EQ(listed, info.built());
        if (info.built()) {
            EXPECT_FALSE(info.version.empty());
            EXPECT_EQ(info.text != nullptr, info.kind == key_kind::text);
        } else {
            EXPECT_FALSE(info.package.empty());
        }
        EXPECT_EQ(info.seeded_per_process, info.name == "absl");
    }
    // The help wraps its lines: compare with every run of spaces and line ends as one space.
    std::string help;
    for (const char c : spread::hasher_help()) {
        if (c != ' ' && c != '\n') {
            help += c;
        } else if (!help.empty() && help.back() != ' ') {
            help += ' ';
        }
    }
    for (const spread::hasher_info& info : spread::hashers()) {
        SCOPED_TRACE(info.name);
        const std::string said =
            info.built() ? std::string(info.name) + " " + std::string(info.description) + " " +
                               std::string(info.library) + " " + std::string(info.version) + ": " +
                               std::string(info.definition)
                         : std::string(info.name) + " not built: install " +
                               std::string(info.package) + " and build again";
        EXPECT_THAT(help, testing::HasSubstr(said));
    }
}

} // namespace
