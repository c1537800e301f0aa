// The text dump of the bucket layout, byte for byte.
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>

#include "test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

namespace {

using test_support::dump;
using test_support::identity_hash;
using test_support::one_bucket_hash;
using testing::HasSubstr;

using test_support::int_map;

// Builds small maps with known layouts and compares their dump with literal text, either whole or
// by a telling line. The hashers are chosen so that each key's bucket is known in advance, which
// makes the chains predictable. Later tests turn to number formatting: the load factor,
// floating-point entries, wide bucket indices, and a stream whose own flags and locale must not
// leak into the dump.
TEST(Dump, EmptyMap) {
    EXPECT_EQ(dump(int_map(3)), R"(-----------------------------
Printing debug information for your HashMap implementation
Size: 0      Buckets: 3      (load factor: 0) 

[  0]: /
[  1]: /
[  2]: /
-----------------------------
)");
}

// An insert puts the new entry at the head of its chain, so keys 0 to 5 read 5 down to 0. The
// rehash takes that chain from its head and again puts each entry in front: 5 goes to bucket 1
// first and 1 lands ahead of it later, which gives 1 -> 5.
TEST(Dump, SharedBucketBeforeAndAfterRehash) {
    int_map map(1);
    for (int key = 0; key < 6; ++key) {
        map.insert({key, 100 + key});
    }
    EXPECT_EQ(dump(map), R"(-----------------------------
Printing debug information for your HashMap implementation
Size: 6      Buckets: 1      (load factor: 6) 

[  0]: -> 5:105 -> 4:104 -> 3:103 -> 2:102 -> 1:101 -> 0:100 /
-----------------------------
)");
    map.rehash(4);
    EXPECT_EQ(dump(map), R"(-----------------------------
Printing debug information for your HashMap implementation
Size: 6      Buckets: 4      (load factor: 1.5) 

[  0]: -> 0:100 -> 4:104 /
[  1]: -> 1:101 -> 5:105 /
[  2]: -> 2:102 /
[  3]: -> 3:103 /
-----------------------------
)");
}

// The load factor counts all buckets, also the empty ones: 2 / 3 prints as 0.67.
TEST(Dump, OneBucketHasherLeavesOtherBucketsEmpty) {
    HashMap<int, int, one_bucket_hash> map(3);
    map.insert({7, 1});
    map.insert({-2, 2});
    EXPECT_EQ(dump(map), R"(-----------------------------
Printing debug information for your HashMap implementation
Size: 2      Buckets: 3      (load factor: 0.67) 

[  0]: -> -2:2 -> 7:1 /
[  1]: /
[  2]: /
-----------------------------
)");
}

// Puts keys of whatever type into bucket 0, so the expected text does not depend on how the
// platform hashes strings or doubles.
struct zero_hash {
    template <typename Key>
    std::uint64_t operator()(const Key& /*key*/) const {
        return 0;
    }
};

// Nothing is quoted or escaped: an empty key leaves a bare colon, and "a b:x:y" does not tell
// where the key ends.
TEST(Dump, KeysAndValuesAreWrittenRaw) {
    HashMap<std::string, std::string, zero_hash> map(2);
    map.insert({"a b", "x:y"});
    map.insert({"", "\"quoted\""});
    EXPECT_EQ(dump(map), R"(-----------------------------
Printing debug information for your HashMap implementation
Size: 2      Buckets: 2      (load factor: 1) 

[  0]: -> :"quoted" -> a b:x:y /
[  1]: /
-----------------------------
)");
}

struct load_factor_case {
    std::size_t entries;
    std::size_t buckets;
    const char* heading;
};

std::ostream& operator<<(std::ostream& out, const load_factor_case& c) {
    return out << c.entries << " in " << c.buckets;
}

class LoadFactorText : public testing::TestWithParam<load_factor_case> {};

TEST_P(LoadFactorText, HeadingUsesTwoSignificantDigits) {
    const load_factor_case& c = GetParam();
    int_map map(c.buckets);
    // Distinct keys, so the size equals entries; the bucket count must stay as constructed even at
    // 150 entries in one bucket.
    for (std::size_t key = 0; key < c.entries; ++key) {
        map.insert({static_cast<int>(key), 0});
    }
    // The newlines on both sides pin the whole line, including the space at its end.
    EXPECT_THAT(dump(map), HasSubstr(std::string("\n") + c.heading + "\n\n"));
}

// Two significant digits switch to an exponent once the value reaches 100, so 99 stays plain and
// 150 becomes 1.5e+02; so do values below 0.0001, such as 5e-05. 1 / 8 is exactly 0.125, a tie
// that goes to the even digit, 0.12.
INSTANTIATE_TEST_SUITE_P(
    Dump, LoadFactorText,
    testing::Values(
        load_factor_case{0, 3, "Size: 0      Buckets: 3      (load factor: 0) "},
        load_factor_case{1, 3, "Size: 1      Buckets: 3      (load factor: 0.33) "},
        load_factor_case{6, 10, "Size: 6      Buckets: 10      (load factor: 0.6) "},
        load_factor_case{6, 5, "Size: 6      Buckets: 5      (load factor: 1.2) "},
        load_factor_case{1, 8, "Size: 1      Buckets: 8      (load factor: 0.12) "},
        // 0.225 in double precision rounds up; the float nearest 9/40 lies just below it.
        load_factor_case{9, 40, "Size: 9      Buckets: 40      (load factor: 0.22) "},
        load_factor_case{99, 1, "Size: 99      Buckets: 1      (load factor: 99) "},
        load_factor_case{150, 1, "Size: 150      Buckets: 1      (load factor: 1.5e+02) "},
        load_factor_case{1, 20000, "Size: 1      Buckets: 20000      (load factor: 5e-05) "}));

// The 9 in 40 row above depends on this type: as a double the same quotient would print as 0.23.
static_assert(std::is_same_v<decltype(std::declval<const int_map&>().load_factor()), float>);

// The two-digit precision belongs to the load factor alone; entries get the stream's default.
TEST(Dump, FloatingPointEntriesUseSixSignificantDigits) {
    // At six digits 1234567 needs an exponent and becomes 1.23457e+06, while 2 / 3 prints as
    // 0.666667.
    HashMap<double, float, zero_hash> map(1);
    map.insert({3.14159265358979, 2.0F / 3.0F});
    map.insert({1234567.0, 0.5F});
    EXPECT_THAT(dump(map), HasSubstr("[  0]: -> 1.23457e+06:0.5 -> 3.14159:0.666667 /\n"));
}

TEST(Dump, BucketIndicesTakeAtLeastThreeColumns) {
    // 1001 buckets give the indices 0 to 1000, so the last one is wider than the three columns and
    // must come out uncut.
    const std::string text = dump(int_map(1001));
    for (const char* line : {"\n[  0]: /\n", "\n[  9]: /\n", "\n[ 10]: /\n", "\n[ 99]: /\n",
                             "\n[100]: /\n", "\n[999]: /\n", "\n[1000]: /\n"}) {
        SCOPED_TRACE(line);
        EXPECT_THAT(text, HasSubstr(line));
    }
}

// Groups thousands with a comma, so that a leaked locale would show in every number.
struct comma_grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    // The character with value 3, not the digit: groups of three, repeated towards the left.
    std::string do_grouping() const override { return "\3"; }
};

TEST(Dump, IgnoresAndKeepsTheCallersFormatState) {
    int_map map(1200);
    // The bucket count, the higher indices, the key and the value all reach 1000, so grouping
    // would show in each of them.
    map.insert({1100, 2000});
    std::ostringstream plain;
    map.debug(plain);

    std::ostringstream styled;
    // The locale owns the facet and deletes it with its last copy, so the bare new needs no
    // delete.
    const std::locale grouping(std::locale::classic(), new comma_grouping);
    styled.imbue(grouping);
    // The width is set last and left pending; the next formatted output would normally use it up
    // and reset it to 0.
    styled << std::fixed << std::showpos << std::hex << std::uppercase << std::left
           << std::setprecision(9) << std::setfill('*') << std::setw(12);
    map.debug(styled);
    EXPECT_EQ(styled.str(), plain.str());

    // skipws is on by default in a new stream, and std::hex has replaced the default std::dec.
    EXPECT_EQ(styled.flags(), std::ios_base::fixed | std::ios_base::showpos | std::ios_base::hex |
                                  std::ios_base::uppercase | std::ios_base::left |
                                  std::ios_base::skipws);
    EXPECT_EQ(styled.precision(), 9);
    EXPECT_EQ(styled.width(), 12);
    EXPECT_EQ(styled.fill(), ' ');
    EXPECT_TRUE(std::has_facet<comma_grouping>(styled.getloc()));
}

} // namespace
