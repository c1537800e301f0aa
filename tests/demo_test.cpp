// The console demo: its functions through a captured std::cout, and whole runs of the program.
// SPDX-License-Identifier: MIT
#include "lecturers.h"
#include "program_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using test_support::demo_run;
using test_support::run_demo;
using testing::ElementsAre;
using testing::IsEmpty;

// Points std::cout at a string for as long as it lives.
class CapturedCout {
public:
    // Installs the new buffer and keeps the old one in a single step, because rdbuf with an
    // argument returns the buffer it replaces.
    CapturedCout()
        : saved(std::cout.rdbuf(buffer.rdbuf())) {}
    // std::cout points into this very object, so it can be neither copied nor moved.
    CapturedCout(const CapturedCout&) = delete;
    CapturedCout& operator=(const CapturedCout&) = delete;
    CapturedCout(CapturedCout&&) = delete;
    CapturedCout& operator=(CapturedCout&&) = delete;
    // The destructor body runs before the members are destroyed, so std::cout has left the buffer
    // by the time it goes away.
    ~CapturedCout() { std::cout.rdbuf(saved); }

    std::string text() const { return buffer.str(); }

private:
    // Must stay declared before saved: members are initialized in this order, and the initializer
    // of saved already uses buffer.
    std::ostringstream buffer;
    std::streambuf* saved;
};

// Written before the answer is read, so every expected transcript below starts with it, even the
// one for empty input.
constexpr const char* menu = "Please enter a number and then hit ENTER\n"
                             "1) Milestone 1 code\n"
                             "2) Milestone 2 tests\n";

// What init_map writes. Where each name lands follows from the standard string hash of this
// platform; the chain orders follow from inserting newest first and from the rehash.
constexpr const char* init_map_output = R"(Hello from your past and current lecturers!
-----------------------------
Printing debug information for your HashMap implementation
Size: 6      Buckets: 10      (load factor: 0.6) 

[  0]: -> Treman:2021 /
[  1]: -> Belvo:2019 -> Jorl:2019 /
[  2]: -> Wendolo:2021 /
[  3]: -> Kavud:2020 /
[  4]: /
[  5]: /
[  6]: -> Rombek:2020 /
[  7]: /
[  8]: /
[  9]: /
-----------------------------
-----------------------------
Printing debug information for your HashMap implementation
Size: 6      Buckets: 5      (load factor: 1.2) 

[  0]: -> Treman:2021 /
[  1]: -> Rombek:2020 -> Jorl:2019 -> Belvo:2019 /
[  2]: -> Wendolo:2021 /
[  3]: -> Kavud:2020 /
[  4]: /
-----------------------------
)";

// The raw string keeps the space at the end of its first line, which is part of the expected
// output. The names stand in ascending byte order.
constexpr const char* prompt_and_names = R"(Find the difference in time between two lecturers! 
Please enter two names from this list, separated by a space. Then hit ENTER

Belvo
Jorl
Kavud
Rombek
Treman
Wendolo
)";

// Everything an answer-1 run writes before it reads the two names.
std::string lecturer_run() {
    return std::string(menu) +
           "This is student main. You can try using HashMap as a client by editing the code "
           "here!\n" +
           init_map_output + prompt_and_names;
}

TEST(Demo, InitMapFillsAndDumpsTwice) {
    lecturer_map map;
    // Declared outside the block so that the text outlives the capture.
    std::string text;
    {
        // The block puts std::cout back before the checks, so that a failure message is not
        // swallowed by the buffer.
        const CapturedCout capture;
        init_map(map);
        text = capture.text();
    }
    EXPECT_EQ(text, init_map_output);
    EXPECT_EQ(map.size(), 6U);
    // The first dump shows 10 buckets and the second 5, so the map must be left as it stands after
    // the rehash.
    EXPECT_EQ(map.bucket_count(), 5U);
}

// Byte order puts capitals before small letters, as 'Z' is 0x5a and 'a' is 0x61, and a prefix
// before the longer key, so "a" precedes "ab". The empty string comes first. The integer map shows
// that the order follows the key type's own comparison: -1 before 3.
TEST(Demo, FindKeysSortsBytewise) {
    HashMap<std::string, int> empty;
    EXPECT_THAT(find_keys(empty), IsEmpty());

    HashMap<std::string, int> map;
    for (const char* key : {"b", "B", "a", "ab", "A", "", "Z"}) {
        map.insert({key, 0});
    }
    EXPECT_THAT(find_keys(map), ElementsAre("", "A", "B", "Z", "a", "ab", "b"));

    HashMap<int, char> numbers;
    numbers.insert({3, 'c'});
    numbers.insert({-1, 'a'});
    EXPECT_THAT(find_keys(numbers), ElementsAre(-1, 3));
}

struct report_case {
    const char* first;
    const char* second;
    // Without the final newline, which the test adds.
    const char* line;
};

std::ostream& operator<<(std::ostream& out, const report_case& c) {
    return out << c.first << " " << c.second;
}

class Report : public testing::TestWithParam<report_case> {};

TEST_P(Report, NamesTheEarlierLecturerFirst) {
    lecturer_map map;
    {
        // Swallows the two layout dumps that init_map writes, so that the second capture holds the
        // report line alone.
        const CapturedCout discard;
        init_map(map);
    }
    const CapturedCout capture;
    print_difference(map, GetParam().first, GetParam().second);
    EXPECT_EQ(capture.text(), std::string(GetParam().line) + "\n");
}

// The pairs cover the earlier lecturer given first, the earlier one given second, and equal years.
// Treman (2021) and Belvo (2019) come in late-first order and must be swapped in the text, giving
// 2021 - 2019 = 2. A name compared with itself is an ordinary tie.
INSTANTIATE_TEST_SUITE_P(
    Demo, Report,
    testing::Values(
        report_case{"Jorl", "Rombek", "Jorl lectured first and 1 year(s) later, Rombek lectured"},
        report_case{"Treman", "Belvo", "Belvo lectured first and 2 year(s) later, Treman lectured"},
        report_case{"Kavud", "Rombek", "Kavud and Rombek lectured the same year, 2020"},
        report_case{"Wendolo", "Wendolo", "Wendolo and Wendolo lectured the same year, 2021"}));

// In the first call "Jorl" is known and only the second name fails, so empty output proves that
// both lookups happen before anything is written. The lookup is case-sensitive, and an empty name
// is unknown like any other.
TEST(Demo, ReportOfUnknownNameThrowsBeforeWriting) {
    lecturer_map map;
    map.insert({"Jorl", 2019});
    const CapturedCout capture;
    EXPECT_THROW(print_difference(map, "Jorl", "jorl"), std::out_of_range);
    EXPECT_THROW(print_difference(map, "", "Jorl"), std::out_of_range);
    EXPECT_EQ(capture.text(), "");
}

TEST(Demo, ReportDifferenceCannotOverflow) {
    lecturer_map map;
    // Written as a subtraction because 2147483648 does not fit in a 32-bit int, so its negation
    // would have a wider type.
    map.insert({"early", -2147483647 - 1});
    map.insert({"late", 2147483647});
    const CapturedCout capture;
    // 2147483647 - (-2147483648) is 4294967295, twice what an int can hold, so the difference has
    // to be computed in a wider or unsigned type.
    print_difference(map, "late", "early");
    EXPECT_EQ(capture.text(), "early lectured first and 4294967295 year(s) later, late lectured\n");
}

struct run_case {
    const char* name;
    const char* input;
    // A std::string, unlike the other text fields, because the transcripts are joined together at
    // run time.
    std::string out;
    int exit_status;
    const char* err;
};

std::ostream& operator<<(std::ostream& out, const run_case& c) {
    return out << c.name;
}

class Run : public testing::TestWithParam<run_case> {};

// Unlike a check of the ending alone, this compares both streams in full, so any change to the
// demo's wording has to be made in the constants above too. The checks are non-fatal, so one
// failure still shows the status and both texts.
TEST_P(Run, WritesTheExactTranscript) {
    const run_case& c = GetParam();
    const demo_run run = run_demo(c.input);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
}

// Ends without a newline, and the exact comparison would fail if the program added one.
const std::string run_again = std::string(menu) + "Please run your code again and hit 1 or 2 only!";

// Line breaks, tabs and spaces all separate words, so the names may share the answer's line or
// spread over several. "1\nBogus" must complain about the unknown name and not about a missing
// second one, which holds only if the first name is looked up before the second is read. "1\nJorl"
// passes that lookup and then fails for want of a second name.
INSTANTIATE_TEST_SUITE_P(
    Demo, Run,
    testing::Values(
        run_case{"names_on_one_line", "1\nJorl Rombek\n",
                 lecturer_run() + "Jorl lectured first and 1 year(s) later, Rombek lectured\n", 0,
                 ""},
        run_case{"names_on_two_lines", "1\nTreman\nBelvo\n",
                 lecturer_run() + "Belvo lectured first and 2 year(s) later, Treman lectured\n", 0,
                 ""},
        run_case{"all_on_one_line_no_newline", "1 Kavud Rombek",
                 lecturer_run() + "Kavud and Rombek lectured the same year, 2020\n", 0, ""},
        run_case{"same_name_twice", "  1\n\n Wendolo\tWendolo\n",
                 lecturer_run() + "Wendolo and Wendolo lectured the same year, 2021\n", 0, ""},
        run_case{"answer_2", "2\n", std::string(menu) + ":P\n", 0, ""},
        run_case{"answer_3", "3\n", run_again, 0, ""},
        run_case{"answer_0", "0\n", run_again, 0, ""},
        run_case{"answer_negative", "-1\n", run_again, 0, ""},
        run_case{"answer_not_a_number", "one\n", run_again, 0, ""},
        run_case{"no_answer", "", run_again, 0, ""},
        run_case{"unknown_first_name", "1\njorl Rombek\n", lecturer_run(), 1,
                 "hashmap_demo: \"jorl\" is not in the lecturer table\n"},
        run_case{"unknown_first_name_then_end", "1\nBogus", lecturer_run(), 1,
                 "hashmap_demo: \"Bogus\" is not in the lecturer table\n"},
        run_case{"unknown_second_name", "1\nJorl ROMBEK\n", lecturer_run(), 1,
                 "hashmap_demo: \"ROMBEK\" is not in the lecturer table\n"},
        run_case{"one_name_then_end", "1\nJorl", lecturer_run(), 1,
                 "hashmap_demo: input ended before a second name was read\n"},
        run_case{"no_name", "1\n", lecturer_run(), 1,
                 "hashmap_demo: input ended before a name was read\n"}),
    [](const testing::TestParamInfo<run_case>& param) { return std::string(param.param.name); });

// Typed at a terminal, a wrong first name is answered at once, before any second word arrives;
// a right one waits for the second.
TEST(Demo, UnknownFirstNameIsReportedWithoutWaitingForMoreInput) {
    const demo_run wrong = run_demo("1\nBogus\n", {{}, true, std::chrono::seconds(20)});
    // False means the error came while more input could still have arrived.
    EXPECT_FALSE(wrong.waited_for_end_of_input);
    EXPECT_EQ(wrong.exit_status, 1);
    EXPECT_EQ(wrong.out, lecturer_run());
    EXPECT_EQ(wrong.err, "hashmap_demo: \"Bogus\" is not in the lecturer table\n");

    const demo_run right = run_demo("1\nJorl\n", {{}, true, std::chrono::milliseconds(300)});
    // The known name passes its lookup, so the program is still reading when the input ends, and
    // the message names the second name as the missing one.
    EXPECT_TRUE(right.waited_for_end_of_input);
    EXPECT_EQ(right.err, "hashmap_demo: input ended before a second name was read\n");
}

} // namespace
