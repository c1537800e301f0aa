// Lookups through a transparent hasher: other key types than K, no K built, nothing allocated.
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>
#include <hashmap/transparent_string_hash.h>

#include "allocation_counter.h"
#include "test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

using test_support::dump;
using testing::StrEq;
using testing::ThrowsMessage;

using transparent_map = HashMap<std::string, int, transparent_string_hash>;

// Past any small-string buffer, so that building a std::string from one allocates.
constexpr const char* long_key = "a key far too long for any small-string buffer";

// A transparent hasher lets a lookup take its argument as it is; any other converts it to K.
template <typename H, typename Q>
using lookup_argument = typename hashmap_detail::key_arg_of<std::string, H>::template type<Q>;
// Settled at compile time: with the transparent hasher a lookup receives the view or the pointer
// itself, while std::hash<std::string> makes it convert to std::string. The tests below check the
// same at run time, through equal hashes and an unchanged allocation count.
static_assert(
    std::is_same_v<lookup_argument<transparent_string_hash, std::string_view>, std::string_view>);
static_assert(std::is_same_v<lookup_argument<transparent_string_hash, const char*>, const char*>);
static_assert(
    std::is_same_v<lookup_argument<std::hash<std::string>, std::string_view>, std::string>);

TEST(Transparent, HashesAsTheStandardStringHashDoes) {
    transparent_map transparent(7);
    HashMap<std::string, int> standard(7);
    for (const char* key : {"Jorl", "Belvo", "Rombek", "Kavud", "Wendolo", "Treman", long_key}) {
        transparent.insert({key, 1});
        standard.insert({key, 1});
        EXPECT_EQ(transparent_string_hash{}(std::string_view(key)), std::hash<std::string>{}(key));
    }
    // Both maps have 7 buckets and got the keys in the same order, so equal hashes must give the
    // same chains and the same dump.
    EXPECT_EQ(dump(transparent), dump(standard));
}

TEST(Transparent, EveryLookupTakesViewsAndPointersWithoutAllocating) {
    transparent_map map(5);
    map.insert({long_key, 7});
    map.insert({"short", 8});
    // A const reference, so that the const overloads of at and find are exercised too.
    const transparent_map& view = map;
    const std::string_view stored(long_key);
    const std::string_view missing = "a key that is not in the map, and too long for a buffer";
    // Both expected values are looked up with a std::string, which allocates for a key this long,
    // so they must be taken before the count starts.
    const std::size_t expected_bucket = map.bucket(std::string(long_key));
    const auto* expected_node = map.find_node(std::string(long_key)).second;

    const long before = allocation_counter::made();
    EXPECT_EQ(map.at(stored), 7);
    map.at(long_key) = 9;
    EXPECT_EQ(view.at(long_key), 9);
    EXPECT_TRUE(map.contains(stored));
    EXPECT_FALSE(map.contains(missing));
    EXPECT_EQ(map.count(long_key), 1U);
    // data() serves as a C string here because the view covers a whole literal, which ends in a
    // null character.
    EXPECT_EQ(map.count(missing.data()), 0U);
    EXPECT_EQ(map.bucket(stored), expected_bucket);
    EXPECT_EQ(map.find_node(stored).second, expected_node);
    EXPECT_EQ(map.find(long_key)->second, 9);
    EXPECT_EQ(view.find(stored)->second, 9);
    EXPECT_EQ(map.find(missing), map.end());
    EXPECT_EQ(view.find("short")->second, 8);
    // A failed expectation above may allocate for its message and so fail this one as well; look
    // at the first failure.
    EXPECT_EQ(allocation_counter::made(), before);

    // Kept after the count, since throwing an exception allocates.
    EXPECT_THAT([&] { (void)map.at(missing); },
                ThrowsMessage<std::out_of_range>(StrEq("HashMap<K, M, H>::at: key not found")));
    // The move leaves map without buckets. bucket() has no index to return and throws, while
    // contains() must answer false without dividing by a bucket count of zero. The view stays
    // valid, as it refers to the literal and not to the moved key.
    transparent_map moved_to(std::move(map));
    EXPECT_THAT([&] { (void)map.bucket(stored); }, // NOLINT(bugprone-use-after-move)
                ThrowsMessage<std::out_of_range>(
                    StrEq("HashMap<K, M, H>::bucket: the map has no buckets.")));
    EXPECT_FALSE(map.contains(stored));
}

} // namespace
