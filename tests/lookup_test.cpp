// The observers that leave the layout alone: empty, find, contains, count, bucket, bucket_size.
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>

#include "test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace {

using test_support::dump;
using test_support::identity_hash;
using testing::StrEq;
using testing::ThrowsMessage;

using test_support::int_map;

TEST(Lookup, FindContainsAndCountAgree) {
    int_map map(4);
    EXPECT_TRUE(map.empty());
    map.insert({1, 10});
    map.insert({5, 50}); // head of bucket 1, before 1
    map.insert({2, 20});
    EXPECT_FALSE(map.empty());

    const auto found = map.find(1);
    ASSERT_NE(found, map.end());
    EXPECT_EQ(found->second, 10);
    found->second = 11;
    EXPECT_EQ(map.at(1), 11);
    auto next = found;
    EXPECT_EQ((++next)->first, 2); // the iterator carries bucket 1, so ++ goes on to bucket 2

    const int_map& view = map;
    const int_map::const_iterator read_only = view.find(5);
    EXPECT_EQ(read_only, map.begin());
    EXPECT_EQ(view.find(9), view.end());
    EXPECT_EQ(map.find(3), map.end());

    for (const auto& [key, stored] :
         {std::pair{1, true}, {5, true}, {2, true}, {9, false}, {-1, false}}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(map.contains(key), stored);
        EXPECT_EQ(map.count(key), stored ? 1U : 0U);
    }
}

TEST(Lookup, BucketAndBucketSizeDescribeTheChains) {
    int_map map(3);
    for (int key : {0, 3, 6, 1, 4}) {
        map.insert({key, key});
    }
    EXPECT_EQ(map.bucket(6), 0U);
    EXPECT_EQ(map.bucket(4), 1U);
    EXPECT_EQ(map.bucket(8), 2U); // a key need not be stored
    EXPECT_EQ(map.bucket_size(0), 3U);
    EXPECT_EQ(map.bucket_size(1), 2U);
    EXPECT_EQ(map.bucket_size(2), 0U);
    EXPECT_THAT([&] { (void)map.bucket_size(3); },
                ThrowsMessage<std::out_of_range>(
                    StrEq("HashMap<K, M, H>::bucket_size: index must be below bucket_count().")));

    // The standard hash, through the same formula.
    HashMap<std::string, int> names;
    EXPECT_EQ(names.bucket("Jorl"), std::hash<std::string>()("Jorl") % 10);
}

TEST(Lookup, ObserversWorkOnAMovedFromMap) {
    int_map source(2);
    source.insert({1, 1});
    const int_map target(std::move(source));
    const int_map& moved = source; // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved.find(1), moved.end());
    EXPECT_FALSE(moved.contains(1));
    EXPECT_THAT([&] { (void)moved.bucket(1); },
                ThrowsMessage<std::out_of_range>(
                    StrEq("HashMap<K, M, H>::bucket: the map has no buckets.")));
    EXPECT_THROW((void)moved.bucket_size(0), std::out_of_range);
    EXPECT_EQ(target.bucket_size(1), 1U);
}

// A hasher that is not transparent takes part in no lookup by another type, even one it could
// hash: the argument is converted to K first, as in the standard containers, so a double 3.7 is
// the key 3. (Comparing 3 with 3.7 itself would miss.)
TEST(Lookup, WithoutATransparentHasherTheArgumentBecomesAKey) {
    HashMap<int, int> map(7);
    map.insert({3, 30});
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfloat-conversion"
#pragma GCC diagnostic ignored "-Wconversion"
    const double sought = 3.7;
    EXPECT_EQ(map.at(sought), 30);
    EXPECT_TRUE(map.contains(sought));
    EXPECT_EQ(map.count(sought), 1U);
    EXPECT_NE(map.find(sought), map.end());
    EXPECT_NE(map.find_node(sought).second, nullptr);
    EXPECT_EQ(map.bucket(sought), 3U);
#pragma GCC diagnostic pop
}

} // namespace
