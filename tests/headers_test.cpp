// Each public header compiles on its own, and twice over; every member of the map and both
// iterators compiles for a string-keyed map (explicit instantiation compiles them all).
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>
#include <hashmap/hash_map.h> // NOLINT(readability-duplicate-include)

#include <gtest/gtest.h>

#include <string>

template class HashMap<std::string, int>;
template class HashMapIterator<HashMap<std::string, int>, false>;
template class HashMapIterator<HashMap<std::string, int>, true>;

TEST(Headers, HashMapHeaderStandsAlone) {
    HashMap<int, int> map;
    EXPECT_TRUE(map.insert({1, 1}).second);
}
