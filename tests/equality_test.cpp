// Map equality: the same keys with equal mapped values, whatever the layout.
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

namespace {

// Checks that two maps compare equal when their entries match, even though bucket counts, chain
// orders or hasher states differ. Each equality_case describes two sides, made builds a map from
// each, and the test compares them in both directions. The salt gives two hashers of the same type
// different results, so the same keys land in different buckets.
struct salted_hash {
    std::uint64_t salt = 0;
    // With 5 buckets, key 1 has hash 7 and bucket 2; with a salt of 3 it has hash 10 and bucket 0.
    std::uint64_t operator()(int key) const { return static_cast<std::uint64_t>(key) * 7 + salt; }
};

using map = HashMap<int, int, salted_hash>;
using entries = std::vector<std::pair<int, int>>;

// One side of a comparison: its entries, inserted in order, its bucket count and its hasher's
// salt.
struct side {
    entries inserted;
    std::size_t buckets;
    std::uint64_t salt;
};

struct equality_case {
    const char* name;
    side left;
    side right;
    bool equal;
};

std::ostream& operator<<(std::ostream& out, const equality_case& c) {
    return out << c.name;
}

// The order of the entries matters for the layout only: it decides the order within a chain.
map made(const side& of) {
    return map(of.inserted.begin(), of.inserted.end(), of.buckets, salted_hash{of.salt});
}

class Equality : public testing::TestWithParam<equality_case> {};

TEST_P(Equality, ComparesEntriesNotLayout) {
    const equality_case& c = GetParam();
    const map left = made(c.left);
    const map right = made(c.right);
    EXPECT_EQ(left == right, c.equal);
    // Comparing the other way round catches a check that walks only one side, such as one that
    // misses extra entries on the other.
    EXPECT_EQ(right == left, c.equal);
    EXPECT_EQ(left != right, !c.equal);
}

constexpr bool equal = true;
constexpr bool unequal = false;

// With one bucket, opposite insertion orders give reversed chains. The rows with equal sizes but
// another key or value cannot be decided by size and need the entries themselves compared.
INSTANTIATE_TEST_SUITE_P(
    Maps, Equality,
    testing::Values(
        equality_case{"both_empty", {{}, 3, 0}, {{}, 8, 5}, equal},
        equality_case{"other_bucket_counts",
                      {{{1, 1}, {2, 2}, {3, 3}}, 1, 0},
                      {{{1, 1}, {2, 2}, {3, 3}}, 16, 0},
                      equal},
        equality_case{"other_chain_order",
                      {{{1, 1}, {2, 2}, {3, 3}}, 1, 0},
                      {{{3, 3}, {2, 2}, {1, 1}}, 1, 0},
                      equal},
        equality_case{
            "other_hasher_state", {{{1, 1}, {2, 2}}, 5, 0}, {{{2, 2}, {1, 1}}, 5, 3}, equal},
        equality_case{
            "a_mapped_value_differs", {{{1, 1}, {2, 2}}, 4, 0}, {{{1, 1}, {2, 3}}, 4, 0}, unequal},
        equality_case{
            "same_size_other_keys", {{{1, 1}, {2, 2}}, 4, 0}, {{{1, 1}, {5, 2}}, 4, 0}, unequal},
        equality_case{"one_holds_more", {{{1, 1}}, 4, 0}, {{{1, 1}, {2, 2}}, 4, 0}, unequal},
        equality_case{"one_is_empty", {{}, 4, 0}, {{{1, 1}}, 4, 0}, unequal}),
    [](const testing::TestParamInfo<equality_case>& param) {
        return std::string(param.param.name);
    });

// The moved-from map must count as empty and still be usable in a comparison, on either side of
// the operator.
TEST(Equality, MovedFromMapEqualsAnEmptyOne) {
    map source({{1, 1}}, 2);
    const map target(std::move(source));
    EXPECT_TRUE(source == map()); // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(map() == source);
    EXPECT_FALSE(source == target);
}

} // namespace
