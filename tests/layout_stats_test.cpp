// Spread statistics and their report, against layouts that test hashers make on purpose.
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>
#include <hashmap/layout_stats.h>

#include "allocation_counter.h"
#include "test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iomanip>
#include <locale>
#include <new>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using test_support::filled;
using test_support::identity_hash;
using test_support::one_bucket_hash;
using testing::ElementsAre;
using testing::HasSubstr;

// One chain takes all five keys, so each figure follows from the chain length alone.
TEST(LayoutStats, AllKeysInOneBucket) {
    const LayoutStats stats = layout_stats(filled<one_bucket_hash>(4, 5));
    EXPECT_EQ(stats.size, 5U);
    EXPECT_EQ(stats.bucket_count, 4U);
    EXPECT_EQ(stats.empty_buckets, 3U);
    EXPECT_EQ(stats.longest_chain, 5U);
    // The index is a chain length and the value the number of buckets with it: three buckets of
    // length 0, one of length 5, and nothing past the longest chain.
    EXPECT_THAT(stats.chain_length_counts, ElementsAre(3, 0, 0, 0, 0, 1));
    EXPECT_DOUBLE_EQ(stats.mean_hit_compares, 3.0); // (1 + 2 + 3 + 4 + 5) / 5
    // A random hash's figure is 1 + (n - 1) / 2m, here 1 + 4 / 8; the quality below is the ratio
    // 3.0 / 1.5.
    EXPECT_DOUBLE_EQ(stats.expected_hit_compares, 1.5);
    EXPECT_DOUBLE_EQ(stats.quality, 2.0);
    EXPECT_EQ(stats.expected_chain_length_counts.size(), 6U);
}

// n consecutive integers over m = n buckets under the identity hash: one key per bucket.
TEST(LayoutStats, PerfectSpreadBeatsARandomHash) {
    const LayoutStats stats = layout_stats(filled<identity_hash>(100, 100));
    EXPECT_EQ(stats.empty_buckets, 0U);
    EXPECT_THAT(stats.chain_length_counts, ElementsAre(0, 100));
    EXPECT_DOUBLE_EQ(stats.mean_hit_compares, 1.0);
    // Every hit costs one comparison against the 1.495 a random hash needs, so the quality is
    // about 0.669; below 1 means more even than random.
    EXPECT_DOUBLE_EQ(stats.quality, 1.0 / (1.0 + 99.0 / 200.0));
}

// Keys 0..9 over 4 buckets: chains of 3, 3, 2 and 2.
TEST(LayoutStats, KnownUnevenSpread) {
    const LayoutStats stats = layout_stats(filled<identity_hash>(4, 10));
    EXPECT_THAT(stats.chain_length_counts, ElementsAre(0, 0, 2, 2));
    // Finding each key of a chain of 3 once costs 1 + 2 + 3 = 6 comparisons, of a chain of 2 costs
    // 3, so the mean over ten keys is 1.8.
    EXPECT_DOUBLE_EQ(stats.mean_hit_compares, (6.0 + 6.0 + 3.0 + 3.0) / 10.0);
    EXPECT_DOUBLE_EQ(stats.expected_hit_compares, 1.0 + 9.0 / 8.0);
}

// Exact binomial values for small n and m, and the sum over every length is m.
TEST(LayoutStats, ExpectationsMatchExactValues) {
    const LayoutStats stats = layout_stats(filled<one_bucket_hash>(10, 6));
    EXPECT_NEAR(stats.expected_empty_buckets, 5.31441, 1e-12); // 10 * 0.9^6
    // Entry k is 10 C(6, k) 0.1^k 0.9^(6 - k); for k = 1 that is 10 * 6 * 0.1 * 0.59049 = 3.54294.
    const double exact[] = {5.31441, 3.54294, 0.98415, 0.1458, 0.01215, 0.00054, 0.00001};
    // An assertion rather than an expectation, because the loop below indexes seven entries:
    // lengths 0 to 6, the last being the one chain that exists.
    ASSERT_EQ(stats.expected_chain_length_counts.size(), 7U);
    for (std::size_t k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(stats.expected_chain_length_counts[k], exact[k], 1e-12);
    }
    EXPECT_NEAR(std::accumulate(stats.expected_chain_length_counts.begin(),
                                stats.expected_chain_length_counts.end(), 0.0),
                10.0, 1e-12);

    // With a single bucket 1 - 1/m is 0 and its logarithm is not finite, yet the results must be
    // exact: all three keys share the bucket, so only length 3 has an expectation. Observed and
    // expected comparisons are both 2, hence a quality of exactly 1.
    const LayoutStats one = layout_stats(filled<identity_hash>(1, 3));
    EXPECT_EQ(one.expected_empty_buckets, 0.0);
    EXPECT_THAT(one.expected_chain_length_counts, ElementsAre(0.0, 0.0, 0.0, 1.0));
    EXPECT_EQ(one.quality, 1.0);
}

// m C(n, k) m^-k (1 - 1/m)^(n - k), summed term by term in long double: the reference.
double reference(std::size_t k, std::size_t n, std::size_t m) {
    long double log_term = 0;
    // Builds log C(n, k) as a sum of log((n - i) / (i + 1)), since the coefficient itself would
    // overflow for the large n used below. The work grows with k, not n.
    for (std::size_t i = 0; i < k; ++i) {
        log_term += std::log(static_cast<long double>(n - i) / static_cast<long double>(i + 1));
    }
    // log1p keeps the digits of 1/m that forming 1 - 1/m first would round away, an error the
    // factor n - k would then magnify. It needs m of at least 2: for m = 1 the logarithm is minus
    // infinity.
    const auto md = static_cast<long double>(m);
    log_term += -static_cast<long double>(k) * std::log(md) +
                static_cast<long double>(n - k) * std::log1p(-1 / md);
    return static_cast<double>(md * std::exp(log_term));
}

// The binomial is evaluated at load factors 1, 100 and 0.01, where its factors overflow or
// underflow if they are multiplied out directly.
TEST(LayoutStats, LargeCountsStayFiniteAndAccurate) {
    for (const auto& [n, m] : {std::pair<std::size_t, std::size_t>{100'000'000, 100'000'000},
                               {100'000'000, 1'000'000},
                               {1'000'000, 100'000'000}}) {
        for (const std::size_t k : {0U, 1U, 3U, 64U, 65U, 100U, 200U}) {
            SCOPED_TRACE(std::to_string(n) + " in " + std::to_string(m) + ", length " +
                         std::to_string(k));
            const double value = hashmap_detail::expected_buckets_with(k, n, m);
            const double exact = reference(k, n, m);
            EXPECT_TRUE(std::isfinite(value));
            // Some of these values underflow: with a million keys in a hundred million buckets,
            // length 200 is far below the smallest double. A relative error means nothing there,
            // so only finiteness is checked.
            if (exact > 1e-300) {
                EXPECT_NEAR(value / exact, 1.0, 1e-6);
            }
        }
    }
    // One bucket must hold every key, so the expectation for length n is exactly 1, with no
    // rounding allowed.
    EXPECT_EQ(hashmap_detail::expected_buckets_with(100'000'000, 100'000'000, 1), 1.0);
}

TEST(LayoutStats, EmptyAndMovedFromMaps) {
    const LayoutStats empty = layout_stats(HashMap<int, int>(8));
    EXPECT_EQ(empty.empty_buckets, 8U);
    EXPECT_EQ(empty.expected_empty_buckets, 8.0);
    // An empty map with buckets still has an entry for length 0, unlike the moved-from map below,
    // which has no buckets and so no entries.
    EXPECT_THAT(empty.chain_length_counts, ElementsAre(8));
    // With no keys the means and the quality would be 0 / 0; they are defined as 0, so callers do
    // not meet a NaN.
    EXPECT_EQ(empty.mean_hit_compares, 0.0);
    EXPECT_EQ(empty.expected_hit_compares, 0.0);
    EXPECT_EQ(empty.quality, 0.0);

    HashMap<int, int> source(3);
    source.insert({1, 1});
    const HashMap<int, int> target(std::move(source));
    // Reading the source after the move is the point here: it must report no keys and no buckets,
    // and the report must still be writable without dividing by the zero bucket count.
    const LayoutStats moved = layout_stats(source); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(moved.size + moved.bucket_count + moved.empty_buckets + moved.longest_chain, 0U);
    EXPECT_TRUE(moved.chain_length_counts.empty());
    EXPECT_TRUE(moved.expected_chain_length_counts.empty());
    EXPECT_EQ(moved.expected_empty_buckets + moved.quality, 0.0);
    std::ostringstream report;
    write_layout_report(report, moved);
    EXPECT_THAT(report.str(), HasSubstr("buckets: 0"));
}

TEST(LayoutStats, ReportFitsEightyColumnsAndLeavesTheStreamAlone) {
    // One chain of 200 among 16 buckets: the histogram's last row gathers the long chains.
    const LayoutStats stats = layout_stats(filled<one_bucket_hash>(16, 200));
    std::ostringstream out;
    // Each setting here would change how numbers are written if the report formatted them straight
    // into the caller's stream: hexadecimal, plus signs, nine digits, star padding.
    out << std::hex << std::showpos << std::setprecision(9) << std::setfill('*') << std::left;
    out.width(17);
    const auto flags = out.flags();
    write_layout_report(out, stats);
    EXPECT_EQ(out.flags(), flags);
    EXPECT_EQ(out.precision(), 9);
    EXPECT_EQ(out.fill(), '*');
    // Width is the fragile one: a standard formatted insertion resets it to 0, so 17 survives only
    // if the text is written without one or the width is put back afterwards.
    EXPECT_EQ(out.width(), 17);

    std::ostringstream plain;
    write_layout_report(plain, stats);
    EXPECT_EQ(out.str(), plain.str());
    const std::string text = plain.str();
    EXPECT_THAT(text, HasSubstr("entries: 200\n"));
    // The expectation is 16 * (15/16)^200, about 0.00004, which one decimal shows as 0.0.
    EXPECT_THAT(text, HasSubstr("empty buckets: 15 (random hash: 0.0)\n"));
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // getline has removed the newline, so the limit counts visible columns only.
        EXPECT_LE(line.size(), 80U) << line;
        for (const char c : line) {
            // Printable ASCII only, so a byte is a column and the length check above holds on a
            // terminal.
            EXPECT_TRUE(c >= 0x20 && c < 0x7f) << line;
        }
    }
    // The one long chain has a row of its own, after the lengths a random hash fills.
    EXPECT_THAT(text, HasSubstr("\n   200:          1 (       0.0) |##\n"));
}

// Keys 0..9 over 4 buckets: chains of 3, 3, 2 and 2, so lambda = 2.5 and chi-square is
// 4 * 0.25 / 2.5; the quality's closed form agrees with the ratio of comparisons.
TEST(LayoutStats, ChiSquareAndTheQualitysDeviationOnAKnownLayout) {
    const LayoutStats stats = layout_stats(filled<identity_hash>(4, 10));
    EXPECT_NEAR(stats.chi_square, 0.4, 1e-12);
    // One fewer than the buckets, since the counts must add up to n.
    EXPECT_EQ(stats.degrees_of_freedom, 3U);
    // The general form is (chi-square + n + m) / (n + 2m - 1), here 14.4 / 17 = 0.847, the same as
    // 1.8 / 2.125 from the comparisons. A change to either route shows up here.
    EXPECT_NEAR(stats.quality, (0.4 + 10 + 4) / (10 + 8 - 1), 1e-12);
    // That is sqrt(2 (m - 1) (n - 1) / n) / (n + 2m - 1), about 0.137. The score below is then
    // about -1.12, negative because this layout is more even than a random one.
    EXPECT_NEAR(stats.quality_sd, std::sqrt(2 * 3 * 0.9) / 17, 1e-12);
    ASSERT_TRUE(stats.quality_z);
    EXPECT_NEAR(*stats.quality_z, (stats.quality - 1) / stats.quality_sd, 1e-12);
    EXPECT_FALSE(stats.p_value); // the library leaves the distribution to its caller
    EXPECT_FLOAT_EQ(stats.load_factor, 2.5F);

    // No test, and no deviation, where every hash gives the same quality.
    const LayoutStats one_bucket = layout_stats(filled<identity_hash>(1, 5));
    EXPECT_FALSE(one_bucket.has_test());
    EXPECT_EQ(one_bucket.quality_sd, 0.0);
    EXPECT_FALSE(one_bucket.quality_z);
    // A lone key has a chi-square test over eight buckets, but its quality is 1 wherever it lands.
    // The deviation is therefore 0, and the score is left empty rather than divided by it.
    const LayoutStats one_key = layout_stats(filled<identity_hash>(8, 1));
    EXPECT_TRUE(one_key.has_test());
    EXPECT_FALSE(one_key.quality_z);
    EXPECT_FALSE(layout_stats(HashMap<int, int>(8)).has_test());
}

// Random 64-bit hashes: the quality's mean is 1 and its spread the closed form's.
TEST(LayoutStats, QualityOfRandomHashesHasTheStatedMeanAndDeviation) {
    // The fixed seed makes every run draw the same hashes, so the statistical bounds below cannot
    // fail now and then by chance.
    std::mt19937_64 random(7);
    for (const auto& [n, m] : {std::pair<std::size_t, std::size_t>{200, 200}, {1000, 250}}) {
        SCOPED_TRACE(std::to_string(n) + " keys in " + std::to_string(m) + " buckets");
        constexpr int trials = 3000;
        double sum = 0;
        double squares = 0;
        double sd = 0;
        for (int trial = 0; trial < trials; ++trial) {
            std::vector<std::uint64_t> hashes(n);
            for (std::uint64_t& hash : hashes) {
                hash = random();
            }
            const LayoutStats stats = KeyHashes(hashes).layout(m);
            sum += stats.quality;
            squares += stats.quality * stats.quality;
            // The deviation depends on n and m alone, so each trial yields the same value and
            // keeping the last is enough.
            sd = stats.quality_sd;
        }
        const double mean = sum / trials;
        // The variance is the mean of the squares less the square of the mean.
        const double measured_sd = std::sqrt(squares / trials - mean * mean);
        // The mean of 3000 trials itself varies by sd / sqrt(3000), about 0.018 sd; four of those
        // are allowed.
        EXPECT_NEAR(mean, 1.0, 4 * sd / std::sqrt(trials));
        // An estimate of a deviation from 3000 trials is typically off by one or two percent, so 8
        // % leaves room for chance but not for a wrong formula.
        EXPECT_NEAR(measured_sd / sd, 1.0, 0.08);
    }
}

// Hashes with the diagnostics they must give, worked out by hand.
struct hash_case {
    const char* name;
    std::vector<std::uint64_t> hashes;
    std::size_t bucket_count;
    // Keys beyond the first with the same full hash: 7, 7, 7 counts 2.
    std::size_t collisions;
    // The greatest common divisor of the differences between hashes, not of the hashes: 5, 13 and
    // 21 give 8. It is 0 when all are equal.
    std::uint64_t gcd;
    // The smaller of two bounds: the steps that fit in the range, (highest - lowest) / gcd + 1,
    // and the buckets such steps can visit, m / gcd(m, hash gcd). For 5, 13, 21 over 64 buckets
    // these are 3 and 8, so 3; for multiples of 8 up to 504 they are 64 and 8, so 8.
    std::size_t reachable;
};

TEST(LayoutStats, CollisionsAndReachableBucketsOfConstructedHashes) {
    // The widest range there is: adding 1 to it before dividing by the step would wrap to 0.
    const std::uint64_t top = ~std::uint64_t{0};
    const std::uint64_t top_byte = std::uint64_t{1} << 56U;
    const hash_case cases[] = {
        {"multiples of 8 over 64", {0, 8, 16, 504}, 64, 0, 8, 8},
        {"multiples of 8 over 61", {0, 8, 16, 504}, 61, 0, 8, 61},
        {"few steps in the range", {5, 5, 13, 21}, 64, 1, 8, 3},
        {"all equal", {7, 7, 7}, 10, 2, 0, 1},
        {"the whole range", {0, top}, 3, 0, top, 1}, // 2^64 - 1 is a multiple of 3
        {"the whole range, odd count", {0, top}, 7, 0, top, 2},
        {"coprime step", {1, 4, 7, 10, 13, 16}, 9, 0, 3, 3},
        // Hashes that differ only in their top byte: sorted by every byte, or the equal ones
        // would not meet and the lowest would not be first.
        {"the top byte, odd count", {top_byte + 5, 5, top_byte + 5}, 7, 1, top_byte, 2},
        {"the top byte, power of two", {top_byte + 5, 5, top_byte + 5}, 64, 1, top_byte, 1},
    };
    for (const hash_case& c : cases) {
        SCOPED_TRACE(c.name);
        const LayoutStats stats = KeyHashes(c.hashes).layout(c.bucket_count);
        EXPECT_EQ(stats.hash_collisions, c.collisions);
        EXPECT_EQ(stats.hash_gcd, c.gcd);
        EXPECT_EQ(stats.reachable_buckets, c.reachable);
        const std::size_t reached =
            c.bucket_count - stats.empty_buckets; // the bound holds for the keys at hand
        // The figure is an upper bound, so buckets in use may be fewer but not more.
        EXPECT_LE(reached, stats.reachable_buckets);
    }
}

// Keys 0, 1 and 3 hash to 5, 2^56 + 5 and 2^56 + 5: a map with a full-hash collision.
struct top_byte_hash {
    // Even keys give 5 and odd positive ones 2^56 + 5, so the hashes differ in the top byte alone.
    std::uint64_t operator()(int key) const {
        return key % 2 == 0 ? 5 : (std::uint64_t{1} << 56U) + 5;
    }
};

TEST(LayoutStats, CollisionsOfAMapsKeys) {
    // Modulo 7 the two hashes are 5 and 2, since 2^56 leaves 4; hence two reachable buckets. With
    // a power of two up to 2^56 they would share one bucket.
    HashMap<int, int, top_byte_hash> map(7);
    for (const int key : {0, 1, 3}) {
        map.insert({key, key});
    }
    const LayoutStats stats = layout_stats(map);
    // Keys 1 and 3 are different entries with the same full hash, so the second of them counts as
    // one collision.
    EXPECT_EQ(stats.hash_collisions, 1U);
    EXPECT_EQ(stats.hash_gcd, std::uint64_t{1} << 56U);
    EXPECT_EQ(stats.reachable_buckets, 2U);
    std::ostringstream report;
    write_layout_report(report, stats);
    EXPECT_THAT(report.str(), HasSubstr("full-hash collisions: 1 (random hash: "));
    EXPECT_THAT(report.str(), HasSubstr("reachable buckets: at most 2 of 7 (the hashes differ by "
                                        "multiples of 72057594037927936)\n"));
}

// n - 2^64 (1 - (1 - 2^-64)^n) is the alternating series sum over k >= 2 of
// (-1)^k C(n, k) 2^(-64 (k - 1)); its first two terms are the figure, and the third is below
// the figure's precision for every n a program can hold.
TEST(LayoutStats, ExpectedHashCollisionsMatchTheSeries) {
    for (const std::size_t n : {2UL, 3UL, 1000UL, 1000000UL, 1UL << 32U, 1UL << 40U}) {
        SCOPED_TRACE(n);
        const auto nd = static_cast<long double>(n);
        const long double m = std::ldexp(1.0L, 64);
        // The terms for k = 2, 3 and 4; each further term brings in another division by 2^64.
        const long double series = nd * (nd - 1) / 2 / m - nd * (nd - 1) * (nd - 2) / 6 / m / m +
                                   nd * (nd - 1) * (nd - 2) * (nd - 3) / 24 / m / m / m;
        // The list is capped so that the counts up to 2^40 do not allocate terabytes of hashes.
        std::vector<std::uint64_t> hashes(std::min<std::size_t>(n, 1000));
        std::iota(hashes.begin(), hashes.end(), 0);
        const double figure =
            n <= 1000 ? KeyHashes(hashes).layout(7).expected_hash_collisions
                      : hashmap_detail::figures_of_hashes({}).expected_collisions; // unused
        if (n <= 1000) {
            EXPECT_NEAR(figure / static_cast<double>(series), 1.0, 1e-12);
        }
        const auto d = static_cast<double>(n);
        // The halving is folded into the exponent: n (n - 1) / 2 / 2^64 is n (n - 1) * 2^-65. For
        // two keys this is 2^-64, about 5.4e-20. The second term divides by 2^64 twice, hence
        // -128.
        const double two_terms =
            std::ldexp(d * (d - 1), -65) - std::ldexp(d * (d - 1) * (d - 2) / 6, -128);
        EXPECT_NEAR(two_terms / static_cast<double>(series), 1.0, 1e-12);
    }
}

// The histogram's rules, whatever the spread: at most 24 rows partitioning 0..n, observed and
// expected each summing to m, every observed length in a row.
void expect_histogram_rules(const LayoutStats& stats) {
    const std::vector<histogram_row> rows = histogram_rows(stats);
    // front() and back() below need a row. A failed assertion leaves only this helper, so the
    // calling test goes on.
    ASSERT_FALSE(rows.empty());
    EXPECT_LE(rows.size(), max_histogram_rows);
    EXPECT_EQ(rows.front().first, 0U);
    EXPECT_EQ(rows.back().last, stats.size);
    std::size_t observed = 0;
    double expected = 0;
    double largest_expected = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        EXPECT_LE(rows[r].first, rows[r].last);
        // A tail is the last row when it spans several lengths that all lie beyond the longest
        // chain. It therefore holds no observed buckets, only expected ones.
        EXPECT_EQ(rows[r].tail, r + 1 == rows.size() && rows[r].first < rows[r].last &&
                                    rows[r].first > stats.longest_chain);
        if (r > 0) {
            // Each row starts where the one before ended, which with the two ends checked above
            // leaves no gap or overlap in 0..n.
            EXPECT_EQ(rows[r].first, rows[r - 1].last + 1);
        }
        std::size_t in_row = 0;
        double expected_in_row = 0;
        // The observed counts stop at the longest chain, so the bound keeps a tail row, which runs
        // on to n, from reading past the vector.
        for (std::size_t k = rows[r].first; k <= std::min(rows[r].last, stats.longest_chain); ++k) {
            in_row += stats.chain_length_counts[k];
        }
        // A tail can span over a hundred thousand lengths. Summing its first 5000 is enough,
        // because the expectations left out are far below the tolerance for the spreads tested
        // here.
        for (std::size_t k = rows[r].first; k <= std::min(rows[r].last, rows[r].first + 5000);
             ++k) {
            expected_in_row +=
                hashmap_detail::expected_buckets_with(k, stats.size, stats.bucket_count);
        }
        EXPECT_EQ(rows[r].buckets, in_row);
        // The tolerance grows with the bucket count, as the expectations themselves do.
        EXPECT_NEAR(rows[r].expected, expected_in_row,
                    1e-9 * static_cast<double>(stats.bucket_count));
        observed += rows[r].buckets;
        expected += rows[r].expected;
        largest_expected = std::max(largest_expected, rows[r].expected);
    }
    EXPECT_EQ(observed, stats.bucket_count);
    EXPECT_NEAR(expected, static_cast<double>(stats.bucket_count),
                1e-9 * static_cast<double>(stats.bucket_count));
}

// The same seed gives the same hashes on every platform, since the standard fixes this engine's
// output.
std::vector<std::uint64_t> random_hashes(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<std::uint64_t> hashes(n);
    for (std::uint64_t& hash : hashes) {
        hash = random();
    }
    return hashes;
}

TEST(LayoutStats, HistogramFollowsTheSpreadAtEveryLoadFactor) {
    {
        SCOPED_TRACE("load factor 0.01");
        const LayoutStats stats = KeyHashes(random_hashes(100, 1)).layout(10'000);
        expect_histogram_rules(stats);
        const std::vector<histogram_row> rows = histogram_rows(stats);
        EXPECT_EQ(rows.front().last, 0U); // short chains, one length a row
        EXPECT_TRUE(rows.back().tail);
    }
    {
        SCOPED_TRACE("load factor 1, as many rows as lengths");
        const LayoutStats stats = KeyHashes(random_hashes(1000, 2)).layout(1000);
        expect_histogram_rules(stats);
        const std::vector<histogram_row> rows = histogram_rows(stats);
        for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
            EXPECT_EQ(rows[r].first, r);
            EXPECT_EQ(rows[r].last, r);
        }
        // The tail starts directly after the longest chain, so no length is skipped and every row
        // before it is a single length.
        EXPECT_EQ(rows.back().first, stats.longest_chain + 1);
        EXPECT_TRUE(rows.back().tail);
    }
    {
        SCOPED_TRACE("load factor 36");
        // 36 keys a bucket on average, with a deviation of about sqrt(36) = 6.
        const LayoutStats stats = KeyHashes(random_hashes(36 * 4096, 3)).layout(4096);
        expect_histogram_rules(stats);
        // The likeliest lengths get a row each, and no row lies far from them but the first
        // and the tail.
        const std::vector<histogram_row> rows = histogram_rows(stats);
        // Whether some row covers length k and nothing else, as opposed to k lying inside a wider
        // row.
        const auto single = [&](std::size_t k) {
            return std::any_of(rows.begin(), rows.end(), [&](const histogram_row& row) {
                return row.first == k && row.last == k;
            });
        };
        EXPECT_TRUE(single(35) && single(36) && single(37));
        // The first and last rows are left out because they stretch to 0 and to n. The limits 10
        // and 70 lie more than four deviations below the mean and more than five above it.
        for (std::size_t r = 1; r + 1 < rows.size(); ++r) {
            EXPECT_GE(rows[r].first, 10U);
            EXPECT_LE(rows[r].last, 70U);
        }
    }
    {
        SCOPED_TRACE("a constant hash");
        const LayoutStats stats = KeyHashes(std::vector<std::uint64_t>(5000, 42)).layout(64);
        expect_histogram_rules(stats);
        const std::vector<histogram_row> rows = histogram_rows(stats);
        // The last row starts at 5000, which is also every key, so it covers that one length and
        // is no tail.
        EXPECT_EQ(rows.back().first, 5000U); // the one chain, in a row of its own
        EXPECT_EQ(rows.back().buckets, 1U);
        EXPECT_EQ(rows.front().buckets, 63U);
    }
    {
        SCOPED_TRACE("chains of thousands beside a random hash's lengths");
        // About five random keys a bucket, to which the loop adds 2,000 keys in each of buckets 0
        // to 99. The lengths thus form two groups with a wide gap between them.
        std::vector<std::uint64_t> hashes = random_hashes(20'000, 4);
        for (std::uint64_t key = 0; key < 200'000; ++key) {
            hashes.push_back(key % 100); // 100 buckets of 2,000 keys each
        }
        const LayoutStats stats = KeyHashes(hashes).layout(4096);
        expect_histogram_rules(stats);
        const std::vector<histogram_row> rows = histogram_rows(stats);
        // A row that starts above 100 and holds buckets shows that the long chains were not merged
        // into a row with the short ones.
        const auto holds_long = [&](const histogram_row& row) {
            return row.first > 100 && row.buckets > 0;
        };
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), holds_long));
    }
}

// Exactly as many rows as the histogram may have: one row per length still, with or without a
// tail.
TEST(LayoutStats, HistogramOfTwentyFourRowsKeepsOneRowPerLength) {
    // One chain of all 23 keys: lengths 0 to 23, 23 being every key, so no tail.
    const LayoutStats whole = KeyHashes(std::vector<std::uint64_t>(23, 0)).layout(64);
    // A chain of 22 beside two of one: lengths 0 to 22, and a tail for 23 and 24.
    std::vector<std::uint64_t> hashes(22, 0);
    // With these two there are 24 keys in all while the longest chain stays 22, which leaves
    // lengths 23 and 24 for the tail: 23 single rows and one more.
    hashes.push_back(1);
    hashes.push_back(2);
    const LayoutStats tailed = KeyHashes(hashes).layout(64);
    for (const LayoutStats* stats : {&whole, &tailed}) {
        SCOPED_TRACE(stats->size);
        expect_histogram_rules(*stats);
        const std::vector<histogram_row> rows = histogram_rows(*stats);
        // The limit is met exactly, and the loop below may index up to row 23.
        ASSERT_EQ(rows.size(), max_histogram_rows);
        for (std::size_t r = 0; r <= stats->longest_chain; ++r) {
            EXPECT_EQ(rows[r].first, r);
            EXPECT_EQ(rows[r].last, r);
            EXPECT_FALSE(rows[r].tail);
        }
    }
    EXPECT_EQ(histogram_rows(whole).back().last, 23U);
    EXPECT_TRUE(histogram_rows(tailed).back().tail);
    EXPECT_EQ(histogram_rows(tailed).back().first, 23U);
}

// layout_stats_of, which never builds the map, gives what layout_stats of the map gives.
template <typename H>
void expect_same_stats(std::size_t keys, std::size_t buckets) {
    SCOPED_TRACE(std::to_string(keys) + " keys in " + std::to_string(buckets) + " buckets");
    // The keys are distinct so that the map and the plain range hold the same number of entries.
    std::vector<int> distinct(keys);
    // About a third of the keys are negative, so their conversion to unsigned hashes is covered
    // too: 300 keys run from -100 to 199. The cast comes before the minus because keys is
    // unsigned.
    std::iota(distinct.begin(), distinct.end(), -static_cast<int>(keys / 3));
    HashMap<int, int, H> map(buckets);
    for (const int key : distinct) {
        map.insert({key, 0});
    }
    const LayoutStats a = layout_stats(map);
    const LayoutStats b = layout_stats_of(distinct.begin(), distinct.end(), H(), buckets);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.bucket_count, b.bucket_count);
    EXPECT_EQ(a.load_factor, b.load_factor);
    EXPECT_EQ(a.empty_buckets, b.empty_buckets);
    EXPECT_EQ(a.longest_chain, b.longest_chain);
    EXPECT_EQ(a.chain_length_counts, b.chain_length_counts);
    // The doubles are compared exactly, not within a tolerance: both routes must do the same
    // arithmetic in an order that does not depend on how the map stores its keys. A NaN in either
    // would fail as well, being unequal to itself.
    EXPECT_EQ(a.mean_hit_compares, b.mean_hit_compares);
    EXPECT_EQ(a.expected_empty_buckets, b.expected_empty_buckets);
    EXPECT_EQ(a.expected_chain_length_counts, b.expected_chain_length_counts);
    EXPECT_EQ(a.expected_hit_compares, b.expected_hit_compares);
    EXPECT_EQ(a.quality, b.quality);
    EXPECT_EQ(a.quality_sd, b.quality_sd);
    // Equal also when both are empty, as for one key or one bucket.
    EXPECT_EQ(a.quality_z, b.quality_z);
    EXPECT_EQ(a.chi_square, b.chi_square);
    EXPECT_EQ(a.degrees_of_freedom, b.degrees_of_freedom);
    EXPECT_EQ(a.hash_collisions, b.hash_collisions);
    EXPECT_EQ(a.expected_hash_collisions, b.expected_hash_collisions);
    EXPECT_EQ(a.hash_gcd, b.hash_gcd);
    EXPECT_EQ(a.reachable_buckets, b.reachable_buckets);
    std::ostringstream from_map;
    std::ostringstream from_keys;
    write_layout_report(from_map, a);
    write_layout_report(from_keys, b);
    // The text is compared as well, which covers what the report derives from the figures.
    EXPECT_EQ(from_map.str(), from_keys.str());
}

struct times_eight_hash {
    // Negative keys wrap modulo 2^64 and stay multiples of 8, so 64 buckets have at most 8 in use.
    std::uint64_t operator()(int key) const { return static_cast<std::uint64_t>(key) * 8; }
};
struct parity_hash {
    // The bit test gives 0 or 1 for negative keys too, where key % 2 could give -1 and so a third
    // hash. With 300 keys nearly every one is a full-hash collision.
    std::uint64_t operator()(int key) const { return static_cast<std::uint64_t>(key & 1); }
};

TEST(LayoutStats, FromHashesEqualsFromTheMap) {
    // The sizes include no key, one key and one bucket, where the figures have special cases.
    for (const std::size_t keys : {0U, 1U, 2U, 10U, 300U}) {
        for (const std::size_t buckets : {1U, 2U, 7U, 64U, 1000U}) {
            expect_same_stats<identity_hash>(keys, buckets);
            expect_same_stats<one_bucket_hash>(keys, buckets);
            expect_same_stats<times_eight_hash>(keys, buckets);
            expect_same_stats<parity_hash>(keys, buckets);
            expect_same_stats<std::hash<int>>(keys, buckets);
        }
    }
}

// A locale that groups digits and writes a decimal comma.
struct grouping_punct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character's value, not a digit, is the group size: groups of three, so 123456 would read
    // 123.456.
    std::string do_grouping() const override { return "\3"; }
};

TEST(LayoutStats, ReportReadsTheSameUnderAnyLocale) {
    const LayoutStats stats = KeyHashes(random_hashes(123'456, 5)).layout(100'000);
    std::ostringstream plain;
    write_layout_report(plain, stats);

    // The global locale is changed as well as the stream's, because any stream the report creates
    // internally starts with the global one. The locale owns the new facet and deletes it.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new grouping_punct));
    std::ostringstream grouped;
    grouped.imbue(std::locale());
    write_layout_report(grouped, stats);
    // The previous locale goes back before the checks, so later tests do not inherit the grouping.
    std::locale::global(previous);
    EXPECT_EQ(grouped.str(), plain.str());
    EXPECT_THAT(plain.str(), HasSubstr("entries: 123456\n"));
    // 123456 / 100000 is 1.23456, written with two significant digits.
    EXPECT_THAT(plain.str(), HasSubstr("(load factor: 1.2)\n"));
}

// The load factor as the map computes and the dump prints it: 123 / 200 is 0.615 in double
// precision but a hair above it in single.
TEST(LayoutStats, ReportWritesTheLoadFactorAsTheDumpDoes) {
    const auto map = filled<identity_hash>(200, 123);
    std::ostringstream report;
    write_layout_report(report, layout_stats(map));
    EXPECT_THAT(report.str(), HasSubstr("buckets: 200 (load factor: 0.62)\n"));
    // The dump's line has a space before its newline and the report's has none; only the number
    // must agree.
    EXPECT_THAT(test_support::dump(map), HasSubstr("(load factor: 0.62) \n"));
}

struct report_case {
    const char* name;
    std::vector<std::uint64_t> hashes;
    std::size_t bucket_count;
    // Put into the statistics by the test, since the library leaves it empty.
    std::optional<double> p_value;
    // Pieces of the report, each searched for separately, so their order is not checked.
    std::vector<std::string> lines;
};

TEST(LayoutStats, ReportStatesTheVerdictAndTheHashDiagnostics) {
    // The 64 multiples of 8 below 512. Over 64 buckets they fill 8 with 8 keys each: chi-square is
    // 8 * 49 + 56 * 1 = 448 and the quality 576 / 191 = 3.016. Over 61 buckets, which share no
    // factor with 8, three buckets get 2 keys and 58 get 1, so the spread beats a random one.
    std::vector<std::uint64_t> eights;
    for (std::uint64_t key = 0; key < 512; key += 8) {
        eights.push_back(key);
    }
    const report_case cases[] = {
        {"worse",
         eights,
         64,
         1.98e-59,
         {"quality: 3.016 (random hash: 1.000 +/- 0.058; 34.6 sd worse)\n",
          "chi-square: 448.0 on 63 degrees of freedom, p-value 1.98e-59\n",
          "verdict: less even than a random hash (p-value 2e-59), +201.6 % comparisons per hit, "
          "and only 8 of 64 buckets can be reached\n",
          "full-hash collisions: 0 (random hash: 1.1e-16)\n",
          "reachable buckets: at most 8 of 64 (the hashes differ by multiples of 8)\n"}},
        {"better",
         eights,
         61,
         0.9999,
         {"quality: 0.690 (random hash: 1.000 +/- 0.059; 5.3 sd better)\n",
          "chi-square: 2.7 on 60 degrees of freedom, p-value above 0.999\n",
          "verdict: more even than a random hash (p-value above 0.99), -31.0 % comparisons per "
          "hit\n",
          "reachable buckets: at most 61 of 61 ("}},
        {"random",
         eights,
         61,
         0.5,
         {"p-value 0.5\n",
          "verdict: as even as a random hash (p-value 0.5), -31.0 % comparisons per hit\n"}},
        {"far below", eights, 64, 1e-310, {", p-value below 1e-300\n"}},
        {"without a p-value", eights, 64, std::nullopt, {"63 degrees of freedom\nfull-hash"}},
        {"constant",
         {3, 3, 3},
         5,
         0.01,
         {"full-hash collisions: 2 (",
          "reachable buckets: 1 of 5 (every key has the same hash)\n"}},
        {"one bucket",
         {1, 2},
         1,
         std::nullopt,
         {"quality: 1.000 (the same for every hash with one bucket)\n",
          "chi-square: no test (it needs a key and two buckets)\n"}},
    };
    for (const report_case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutStats stats = KeyHashes(c.hashes).layout(c.bucket_count);
        stats.p_value = c.p_value;
        std::ostringstream report;
        write_layout_report(report, stats);
        for (const std::string& line : c.lines) {
            EXPECT_THAT(report.str(), HasSubstr(line));
        }
        // Without a p-value the report has no verdict line at all, rather than one with a gap.
        if (!c.p_value) {
            EXPECT_THAT(report.str(), testing::Not(HasSubstr("verdict")));
        }
    }
}

// Every allocation the report makes, failed in turn: each failure while the text is formatted
// throws and writes nothing; none gives a report cut short.
TEST(LayoutStats, ReportThrowsWhenAnAllocationFails) {
    const LayoutStats stats = KeyHashes(random_hashes(300, 6)).layout(100);
    std::ostringstream whole;
    // The count is taken after the stream exists, so the difference covers the report's own
    // allocations only. It sets how many failures the loop has to try.
    const long before = allocation_counter::made();
    write_layout_report(whole, stats);
    const long allocations = allocation_counter::made() - before;
    ASSERT_THAT(whole.str(), HasSubstr("chain length: buckets"));
    long thrown = 0;
    for (long k = 0; k < allocations; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
        // The stream and the trace are made before the failure is armed, so neither uses up an
        // allocation meant for the report.
        std::ostringstream out;
        allocation_counter::fail_after(k);
        try {
            write_layout_report(out, stats);
            // Disarmed before any check, on both paths, because the test framework allocates for
            // its own messages.
            allocation_counter::disarm();
            // Only the copy into `out` may fail without a throw: `out` reports it in its state.
            EXPECT_TRUE(out.bad()) << out.str();
        } catch (const std::bad_alloc&) {
            allocation_counter::disarm();
            ++thrown;
            // The text is formatted in full before any of it reaches the stream, so a throw leaves
            // the stream empty.
            EXPECT_EQ(out.str(), "");
        }
    }
    // Guards against a loop that proves nothing, with no failure ever reaching the formatting.
    EXPECT_GT(thrown, 0);
}

} // namespace
