// Hostile standard input to the demo program: whatever arrives, it ends normally, with status 0
// when the dialogue completes and 1 with one line on standard error when a name is unknown or
// missing.
// SPDX-License-Identifier: MIT
#include "program_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <random>
#include <string>

namespace {

using test_support::demo_run;
using test_support::run_demo;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// Feeds awkward inputs to the demo through run_demo and judges each run by how it ends. An
// input_case pairs raw input bytes with an exit status and an ending, which HostileInput reads as
// the tail of standard output for status 0 and as the error line for status 1. The small helpers
// build inputs and messages that several cases share or that a plain literal cannot hold.
constexpr const char* run_again = "Please run your code again and hit 1 or 2 only!";

struct input_case {
    // Also the last part of the generated test's name, so it must be unique and use only letters,
    // digits and underscores.
    const char* name;
    // A std::string because some inputs hold NUL bytes, at which a C string would end.
    std::string input;
    int exit_status;
    // The last thing on standard output (status 0) or the error line (status 1); an empty
    // error line accepts any single printable line.
    std::string ending;
};

// GoogleTest prints a failing parameter with this; the name stands in for an input that may be a
// megabyte long.
std::ostream& operator<<(std::ostream& out, const input_case& c) {
    return out << c.name;
}

class HostileInput : public testing::TestWithParam<input_case> {};

TEST_P(HostileInput, EndsCleanlyWithTheRightStatus) {
    const input_case& c = GetParam();
    const demo_run run = run_demo(c.input);
    // Stops here after a signal: a killed program has no exit status, and its output may be cut
    // short.
    ASSERT_EQ(run.signal, 0) << run.err;
    EXPECT_EQ(run.exit_status, c.exit_status) << run.err;
    EXPECT_THAT(run.out, StartsWith("Please enter a number and then hit ENTER\n"));
    if (c.exit_status == 0) {
        EXPECT_EQ(run.err, "");
        EXPECT_THAT(run.out, EndsWith(c.ending));
    } else {
        if (c.ending.empty()) { // whatever name the bytes held, as one printable line
            EXPECT_THAT(run.err, StartsWith("hashmap_demo: "));
            // Together with the check that the text ends in a newline, a count of one rules out a
            // line break inside the message.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
            EXPECT_THAT(run.err, EndsWith("\n"));
            EXPECT_TRUE(std::all_of(run.err.begin(), run.err.end() - 1,
                                    [](char byte) { return byte >= 0x20 && byte <= 0x7e; }));
        } else {
            EXPECT_EQ(run.err, c.ending + "\n");
        }
        // A failed run must stop at the list of names: no part of a report may come out before the
        // error.
        EXPECT_THAT(run.out, Not(HasSubstr("lectured")));
        EXPECT_THAT(run.out, EndsWith("Treman\nWendolo\n"));
    }
}

const std::string jorl_rombek = "Jorl lectured first and 1 year(s) later, Rombek lectured\n";

// The caller passes the name as the program shows it, with unprintable bytes already written as \x
// and two hex digits.
std::string unknown(const std::string& shown) {
    return "hashmap_demo: \"" + shown + "\" is not in the lecturer table";
}

// A string literal with every byte in it, NULs included.
template <std::size_t N>
std::string bytes(const char (&text)[N]) {
    // N counts the terminating NUL, so "\0\n" has N = 3 and gives two bytes. Without the length,
    // the string would stop at the first NUL and be empty.
    return std::string(text, N - 1);
}

std::string megabyte(char c) {
    return std::string(std::size_t{1} << 20U, c);
}

// Every byte value, from a fixed seed.
std::string random_bytes(std::size_t count) {
    // The standard fixes the output of mt19937 for a given seed, so a failing run can be repeated
    // with the same bytes.
    std::mt19937 random(7);
    std::string bytes(count, '\0');
    std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<char>(random()); });
    return bytes;
}

// The answer is read as a number and the names as words, so "1.5" answers 1 and leaves ".5" as the
// first name. A backslash in a name is expected as \x5c, which keeps it distinct from the start of
// an escape. The random_bytes case relies on its seed: those bytes must not begin with a valid
// answer.
INSTANTIATE_TEST_SUITE_P(
    Demo, HostileInput,
    testing::Values(
        input_case{"int_max", "2147483647\n", 0, run_again},
        input_case{"int_max_plus_one", "2147483648\n", 0, run_again},
        input_case{"int_min", "-2147483648\n", 0, run_again},
        input_case{"int_min_minus_one", "-2147483649\n", 0, run_again},
        input_case{"twenty_digits", "99999999999999999999\n", 0, run_again},
        input_case{"plus_sign", "+1\nJorl Rombek\n", 0, jorl_rombek},
        input_case{"plus_two", "+2\n", 0, ":P\n"}, input_case{"minus_one", "-1\n", 0, run_again},
        input_case{"leading_zeros", "0001\nJorl Rombek\n", 0, jorl_rombek},
        input_case{"many_leading_zeros", std::string(5000, '0') + "2\n", 0, ":P\n"},
        input_case{"decimal_point", "1.5\nJorl Rombek\n", 1, unknown(".5")},
        input_case{"digits_then_letters", "1abc Jorl Rombek\n", 1, unknown("abc")},
        input_case{"letters", "abc\n", 0, run_again},
        input_case{"nul_as_answer", bytes("\0\n"), 0, run_again},
        input_case{"nul_and_invalid_utf8_name", bytes("1\nJo\0rl\xff\xfe Rombek\n"), 1,
                   unknown("Jo\\x00rl\\xff\\xfe")},
        input_case{"escape_sequence_name", "1\n\x1b[2J\x7f\\ Rombek\n", 1,
                   unknown("\\x1b[2J\\x7f\\x5c")},
        input_case{"random_bytes", random_bytes(4096), 0, run_again},
        input_case{"random_bytes_after_1", "1\n" + random_bytes(4096), 1, ""},
        input_case{"megabyte_number", megabyte('7'), 0, run_again},
        input_case{"megabyte_word", megabyte('x'), 0, run_again},
        input_case{"megabyte_name", "1\n" + megabyte('J') + " Jorl\n", 1, unknown(megabyte('J'))},
        input_case{"crlf_line_ends", "1\r\nJorl Rombek\r\n", 0, jorl_rombek},
        input_case{"crlf_names_on_two_lines", "1\r\nJorl\r\nRombek\r\n", 0, jorl_rombek},
        input_case{"only_whitespace", " \t\r\n\v\f\n", 0, run_again},
        input_case{"extra_words_ignored", "1 Jorl Rombek Kavud\nmore\n", 0, jorl_rombek},
        input_case{"wrong_capitals", "1\nJORL Rombek\n", 1, unknown("JORL")},
        input_case{"small_letters", "1\nJorl rombek\n", 1, unknown("rombek")},
        input_case{"one_name_then_end", "1\nJorl\n", 1,
                   "hashmap_demo: input ended before a second name was read"},
        input_case{"answer_then_end", "1", 1, "hashmap_demo: input ended before a name was read"},
        input_case{"nothing", "", 0, run_again}),
    [](const testing::TestParamInfo<input_case>& param) { return std::string(param.param.name); });

} // namespace
