// The comparison's figures in the exports: the JSON's build, reduction, hashers, verdicts,
// costs and timing, and the reports' CSV, which must agree with them.
// SPDX-License-Identifier: MIT
#include "program_runner.h"
#include "spread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;

// Runs the comparison in-process on a small generated key file and checks its exports against one
// another. The fixture writes the keys to a file of its own, points the options at it and returns
// the outputs of spread::run; the tests then parse the JSON and split the CSV, and look cells up
// by column name. Reports come hasher by hasher, and within a hasher by bucket count, so report r
// of the JSON belongs to row r + 1 of the CSV, after the head.
class SpreadComparison : public testing::Test {
protected:
    void TearDown() override { std::remove(file.c_str()); }
    spread::outputs run(const std::string& input, spread::options chosen) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before spread::run opens the file. Binary mode keeps the line ends as given.
        std::ofstream(file, std::ios::binary) << input;
        chosen.files = {file};
        return spread::run(chosen);
    }
    // The test's name is in the path, so tests running at the same time in separate processes do
    // not overwrite one another's keys.
    std::string file = test_support::scratch_folder() + "spread_comparison_" +
                       testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
};

// Gives the lines k0, k13, k26 and so on, all distinct. A shorter list is the start of a longer
// one, so keys(200) + keys(20) repeats exactly 20 keys.
std::string keys(int count) {
    std::string text;
    for (int n = 0; n < count; ++n) {
        text += 'k'; // appended piece by piece: g++ 12 -O3 warns of a false overlap otherwise
        text += std::to_string(n * 13);
        text += '\n';
    }
    return text;
}

// Splits at commas without any notion of quotes, so it suits fields that hold no comma. A row
// starts with one empty field and gains another at each comma: "a,," gives three fields, and empty
// cells at the end still count towards the row's width.
std::vector<std::vector<std::string>> csv_rows(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(csv);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> row(1);
        for (const char c : line) {
            if (c == ',') {
                row.emplace_back();
            } else {
                row.back() += c;
            }
        }
        rows.push_back(row);
    }
    return rows;
}

TEST_F(SpreadComparison, TheJsonSaysHowEveryFigureWasMade) {
    spread::options chosen;
    chosen.hashes = {"xxh3", "bytesum"};
    chosen.bucket_counts = {64, 100};
    chosen.reduce = spread::reduction::high;
    chosen.json = true;
    chosen.reports_csv = true;
    const spread::outputs made = run(keys(400), chosen);
    const auto document = nlohmann::json::parse(made.json);
    EXPECT_EQ(document["reduce"], "high");
    EXPECT_EQ(document["program"]["name"], "hashmap_spread");
    EXPECT_FALSE(document["program"]["compiler"].get<std::string>().empty());
    EXPECT_EQ(document["program"]["hash_libraries"].size(), spread::hash_libraries().size());
    ASSERT_EQ(document["hashers"].size(), 2U);
    EXPECT_EQ(document["hashers"][1]["name"], "bytesum");
    EXPECT_EQ(document["hashers"][1]["definition"],
              "the sum of the key's bytes, each from 0 to 255");
    EXPECT_FALSE(document.contains("timing"));
    const auto rows = csv_rows(made.reports_csv);
    // The head and two hashers at two bucket counts.
    ASSERT_EQ(rows.size(), 5U);
    const std::vector<std::string>& head = rows[0];
    const auto column = [&](const std::string& name) {
        return static_cast<std::size_t>(std::find(head.begin(), head.end(), name) - head.begin());
    };
    for (std::size_t r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        const auto& report = document["reports"][r];
        const auto& row = rows[r + 1];
        ASSERT_EQ(row.size(), head.size());
        EXPECT_EQ(report["reduce"], "high");
        EXPECT_EQ(row[column("reduce")], "high");
        EXPECT_EQ(row[column("hash")], report["hash"]);
        EXPECT_EQ(row[column("verdict")], report["verdict"]);
        // The CSV's figure has been through decimal text, so the two are compared as doubles,
        // within a few units in the last place, and not as strings.
        EXPECT_DOUBLE_EQ(std::stod(row[column("extra_hit_compares_percent")]),
                         report["extra_hit_compares_percent"].get<double>());
        EXPECT_DOUBLE_EQ(std::stod(row[column("quality")]), report["quality"].get<double>());
        // The cost is the quality restated: a quality of 1.03 is 3 % more comparisons per hit than
        // a random hash needs.
        EXPECT_DOUBLE_EQ(report["extra_hit_compares_percent"].get<double>(),
                         100 * (report["quality"].get<double>() - 1));
        // Without a replay or timing the columns are still there, with empty cells.
        EXPECT_EQ(row[column("replay_operations")], "");
        EXPECT_EQ(row[column("time_hit_ns")], "");
    }
    // The last report is bytesum at 100 buckets. A key is 'k' and at most four digits, so its sum
    // lies from 107 + 48 = 155 to 107 + 4 * 57 = 335: 400 keys share at most 181 hashes.
    EXPECT_EQ(document["reports"][3]["verdict"], "less even than a random hash");
}

// In a sweep the times are on the reports of the bucket count they were taken at, and there
// only, in the reports' CSV as in the JSON.
TEST_F(SpreadComparison, ReplayAndTimesReachTheCsvAndTheJson) {
    spread::options chosen;
    chosen.hashes = {"fnv1a", "std"};
    chosen.bucket_counts = {50, 64};
    chosen.replay = true;
    chosen.time = true;
    // Two rounds and no warm-up keep the test short.
    chosen.timing = {2, 0};
    chosen.json = true;
    chosen.reports_csv = true;
    // 220 lines with 200 distinct keys: the 20 repeats are the replay's lookups. Of the distinct
    // keys, the timing stores 180 and keeps 20 out to be looked up as misses.
    const spread::outputs made = run(keys(200) + keys(20), chosen);
    const auto document = nlohmann::json::parse(made.json);
    const auto& timing = document["timing"];
    EXPECT_EQ(timing["rounds"], 2);
    EXPECT_EQ(timing["bucket_count"], 50);
    EXPECT_EQ(timing["key_type"], "std::string");
    EXPECT_EQ(timing["stored"], 180);
    EXPECT_EQ(timing["misses"], 20);
    ASSERT_EQ(timing["hashers"].size(), 2U);
    EXPECT_EQ(timing["hashers"][1]["hash"], "std");
    EXPECT_EQ(timing["hashers"][1]["hit"]["rounds_ns"].size(), 2U);
    EXPECT_TRUE(timing["hashers"][1]["hit"]["resolved"].get<bool>());
    for (const auto& report : document["reports"]) {
        EXPECT_FALSE(report.contains("timing")); // one block, naming its count
    }
    EXPECT_THAT(made.text, HasSubstr("\n== time ==\n200 distinct keys"));
    EXPECT_THAT(made.text, HasSubstr("a map of 50 buckets holds 180 of them"));
    const auto rows = csv_rows(made.reports_csv);
    // After the head come fnv1a at 50 and 64 buckets, then std at 50 and 64, so rows 1 and 3 are
    // the timed ones.
    ASSERT_EQ(rows.size(), 5U);
    const auto column = [&](const std::string& name) {
        return static_cast<std::size_t>(std::find(rows[0].begin(), rows[0].end(), name) -
                                        rows[0].begin());
    };
    EXPECT_EQ(rows[1][column("replay_operations")], "220");
    EXPECT_EQ(rows[1][column("replay_lookups")], "20");
    EXPECT_EQ(rows[3][column("bucket_count")], "50");
    EXPECT_EQ(rows[3][column("hash")], "std");
    EXPECT_EQ(rows[3][column("time_rounds")], "2");
    EXPECT_DOUBLE_EQ(std::stod(rows[3][column("time_hit_ns")]),
                     timing["hashers"][1]["hit"]["median_ns"].get<double>());
    EXPECT_EQ(rows[3][column("time_hit_resolved")], "true");
    // fnv1a is the first hasher named, and its ratio is exactly 1, as for a figure divided by
    // itself.
    EXPECT_EQ(rows[1][column("time_hit_ratio")], "1");
    for (const std::size_t untimed : {2U, 4U}) { // the 64 buckets' rows
        SCOPED_TRACE(untimed);
        EXPECT_EQ(rows[untimed][column("bucket_count")], "64");
        for (const char* name : {"time_hit_ns", "time_miss_ns", "time_throughput_ratio",
                                 "time_latency_resolved", "time_rounds"}) {
            EXPECT_EQ(rows[untimed][column(name)], "") << name;
        }
    }
}

// absl::Hash's layout changes with the process, and the report says so beside its name.
TEST_F(SpreadComparison, ASeededHasherSaysItsLayoutChangesFromRunToRun) {
    spread::options chosen;
    chosen.hashes = {"absl"};
    // The table has an entry for absl even in a build without the library, so the pointer can be
    // followed and built() tells the two apart. GTEST_SKIP returns from the test, so the run below
    // is not reached.
    if (!spread::find_hasher("absl", spread::key_kind::text)->built()) {
        GTEST_SKIP() << "built without Abseil";
    }
    EXPECT_THAT(run(keys(10), chosen).text,
                HasSubstr("\nhash: absl (absl::Hash<std::string>, seeded per process)\n(seeded per "
                          "process: which bucket a key lands in differs from run to run;\nthe "
                          "figures vary only as a random hash's do)\n"));
}

} // namespace
