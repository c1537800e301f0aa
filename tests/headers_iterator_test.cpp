// The iterator header compiles on its own, and twice over.
// A file of its own, so that this header comes first in it: merged with another test, the
// check would no longer show that the header includes everything it needs.
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map_iterator.h>
#include <hashmap/hash_map_iterator.h> // NOLINT(readability-duplicate-include)

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

namespace {
struct fake_map {
    struct node {
        int entry;
        node* next;
    };
    using bucket_array = std::vector<node*>;
    using value_type = int;
};
} // namespace

TEST(Headers, IteratorHeaderStandsAlone) {
    static_assert(std::is_default_constructible_v<HashMapIterator<fake_map, true>>);
    fake_map::node only{7, nullptr};
    fake_map::bucket_array table{&only};
    const HashMapIterator<fake_map, false> it(&table, &only, 0);
    EXPECT_EQ(*it, 7);
}
