// Each public header compiles on its own, and twice over.
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>
#include <hashmap/hash_map.h> // NOLINT(readability-duplicate-include)

#include <gtest/gtest.h>

TEST(Headers, HashMapHeaderStandsAlone) {
    HashMap<int, int> map;
    EXPECT_TRUE(map.insert({1, 1}).second);
}
