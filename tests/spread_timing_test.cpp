// The timing's structure and invariants; no time is checked, only what the figures must obey.
// SPDX-License-Identifier: MIT
#include "hashers.h"
#include "timing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;

// Checks one figure by its structure: one sample for each measured round, min <= median <= max,
// and nothing below zero. Durations differ between machines, so both tests that call time_hashers
// rely on this rather than on expected times.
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
    owned.emplace_back(); // an empty key has no byte to change: no miss for it
    // The views point into the strings of owned, so owned must be complete by now: a later
    // push_back could reallocate it and leave them dangling.
    const std::vector<std::string_view> keys(owned.begin(), owned.end());
    std::vector<spread::timed_hasher<std::string_view>> hashers;
    for (const char* name : {"fnv1a", "std", "length"}) {
        hashers.push_back({name, spread::find_hasher(name, spread::key_kind::text)->text});
    }
    const spread::timing times = spread::time_hashers(keys, hashers, 101, {3, 1});
    EXPECT_EQ(times.rounds, 3U);
    EXPECT_EQ(times.warmup, 1U);
    EXPECT_EQ(times.keys, 501U);
    EXPECT_EQ(times.misses, 500U);
    EXPECT_EQ(times.bucket_count, 101U);
    // With 501 keys this takes at least 131 passes: 130 * 501 = 65130 falls short of 65536, 131 *
    // 501 = 65631 does not.
    EXPECT_GE(times.passes * times.keys, std::size_t{1} << 16U);
    EXPECT_EQ(times.lookups, 501U);
    EXPECT_GE(times.lookup_passes * times.lookups, std::size_t{1} << 16U);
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
    // Ratios are relative to the first hasher given, so its own is 1. A median of 0 leaves nothing
    // to divide by, so the check is skipped then.
    if (times.hashers[0].hit.median > 0) {
        EXPECT_EQ(times.hashers[0].hit.ratio, 1.0);
        EXPECT_DOUBLE_EQ(*times.hashers[2].hit.ratio,
                         times.hashers[2].hit.median / times.hashers[0].hit.median);
    }
    std::ostringstream table;
    spread::write_timing(table, times);
    EXPECT_THAT(table.str(), HasSubstr("\n== time ==\n501 distinct keys"));
    EXPECT_THAT(table.str(), HasSubstr("; lookups of 501 of them\nand of 500 absent ones in maps "
                                       "of 101 buckets\n3 rounds after 1 warm-up, every hasher "
                                       "in each\nCPU: " +
                                       times.cpu + "\n"));
    EXPECT_THAT(table.str(),
                HasSubstr("\nhash             throughput          latency              hit"));
    // The newline and the trailing space pin each name to the start of a row, as a whole word.
    for (const char* name : {"\nfnv1a ", "\nstd ", "\nlength "}) {
        EXPECT_THAT(table.str(), HasSubstr(name));
    }
}

TEST(SpreadTiming, IntegerMissesDifferByOneBitAndAreAbsent) {
    // Some of these are one bit apart: 0 with bit 0 flipped is 1, and 1LL << 62 with bit 62
    // flipped is 0. A miss has to flip a bit that leads out of the set.
    const std::vector<long long> keys{0, 1, 2, 3, -1, 1LL << 62};
    const std::vector<spread::timed_hasher<long long>> hashers{
        {"identity", spread::find_hasher("identity", spread::key_kind::integer)->integer}};
    const spread::timing times = spread::time_hashers(keys, hashers, 4, {1, 0});
    EXPECT_EQ(times.misses, keys.size()); // the map checks each one absent, or the run fails
    expect_ordered(times.hashers[0].miss, 1);
}

TEST(SpreadTiming, TimesReadAsThreeFiguresInPlainDecimals) {
    // 9.996 must give 10.0 and not 10.00, so the number of decimals has to follow the rounded
    // value. Negative times and minus zero read as 0.000, and a large time keeps its digits
    // instead of turning to an exponent.
    const std::pair<double, const char*> cases[] = {
        {0.1234, "0.123"}, {1.234, "1.23"}, {12.34, "12.3"}, {123.4, "123"},        {9.996, "10.0"},
        {0.0, "0.000"},    {-0.0, "0.000"}, {-3.0, "0.000"}, {1234567.0, "1234567"}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(spread::time_text(value), text) << value;
    }
}

} // namespace
