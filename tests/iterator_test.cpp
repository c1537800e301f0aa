// Walking a map: order, positions, equality, constness and use with the standard algorithms.
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>

#include "test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>
#if __cplusplus >= 202002L
#include <ranges>
#endif

namespace {

using test_support::identity_hash;
using test_support::walk;
using testing::ElementsAre;
using testing::IsEmpty;

using test_support::int_map;
using iterator = int_map::iterator;
using const_iterator = int_map::const_iterator;

// Checks the map's two iterator types, first at compile time and then by walking small maps whose
// layout can be worked out by hand. The shared fixture puts key k in bucket k mod 4 with ten times
// the key as its value, so an expected walk is a plain list of keys. Tests step on from begin,
// find, insert and make_iterator, because an iterator needs both its node and its bucket index to
// reach the next chain. Comparison uses the node alone, which lets end be an iterator with a null
// node.
static_assert(
    std::is_same_v<std::iterator_traits<iterator>::iterator_category, std::forward_iterator_tag>);
static_assert(std::is_same_v<std::iterator_traits<const_iterator>::iterator_category,
                             std::forward_iterator_tag>);
// The key is const in the pair itself, so a write through an iterator cannot change a key and
// leave its entry in the wrong bucket.
static_assert(std::is_same_v<iterator::value_type, std::pair<const int, int>>);
static_assert(std::is_same_v<iterator::reference, std::pair<const int, int>&>);
static_assert(std::is_same_v<const_iterator::reference, const std::pair<const int, int>&>);
static_assert(std::is_same_v<const_iterator::pointer, const std::pair<const int, int>*>);
static_assert(std::is_convertible_v<iterator, const_iterator>);
// Conversion goes one way: the reverse would give write access to the values of a const map.
static_assert(!std::is_convertible_v<const_iterator, iterator>);
static_assert(std::is_same_v<decltype(std::declval<const int_map&>().begin()), const_iterator>);
#if __cplusplus >= 202002L
// The concepts ask for more than the category tag, among it default construction and a postfix ++
// that returns the iterator's own type.
static_assert(std::forward_iterator<iterator>);
static_assert(std::forward_iterator<const_iterator>);
static_assert(std::ranges::forward_range<int_map>);
static_assert(std::ranges::forward_range<const int_map>);
#endif

// Keys 0..9 over 4 buckets: bucket 0 holds 8, 4, 0; bucket 1 holds 9, 5, 1; and so on.
int_map filled() {
    return test_support::filled(4, 10, 10);
}

TEST(Iterator, WalksBucketsInOrderAndChainsNewestFirst) {
    EXPECT_THAT(walk(filled()), ElementsAre(8, 4, 0, 9, 5, 1, 6, 2, 7, 3));
}

TEST(Iterator, EmptyMapBeginsAtEnd) {
    const int_map map(6);
    EXPECT_EQ(map.begin(), map.end());
    // With no filled bucket the search returns the bucket count, one past the last index.
    EXPECT_EQ(map.first_not_empty_bucket(), map.bucket_count());
    EXPECT_THAT(walk(map), IsEmpty());
}

// Key 4 in 5 buckets lies in bucket 4, so ++ finds no later bucket to look at and must stop at the
// end of the table.
TEST(Iterator, OnlyEntryInLastBucketIsOneStepFromEnd) {
    int_map map(5);
    map.insert({4, 40});
    EXPECT_EQ(map.first_not_empty_bucket(), 4U);
    auto it = map.begin();
    ASSERT_NE(it, map.end());
    EXPECT_EQ(it->first, 4);
    EXPECT_EQ(++it, map.end());
}

// The index an iterator carries decides where ++ goes next, so stepping from the iterators
// that insert and make_iterator return shows the index is the key's bucket.
TEST(Iterator, InsertAndMakeIteratorCarryTheKeysBucket) {
    int_map map(6);
    map.insert({1, 10});
    map.insert({4, 40});
    const auto [it, added] = map.insert({3, 30});
    ASSERT_TRUE(added);
    EXPECT_EQ(it->first, 3);
    auto next = it;
    // Buckets 1, 3 and 4 hold one key each, so a step from key 3 has to cross into bucket 4; a
    // wrong index could skip key 4 or come back to key 3.
    EXPECT_EQ((++next)->first, 4);

    auto made = map.make_iterator(map.find_node(1).second);
    EXPECT_EQ((++made)->first, 3);
    EXPECT_EQ(map.make_iterator(nullptr), map.end());
}

// From every position a lookup or a refused insert can hand out, a walk goes on with exactly the
// entries after it, whether the iterator is the mutable one or a read-only one converted from it.
TEST(Iterator, WalksOnFromPositionsThatLookupsAndRefusedInsertsReturn) {
    int_map map = filled();
    const std::vector<int> order = walk(map);
    for (std::size_t at = 0; at < order.size(); ++at) {
        const int key = order[at];
        SCOPED_TRACE(key);
        // For the last key this is empty, and the step from it must give end.
        const std::vector<int> rest(order.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                                    order.end());
        const auto [refused, added] = map.insert({key, -1});
        ASSERT_FALSE(added);
        const const_iterator converted = map.find(key);
        for (const const_iterator start : {const_iterator(refused), converted}) {
            ASSERT_EQ(start->first, key);
            std::vector<int> after;
            // std::next steps a copy, so start keeps its place and the first key collected is the
            // one after it.
            for (auto it = std::next(start); it != map.cend(); ++it) {
                after.push_back(it->first);
            }
            EXPECT_EQ(after, rest);
        }
        std::vector<int> after_mutable;
        for (auto it = std::next(refused); it != map.end(); ++it) {
            after_mutable.push_back(it->first);
        }
        EXPECT_EQ(after_mutable, rest);
    }
}

TEST(Iterator, EqualityComparesTheNodeOnly) {
    int_map map = filled();
    auto* node = map.find_node(5).second;
    // Key 5 lies in bucket 1, so the index 3 below is wrong on purpose; a and b are compared but
    // not stepped or dereferenced.
    const iterator a(nullptr, node, 1);
    const iterator b(nullptr, node, 3);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_EQ(iterator(nullptr, nullptr, 0), map.end());
    EXPECT_EQ(iterator(), const_iterator());

    const const_iterator read_only = map.begin();
    EXPECT_TRUE(read_only == map.begin());
    EXPECT_TRUE(map.begin() == read_only);
    EXPECT_TRUE(read_only != map.end());
    EXPECT_TRUE(map.end() != read_only);
}

TEST(Iterator, MutableIteratorWritesMappedValues) {
    int_map map = filled();
    for (auto& entry : map) {
        entry.second = -entry.first;
    }
    for (auto it = map.begin(); it != map.end(); it++) {
        (*it).second *= 2;
    }
    // Key 7 goes from 70 to -7 in the first loop and to -14 in the second.
    for (int key = 0; key < 10; ++key) {
        EXPECT_EQ(map.at(key), -2 * key);
    }
}

TEST(Iterator, PostfixIncrementReturnsThePreviousPosition) {
    int_map map = filled();
    auto it = map.begin();
    const auto before = it++;
    EXPECT_EQ(before, map.begin());
    EXPECT_EQ(it->first, 4);
}

TEST(Iterator, WorksWithStandardAlgorithms) {
    const int_map map = filled();
    EXPECT_EQ(std::distance(map.begin(), map.end()), 10);
    EXPECT_EQ(std::distance(map.cbegin(), map.cend()), 10);
    EXPECT_EQ(std::count_if(map.begin(), map.end(), [](const auto& e) { return e.first % 2 == 0; }),
              5);
    const auto found =
        std::find_if(map.begin(), map.end(), [](const auto& e) { return e.second == 70; });
    ASSERT_NE(found, map.end());
    EXPECT_EQ(found->first, 7);
    int sum = 0;
    // Values are ten times the keys: 10 * (0 + 1 + ... + 9) = 450.
    std::for_each(map.begin(), map.end(), [&](const auto& e) { sum += e.second; });
    EXPECT_EQ(sum, 450);
// clang 14 cannot compile libstdc++ 12's range adaptors at all (not even over std::map), so
// the views are checked by the g++ C++20 build (the release preset).
#if __cplusplus >= 202002L && !(defined(__clang__) && __clang_major__ < 15)
    std::vector<int> odd;
    for (int key : map | std::views::keys | std::views::filter([](int k) { return k % 2 == 1; })) {
        odd.push_back(key);
    }
    EXPECT_THAT(odd, ElementsAre(9, 5, 1, 7, 3));
#endif
}

} // namespace
