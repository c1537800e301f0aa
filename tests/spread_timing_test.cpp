// The timing's structure, which keys it looks up, and its figures from given rounds; no time
// is checked, only what the figures must obey.
// SPDX-License-Identifier: MIT
#include "hashers.h"
#include "timing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;
using testing::Not;

// Checks the timing code at three depths: whole runs of time_hashers, the split and order of keys
// that plan_lookups draws, and the arithmetic and text that finish_timing, write_timing and the
// formatters make of figures set by hand. Measured times vary, so whole runs are held to counts,
// ordering and wide ratios between hashers, while hand-set rounds allow exact results. This helper
// serves the whole runs: a figure needs one entry per round, and min, median and max in order with
// none below zero.
void expect_ordered(const spread::time_figure& figure, std::size_t rounds) {
    EXPECT_EQ(figure.rounds.size(), rounds);
    EXPECT_LE(figure.min, figure.median);
    EXPECT_LE(figure.median, figure.max);
    EXPECT_GE(figure.min, 0.0);
}

TEST(SpreadTiming, EveryHasherGetsEveryFigureInEveryRound) {
    std::vector<std::string> owned;
    for (int n = 0; n < 500; ++n) {
        owned.push_back("key" + std::to_string(n));
    }
    owned.emplace_back(); // the empty key is a key like any other
    // The views point into owned, so owned must not grow or change from here on.
    const std::vector<std::string_view> keys(owned.begin(), owned.end());
    std::vector<spread::timed_hasher<std::string_view>> hashers;
    for (const char* name : {"fnv1a", "std", "length"}) {
        hashers.push_back({name, spread::find_hasher(name, spread::key_kind::text)->text});
    }
    const spread::timing times = spread::time_hashers(keys, hashers, 101, {3, 1});
    EXPECT_EQ(times.rounds, 3U);
    EXPECT_EQ(times.warmup, 1U);
    EXPECT_EQ(times.keys, 501U);
    // A tenth of the 501 keys, rounded down, is held back: 50 misses. That leaves 451 stored, few
    // enough that the cap on lookups does not cut them.
    EXPECT_EQ(times.misses, 50U);
    EXPECT_EQ(times.stored, 451U);
    EXPECT_EQ(times.lookups, 451U);
    EXPECT_EQ(times.bucket_count, 101U);
    EXPECT_EQ(times.key_type, "std::string");
    // Passes repeat until at least 65536 keys have gone by, which takes 131 passes or more over
    // 501 keys, 146 over 451 and 1311 over 50.
    EXPECT_GE(times.passes * times.keys, std::size_t{1} << 16U);
    EXPECT_GE(times.lookup_passes * times.lookups, std::size_t{1} << 16U);
    EXPECT_GE(times.miss_passes * times.misses, std::size_t{1} << 16U);
    EXPECT_FALSE(times.cpu.empty());
    ASSERT_EQ(times.hashers.size(), 3U);
    for (const spread::hasher_times& each : times.hashers) {
        SCOPED_TRACE(each.hash);
        for (const spread::time_figure* figure :
             {&each.throughput, &each.latency, &each.hit, &each.miss}) {
            expect_ordered(*figure, 3);
        }
    }
    EXPECT_EQ(times.hashers[0].hash, "fnv1a");
    // Ratios are taken to the first hasher, whose ratio to itself is 1. With its figure unresolved
    // there are none, and the optional below must not be dereferenced.
    if (times.hashers[0].hit.resolved) {
        EXPECT_EQ(times.hashers[0].hit.ratio, 1.0);
        EXPECT_DOUBLE_EQ(*times.hashers[2].hit.ratio,
                         times.hashers[2].hit.median / times.hashers[0].hit.median);
    }
    std::ostringstream table;
    spread::write_timing(table, times);
    EXPECT_THAT(table.str(),
                HasSubstr("\n== time ==\n501 distinct keys, each a std::string of its own, hashed "
                          "in a random order ("));
    EXPECT_THAT(table.str(), HasSubstr("a map of 101 buckets holds 451 of them, filled in a"));
    EXPECT_THAT(table.str(), HasSubstr("lookups of 451 stored (hit) and of 50 held back from"));
    EXPECT_THAT(table.str(), HasSubstr("\n3 rounds after 1 warm-up, every hasher in each\nCPU: " +
                                       times.cpu + "\n"));
    EXPECT_THAT(table.str(),
                HasSubstr("\nhash             throughput          latency              hit"));
    for (const char* name : {"\nfnv1a ", "\nstd ", "\nlength "}) {
        EXPECT_THAT(table.str(), HasSubstr(name));
    }
    // The lambda splits the table into lines, and the range-for keeps the vector it returns alive
    // for the whole loop. Each line must fit in 80 columns.
    for (const std::string& line : [&] {
             std::vector<std::string> lines;
             std::istringstream in(table.str());
             for (std::string each; std::getline(in, each);) {
                 lines.push_back(each);
             }
             return lines;
         }()) {
        EXPECT_LE(line.size(), 80U) << line;
    }
}

// The misses are keys of the input's own kind held back from the map, the same for every
// hasher; the hits are stored keys; every order is a shuffle.
TEST(SpreadTiming, MissesAreKeysHeldBackAndHitsAreStoredOnes) {
    // The sizes sit around the step where n / 10 first gives a miss: 9 gives none, 10 and 11 give
    // one, and 1000 gives 100 with 900 stored.
    for (const std::size_t n :
         {std::size_t{0}, std::size_t{1}, std::size_t{9}, std::size_t{10}, std::size_t{11},
          std::size_t{1000}, std::size_t{300000}, std::size_t{3000000}}) {
        SCOPED_TRACE(n);
        const spread::lookup_plan plan = spread::plan_lookups(n);
        EXPECT_EQ(plan.misses.size(), std::min(n / 10, spread::most_lookups));
        EXPECT_EQ(plan.fill.size(), n - plan.misses.size());
        EXPECT_EQ(plan.hits.size(), std::min(plan.fill.size(), spread::most_lookups));
        if (n > 1000000) { // the caps only
            continue;
        }
        // Stored and held-back keys joined and sorted must give 0 to n - 1, so a key in both
        // lists, in neither or twice in one fails here.
        std::vector<std::size_t> all(plan.fill);
        all.insert(all.end(), plan.misses.begin(), plan.misses.end());
        std::sort(all.begin(), all.end());
        std::vector<std::size_t> every(n);
        std::iota(every.begin(), every.end(), std::size_t{0});
        EXPECT_EQ(all, every); // stored or held back, each key once
        std::vector<std::size_t> order(plan.hash_order);
        std::sort(order.begin(), order.end());
        EXPECT_EQ(order, every);
        // Sets drop duplicates, so an unchanged size shows that no key is hit twice, and they
        // iterate in sorted order, which std::includes requires of both ranges.
        const std::set<std::size_t> stored(plan.fill.begin(), plan.fill.end());
        const std::set<std::size_t> hits(plan.hits.begin(), plan.hits.end());
        EXPECT_EQ(hits.size(), plan.hits.size());
        EXPECT_TRUE(std::includes(stored.begin(), stored.end(), hits.begin(), hits.end()));
        // Short lists can come out of a shuffle sorted by chance, and a single miss is sorted by
        // definition; from 1000 keys on that chance is negligible.
        if (n >= 1000) { // neither the input's order nor one another's
            EXPECT_FALSE(std::is_sorted(plan.fill.begin(), plan.fill.end()));
            EXPECT_FALSE(std::is_sorted(plan.misses.begin(), plan.misses.end()));
            EXPECT_FALSE(std::is_sorted(plan.hash_order.begin(), plan.hash_order.end()));
            EXPECT_NE(std::vector<std::size_t>(plan.fill.begin(), plan.fill.begin() + 100),
                      std::vector<std::size_t>(plan.hits.begin(), plan.hits.begin() + 100));
        }
        EXPECT_EQ(spread::plan_lookups(n).misses, plan.misses); // the same every time
    }
}

TEST(SpreadTiming, IntegerMissesAreHeldBackKeysAndFewKeysHaveNone) {
    // 40 keys from 2^40 up, past the range of 32 bits, and one negative make 41, of which a tenth,
    // rounded down, is 4 misses.
    std::vector<long long> keys(40);
    std::iota(keys.begin(), keys.end(), 1LL << 40U);
    keys.push_back(-1);
    const std::vector<spread::timed_hasher<long long>> hashers{
        {"identity", spread::find_hasher("identity", spread::key_kind::integer)->integer}};
    // The map checks each miss absent and each hit present, or the run fails.
    const spread::timing times = spread::time_hashers(keys, hashers, 4, {2, 0});
    EXPECT_EQ(times.misses, 4U);
    EXPECT_EQ(times.key_type, "long long");
    expect_ordered(times.hashers[0].miss, 2);
    // With 3 keys, 3 / 10 is 0, so there is no miss to time: the figure stays untimed and the
    // table shows n/a with its legend.
    const spread::timing few =
        spread::time_hashers(std::vector<long long>{1, 2, 3}, hashers, 4, {1, 0});
    EXPECT_EQ(few.misses, 0U);
    EXPECT_FALSE(few.hashers[0].miss.timed());
    std::ostringstream table;
    spread::write_timing(table, few);
    EXPECT_THAT(table.str(), HasSubstr(" n/a\n"));
    EXPECT_THAT(table.str(), HasSubstr("\nn/a: not timed: with fewer than 10 distinct keys none"));
}

// A hasher far slower than another: in every round, backwards ones too, its figures are its own.
std::uint64_t slow_hash(long long key) {
    std::uint64_t value = static_cast<std::uint64_t>(key);
    for (int i = 0; i < 400; ++i) {
        value = value * 6364136223846793005ULL + 1442695040888963407ULL;
        // The operand is marked as read and written, so the compiler must produce each step's
        // value and cannot merge the 400 multiply-adds into a single one.
        asm volatile("" : "+r"(value)); // NOLINT(hicpp-no-assembler): kept from being folded
    }
    return value;
}
// The cheap counterpart, which hands the key back as it is. The test below lists it twice, after
// the slow one.
std::uint64_t fast_hash(long long key) {
    return static_cast<std::uint64_t>(key);
}

TEST(SpreadTiming, EachRoundIsFiledUnderItsOwnHasher) {
    std::vector<long long> keys(1000);
    std::iota(keys.begin(), keys.end(), 0LL);
    const std::vector<spread::timed_hasher<long long>> hashers{
        {"slow", &slow_hash}, {"a", &fast_hash}, {"b", &fast_hash}};
    // A round stored under the wrong hasher would put a slow time at a fast hasher's index and
    // break the inequalities for that round.
    const spread::timing times = spread::time_hashers(keys, hashers, 1000, {4, 0});
    const spread::hasher_times& slow = times.hashers[0];
    for (std::size_t h = 1; h < 3; ++h) {
        const spread::hasher_times& fast = times.hashers[h];
        SCOPED_TRACE(fast.hash);
        for (std::size_t round = 0; round < 4; ++round) {
            EXPECT_GT(slow.throughput.rounds[round], 10 * fast.throughput.rounds[round]);
            // A smaller factor than for hashing alone, because a lookup adds the map's own work to
            // the cost of both hashers.
            EXPECT_GT(slow.hit.rounds[round], 3 * fast.hit.rounds[round]);
        }
    }
}

// Figures from given rounds, through the same code the timing ends with.
struct finish_case {
    const char* name;
    std::vector<double> loop;   // measured per round
    double resolution;          // of the loop
    std::vector<double> first;  // the first hasher's throughput, measured per round
    std::vector<double> second; // the second's
    double first_median;        // expected, less the loop
    bool first_resolved;
    double second_median;
    std::optional<double> ratio; // the second's, to the first
};

std::ostream& operator<<(std::ostream& out, const finish_case& each) {
    return out << each.name;
}

class SpreadTimingFigures : public testing::TestWithParam<finish_case> {};

TEST_P(SpreadTimingFigures, AreLessTheLoopWithMediansAndRatiosOnlyWhereResolved) {
    const finish_case& each = GetParam();
    spread::timing times;
    times.rounds = each.loop.size();
    times.loop_throughput.measured = each.loop;
    times.loop_latency.measured = each.loop;
    times.throughput_resolution = each.resolution;
    times.latency_resolution = each.resolution;
    times.hashers = {{"first", {}, {}, {}, {}}, {"second", {}, {}, {}, {}}};
    times.hashers[0].throughput.measured = each.first;
    times.hashers[1].throughput.measured = each.second;
    times.hashers[0].hit.measured = each.first; // lookups: nothing taken off
    times.hashers[1].hit.measured = each.second;
    spread::finish_timing(times);
    const spread::time_figure& first = times.hashers[0].throughput;
    const spread::time_figure& second = times.hashers[1].throughput;
    EXPECT_DOUBLE_EQ(first.median, each.first_median);
    EXPECT_EQ(first.resolved, each.first_resolved);
    EXPECT_DOUBLE_EQ(second.median, each.second_median);
    EXPECT_EQ(second.ratio.has_value(), each.ratio.has_value());
    if (each.ratio && second.ratio) {
        EXPECT_DOUBLE_EQ(*second.ratio, *each.ratio);
    }
    EXPECT_EQ(first.ratio.has_value(), each.first_resolved);
    EXPECT_GE(first.min, 0.0);
    for (const spread::hasher_times& hasher : times.hashers) {
        for (const spread::time_figure* figure : {&hasher.throughput, &hasher.hit}) {
            if (figure->ratio) {
                EXPECT_TRUE(std::isfinite(*figure->ratio));
                EXPECT_GT(*figure->ratio, 0.0);
            }
        }
    }
    // The hit, with no loop taken off: the median of the rounds as measured.
    std::vector<double> sorted = each.first;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    EXPECT_DOUBLE_EQ(times.hashers[0].hit.median,
                     n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2);
    std::ostringstream table;
    spread::write_timing(table, times);
    const std::string text = table.str();
    // Each legend must appear exactly when the table uses its sign: <x for an unresolved figure, -
    // for a resolved second figure whose first is unresolved.
    EXPECT_EQ(text.find("\n<x: no more above the loop's own cost than") != std::string::npos,
              !first.resolved || !second.resolved);
    EXPECT_EQ(text.find("\n-: no ratio, as the first hasher's figure is too") != std::string::npos,
              !first.resolved && second.resolved);
    EXPECT_THAT(text, Not(HasSubstr("inf")));
    EXPECT_THAT(text, Not(HasSubstr("nan")));
}

// In even rounds the loop's 1 comes off to give 2, 3, 5, 10 and 4, 4, 8, 8, so the medians are 4
// and 6 and the ratio 1.5. In first at 0 the last round falls to -0.5, yet min must not be below
// 0. In first within the spread the median 0.25 is under the resolution of 0.5, so the second gets
// no ratio.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpreadTimingFigures,
    testing::Values(
        // An even count of rounds: the mean of the two middle ones, not the upper.
        finish_case{"even rounds", {1, 1, 1, 1}, 0.1, {3, 4, 6, 11}, {5, 5, 9, 9}, 4, true, 6, 1.5},
        finish_case{"two rounds", {0, 0}, 0, {2, 4}, {1, 5}, 3, true, 3, 1.0},
        // The loop's own cost is taken off round by round: a hasher as cheap as the loop is 0.
        finish_case{"loop taken off", {2, 3, 2}, 0.2, {4, 5, 4}, {2, 3, 2}, 2, true, 0, {}},
        // A first hasher no dearer than the loop: no ratio to it, not inf or nan.
        finish_case{"first at 0", {2, 2, 2}, 0.1, {2, 2, 1.5}, {6, 6, 6}, 0, false, 4, {}},
        finish_case{"first within the spread",
                    {2, 2, 2},
                    0.5,
                    {2.25, 2.5, 2.25},
                    {6, 6, 6},
                    0.25,
                    false,
                    4,
                    {}},
        finish_case{"one round", {1}, 0, {3}, {2}, 2, true, 1, 0.5}),
    [](const testing::TestParamInfo<finish_case>& tested) {
        // GoogleTest allows no spaces in a test name, so each becomes an underscore, as in
        // even_rounds.
        std::string name = tested.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(SpreadTiming, TimesReadAsThreeFiguresInPlainDecimals) {
    // The decimals shrink as the value grows. 9.996 must read 10.0, not 10.00, since rounding adds
    // a digit before the point; zero and below read 0.000 with no minus sign, and 1234567 keeps
    // all its whole digits.
    const std::pair<double, const char*> cases[] = {
        {0.1234, "0.123"}, {1.234, "1.23"}, {12.34, "12.3"}, {123.4, "123"},        {9.996, "10.0"},
        {0.0, "0.000"},    {-0.0, "0.000"}, {-3.0, "0.000"}, {1234567.0, "1234567"}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(spread::time_text(value), text) << value;
    }
    spread::time_figure figure;
    EXPECT_EQ(spread::figure_text(figure, 0.5), "n/a");
    figure.rounds = {0.2};
    figure.median = 0.2;
    figure.resolved = false;
    // An unresolved figure shows a bound in place of its median: the resolution of 0.5, or for a
    // resolution of 0 the smallest step of three decimals, 0.001.
    EXPECT_EQ(spread::figure_text(figure, 0.5), "<0.500");
    EXPECT_EQ(spread::figure_text(figure, 0), "<0.001");
    figure.resolved = true;
    EXPECT_EQ(spread::figure_text(figure, 0.5), "0.200");
}

} // namespace
