// The reductions from a hash to its bucket, against a plain model of each: the chains' lengths
// counted bucket by bucket from the formula, with no sorting and no 128-bit product.
// SPDX-License-Identifier: MIT
#include <hashmap/layout_stats.h>

#include "reduce.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using spread::reduction;

// floor(hash * m / 2^64) from 32-bit halves: hash * m = (hi 2^32 + lo) m.
std::uint64_t high_model(std::uint64_t hash, std::uint64_t m) {
    const std::uint64_t hi = hash >> 32U;
    const std::uint64_t lo = hash & 0xffffffffU;
    const std::uint64_t m_hi = m >> 32U;
    const std::uint64_t m_lo = m & 0xffffffffU;
    const std::uint64_t low_product = lo * m_lo;
    // Neither this sum nor the next can wrap: the largest is (2^32 - 1)^2 + (2^32 - 1) = (2^32 -
    // 1) 2^32, which is below 2^64.
    const std::uint64_t cross = hi * m_lo + (low_product >> 32U);
    const std::uint64_t cross2 = lo * m_hi + (cross & 0xffffffffU);
    // For hash 2^63 and m 1000, hi is 2^31 and lo is 0, so cross is 2^31 * 1000 and its upper half
    // gives bucket 500.
    return hi * m_hi + (cross >> 32U) + (cross2 >> 32U);
}

// Entry k of the result is the number of buckets whose chain holds k hashes: {0, 4, 1} by mod over
// 4 buckets gives chains {2, 1, 0, 0} and counts {2, 1, 1}. m must be at least 1, for the
// remainder and for max_element.
std::vector<std::size_t> model_counts(const std::vector<std::uint64_t>& hashes, std::size_t m,
                                      reduction chosen) {
    std::vector<std::size_t> chains(m, 0);
    for (const std::uint64_t hash : hashes) {
        const std::uint64_t bucket = chosen == reduction::mod    ? hash % m
                                     : chosen == reduction::mask ? hash & (m - 1)
                                                                 : high_model(hash, m);
        ++chains.at(bucket);
    }
    // The vector ends at the longest chain, with no zeros after it, so comparing it with another
    // vector checks the longest length too.
    std::vector<std::size_t> counts(*std::max_element(chains.begin(), chains.end()) + 1, 0);
    for (const std::size_t length : chains) {
        ++counts[length];
    }
    return counts;
}

TEST(SpreadReduce, LayoutsAreThoseOfThePlainModel) {
    // A fixed seed gives the same 5000 hashes on each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    std::vector<std::uint64_t> mixed(5000);
    for (std::uint64_t& hash : mixed) {
        hash = random();
    }
    std::vector<std::uint64_t> fibonacci; // multiples of 4096 times 2^64 / phi
    for (std::uint64_t key = 0; key < 4096 * 1024; key += 4096) {
        fibonacci.push_back(key * 0x9E3779B97F4A7C15ULL);
    }
    // The ends of the range: for these bucket counts the high reduction sends ~0 to m - 1, 2^63 to
    // m / 2, and both 0 and 1 to bucket 0.
    const std::vector<std::uint64_t> top_bits{~0ULL, ~0ULL - 1, 1ULL << 63U, 0, 1};
    const std::vector<std::uint64_t>* sets[] = {&mixed, &fibonacci, &top_bits};
    for (const std::vector<std::uint64_t>* hashes : sets) {
        const KeyHashes keys(*hashes);
        for (const std::size_t m : {1U, 2U, 64U, 1000U, 1024U, 4096U, 100000U}) {
            for (const reduction chosen : {reduction::mod, reduction::mask, reduction::high}) {
                // The mask reaches all buckets only for a power of two, where m & (m - 1) is 0;
                // for 1000 it is 1000 & 999 = 992, so that pair is skipped.
                if (chosen == reduction::mask && (m & (m - 1)) != 0) {
                    continue;
                }
                SCOPED_TRACE(std::to_string(m) + " buckets, " +
                             std::string(spread::reduction_name(chosen)));
                const LayoutStats stats = spread::reduced_layout(keys, m, chosen);
                EXPECT_EQ(stats.chain_length_counts, model_counts(*hashes, m, chosen));
                EXPECT_EQ(stats.size, hashes->size());
                EXPECT_EQ(stats.bucket_count, m);
                // Which whole hashes are equal does not depend on how they are reduced, so this
                // figure must match the map's own layout under each reduction.
                EXPECT_EQ(stats.hash_collisions, keys.layout(m).hash_collisions);
                EXPECT_LE(stats.bucket_count - stats.empty_buckets, stats.reachable_buckets);
                const std::vector<std::size_t> lengths =
                    spread::reduced_chain_lengths(keys, m, chosen);
                EXPECT_EQ(*std::max_element(lengths.begin(), lengths.end()), stats.longest_chain);
            }
        }
    }
    // The remainder's layout is the map's own, figure for figure.
    const LayoutStats own = KeyHashes(mixed).layout(1000);
    const LayoutStats reduced = spread::reduced_layout(KeyHashes(mixed), 1000, reduction::mod);
    EXPECT_EQ(reduced.chi_square, own.chi_square);
    EXPECT_EQ(reduced.reachable_buckets, own.reachable_buckets);
}

// Multiplication leaves the low bits of multiples of 4096 at zero: % 1024 puts them all in one
// chain, the high bits spread them as well as a random hash would.
TEST(SpreadReduce, FibonacciHashingTakesTheHighBits) {
    std::vector<std::uint64_t> hashes;
    for (std::uint64_t key = 0; key < 4096 * 1024; key += 4096) {
        hashes.push_back(key * 0x9E3779B97F4A7C15ULL);
    }
    const KeyHashes keys(hashes);
    EXPECT_EQ(spread::reduced_layout(keys, 1024, reduction::mod).longest_chain, 1024U);
    EXPECT_EQ(spread::reduced_layout(keys, 1024, reduction::mask).longest_chain, 1024U);
    EXPECT_LE(spread::reduced_layout(keys, 1024, reduction::high).longest_chain, 2U);
    // ~0 is 2^64 - 1, so the quotient is 1000 less a tiny fraction and its floor is 999: the
    // largest hash stays inside the table.
    EXPECT_EQ(spread::reduced_bucket(~0ULL, 1000, reduction::high), 999U);
    EXPECT_EQ(spread::reduced_bucket(1ULL << 63U, 1000, reduction::high), 500U);
}

// Under mask, m a power of two, the bound is the remainder's, m / gcd(m, g) (and the values
// there are): h & (m - 1) is h % m. The span between the lowest and the highest hash's buckets
// bounds nothing here, as the low bits wrap.
TEST(SpreadReduce, MaskReachesWhatTheRemainderReaches) {
    const std::vector<std::vector<std::uint64_t>> sets = {
        {0, 1, 64},               // buckets 0, 1, 0 of 64: the span from 0 to 0 is empty
        {3, 64 + 2, 128 + 1},     // buckets 3, 2, 1: the lowest hash's is the highest
        {8, 16, 24, 1024 + 8},    // multiples of 8: every eighth bucket
        {~0ULL, 0, 1ULL << 40U}}; // the extremes
    for (const std::vector<std::uint64_t>& hashes : sets) {
        const KeyHashes keys(hashes);
        for (const std::size_t m : {2U, 64U, 1024U}) {
            SCOPED_TRACE(testing::PrintToString(hashes) + " in " + std::to_string(m));
            const LayoutStats mask = spread::reduced_layout(keys, m, reduction::mask);
            const LayoutStats mod = spread::reduced_layout(keys, m, reduction::mod);
            EXPECT_EQ(mask.reachable_buckets, mod.reachable_buckets);
            EXPECT_EQ(mask.chain_length_counts, mod.chain_length_counts);
        }
    }
}

TEST(SpreadReduce, NamesAndCounts) {
    EXPECT_EQ(spread::parse_reduction("high"), reduction::high);
    EXPECT_EQ(spread::parse_reduction("mask"), reduction::mask);
    EXPECT_EQ(spread::parse_reduction("mod"), reduction::mod);
    // A name must match in full; beginning with "mod" is not enough.
    EXPECT_FALSE(spread::parse_reduction("modulo").has_value());
    // 1 is a power of two (its mask is 0), and the counts need not be sorted.
    EXPECT_EQ(spread::check_reduction(reduction::mask, {64, 1, 1024}), "");
    EXPECT_EQ(spread::check_reduction(reduction::mask, {64, 1000}),
              "--reduce mask takes the low bits, so every bucket count must be a power of two, "
              "and 1000 is not");
    EXPECT_EQ(spread::check_reduction(reduction::high, {1000}), "");
}

} // namespace
