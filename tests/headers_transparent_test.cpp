// The transparent string hasher's header compiles on its own, and twice over.
// A file of its own, so that this header comes first in it: merged with another test, the
// check would no longer show that the header includes everything it needs.
// SPDX-License-Identifier: MIT
#include <hashmap/transparent_string_hash.h>
#include <hashmap/transparent_string_hash.h> // NOLINT(readability-duplicate-include)

#include <gtest/gtest.h>

#include <string_view>

TEST(Headers, TransparentStringHashHeaderStandsAlone) {
    EXPECT_EQ(transparent_string_hash{}("a"), transparent_string_hash{}(std::string_view("a")));
}
