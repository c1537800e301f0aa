// hashmap_spread's work called in-process, without its command line: the bucket lists, the
// hasher table, the p-value, the replay, the summary and the JSON and CSV beside the text.
// SPDX-License-Identifier: MIT
#include <hashmap/layout_stats.h>

#include "program_runner.h"
#include "spread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::Not;

// Checks the program's parts by calling them directly, from parsing a bucket list to the text,
// JSON and CSV of a whole run. The first tests call single functions with inputs whose answers can
// be worked out by hand or are known constants. Those on the SpreadRun fixture write keys to a
// file, pass it through spread::run and compare the outputs with one another and with the returned
// statistics. Many of them use the multiples of 8 below 512, whose layout under an identity hash
// is simple arithmetic.
struct list_case {
    const char* text;
    std::vector<std::size_t> counts; // empty: refused with `error`
    std::string error;
};

TEST(SpreadCore, BucketListsAcceptCountsAndRangesAndRefuseTheRest) {
    // Must outlive the table below, where one row keeps a pointer to its characters.
    const std::string cap = std::to_string(spread::max_bucket_count);
    // Counts keep the order in which they were typed, and a range stops at the last step that
    // fits: 10..21:5 ends at 20. The limit on how many counts there may be holds for the whole
    // list and not for each item, so 1..5000,1..5001 is refused with 10001. As counts are compared
    // in refused rows too, a refusal must return none.
    const list_case cases[] = {
        {"64,61", {64, 61}, ""},
        {"5..8", {5, 6, 7, 8}, ""},
        {"10..20:5", {10, 15, 20}, ""},
        {"10..21:5", {10, 15, 20}, ""},
        {"64,61,100..102", {64, 61, 100, 101, 102}, ""},
        {"7..7", {7}, ""},
        {cap.c_str(), {spread::max_bucket_count}, ""},
        {"..", {}, "'..' is not a range A..B or A..B:S"},
        {"5..", {}, "'5..' is not a range A..B or A..B:S"},
        {"..5", {}, "'..5' is not a range A..B or A..B:S"},
        {"1...5", {}, "'1...5' is not a range A..B or A..B:S"},
        {"1..5:", {}, "'1..5:' is not a range A..B or A..B:S"},
        {"1..5..9", {}, "'1..5..9' is not a range A..B or A..B:S"},
        {"9..5", {}, "'9..5' runs backwards: write the smaller count first"},
        {"1..9:0", {}, "'1..9:0' has a step of 0"},
        {"1..9:x", {}, "'x' is not a positive whole number"},
        {"0..9", {}, "'0' is not a bucket count from 1 to " + cap},
        {"1..100000001", {}, "'100000001' is not a bucket count from 1 to " + cap},
        {"100000001", {}, "'100000001' is not a bucket count from 1 to " + cap},
        {"123456789012345678901234",
         {},
         "'123456789012345678901234' is not a bucket count from 1 to " + cap},
        // 2^64 + 1 and 2^65 + 7, which a 64-bit count would wrap round to 1 and 7.
        {"18446744073709551617",
         {},
         "'18446744073709551617' is not a bucket count from 1 to " + cap},
        {"36893488147419103239",
         {},
         "'36893488147419103239' is not a bucket count from 1 to " + cap},
        {"1..18446744073709551617",
         {},
         "'18446744073709551617' is not a bucket count from 1 to " + cap},
        {"1..9:18446744073709551617", {}, "'18446744073709551617' is not a step from 1 to " + cap},
        {"0", {}, "'0' is not a bucket count from 1 to " + cap},
        {"-5", {}, "'-5' is not a positive whole number"},
        {"+5", {}, "'+5' is not a positive whole number"},
        {"10,,20", {}, "the list has an empty item"},
        {"10,", {}, "the list has an empty item"},
        {"", {}, "the list has an empty item"},
        {"1..10000", std::vector<std::size_t>(), ""}, // exactly the cap: filled in below
        {"1..10001", {}, "the list gives more than 10000 bucket counts"},
        {"1..5000,1..5001", {}, "the list gives more than 10000 bucket counts"},
    };
    for (const list_case& c : cases) {
        SCOPED_TRACE(c.text);
        const spread::bucket_list list = spread::parse_bucket_list(c.text);
        EXPECT_EQ(list.error, c.error);
        // Checked by its size and last element, so that the table need not spell out 10000
        // numbers.
        if (std::string(c.text) == "1..10000") {
            ASSERT_EQ(list.counts.size(), spread::max_bucket_counts);
            EXPECT_EQ(list.counts.back(), 10000U);
        } else {
            EXPECT_EQ(list.counts, c.counts);
        }
    }
}

// The name must be in the table for text keys: find_hasher gives a null pointer otherwise, and it
// is followed here unchecked.
std::uint64_t text_hash(const char* name, std::string_view key) {
    return spread::find_hasher(name, spread::key_kind::text)->text(key);
}
// As text_hash, for names in the table of integer hashers.
std::uint64_t integer_hash(const char* name, long long key) {
    return spread::find_hasher(name, spread::key_kind::integer)->integer(key);
}

// Every name runs its own published definition.
TEST(SpreadCore, EachHasherOfTheTableIsItsDefinition) {
    // Compared with the library's own function and not with a constant, since std::hash of a
    // string differs between standard libraries.
    EXPECT_EQ(text_hash("std", "Jorl"), std::hash<std::string>()("Jorl"));
    EXPECT_EQ(text_hash("fnv1a", ""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(text_hash("fnv1a", "a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(text_hash("fnv1a", "\xff"),
              0xaf64724c8602eb6eULL); // a byte, not a sign-extended char
    EXPECT_EQ(text_hash("fnv1a", "caf\xc3\xa9"), 0x48e8823acfa40d89ULL);
    EXPECT_EQ(text_hash("length", "abc"), 3U);
    EXPECT_EQ(text_hash("bytesum", "ab\xff"), 97U + 98U + 255U);
    // The key's own bits as an unsigned number, here 2^64 - 3.
    EXPECT_EQ(integer_hash("std", -3), static_cast<std::uint64_t>(-3LL));
    EXPECT_EQ(integer_hash("fmix64", 1), 0xb456bcfc34c2cb2cULL);
    EXPECT_EQ(integer_hash("fmix64", 8), 0x46abcca593a3c687ULL);
    EXPECT_EQ(integer_hash("fmix64", -1), 0x64b5720b4b825f21ULL);
    // The product of the key and 0x9e3779b97f4a7c15 modulo 2^64: times 8 it is
    // 0x4f1bbcdcbfa53e0a8, of which the leading 4 is dropped.
    EXPECT_EQ(integer_hash("fibonacci", 8), 0xf1bbcdcbfa53e0a8ULL);
    EXPECT_EQ(integer_hash("fibonacci", -3), 0x255992d382208bc1ULL);

    // Pins the two ends of the list and leaves the middle open, so hashers can be added there
    // without a change here.
    EXPECT_THAT(spread::hasher_names(spread::key_kind::text),
                testing::AllOf(testing::StartsWith("std, fnv1a, "),
                               testing::EndsWith(", boost, length, bytesum")));
    EXPECT_THAT(spread::hasher_names(spread::key_kind::integer),
                testing::StartsWith("std, identity, fmix64, fibonacci, "));
    // A hasher is found only under its own kind of key, although both names exist in the table.
    EXPECT_EQ(spread::find_hasher("fnv1a", spread::key_kind::integer), nullptr);
    EXPECT_EQ(spread::find_hasher("fmix64", spread::key_kind::text), nullptr);
}

// Under a random hash, p-values fall below 0.05 about 5 % of the time at load factors of 1 and
// more, where the chi-square distribution describes the statistic well.
TEST(SpreadCore, PValuesOfRandomHashesAreUniform) {
    // A fixed seed gives the same hashes on each run, so the test cannot fail by chance now and
    // then.
    std::mt19937_64 random(11);
    for (const auto& [n, m] : {std::pair<std::size_t, std::size_t>{500, 500}, {2000, 500}}) {
        SCOPED_TRACE(std::to_string(n) + " keys in " + std::to_string(m) + " buckets");
        constexpr int trials = 4000;
        int below = 0;
        for (int trial = 0; trial < trials; ++trial) {
            std::vector<std::uint64_t> hashes(n);
            for (std::uint64_t& hash : hashes) {
                hash = random();
            }
            const std::optional<double> p = spread::chi_square_p_value(KeyHashes(hashes).layout(m));
            ASSERT_TRUE(p);
            below += *p < 0.05 ? 1 : 0;
        }
        // The share of 4000 trials has a standard error of sqrt(0.05 * 0.95 / 4000), about 0.0034,
        // so the tolerance is about three and a half of them: from 152 to 248 trials may fall
        // below 0.05. Fewer trials would need a wider one.
        EXPECT_NEAR(below / static_cast<double>(trials), 0.05, 0.012);
    }
}

TEST(SpreadCore, PValueAtTheEdges) {
    // No test without a key or with one bucket.
    EXPECT_FALSE(spread::chi_square_p_value(KeyHashes(std::vector<std::uint64_t>{}).layout(10)));
    // One bucket leaves no degree of freedom, whatever the keys.
    EXPECT_FALSE(
        spread::chi_square_p_value(KeyHashes(std::vector<std::uint64_t>{1, 2, 3}).layout(1)));
    // One key is a test in two buckets or more: chi-square m - 1 on m - 1 degrees of freedom,
    // P(chi-square_1 >= 1) = 0.3173 and P(chi-square_9 >= 9) = 0.4373.
    const std::optional<double> two = spread::chi_square_p_value(KeyHashes({5}).layout(2));
    // With two buckets 0.5 keys are expected in each, so the statistic is 0.25 / 0.5 twice, which
    // is 1.
    ASSERT_TRUE(two);
    EXPECT_NEAR(*two, 0.3173, 1e-4);
    const std::optional<double> ten = spread::chi_square_p_value(KeyHashes({5}).layout(10));
    ASSERT_TRUE(ten);
    EXPECT_NEAR(*ten, 0.4373, 1e-4);
    // One chain of 100,000 among 1,000 buckets: far below what a double holds, and 0 is never
    // shown as a p-value.
    const LayoutStats hopeless = KeyHashes(std::vector<std::uint64_t>(100'000, 9)).layout(1000);
    // With 100 keys expected in a bucket the statistic is 100000^2 / 100 - 100000 = 99,900,000 on
    // 999 degrees of freedom. The function returns a value below the bound as it is; the exports
    // raise it to smallest_p_value, as JsonWritesBoundsAndNulls checks.
    const std::optional<double> p = spread::chi_square_p_value(hopeless);
    ASSERT_TRUE(p);
    EXPECT_LT(*p, smallest_p_value);
    // A perfect spread: every bucket holds lambda keys, chi-square 0, p-value 1.
    std::vector<std::uint64_t> even(1000);
    // The hashes 0 to 999 put exactly 10 keys in each of 100 buckets.
    std::iota(even.begin(), even.end(), 0);
    EXPECT_DOUBLE_EQ(*spread::chi_square_p_value(KeyHashes(even).layout(100)), 1.0);
    // Pearson's statistic 448 on 63 degrees of freedom.
    std::vector<std::uint64_t> eights;
    // 64 keys that fall into 8 of the 64 buckets, 8 in each: with one key expected in a bucket,
    // the statistic is 8 * 8^2 - 64 = 448.
    for (std::uint64_t key = 0; key < 512; key += 8) {
        eights.push_back(key);
    }
    // Compared as a ratio, to within 1 %. With an absolute tolerance such a small number would
    // equal 0, and nearly any wrong value would pass.
    EXPECT_NEAR(*spread::chi_square_p_value(KeyHashes(eights).layout(64)) / 1.98e-59, 1, 0.01);
}

class SpreadRun : public testing::Test {
protected:
    spread::outputs run(const std::string& input, spread::options chosen) {
        // The file is closed at the end of this statement, before the run reads it. Opening it
        // truncates it, so a test may call run several times with different keys.
        std::ofstream(file, std::ios::binary) << input;
        chosen.files = {file};
        return spread::run(chosen);
    }
    void TearDown() override { std::remove(file.c_str()); }

    // One file a test: CTest runs them side by side.
    const std::string file = test_support::scratch_folder() + "spread_core_" +
                             testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
};

// The 64 keys from 0 to 504. Taken modulo m they reach m / gcd(8, m) buckets: 8 of 64, 31 of 62
// and all of 61.
std::string multiples_of_eight() {
    std::string keys;
    for (int key = 0; key < 512; key += 8) {
        keys += std::to_string(key) + "\n";
    }
    return keys;
}

// The JSON says what the text says, report by report, and the CSV's rows sum to m.
TEST_F(SpreadRun, JsonAndCsvAgreeWithTheText) {
    spread::options chosen;
    chosen.integers = true;
    chosen.hashes = {"std", "fmix64"};
    chosen.bucket_counts = {64, 61};
    chosen.json = true;
    chosen.csv = true;
    // Adds a repeated key and an empty line to the 64: 66 lines, 1 of them empty, 65 keys, 64
    // distinct.
    const spread::outputs made = run(multiples_of_eight() + "8\n\n", chosen);

    const nlohmann::json document = nlohmann::json::parse(made.json);
    EXPECT_EQ(document["format"], "hashmap_spread/1");
    EXPECT_EQ(document["input"]["files"], nlohmann::json::array({file}));
    EXPECT_EQ(document["input"]["lines"], 66);
    EXPECT_EQ(document["input"]["empty_lines"], 1);
    EXPECT_EQ(document["input"]["keys"], 65);
    EXPECT_EQ(document["input"]["distinct_keys"], 64);
    ASSERT_EQ(document["reports"].size(), 4U);
    // All counts of one hasher come before the next hasher, in the order the options name them.
    // made.reports has the same order, so one index serves both.
    const std::vector<std::pair<std::string, std::size_t>> order = {
        {"std", 64}, {"std", 61}, {"fmix64", 64}, {"fmix64", 61}};
    for (std::size_t r = 0; r < order.size(); ++r) {
        const nlohmann::json& report = document["reports"][r];
        const LayoutStats& stats = made.reports[r].stats;
        SCOPED_TRACE(report.dump().substr(0, 60));
        EXPECT_EQ(report["hash"], order[r].first);
        EXPECT_EQ(report["bucket_count"], order[r].second);
        EXPECT_EQ(report["entries"], 64);
        EXPECT_EQ(report["degrees_of_freedom"], order[r].second - 1);
        EXPECT_EQ(report["longest_chain"], stats.longest_chain);
        // Equal to the last bit: the JSON must carry enough digits for the double to be read back
        // unchanged.
        EXPECT_EQ(report["quality"].get<double>(), stats.quality);
        EXPECT_EQ(report["p_value"].get<double>(), *stats.p_value);
        EXPECT_FALSE(report.contains("replay"));
        // Writes the report again from the returned statistics; the run's text must contain it
        // character for character.
        std::ostringstream text;
        write_layout_report(text, stats);
        EXPECT_THAT(made.text, HasSubstr(text.str()));
        EXPECT_THAT(text.str(), HasSubstr("longest chain: " +
                                          std::to_string(report["longest_chain"].get<int>())));
        // There is a row for each length from 0 to the longest chain, empty buckets included, so
        // the rows number longest_chain + 1 and their buckets add up to m.
        std::size_t buckets = 0;
        for (const nlohmann::json& row : report["chain_lengths"]) {
            buckets += row["buckets"].get<std::size_t>();
            // A random hash's expectation, not the count observed again.
            EXPECT_DOUBLE_EQ(row["expected"].get<double>(), stats.expected_chain_length_counts.at(
                                                                row["length"].get<std::size_t>()));
        }
        EXPECT_EQ(buckets, order[r].second);
        EXPECT_EQ(report["chain_lengths"].size(), stats.longest_chain + 1);
    }
    // The first report is std at 64 buckets. The keys' common divisor 8 leaves 64 / 8 = 8 buckets
    // within reach and 56 empty, and 64 keys in 64 buckets make a load factor of 1.
    EXPECT_EQ(document["reports"][0]["hash_gcd"], 8);
    EXPECT_EQ(document["reports"][0]["reachable_buckets"], 8);
    EXPECT_EQ(document["reports"][0]["empty_buckets"], 56);
    EXPECT_EQ(document["reports"][0]["load_factor"].get<double>(), 1.0);

    std::istringstream csv(made.csv);
    std::string line;
    std::getline(csv, line);
    EXPECT_EQ(line, "hash,bucket_count,entries,length,buckets,expected");
    // From a report's hasher and bucket count to the sums of its observed and its expected
    // buckets.
    std::map<std::pair<std::string, std::size_t>, std::pair<std::size_t, double>> sums;
    while (std::getline(csv, line)) {
        std::istringstream fields(line);
        std::string hash;
        std::string value;
        std::getline(fields, hash, ',');
        std::vector<std::string> rest;
        while (std::getline(fields, value, ',')) {
            rest.push_back(value);
        }
        ASSERT_EQ(rest.size(), 5U) << line;
        // The first row of a report creates its entry with both sums at 0, and the references then
        // add to it in place. The hash has been taken off the line, so rest[0] is bucket_count,
        // rest[3] buckets and rest[4] expected.
        auto& [buckets, expected] = sums[{hash, std::stoul(rest[0])}];
        buckets += std::stoul(rest[3]);
        expected += std::stod(rest[4]);
    }
    ASSERT_EQ(sums.size(), 4U);
    for (const auto& [report, sum] : sums) {
        // The observed buckets add up to m exactly. The expected ones may fall short, since the
        // rows stop at the longest chain seen while a random hash could make a longer one; 1e-9
        // allows for rounding.
        EXPECT_EQ(sum.first, report.second);
        EXPECT_LE(sum.second, static_cast<double>(report.second) + 1e-9);
    }
}

// A p-value below what the report writes appears in the JSON as the bound, and undefined
// figures as null.
TEST_F(SpreadRun, JsonWritesBoundsAndNulls) {
    spread::options chosen;
    chosen.hashes = {"length"};
    chosen.bucket_counts = {1, 100};
    chosen.json = true;
    chosen.reports_csv = true;
    // The keys are distinct but only 3 to 6 characters long, so length gives them four hashes. The
    // groups hold 10, 90, 900 and 2000 keys: at 100 buckets the statistic is about 157,600 on 99
    // degrees of freedom, whose p-value is far under the bound. With one bucket there is no test
    // at all.
    std::string keys;
    for (int n = 0; n < 3000; ++n) {
        keys += 'k'; // appended: GCC 12 warns falsely (-Wrestrict) on "..." + std::string
        keys += std::to_string(n % 10);
        keys += std::to_string(n);
        keys += '\n';
    }
    const spread::outputs made = run(keys, chosen);
    const nlohmann::json document = nlohmann::json::parse(made.json);
    const nlohmann::json& one = document["reports"][0];
    EXPECT_TRUE(one["p_value"].is_null());
    EXPECT_TRUE(one["chi_square"].is_null());
    EXPECT_TRUE(one["quality_z"].is_null());
    EXPECT_TRUE(one["quality_sd"].is_null());
    EXPECT_EQ(document["reports"][1]["p_value"].get<double>(), smallest_p_value);
    // The reports' CSV floors it alike, and leaves the undefined figures empty.
    std::istringstream csv(made.reports_csv);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(csv, line);) {
        std::istringstream fields(line);
        rows.emplace_back();
        for (std::string field; std::getline(fields, field, ',');) {
            rows.back().push_back(field);
        }
    }
    ASSERT_EQ(rows.size(), 3U);
    const auto column = std::find(rows[0].begin(), rows[0].end(), "p_value") - rows[0].begin();
    // Stops here if the head has no such column, as find would then give the row's size.
    ASSERT_LT(column, static_cast<std::ptrdiff_t>(rows[0].size()));
    EXPECT_EQ(rows[1].at(static_cast<std::size_t>(column)), "");
    EXPECT_EQ(std::stod(rows[2].at(static_cast<std::size_t>(column))), smallest_p_value);
}

// a, b, a, a, c over one bucket (all of length 1): the chain grows b -> a, then c -> b -> a.
TEST_F(SpreadRun, ReplayCountsTheComparisonsTheMapMakes) {
    spread::options chosen;
    chosen.hashes = {"length"};
    chosen.bucket_counts = {1};
    chosen.replay = true;
    const spread::outputs made = run("a\nb\na\na\nc\n", chosen);
    // The next line follows the first report and its optional replay, so the test must not go on
    // without a report.
    ASSERT_EQ(made.reports.size(), 1U);
    const spread::replay_counts& counts = *made.reports[0].replay;
    EXPECT_EQ(counts.operations, 5U);
    EXPECT_EQ(counts.inserts, 3U);
    // A new key is compared with the whole chain before it is put in front: a with none, b with
    // one, c with two. That is 3 over 3 inserts, the 1.000 in the text.
    EXPECT_EQ(counts.insert_compares, 0U + 1U + 2U);
    EXPECT_EQ(counts.lookups, 2U);
    EXPECT_EQ(counts.lookup_compares, 2U + 2U); // a behind b, twice
    EXPECT_THAT(made.text, HasSubstr("replay: 5 key lines, each a try_emplace in input order\n"
                                     "  3 first inserts: 1.000 comparisons each\n"
                                     "  2 repeated keys: 2.000 comparisons each (comparisons per "
                                     "hit: 2.000)\n"));
}

TEST_F(SpreadRun, HeadingCountsDistinctIntegersAndReportsOnlyTheCountsAsked) {
    spread::options chosen;
    chosen.integers = true;
    chosen.bucket_counts = {7};
    // 5 and 05 are the same number, so the four lines hold two distinct keys.
    const spread::outputs made = run("5\n05\n-5\n5\n", chosen);
    EXPECT_THAT(made.text, HasSubstr("input: 4 lines (0 empty, skipped), 2 distinct keys\n"));
    EXPECT_THAT(made.text, HasSubstr("== 7 buckets =="));
    // 2 is the number of distinct keys: when counts are named, none derived from the keys is
    // added.
    EXPECT_THAT(made.text, Not(HasSubstr("== 2 buckets ==")));
    EXPECT_EQ(made.reports.size(), 1U);
    // One report has nothing to be compared with, so the summary is left out.
    EXPECT_THAT(made.text, Not(HasSubstr("summary")));
}

// One of a thing is singular, wherever a count stands before its noun.
TEST_F(SpreadRun, OneOfAThingIsSingular) {
    spread::options chosen;
    chosen.replay = true;
    chosen.time = true;
    chosen.timing = {1, 0};
    // With one key and no counts named, a map of one bucket is among those reported. There is no
    // repeated key, so the mean has nothing to divide by and shows as a dash, and 0 takes the
    // plural.
    const spread::outputs made = run("only\n", chosen);
    for (const char* text :
         {"input: 1 line (0 empty, skipped), 1 distinct key\n", "\n== 1 bucket ==\n",
          "replay: 1 key line, each a try_emplace", "  1 first insert: 0.000 comparisons each\n",
          "  0 repeated keys: - comparisons each",
          "\n== time ==\n1 distinct key, each a std::string", "a map of 1 bucket holds 1 of them",
          "\n1 round after 0 warm-up"}) {
        EXPECT_THAT(made.text, HasSubstr(text));
    }
}

struct integer_case {
    const char* line;
    const char* error; // after the file's name and line number
};

TEST_F(SpreadRun, IntegersAreWholeSignedDecimalLines) {
    // A line of blanks is not an empty line: it is refused and not skipped. Control characters
    // show as '?' in the message. The limits are -2^63 below and 2^64 - 1 above, so 2^64 is the
    // first number too large, and hexadecimal takes no sign.
    const integer_case cases[] = {
        {"12abc", "'12abc' is not an integer (decimal, or hexadecimal after 0x)"},
        {"+5", "'+5' is not an integer (decimal, or hexadecimal after 0x)"},
        {"+-5", "'+-5' is not an integer (decimal, or hexadecimal after 0x)"},
        {"5 6", "'5 6' is not an integer (decimal, or hexadecimal after 0x)"},
        {" \t ", "' ? ' is not an integer (decimal, or hexadecimal after 0x)"},
        {"\v5", "'?5' is not an integer (decimal, or hexadecimal after 0x)"},
        {"5\f", "'5?' is not an integer (decimal, or hexadecimal after 0x)"},
        {"- 5", "'- 5' is not an integer (decimal, or hexadecimal after 0x)"},
        {"-9223372036854775809", "'-9223372036854775809' does not fit in 64 bits"},
        {"18446744073709551616", "'18446744073709551616' does not fit in 64 bits"},
        {"0x10000000000000000", "'0x10000000000000000' does not fit in 64 bits"},
        {"0x", "'0x' is not an integer (decimal, or hexadecimal after 0x)"},
        {"-0x5", "'-0x5' is not an integer (decimal, or hexadecimal after 0x)"},
    };
    spread::options chosen;
    chosen.integers = true;
    for (const integer_case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_THAT(
            [&] { run(std::string("1\n") + c.line + "\n", chosen); },
            testing::ThrowsMessage<spread::failure>(testing::StrEq(file + ":2: " + c.error)));
    }
    // The ends of the signed range are both accepted and stay apart.
    EXPECT_EQ(run("-9223372036854775808\n9223372036854775807\n", chosen).reports[0].stats.size, 2U);
    // Addresses as they are printed: hex, and unsigned up to 2^64 - 1, each its two's complement.
    const spread::outputs addresses = run("0x7f0000001000\n139637976731648\n18446744073709547520\n"
                                          "-4096\n0XFFFFFFFFFFFFF000\n0xffffffffffffffff\n-1\n",
                                          chosen);
    // The first two lines are one address in hexadecimal and in decimal. 18446744073709547520 is
    // 2^64 - 4096, the same key as -4096 and 0XFFFFFFFFFFFFF000, and the last two lines are both
    // -1: seven lines, three keys.
    EXPECT_THAT(addresses.text, HasSubstr("input: 7 lines (0 empty, skipped), 3 distinct keys\n"));
    EXPECT_EQ(addresses.reports[0].stats.size, 3U);
    // Blanks before and after a number, as ps and wc write their columns, and nothing else.
    EXPECT_EQ(run("    1\n1 \n\t1\t\n \t-1\t \r\n", chosen).reports[0].stats.size, 2U);
}

// The summary marks primes and powers of two, and --summary leaves out everything else.
TEST_F(SpreadRun, SummaryTableOfASweep) {
    spread::options chosen;
    chosen.integers = true;
    chosen.bucket_counts = spread::parse_bucket_list("61..64").counts;
    chosen.summary = true;
    const spread::outputs made = run(multiples_of_eight(), chosen);
    EXPECT_THAT(made.text, testing::StartsWith("input: 64 lines (0 empty, skipped), 64 distinct "
                                               "keys\n\n== summary ==\nhash"));
    EXPECT_THAT(made.text, Not(HasSubstr("== 61 buckets ==")));
    EXPECT_THAT(made.text, Not(HasSubstr("chain length")));
    // The widths and blanks are pinned as well, so a change to any column's layout shows up here
    // and in the rows below.
    EXPECT_THAT(made.text, HasSubstr("\nhash     buckets   load empty chain cmp/hit quality     z"
                                     " p-value verdict     cost coll reach\n"));
    // At 61 buckets 58 hold one key and 3 hold two: 58 + 3 * (1 + 2) = 67 comparisons over 64 keys
    // are 1.047 per hit. A random hash needs 1 + 63 / 122 = 1.516, which gives the quality 0.690
    // and the cost of -31.0 %. At 64 buckets, chains of 8 take 4.5 on average against 1.492, hence
    // 3.016 and +201.6 %.
    EXPECT_THAT(made.text, HasSubstr("\nstd           61 p    1     0     2   1.047   0.690  -5.3"
                                     "   >0.99 better   -31.0 %    0   all\n"));
    // Multiples of 8 reach one bucket in 8 of 64, and one in 2 of 62.
    EXPECT_THAT(made.text, HasSubstr("\nstd           64 ^    1    56     8   4.500   3.016  34.6"
                                     "   2e-59 worse   +201.6 %    0  12%!\n"));
    // 62 shares the factor 2 with 8, so 31 buckets are in reach, 29 with two keys and 2 with
    // three: 99 comparisons over 64 keys are 1.547. The figures look random; the mark in the last
    // column is what shows the lost half.
    EXPECT_THAT(made.text, HasSubstr("\nstd           62      1    31     3   1.547   1.026   0.4"
                                     "    0.31 random    +2.6 %    0  50%!\n"));
    EXPECT_EQ(made.reports.size(), 4U);
}

// A hash as poor as can be keeps the summary within 100 columns: its cost as a factor, its z
// in three figures; and the columns of collisions and reach mark what the verdict names.
TEST_F(SpreadRun, SummaryOfAPoorHashStaysWithin100Columns) {
    std::string input;
    // Counting from 100000 gives all the numbers six digits, so the keys are 9 characters long and
    // length maps them to one hash.
    for (int k = 0; k < 20000; ++k) {
        input += "key" + std::to_string(100000 + k) + "\n";
    }
    spread::options chosen;
    chosen.hashes = {"length", "fnv1a"};
    chosen.bucket_counts = {20000, 20011};
    chosen.summary = true;
    const spread::outputs made = run(input, chosen);
    std::istringstream lines(made.text);
    for (std::string line; std::getline(lines, line);) {
        // Counts characters and not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are
        // passed over, so the two bytes of the multiplication sign take one column.
        const auto columns = std::count_if(line.begin(), line.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xc0U) != 0x80U;
        });
        EXPECT_LE(columns, 100) << line;
    }
    // Every key has the one hash 9: one bucket of any count, 19999 collisions.
    EXPECT_THAT(made.text, HasSubstr("\nlength     20000      1 19999 20000   10000    6667 "
                                     "2.0e+06 <1e-300 worse    \u00d76667 19999! 0.005%!\n"));
    EXPECT_THAT(made.text, HasSubstr("(\u00d7N: N times as many)"));
}

// A lone "-" is shown in words and without quotes; other names are quoted. Line ends, control
// characters and bytes that are not valid UTF-8 become escapes, so a name can neither break a
// message in two nor drive the terminal.
TEST(SpreadCore, NamesInMessagesStayOnOneLine) {
    EXPECT_EQ(spread::shown_name("-"), "standard input");
    EXPECT_EQ(spread::shown_name("keys.txt"), "'keys.txt'");
    EXPECT_EQ(spread::shown_name("a\nb"), "'a\\nb'");
    EXPECT_EQ(spread::shown_name("\x1b[31mred\t"), "'\\x1b[31mred\\t'");
    EXPECT_EQ(spread::shown_name("caf\xc3\xa9"), "'caf\xc3\xa9'"); // UTF-8 stays as it is
    EXPECT_EQ(spread::shown_name("caf\xe9\x7f"), "'caf\\xe9\\x7f'");
    EXPECT_EQ(spread::shown_name("\xed\xa0\x80"), "'\\xed\\xa0\\x80'"); // a surrogate
    // The same escapes without the quotes.
    EXPECT_EQ(spread::escaped_name("a\rb"), "a\\rb");
    // The C1 controls are valid UTF-8 that a terminal obeys (U+009B opens a control sequence,
    // U+0085 ends a line): escaped byte by byte; the characters after them are not.
    EXPECT_EQ(spread::shown_name("a\xc2\x9b"
                                 "2J\xc2\x85"
                                 "b\xc2\x80\xc2\x9f\xc2\xa0"),
              "'a\\xc2\\x9b2J\\xc2\\x85"
              "b\\xc2\\x80\\xc2\\x9f\xc2\xa0'");
    // For text that may run over several lines: the newline stays, while the C1 control is still
    // escaped. The literals are split after \x9b because a hexadecimal escape would take in the
    // digits that follow.
    EXPECT_EQ(spread::terminal_safe("k\xc2\x9b"
                                    "31m\n\xc2\xa9"),
              "k\\xc2\\x9b"
              "31m\n\xc2\xa9");
}

// An empty string from check_options means the options are accepted. The same two names are
// refused for text and accepted once the keys are integers, so the kind of key decides, and the
// message names the hasher at fault and lists those that would do.
TEST(SpreadCore, UnknownHashersForTheKeyKindAreRefused) {
    spread::options chosen;
    chosen.hashes = {"std", "fmix64"};
    EXPECT_EQ(spread::check_options(chosen), "--hash: 'fmix64' is not a hasher of strings (" +
                                                 spread::hasher_names(spread::key_kind::text) +
                                                 ")");
    chosen.integers = true;
    EXPECT_EQ(spread::check_options(chosen), "");
    chosen.hashes = {"bytesum"};
    EXPECT_EQ(spread::check_options(chosen), "--hash: 'bytesum' is not a hasher of integers (" +
                                                 spread::hasher_names(spread::key_kind::integer) +
                                                 ")");
}

} // namespace
