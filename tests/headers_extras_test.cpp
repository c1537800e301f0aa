// The spread statistics header compiles on its own, and twice over.
// A file of its own, so that this header comes first in it: merged with another test, the
// check would no longer show that the header includes everything it needs.
// SPDX-License-Identifier: MIT
#include <hashmap/layout_stats.h>
#include <hashmap/layout_stats.h> // NOLINT(readability-duplicate-include)

#include <gtest/gtest.h>

TEST(Headers, LayoutStatsHeaderStandsAlone) {
    EXPECT_EQ(layout_stats(HashMap<int, int>(3)).empty_buckets, 3U);
}
