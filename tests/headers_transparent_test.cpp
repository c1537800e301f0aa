// The transparent string hasher's header compiles on its own, and twice over.
// SPDX-License-Identifier: MIT
#include <hashmap/transparent_string_hash.h>
#include <hashmap/transparent_string_hash.h> // NOLINT(readability-duplicate-include)

#include <gtest/gtest.h>

#include <string_view>

TEST(Headers, TransparentStringHashHeaderStandsAlone) {
    EXPECT_EQ(transparent_string_hash{}("a"), transparent_string_hash{}(std::string_view("a")));
}
