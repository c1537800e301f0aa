// Each public header compiles on its own, and twice over; every member of the map and both
// iterators compiles for a string-keyed map (explicit instantiation compiles the ordinary
// members, and a test below calls the member templates).
// A file of its own, so that this header comes first in it: merged with another test, the
// check would no longer show that the header includes everything it needs.
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>
#include <hashmap/hash_map.h> // NOLINT(readability-duplicate-include)

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

template class HashMap<std::string, int>;
template class HashMapIterator<HashMap<std::string, int>, false>;
template class HashMapIterator<HashMap<std::string, int>, true>;

// The lookups, the emplacing insert and the range members are member templates, which the
// explicit instantiation above leaves out: each is called here for the same map.
TEST(Headers, EveryMemberTemplateCompiles) {
    HashMap<std::string, int> map;
    const HashMap<std::string, int>& view = map;
    const std::string key = "a";
    EXPECT_TRUE(map.try_emplace(key, 1).second);
    EXPECT_FALSE(map.try_emplace(std::string(key), 2).second);
    const std::vector<std::pair<std::string, int>> more = {{"b", 2}};
    map.insert(more.begin(), more.end());
    const HashMap<std::string, int> copy(more.begin(), more.end());
    EXPECT_EQ(map.at(key) + view.at(key), 2);
    EXPECT_EQ(map.find(key), view.find(key));
    EXPECT_TRUE(view.contains(key));
    EXPECT_EQ(view.count(key), 1U);
    EXPECT_EQ(view.make_iterator(view.find_node(key).second), view.find(key));
    EXPECT_LT(view.bucket(key), view.bucket_count());
    EXPECT_EQ(copy.size(), 1U);
}

TEST(Headers, HashMapHeaderStandsAlone) {
    HashMap<int, int> map;
    EXPECT_TRUE(map.insert({1, 1}).second);
}
