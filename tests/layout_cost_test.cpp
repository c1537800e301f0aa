// The cost of a spread beside its significance: the extra comparisons per hit over a random
// hash's, how reports write it, and the verdict line that carries both.
// SPDX-License-Identifier: MIT
#include <hashmap/layout_stats.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;

// Checks how the cost of an uneven spread is computed and put into words. The first tests feed
// single numbers to the text helpers and compare the exact wording at the edges, near 0 and near
// 1. The later ones build layouts from lists of hashes, compare the extra comparisons per hit with
// a hand calculation, and read the verdict line alone and inside a full report.
struct text_case {
    double value;
    const char* written;
};

// One decimal is used unless it would read 0.0; a smaller cost then gets two significant digits,
// as 0.042 does, until it is too small to show and reads 0.0 without a sign.
TEST(LayoutCost, CostsCarryTheirSignAndNeverReadMinusZero) {
    const text_case cases[] = {
        {0.3, "+0.3 %"},    {201.6, "+201.6 %"}, {-12.54, "-12.5 %"},    {0.06, "+0.1 %"},
        {-0.06, "-0.1 %"},  {0.042, "+0.042 %"}, {-0.0071, "-0.0071 %"}, {0.00012, "+0.00012 %"},
        {0.00001, "0.0 %"}, {-0.00001, "0.0 %"}, {0.0, "0.0 %"},         {-0.0, "0.0 %"},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(hashmap_detail::cost_text(c.value), c.written);
    }
    const text_case fixed_cases[] = {
        {-0.04, "0.0"}, {-0.0, "0.0"}, {-0.05001, "-0.1"}, {0.04, "0.0"}};
    for (const text_case& c : fixed_cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(hashmap_detail::fixed(c.value, 1), c.written);
    }
}

// The second argument is the number of significant digits. With 2, 0.997 would round to 1 and so
// reads above 0.99; with 3, 0.9996 meets the same rule, but 0.9994 rounds to 0.999.
TEST(LayoutCost, PValuesAreNeverRoundedToZeroOrOne) {
    const text_case cases[] = {{0.997, "above 0.99"}, {0.99, "0.99"},           {0.5, "0.5"},
                               {3.5e-91, "3.5e-91"},  {1e-301, "below 1e-300"}, {0, "below 1e-300"},
                               {1, "above 0.99"}};
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(hashmap_detail::p_value_words(c.value, 2), c.written);
    }
    EXPECT_EQ(hashmap_detail::p_value_words(0.9996, 3), "above 0.999");
    EXPECT_EQ(hashmap_detail::p_value_words(0.9994, 3), "0.999");
}

// Buckets alternately 15 keys above and below the mean of 100: chi-square 2250 on 999 degrees
// of freedom, a certain verdict, and a cost of (2250 + n + m) / (n + 2m - 1) - 1 = 1.23 %.
std::vector<std::uint64_t> alternating(std::size_t buckets) {
    std::vector<std::uint64_t> hashes;
    for (std::uint64_t bucket = 0; bucket < buckets; ++bucket) {
        const std::uint64_t keys = bucket % 2 == 0 ? 115 : 85;
        for (std::uint64_t k = 0; k < keys; ++k) {
            // Modulo the bucket count each hash gives back its bucket, and no two hashes are
            // equal: bucket 0 of 1000 gets 0, 1000, 2000 and so on. The mean is exactly 100 only
            // for an even number of buckets.
            hashes.push_back(bucket + k * buckets);
        }
    }
    return hashes;
}

TEST(LayoutCost, TheCostIsTheExtraComparisonsPerHitOverARandomHashs) {
    const LayoutStats uneven = KeyHashes(alternating(1000)).layout(1000);
    ASSERT_TRUE(extra_hit_compares_percent(uneven).has_value());
    // Here n is 100000 and m is 1000, so n + m = 101000 and n + 2m - 1 = 101999.
    EXPECT_NEAR(*extra_hit_compares_percent(uneven), 100 * (2250.0 + 101000) / 101999 - 100, 1e-9);
    EXPECT_DOUBLE_EQ(*extra_hit_compares_percent(uneven), 100 * (uneven.quality - 1));
    // All keys in one bucket of many: every hit walks half the chain.
    const LayoutStats crowded = KeyHashes(std::vector<std::uint64_t>{0, 10, 20, 30}).layout(10);
    // Four keys in one chain cost (1 + 2 + 3 + 4) / 4 = 2.5 comparisons against 1 + 3 / 20 = 1.15
    // expected, about 117.4 % extra.
    EXPECT_DOUBLE_EQ(*extra_hit_compares_percent(crowded), 100 * (2.5 / 1.15 - 1));
    EXPECT_FALSE(extra_hit_compares_percent(KeyHashes({}).layout(10)).has_value());
}

TEST(LayoutCost, TheVerdictLineCarriesSignificanceAndSize) {
    LayoutStats uneven = KeyHashes(alternating(1000)).layout(1000);
    // The verdict needs a p-value, which the test supplies by hand; once it is reset below, the
    // line is empty.
    uneven.p_value = 3.5e-91;
    EXPECT_EQ(layout_verdict_with_cost(uneven),
              "less even than a random hash (p-value 3.5e-91), +1.2 % comparisons per hit");
    std::ostringstream report;
    write_layout_report(report, uneven);
    EXPECT_THAT(report.str(), HasSubstr("\nverdict: less even than a random hash (p-value "
                                        "3.5e-91), +1.2 % comparisons per hit\n"));
    uneven.p_value = 0;
    EXPECT_EQ(layout_verdict_with_cost(uneven), "less even than a random hash (p-value below "
                                                "1e-300), +1.2 % comparisons per hit");
    uneven.p_value.reset();
    EXPECT_EQ(layout_verdict_with_cost(uneven), "");
    EXPECT_EQ(layout_verdict_with_cost(KeyHashes({1, 2}).layout(1)), ""); // no test
}

// What the hashes show beyond the test joins the verdict: collisions of the full hash well
// beyond a random 64-bit hash's, and buckets out of reach while the keys outnumber the rest.
TEST(LayoutCost, TheVerdictNamesCollisionsAndUnreachableBuckets) {
    std::vector<std::uint64_t> narrow; // distinct 32-bit hashes, then two of them again
    for (std::uint32_t k = 1; k <= 150000; ++k) {
        narrow.push_back(k * 2654435761U);
    }
    narrow.push_back(narrow[10]);
    narrow.push_back(narrow[20]);
    LayoutStats truncated = KeyHashes(narrow).layout(150002);
    truncated.p_value = 0.5;
    EXPECT_THAT(layout_verdict_with_cost(truncated),
                testing::StartsWith("as even as a random hash (p-value 0.5), "));
    EXPECT_THAT(layout_verdict_with_cost(truncated),
                testing::EndsWith(" comparisons per hit, but 2 full-hash collisions where a "
                                  "random 64-bit hash expects 6.1e-10: a 32-bit hash?"));

    std::vector<std::uint64_t> even; // every hash even: half of an even count of buckets
    for (std::uint64_t k = 0; k < 1000; ++k) {
        even.push_back(2 * k);
    }
    LayoutStats halved = KeyHashes(even).layout(1000);
    halved.p_value = 1e-20;
    EXPECT_THAT(layout_verdict_with_cost(halved),
                testing::EndsWith(", and only 500 of 1000 buckets can be reached"));
    std::ostringstream report;
    write_layout_report(report, halved);
    EXPECT_THAT(report.str(), HasSubstr(", and only 500 of 1000 buckets can be reached\n"));
    halved.p_value = 0.5;
    EXPECT_THAT(layout_verdict_with_cost(halved),
                testing::EndsWith(", but only 500 of 1000 buckets can be reached"));
    // An odd count reaches them all; and ten keys cannot miss buckets they could never fill.
    EXPECT_EQ(hash_warnings(KeyHashes(even).layout(1001)), "");
    EXPECT_EQ(
        hash_warnings(
            KeyHashes(std::vector<std::uint64_t>(even.begin(), even.begin() + 10)).layout(1000)),
        "");
    EXPECT_EQ(hash_warnings(KeyHashes({5, 5}).layout(4)),
              "1 full-hash collision where a random 64-bit hash expects 5.4e-20 and only 1 of 4 "
              "buckets can be reached");
}

TEST(LayoutCost, CollisionsAreNamedOnlyWellBeyondARandomHashs) {
    struct collision_case {
        std::size_t count;
        double expected;
        bool named;
    };
    const collision_case cases[] = {{0, 0.0, false},  {1, 0.5, false},   {2, 0.5, false},
                                    {4, 0.5, true},   {1, 1e-9, true},   {120, 100, false},
                                    {150, 100, true}, {1000, 900, true}, {930, 900, false}};
    for (const collision_case& c : cases) {
        LayoutStats stats;
        stats.size = 1000000;
        stats.hash_collisions = c.count;
        stats.expected_hash_collisions = c.expected;
        EXPECT_EQ(excess_hash_collisions(stats), c.named) << c.count << " of " << c.expected;
    }
}

} // namespace
