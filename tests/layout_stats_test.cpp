// Spread statistics and their report, against layouts that test hashers make on purpose.
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>
#include <hashmap/layout_stats.h>

#include "test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <iomanip>
#include <locale>
#include <numeric>
#include <sstream>
#include <string>
#include <utility>

namespace {

using test_support::identity_hash;
using test_support::one_bucket_hash;
using testing::ElementsAre;
using testing::HasSubstr;

template <typename H>
HashMap<int, int, H> filled(std::size_t buckets, int entries) {
    HashMap<int, int, H> map(buckets);
    for (int key = 0; key < entries; ++key) {
        map.insert({key, key});
    }
    return map;
}

TEST(LayoutStats, AllKeysInOneBucket) {
    const LayoutStats stats = layout_stats(filled<one_bucket_hash>(4, 5));
    EXPECT_EQ(stats.size, 5U);
    EXPECT_EQ(stats.bucket_count, 4U);
    EXPECT_EQ(stats.empty_buckets, 3U);
    EXPECT_EQ(stats.longest_chain, 5U);
    EXPECT_THAT(stats.chain_length_counts, ElementsAre(3, 0, 0, 0, 0, 1));
    EXPECT_DOUBLE_EQ(stats.mean_hit_compares, 3.0); // (1 + 2 + 3 + 4 + 5) / 5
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
    EXPECT_DOUBLE_EQ(stats.quality, 1.0 / (1.0 + 99.0 / 200.0));
}

// Keys 0..9 over 4 buckets: chains of 3, 3, 2 and 2.
TEST(LayoutStats, KnownUnevenSpread) {
    const LayoutStats stats = layout_stats(filled<identity_hash>(4, 10));
    EXPECT_THAT(stats.chain_length_counts, ElementsAre(0, 0, 2, 2));
    EXPECT_DOUBLE_EQ(stats.mean_hit_compares, (6.0 + 6.0 + 3.0 + 3.0) / 10.0);
    EXPECT_DOUBLE_EQ(stats.expected_hit_compares, 1.0 + 9.0 / 8.0);
}

// Exact binomial values for small n and m, and the sum over every length is m.
TEST(LayoutStats, ExpectationsMatchExactValues) {
    const LayoutStats stats = layout_stats(filled<one_bucket_hash>(10, 6));
    EXPECT_NEAR(stats.expected_empty_buckets, 5.31441, 1e-12); // 10 * 0.9^6
    const double exact[] = {5.31441, 3.54294, 0.98415, 0.1458, 0.01215, 0.00054, 0.00001};
    ASSERT_EQ(stats.expected_chain_length_counts.size(), 7U);
    for (std::size_t k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(stats.expected_chain_length_counts[k], exact[k], 1e-12);
    }
    EXPECT_NEAR(std::accumulate(stats.expected_chain_length_counts.begin(),
                                stats.expected_chain_length_counts.end(), 0.0),
                10.0, 1e-12);

    const LayoutStats one = layout_stats(filled<identity_hash>(1, 3));
    EXPECT_EQ(one.expected_empty_buckets, 0.0);
    EXPECT_THAT(one.expected_chain_length_counts, ElementsAre(0.0, 0.0, 0.0, 1.0));
    EXPECT_EQ(one.quality, 1.0);
}

// m C(n, k) m^-k (1 - 1/m)^(n - k), summed term by term in long double: the reference.
double reference(std::size_t k, std::size_t n, std::size_t m) {
    long double log_term = 0;
    for (std::size_t i = 0; i < k; ++i) {
        log_term += std::log(static_cast<long double>(n - i) / static_cast<long double>(i + 1));
    }
    const auto md = static_cast<long double>(m);
    log_term += -static_cast<long double>(k) * std::log(md) +
                static_cast<long double>(n - k) * std::log1p(-1 / md);
    return static_cast<double>(md * std::exp(log_term));
}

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
            if (exact > 1e-300) {
                EXPECT_NEAR(value / exact, 1.0, 1e-6);
            }
        }
    }
    EXPECT_EQ(hashmap_detail::expected_buckets_with(100'000'000, 100'000'000, 1), 1.0);
}

TEST(LayoutStats, EmptyAndMovedFromMaps) {
    const LayoutStats empty = layout_stats(HashMap<int, int>(8));
    EXPECT_EQ(empty.empty_buckets, 8U);
    EXPECT_EQ(empty.expected_empty_buckets, 8.0);
    EXPECT_THAT(empty.chain_length_counts, ElementsAre(8));
    EXPECT_EQ(empty.mean_hit_compares, 0.0);
    EXPECT_EQ(empty.expected_hit_compares, 0.0);
    EXPECT_EQ(empty.quality, 0.0);

    HashMap<int, int> source(3);
    source.insert({1, 1});
    const HashMap<int, int> target(std::move(source));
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
    out << std::hex << std::showpos << std::setprecision(9) << std::setfill('*') << std::left;
    out.width(17);
    const auto flags = out.flags();
    write_layout_report(out, stats);
    EXPECT_EQ(out.flags(), flags);
    EXPECT_EQ(out.precision(), 9);
    EXPECT_EQ(out.fill(), '*');
    EXPECT_EQ(out.width(), 17);

    std::ostringstream plain;
    write_layout_report(plain, stats);
    EXPECT_EQ(out.str(), plain.str());
    const std::string text = plain.str();
    EXPECT_THAT(text, HasSubstr("entries: 200\n"));
    EXPECT_THAT(text, HasSubstr("empty buckets: 15 (random hash: 0.0)\n"));
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80U) << line;
        for (const char c : line) {
            EXPECT_TRUE(c >= 0x20 && c < 0x7f) << line;
        }
    }
    // The one long chain has a row of its own, after the lengths a random hash fills.
    EXPECT_THAT(text, HasSubstr("\n   200:          1 (       0.0) |##\n"));
}

} // namespace
