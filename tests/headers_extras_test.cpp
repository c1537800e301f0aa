// The spread statistics header compiles on its own, and twice over.
// SPDX-License-Identifier: MIT
#include <hashmap/layout_stats.h>
#include <hashmap/layout_stats.h> // NOLINT(readability-duplicate-include)

#include <gtest/gtest.h>

TEST(Headers, LayoutStatsHeaderStandsAlone) {
    EXPECT_EQ(layout_stats(HashMap<int, int>(3)).empty_buckets, 3U);
}
