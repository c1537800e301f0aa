// The division-free remainder against %: every 64-bit edge for many divisors, and millions of
// random pairs.
// SPDX-License-Identifier: MIT
#include <hashmap/detail/fast_remainder.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using hashmap_detail::FastRemainder;

constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();

// Divisors where an error would show first: tiny ones, powers of two and their neighbours, the
// 32-bit boundary, the largest ones, and primes a map is often given.
std::vector<std::uint64_t> edge_divisors() {
    std::vector<std::uint64_t> divisors = {1,
                                           2,
                                           3,
                                           5,
                                           7,
                                           10,
                                           61,
                                           64,
                                           97,
                                           1000,
                                           1'000'003,
                                           (std::uint64_t{1} << 32U) - 1,
                                           std::uint64_t{1} << 32U,
                                           (std::uint64_t{1} << 32U) + 1,
                                           100'000'000,
                                           std::uint64_t{1} << 63U,
                                           (std::uint64_t{1} << 63U) + 1,
                                           top - 1,
                                           top};
    for (unsigned shift = 1; shift < 64; ++shift) {
        const std::uint64_t power = std::uint64_t{1} << shift;
        divisors.insert(divisors.end(), {power - 1, power, power + 1});
    }
    std::mt19937_64 random(5);
    for (int n = 0; n < 200; ++n) {
        divisors.push_back(random() >> (random() % 64) | 1U);
        divisors.push_back((random() >> (random() % 64)) + 1);
    }
    return divisors;
}

// 0, 1, d - 1, d, d + 1, 2^64 - 1 and its neighbours, and multiples of d with their neighbours,
// up to the largest below 2^64.
std::vector<std::uint64_t> edge_values(std::uint64_t d) {
    std::vector<std::uint64_t> values = {0, 1, 2, d - 1, d, top, top - 1, top - 2};
    if (d < top) {
        values.push_back(d + 1);
    }
    const std::uint64_t last_multiple = top - top % d;
    for (const std::uint64_t multiple :
         {d, 2 * (d <= top / 2 ? d : 0), last_multiple, last_multiple - d * (last_multiple >= d)}) {
        values.insert(values.end(), {multiple, multiple - 1, multiple + (multiple < top ? 1 : 0)});
    }
    std::mt19937_64 random(d);
    for (int k = 0; k < 64; ++k) { // random multiples of d, and their neighbours
        const std::uint64_t multiple = (random() % (top / d)) * d;
        values.insert(values.end(), {multiple, multiple - 1, multiple + 1});
    }
    return values;
}

TEST(FastRemainder, EqualsTheRemainderAtEveryEdge) {
    for (const std::uint64_t d : edge_divisors()) {
        const FastRemainder remainder(d);
        ASSERT_EQ(remainder.divisor(), d);
        for (const std::uint64_t value : edge_values(d)) {
            ASSERT_EQ(remainder.of(value), value % d) << value << " % " << d;
        }
    }
}

// Small divisors against every value of a small range, as a map with few buckets sees them.
TEST(FastRemainder, EqualsTheRemainderForEverySmallCase) {
    for (std::uint64_t d = 1; d <= 300; ++d) {
        const FastRemainder remainder(d);
        for (std::uint64_t value = 0; value < 5000; ++value) {
            ASSERT_EQ(remainder.of(value), value % d) << value << " % " << d;
            ASSERT_EQ(remainder.of(top - value), (top - value) % d) << top - value << " % " << d;
        }
    }
}

TEST(FastRemainder, EqualsTheRemainderForMillionsOfRandomPairs) {
    std::mt19937_64 random(2026);
    for (int n = 0; n < 4'000'000; ++n) {
        // Divisors of every width, values uniform over the 64 bits.
        const std::uint64_t d = (random() >> (random() % 64)) | 1U;
        const std::uint64_t value = random();
        ASSERT_EQ(FastRemainder(d).of(value), value % d) << value << " % " << d;
    }
}

} // namespace
