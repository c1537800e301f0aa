// The comparison's options on the command line: what each refuses, in one line with its exit
// status and nothing on standard output, and --version.
// SPDX-License-Identifier: MIT
#include "hashers.h"
#include "program_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace {

using test_support::program_run;
using testing::StartsWith;

// Runs the built program with chosen arguments and standard input, and checks its exit status and
// its two output streams. Each refusal is one row of a table: the parameterised test feeds the
// row's input and arguments to the program and compares the outcome with the row's status and
// message. The plain tests after the table cover options that succeed, --version and
// --list-hashers. The listing is compared with the hasher table linked into the test and then
// handed back to --hash, so that what is offered is also accepted.
struct refusal {
    const char* name;
    std::string input;
    std::vector<std::string> arguments;
    int exit_status;
    std::string error; // the start of the one line on standard error
};

// Holds no state: it ties the rows to the test body through the suite name, which TEST_P and
// INSTANTIATE_TEST_SUITE_P must share.
class SpreadComparisonRefusal : public testing::TestWithParam<refusal> {};

TEST_P(SpreadComparisonRefusal, OneLineAndNothingOnStandardOutput) {
    const refusal& c = GetParam();
    const program_run run = test_support::run_program(HASHMAP_SPREAD_PATH, c.input, {c.arguments});
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.out, "");
    // The program's prefix is added here, so the rows leave it out. A row whose text ends in a
    // newline pins the whole message; one without, such as library_missing, leaves the rest of the
    // line open.
    EXPECT_THAT(run.err, StartsWith("hashmap_spread: " + c.error));
    // The first newline must also be the last character, which means exactly one line. On empty
    // output both sides would be npos, since size() - 1 wraps round, so it takes the check above
    // to refuse silence.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

// A library for symbol_missing to open, so that the row fails at the symbol and not, as
// library_missing does, at the path.
const std::string object = HASHMAP_SPREAD_TEST_HASH_PATH;

// Status 2 goes with a refused option or combination of options, status 1 with a bad line of
// input, which the message then locates by number. The lambda at the end makes the rows' names
// part of the tests' names, so they must be unique and hold only letters, digits and underscores.
// The number in rounds_huge is 2^64 + 1, which would pass as 1 if it wrapped.
INSTANTIATE_TEST_SUITE_P(
    Spread, SpreadComparisonRefusal,
    testing::Values(
        refusal{"library_missing",
                "a\n",
                {"--hash-library", "mine=/nonexistent/h.so:f"},
                2,
                "--hash-library: cannot open '/nonexistent/h.so': "},
        refusal{"symbol_missing",
                "a\n",
                {"--hash-library", "mine=" + object + ":nothing"},
                2,
                "--hash-library: '" + object + "' has no symbol 'nothing'\n"},
        refusal{"library_form",
                "a\n",
                {"--hash-library", "mine"},
                2,
                "--hash-library: 'mine' is not NAME=PATH:SYMBOL\n"},
        refusal{"values_without_tab",
                "a\t1\nb\n",
                {"--hash-values"},
                1,
                "standard input:2: no tab between the key and its hash\n"},
        refusal{"values_past_64_bits",
                "a\t0x1ffffffffffffffff\n",
                {"--hash-values"},
                1,
                "standard input:1: '0x1ffffffffffffffff' does not fit in 64 bits\n"},
        refusal{"values_key_again",
                "a\t1\nb\t2\na\t3\n",
                {"--hash-values"},
                1,
                "standard input:3: the key of standard input:1 again, with another hash\n"},
        refusal{"time_values",
                "a\t1\n",
                {"--hash-values", "--time"},
                2,
                "--time cannot time --hash-values: its hashes were computed elsewhere\n"},
        refusal{"reduce_unknown",
                "a\n",
                {"--reduce", "div"},
                2,
                "--reduce: 'div' is not mod, mask or high\n"},
        refusal{"mask_not_power",
                "a\n",
                {"--reduce", "mask", "--buckets", "64,100"},
                2,
                "--reduce mask takes the low bits, so every bucket count must be a power of two, "
                "and 100 is not\n"},
        refusal{"mask_default_count",
                "a\n",
                {"--reduce=mask"},
                2,
                "--reduce mask takes the low bits: name bucket counts"},
        refusal{"high_replay",
                "a\n",
                {"--reduce", "high", "--replay"},
                2,
                "--replay uses the real map, which takes hash % m: it cannot go with --reduce "
                "high\n"},
        refusal{"high_time", "a\n", {"--reduce", "high", "--time"}, 2, "--time uses the real map"},
        refusal{"mask_page",
                "a\n",
                {"--reduce", "mask", "--buckets", "4", "--export-html", "x"},
                2,
                "--export-html uses the real map"},
        refusal{"rounds",
                "a\n",
                {"--time", "--time-rounds", "0"},
                2,
                "--time-rounds: '0' is not from 1 to 1000\n"},
        // What was typed, not what it wrapped around to; nothing typed is no count.
        refusal{"rounds_negative",
                "a\n",
                {"--time", "--time-rounds", "-1"},
                2,
                "--time-rounds: '-1' is not from 1 to 1000\n"},
        refusal{"rounds_huge",
                "a\n",
                {"--time", "--time-rounds=18446744073709551617"},
                2,
                "--time-rounds: '18446744073709551617' is not from 1 to 1000\n"},
        refusal{"warmup_negative",
                "a\n",
                {"--time", "--time-warmup", "-1"},
                2,
                "--time-warmup: '-1' is not from 0 to 100\n"},
        refusal{"warmup_empty",
                "a\n",
                {"--time", "--time-warmup", ""},
                2,
                "--time-warmup: '' is not from 0 to 100\n"},
        refusal{"warmup_blank",
                "a\n",
                {"--time", "--time-warmup= 1"},
                2,
                "--time-warmup: ' 1' is not from 0 to 100\n"}),
    [](const testing::TestParamInfo<refusal>& param) { return std::string(param.param.name); });

TEST(SpreadComparisonProgram, VersionNamesTheBuildAndEveryHashLibrary) {
    const program_run run = test_support::run_program(HASHMAP_SPREAD_PATH, "", {{"--version"}});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_THAT(run.out, StartsWith("hashmap_spread "));
    // The leading newline ties a needle to the start of a line, and the two blanks tie a library
    // to the indented list, so the same word among the compiler flags would not do.
    for (const char* line : {"\ncompiler: ", "\nflags: ", "\nhash libraries:\n", "\n  xxHash ",
                             "\n  libsodium ", "\n  Boost "}) {
        EXPECT_THAT(run.out, testing::HasSubstr(line));
    }
}

// Shell completion reads the hashers from --list-hashers: the table's of the keys' kind, the
// libraries' names read without opening them, and "values"; and --hash takes every one listed.
TEST(SpreadComparisonProgram, ListHashersNamesWhatHashTakes) {
    const auto listed = [](const std::vector<std::string>& arguments) {
        const program_run run = test_support::run_program(HASHMAP_SPREAD_PATH, "", {arguments});
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.err, "");
        return run.out;
    };
    const auto lines = [](const std::string& names) { // "std, fnv1a" as "std\nfnv1a\n"
        std::string one_a_line;
        // For "std, fnv1a", 10 characters long, the first comma is at 3, so "std" is taken and
        // from becomes 5; then find gives npos, min turns it into 10, "fnv1a" is taken and from
        // becomes 12, which ends the loop.
        for (std::size_t from = 0; from <= names.size();) {
            const std::size_t comma = std::min(names.find(", ", from), names.size());
            one_a_line.append(names, from, comma - from).push_back('\n');
            from = comma + 2;
        }
        return one_a_line;
    };
    // The expected list comes from the table itself, so a hasher added there needs no change here.
    const std::string text = lines(spread::hasher_names(spread::key_kind::text));
    EXPECT_EQ(listed({"--list-hashers"}), text);
    EXPECT_EQ(listed({"--int", "--list-hashers"}),
              lines(spread::hasher_names(spread::key_kind::integer)));
    // "mine" is added although its file does not exist, the library called "std" does not list
    // that name a second time, and "bad", which has no NAME= part, adds nothing and causes no
    // error.
    EXPECT_EQ(
        listed({"--list-hashers", "--hash-values", "--hash-library", "mine=/nonexistent/h.so:f",
                "--hash-library", "std=/nonexistent/h.so:f", "--hash-library", "bad"}),
        text + "mine\nvalues\n");

    // Turns "std\nfnv1a\n" into "std,fnv1a", the form --hash takes; pop_back drops the comma left
    // by the last newline, which would otherwise leave an empty item.
    std::string all = text;
    std::replace(all.begin(), all.end(), '\n', ',');
    all.pop_back();
    const program_run run =
        test_support::run_program(HASHMAP_SPREAD_PATH, "a\nb\n", {{"--summary", "--hash", all}});
    EXPECT_EQ(run.exit_status, 0) << run.err;
}

} // namespace
