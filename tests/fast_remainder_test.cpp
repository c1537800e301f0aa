// The division-free remainder against %: every 64-bit edge for many divisors, and millions of
// random pairs; and the map's bucket of a hash, on both sides of the count up to which it takes
// that remainder, after everything that changes the count.
// SPDX-License-Identifier: MIT
#include <hashmap/detail/fast_remainder.h>
#include <hashmap/hash_map.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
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

// A 64-bit key is its own hash, so a key's bucket must be the key % bucket_count().
struct own_hash {
    std::uint64_t operator()(std::uint64_t key) const { return key; }
};
using u64_map = HashMap<std::uint64_t, int, own_hash>;
constexpr std::uint64_t limit = hashmap_detail::division_free_bucket_limit<own_hash>::value;

// Bucket counts on both sides of the limit and at its edge.
const std::vector<std::uint64_t> counts = {1,         2,     3,         10,           1000,
                                           limit - 1, limit, limit + 1, 2 * limit + 3};

// Every edge hash lands in hash % bucket_count(), and the stored keys are found where they are.
void expect_exact(const u64_map& map) {
    const std::uint64_t count = map.bucket_count();
    SCOPED_TRACE(count);
    for (const std::uint64_t hash : edge_values(count)) {
        ASSERT_EQ(map.bucket(hash), hash % count) << hash;
    }
    for (const auto& [key, value] : map) {
        ASSERT_EQ(map.bucket(key), key % count);
        ASSERT_EQ(map.at(key), value) << key;
    }
    ASSERT_FALSE(map.contains(top - 5));
}

u64_map filled(std::uint64_t count) {
    u64_map map(count);
    int value = 0;
    for (const std::uint64_t key : {std::uint64_t{0}, count - 1, count, top, top - 1, limit + 1}) {
        map.try_emplace(key, ++value);
    }
    return map;
}

TEST(BucketOfAHash, IsTheRemainderByTheCountAfterEveryChangeOfIt) {
    for (const std::uint64_t count : counts) {
        expect_exact(filled(count));
        for (const std::uint64_t other : counts) {
            SCOPED_TRACE(other);
            u64_map rehashed = filled(count);
            rehashed.rehash(other);
            expect_exact(rehashed);

            u64_map left = filled(count);
            u64_map right = filled(other);
            left.swap(right);
            expect_exact(left);
            expect_exact(right);

            const u64_map copy(left);
            expect_exact(copy);
            u64_map assigned = filled(1);
            assigned = right;
            expect_exact(assigned);
        }
        u64_map source = filled(count);
        const u64_map moved(std::move(source));
        expect_exact(moved);
        // The first insert after a move gives the moved-from map its default buckets.
        // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
        source.try_emplace(top, 1);
        expect_exact(source);
        u64_map target = filled(1);
        target = std::move(source);
        expect_exact(target);
    }
}

} // namespace
