// Rehashing: relinking order, refusal of zero, and what stays valid.
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>

#include "test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using test_support::counted;
using test_support::dump;
using test_support::expect_invariants;
using test_support::fragile_key;
using test_support::identity_hash;
using test_support::walk;
using testing::ElementsAre;
using testing::StrEq;
using testing::ThrowsMessage;

using test_support::filled;
using test_support::int_map;

TEST(Rehash, ToOneBucketReversesTheWalk) {
    int_map map = filled(4, 10);
    std::vector<int> expected = walk(map);
    std::reverse(expected.begin(), expected.end());
    map.rehash(1);
    EXPECT_EQ(walk(map), expected);
    expect_invariants(map);
}

TEST(Rehash, ToTheSameCountReversesEveryChain) {
    int_map map = filled(3, 7); // [0] 6 3 0, [1] 4 1, [2] 5 2
    map.rehash(3);
    EXPECT_THAT(walk(map), ElementsAre(0, 3, 6, 1, 4, 2, 5));
}

// Old bucket 0 holds 4 0 and old bucket 1 holds 5 1; both chains go to new bucket 0 or 1, and
// within a new chain the nodes of the later old bucket stand first.
TEST(Rehash, LaterOldBucketsEndUpInFront) {
    int_map map = filled(4, 8); // [0] 4 0, [1] 5 1, [2] 6 2, [3] 7 3
    map.rehash(2);
    // bucket 0 receives 4, 0, then 6, 2, each pushed at the front: 2 6 0 4
    EXPECT_THAT(walk(map), ElementsAre(2, 6, 0, 4, 3, 7, 1, 5));
    expect_invariants(map);
}

TEST(Rehash, GrowingSpreadsTheKeys) {
    int_map map = filled(1, 6);
    map.rehash(12);
    EXPECT_EQ(map.bucket_count(), 12U);
    EXPECT_THAT(walk(map), ElementsAre(0, 1, 2, 3, 4, 5));
    expect_invariants(map);
}

TEST(Rehash, EmptyMapOnlyChangesBucketCount) {
    int_map map(5);
    map.rehash(2);
    EXPECT_EQ(dump(map), dump(int_map(2)));
}

TEST(Rehash, ZeroIsRefusedAndChangesNothing) {
    int_map map = filled(3, 5);
    const std::string before = dump(map);
    EXPECT_THAT([&] { map.rehash(0); },
                ThrowsMessage<std::out_of_range>(
                    StrEq("HashMap<K, M, H>::rehash: new_bucket_count must be positive.")));
    EXPECT_EQ(dump(map), before);
}

TEST(Rehash, RelinksNodesWithoutCopying) {
    HashMap<int, counted, identity_hash> map(2);
    for (int key = 0; key < 6; ++key) {
        map.insert({key, counted(key)});
    }
    const counted* three = &map.at(3);
    counted::copies = 0;
    map.rehash(5);
    map.rehash(1);
    EXPECT_EQ(counted::copies, 0);
    EXPECT_EQ(&map.at(3), three);
    EXPECT_EQ(map.size(), 6U);
    for (int key = 0; key < 6; ++key) {
        EXPECT_EQ(map.at(key).value, key);
    }
}

// A hasher that throws on demand: rehash must release every node rather than leak or lose them.
struct throwing_hash {
    static inline int calls_left = -1;
    std::uint64_t operator()(int key) const {
        if (calls_left == 0) {
            throw std::runtime_error("throwing_hash");
        }
        if (calls_left > 0) {
            --calls_left;
        }
        return static_cast<std::uint64_t>(key);
    }
};

TEST(Rehash, ThrowingHasherLeavesAnEmptyMapAndLeaksNothing) {
    {
        HashMap<int, fragile_key, throwing_hash> map(3);
        for (int key = 0; key < 6; ++key) {
            map.insert({key, fragile_key(key)});
        }
        ASSERT_EQ(fragile_key::live, 6);
        throwing_hash::calls_left = 3;
        EXPECT_THROW(map.rehash(4), std::runtime_error);
        throwing_hash::calls_left = -1;
        EXPECT_EQ(fragile_key::live, 0); // the moved and the unmoved nodes alike
        EXPECT_EQ(map.size(), 0U);
        EXPECT_EQ(map.bucket_count(), 3U);
        EXPECT_EQ(map.begin(), map.end());
        EXPECT_TRUE(map.insert({1, fragile_key(1)}).second);
    }
    EXPECT_EQ(fragile_key::live, 0);
}

} // namespace
