// hashmap_spread run as a program: its options, its reports and dumps, and every error it names.
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>

#include "program_runner.h"
#include "test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using test_support::dump;
using test_support::program_run;
using test_support::run_options;
using test_support::run_program;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// Runs hashmap_spread as a child process and compares its exit status, standard output and
// standard error with expected text. Tests go through spread, which hands the input and the
// argument vector to run_program; the contract suite calls run_program itself where bash must
// first redirect the output or set a limit. Both failure suites end in expect_failure, so the form
// of an error is fixed in one place. Tests share nothing but the scratch folder, where a test that
// needs an input file writes it before the run and removes it after.
program_run spread(const std::string& input, std::vector<std::string> arguments) {
    return run_program(HASHMAP_SPREAD_PATH, input, run_options{std::move(arguments)});
}

// Yields the 64 keys 0, 8, 16 up to 504, one per line. The bucket figures expected in the tests
// below rest on this count and this spacing.
std::string multiples_of_eight() {
    std::string keys;
    for (int key = 0; key < 64 * 8; key += 8) {
        keys += std::to_string(key) + "\n";
    }
    return keys;
}

// Under the identity hash, multiples of 8 crowd into an eighth of 64 buckets but fill 61.
TEST(Spread, IntegerKeysOverPowerOfTwoAndPrimeBucketCounts) {
    // Key mod 64 can only be 0, 8, 16 up to 56, so 8 buckets take 8 keys each and 56 stay empty.
    // As 8 and 61 share no factor, the first 61 keys fall into 61 different buckets and the last
    // three double up, which leaves none empty.
    const program_run run = spread(multiples_of_eight(), {"--int", "--buckets", "64,61"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_THAT(run.out, StartsWith("input: 64 lines (0 empty, skipped), 64 distinct keys\n\n"
                                    "hash: std (std::hash<long long>, the identity here)\n\n"
                                    "== 64 buckets ==\n"));
    const std::size_t prime = run.out.find("== 61 buckets ==");
    // The position must be valid before it cuts the output: npos would make the first substr the
    // whole text and the second one throw.
    ASSERT_NE(prime, std::string::npos);
    // Each figure is searched for in its own section, so one cannot satisfy the check meant for
    // the other. The random figure for 64 keys in n buckets is n * (1 - 1/n)^64: 64 * (63/64)^64 =
    // 23.4 and 61 * (60/61)^64 = 21.2.
    EXPECT_THAT(run.out.substr(0, prime), HasSubstr("empty buckets: 56 (random hash: 23.4)\n"));
    EXPECT_THAT(run.out.substr(prime), HasSubstr("empty buckets: 0 (random hash: 21.2)\n"));
}

// CRLF and LF line ends, empty lines skipped, duplicates stored once in the order first read,
// and each file in turn with - as standard input; the dump is the map's own.
TEST(Spread, ReadsFilesAndStandardInputAndDumpsTheMapExactly) {
    const std::string file = test_support::scratch_folder() + "spread_keys.txt";
    // Six lines: Jorl, empty, Belvo, empty, Jorl, Rombek, the last with no newline. Binary mode
    // keeps each line end as written, and the unnamed stream closes at the end of the statement,
    // so the bytes are written out before the program starts.
    std::ofstream(file, std::ios::binary) << "Jorl\r\n\r\nBelvo\n\nJorl\nRombek";
    // Two more lines on standard input bring the total to 8, and - after the file makes them the
    // last ones read. Kavud is new and Belvo is not, hence 4 distinct keys.
    const program_run run = spread("Kavud\r\nBelvo\n", {"--dump", "--buckets=3", file, "-"});
    // Removed before the first ASSERT, which would leave the test at once and the file behind.
    std::remove(file.c_str());
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_THAT(run.out, StartsWith("input: 8 lines (2 empty, skipped), 4 distinct keys\n\n"
                                    "hash: std (std::hash<std::string>)\n"));

    HashMap<std::string, std::size_t> expected(3);
    expected.insert({"Jorl", 1});
    expected.insert({"Belvo", 3});
    expected.insert({"Rombek", 6});
    expected.insert({"Kavud", 1});
    std::string after_report = "\n"; // appended: GCC 12 warns falsely (-Wrestrict) on "..." + s
    after_report += dump(expected);
    EXPECT_THAT(run.out, HasSubstr(after_report));
    // Taking as many characters from the end as the dump has shows that the dump closes the
    // output, with nothing after it.
    EXPECT_EQ(run.out.substr(run.out.size() - dump(expected).size()), dump(expected));
}

TEST(Spread, EachHasherGivesItsOwnLayout) {
    // Lengths 2, 2, 3, 1 and byte sums 195, 195, 294, 120 give, modulo 4, the buckets 2, 2, 3, 1
    // and 3, 3, 2, 0, so both hashers make one chain of two and leave the other keys alone in
    // theirs.
    const std::string keys = "ab\nba\nabc\nx\n";
    // Over 4 buckets both poor hashers put ab and ba on one chain (same length, same bytes).
    for (const char* name : {"length", "bytesum"}) {
        SCOPED_TRACE(name);
        const program_run run = spread(keys, {"--hash", name});
        EXPECT_EQ(run.exit_status, 0) << run.err;
        EXPECT_THAT(run.out, HasSubstr(std::string("\nhash: ") + name + " ("));
        EXPECT_THAT(run.out, HasSubstr("longest chain: 2\n"));
    }
    const program_run fnv = spread("a\n", {"--hash=fnv1a", "--dump", "--buckets", "7"});
    // FNV-1a of "a" is 0xaf63dc4c8601ec8c, which leaves 5 modulo 7.
    EXPECT_THAT(fnv.out, HasSubstr("[  5]: -> a:1 /\n"));
}

// An export to - takes standard output for itself; to a file, the text report stays.
TEST(Spread, ExportsGoToStandardOutputOrToAFile) {
    const program_run json = spread(multiples_of_eight(), {"--int", "--export-json", "-"});
    ASSERT_EQ(json.exit_status, 0) << json.err;
    EXPECT_THAT(json.out, StartsWith("{\n  \"format\": \"hashmap_spread/1\",\n"));
    EXPECT_THAT(json.out, Not(HasSubstr("== 64 buckets ==")));

    const std::string file = test_support::scratch_folder() + "spread_export.csv";
    const program_run csv =
        spread(multiples_of_eight(), {"--int", "--buckets=64", "--export-csv", file});
    ASSERT_EQ(csv.exit_status, 0) << csv.err;
    EXPECT_THAT(csv.out, HasSubstr("== 64 buckets =="));
    std::ifstream written(file);
    std::string header;
    std::string first;
    std::getline(written, header);
    std::getline(written, first);
    std::remove(file.c_str());
    EXPECT_EQ(header, "hash,bucket_count,entries,length,buckets,expected");
    // Read against the header: hash std, 64 buckets, 64 entries, then for chains of length 0 the
    // 56 buckets counted and the 64 * (63/64)^64 = 23.359... expected. Matching a prefix leaves
    // the last digits of the fraction open.
    EXPECT_THAT(first, StartsWith("std,64,64,0,56,23.35913755161"));
}

TEST(Spread, HelpGoesToStandardOutput) {
    const program_run run = spread("", {"--help"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_THAT(run.out, HasSubstr("Usage: hashmap_spread"));
    for (const char* option :
         {"--buckets", "--hash", "--int", "--dump", "--replay", "--summary", "--export-json",
          "--export-csv", "fmix64", "fibonacci", "bytesum", "approximate far below"}) {
        EXPECT_THAT(run.out, HasSubstr(option));
    }
}

// One bad command line or input with the failure it must cause. The err field holds the message
// alone, because expect_failure adds the program's name in front and the newline behind. The name
// becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct error_case {
    const char* name;
    std::string input;
    std::vector<std::string> arguments;
    int exit_status;
    std::string err;
};

// GoogleTest prints a parameter through this operator; without it a failing case would show as a
// dump of the object's bytes.
std::ostream& operator<<(std::ostream& out, const error_case& c) {
    return out << c.name;
}

// The failure contract: the status, one line on standard error naming the program, and nothing
// on standard output.
void expect_failure(const program_run& run, int exit_status, const std::string& err) {
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, exit_status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "hashmap_spread: " + err + "\n");
}

class SpreadError : public testing::TestWithParam<error_case> {};

TEST_P(SpreadError, OneLineOnStandardErrorAndNothingOnStandardOutput) {
    const error_case& c = GetParam();
    expect_failure(spread(c.input, c.arguments), c.exit_status, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Spread, SpreadError,
    testing::Values(
        error_case{"unknown_option",
                   "a\n",
                   {"--bogus"},
                   2,
                   "The following argument was not expected: --bogus"},
        error_case{"unknown_hash",
                   "a\n",
                   {"--hash", "md5"},
                   2,
                   "--hash: 'md5' is not a hasher of strings (std, fnv1a, xxh3, xxh64, wyhash, "
                   "farmhash, murmur3, siphash, absl, boost, length, bytesum)"},
        error_case{"missing_value", "a\n", {"--buckets"}, 2, "--buckets: 1 required LIST missing"},
        error_case{"zero_buckets",
                   "a\n",
                   {"--buckets", "0"},
                   2,
                   "--buckets: '0' is not a bucket count from 1 to 100000000"},
        error_case{"past_the_cap",
                   "a\n",
                   {"--buckets", "8,100000001"},
                   2,
                   "--buckets: '100000001' is not a bucket count from 1 to 100000000"},
        error_case{"negative",
                   "a\n",
                   {"--buckets=-5"},
                   2,
                   "--buckets: '-5' is not a positive whole number"},
        error_case{"not_a_number",
                   "a\n",
                   {"--buckets", "ten"},
                   2,
                   "--buckets: 'ten' is not a positive whole number"},
        error_case{"empty_item",
                   "a\n",
                   {"--buckets", "10,,20"},
                   2,
                   "--buckets: the list has an empty item"},
        error_case{"trailing_comma",
                   "a\n",
                   {"--buckets", "10,"},
                   2,
                   "--buckets: the list has an empty item"},
        error_case{"string_hash_with_int",
                   "1\n",
                   {"--int", "--hash", "std,fnv1a"},
                   2,
                   "--hash: 'fnv1a' is not a hasher of integers (std, identity, fmix64, "
                   "fibonacci, xxh3, wyhash, absl, boost)"},
        error_case{"open_range",
                   "a\n",
                   {"--buckets", "64,5.."},
                   2,
                   "--buckets: '5..' is not a range A..B or A..B:S"},
        error_case{"reversed_range",
                   "a\n",
                   {"--buckets", "9..5"},
                   2,
                   "--buckets: '9..5' runs backwards: write the smaller count first"},
        error_case{"many_digits",
                   "a\n",
                   {"--buckets", "123456789012345678901"},
                   2,
                   "--buckets: '123456789012345678901' is not a bucket count from 1 to 100000000"},
        error_case{"too_many_counts",
                   "a\n",
                   {"--buckets", "1..20000"},
                   2,
                   "--buckets: the list gives more than 10000 bucket counts"},
        error_case{
            "summary_with_dump", "a\n", {"--summary", "--dump"}, 2, "--dump excludes --summary"},
        error_case{"both_exports_to_standard_output",
                   "a\n",
                   {"--export-json", "-", "--export-csv=-"},
                   2,
                   "only one export can write to standard output"},
        error_case{"missing_file",
                   "",
                   {"/nonexistent/keys.txt"},
                   1,
                   "cannot open '/nonexistent/keys.txt': No such file or directory"},
        error_case{"directory", "", {"/"}, 1, "cannot read '/': Is a directory"},
        error_case{
            "not_an_integer",
            "1\n2\n\nthree\n",
            {"--int"},
            1,
            "standard input:4: 'three' is not an integer (decimal, or hexadecimal after 0x)"},
        error_case{"integer_too_big",
                   "18446744073709551616\n",
                   {"--int"},
                   1,
                   "standard input:1: '18446744073709551616' does not fit in 64 bits"},
        error_case{"no_keys", "\n\r\n", {}, 1, "no keys in the input (every line was empty)"},
        error_case{"unknown_hash_with_a_newline",
                   "a\n",
                   {"--int", "--hash", "a\nb\x1b"},
                   2,
                   "--hash: 'a\\nb\\x1b' is not a hasher of integers (std, identity, fmix64, "
                   "fibonacci, xxh3, wyhash, absl, boost)"},
        error_case{"argument_with_a_newline",
                   "a\n",
                   {"--bo\ngus\x1b[2J"},
                   2,
                   "The following argument was not expected: --bo\\ngus\\x1b[2J"},
        // Every way the library quotes what was typed keeps a newline in it escaped, on one
        // line: arguments not expected, alone or joined with a value, a value that does not
        // convert, and an item of a list or a range.
        error_case{"arguments_with_newlines",
                   "a\n",
                   {"-a\nb", "--c\nd"},
                   2,
                   "The following arguments were not expected: --c\\nd -a\\nb"},
        error_case{"argument_with_a_newline_and_a_value",
                   "a\n",
                   {"--bo\ngus=1"},
                   2,
                   "The following argument was not expected: --bo\\ngus=1"},
        error_case{"joined_value_with_a_newline",
                   "a\n",
                   {"--dump=x\ny"},
                   2,
                   "Could not convert: --dump = x\\ny"},
        error_case{"joined_value_with_a_newline_and_c1_controls",
                   "a\n",
                   {"--replay=\xc2\x9b"
                    "2J\n"},
                   2,
                   "Could not convert: --replay = \\xc2\\x9b2J\\n"},
        error_case{"list_item_with_a_newline",
                   "a\n",
                   {"--buckets=7,a\nb"},
                   2,
                   "--buckets: 'a\\nb' is not a positive whole number"},
        error_case{"range_with_a_newline",
                   "a\n",
                   {"--buckets", "7", "--buckets", "1..\n3"},
                   2,
                   "--buckets: '\\n3' is not a positive whole number"},
        error_case{"hash_name_in_a_list_with_a_newline",
                   "1\n",
                   {"--int", "--hash", "std,a\nb"},
                   2,
                   "--hash: 'a\\nb' is not a hasher of integers (std, identity, fmix64, "
                   "fibonacci, xxh3, wyhash, absl, boost)"},
        error_case{"file_name_with_c1_controls",
                   "",
                   {"/nonexistent/a\xc2\x9b"
                    "2J\xc2\x85"
                    "b"},
                   1,
                   "cannot open '/nonexistent/a\\xc2\\x9b2J\\xc2\\x85b': No such file or "
                   "directory"},
        error_case{"buckets_repeated_past_the_most_counts",
                   "a\n",
                   {"--buckets", "1..6000", "--buckets=6001..12000"},
                   2,
                   "--buckets: the list gives more than 10000 bucket counts"},
        // Refused before anything is read or written.
        error_case{"export_over_an_input",
                   "",
                   {"/dev/null", "--export-csv", "/dev/null"},
                   2,
                   "--export-csv: '/dev/null' is an input of this run and would be overwritten"},
        error_case{"two_exports_to_one_file",
                   "a\n",
                   {"--export-json", "/nonexistent/a.json", "--export-svg=/nonexistent/./a.json"},
                   2,
                   "--export-svg: '/nonexistent/./a.json' is also the file of --export-json"}),
    [](const testing::TestParamInfo<error_case>& param) { return std::string(param.param.name); });

// The failure contract where writing fails or memory runs out: exit status 1, one line on
// standard error, and nothing on standard output. Each case runs the program under bash, which
// takes the program's path as $0, so that it can close or redirect its output first.
struct contract_case {
    // Also part of the key file's name, so it must suit both a test name and a file name.
    const char* name;
    const char* script; // "" runs the program as it is
    // An argument that is exactly KEYS stands for the path of the key file, which the test fills
    // in when it runs.
    std::vector<std::string> arguments;
    std::string err;
};

std::ostream& operator<<(std::ostream& out, const contract_case& c) {
    return out << c.name;
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines this macro under AddressSanitizer, and Clang answers through __has_feature. That
// call sits in an #if of its own because a preprocessor without it could not parse it, even behind
// a defined check on the same line.
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

class SpreadContract : public testing::TestWithParam<contract_case> {};

TEST_P(SpreadContract, FailsWithOneLineAndNoOutput) {
    const contract_case& c = GetParam();
    // True for any script that names ulimit, so the file size case counts as limited along with
    // the two memory cases and is skipped with them under a sanitizer.
    const bool limited = std::string(c.script).find("ulimit") != std::string::npos;
    if (limited && sanitized) {
        GTEST_SKIP() << "a sanitizer's shadow memory cannot start under ulimit -v";
    }
    // The case's name keeps the files apart, so that cases run at the same time in separate
    // processes cannot remove each other's keys.
    const std::string keys = test_support::scratch_folder() + "spread_contract_" + c.name + ".txt";
    std::ofstream(keys, std::ios::binary) << "Jorl\nBelvo\nRombek\n";
    std::vector<std::string> arguments = c.arguments;
    for (std::string& argument : arguments) {
        if (argument == "KEYS") {
            argument = keys;
        }
    }
    program_run run;
    if (std::string(c.script).empty()) {
        run = spread("", arguments);
    } else {
        // bash -c takes the script, then $0, then the positional parameters, so these three go in
        // front in this order. For full_disk the script is followed by the program's path as $0
        // and the key file as $1.
        arguments.insert(arguments.begin(), {"-c", c.script, HASHMAP_SPREAD_PATH});
        run = run_program("/bin/bash", "", run_options{arguments});
    }
    // Done before the skip and the checks, so the file goes whatever the outcome.
    std::remove(keys.c_str());
    // The scripts themselves exit with 77 when ulimit fails, before the program starts, while a
    // failure of the program is expected to give 1.
    if (limited && run.exit_status == 77) {
        GTEST_SKIP() << "ulimit -v cannot be set here";
    }
    expect_failure(run, 1, c.err);
}

// exec puts the program in the place of bash, so the status seen is its own; the pipe case picks
// it out of PIPESTATUS, as the pipeline's status would be that of head. The program inherits the
// ignored SIGPIPE there, so its write fails with an error where the signal would have killed it.
// ulimit -v counts KiB, so 200000 is about 205 MB: at just 8 bytes a bucket, 10^8 buckets would
// need 800 MB and 10^7 only 80.
INSTANTIATE_TEST_SUITE_P(
    Spread, SpreadContract,
    testing::Values(
        contract_case{"full_disk",
                      R"(exec "$0" "$@" > /dev/full)",
                      {"KEYS"},
                      "cannot write the report: No space left on device"},
        contract_case{"closed_standard_output",
                      R"(exec "$0" "$@" >&-)",
                      {"KEYS"},
                      "cannot write the report: Bad file descriptor"},
        contract_case{"help_into_a_full_disk",
                      R"(exec "$0" "$@" > /dev/full)",
                      {"--help"},
                      "cannot write the help: No space left on device"},
        contract_case{"help_into_closed_output",
                      R"(exec "$0" "$@" >&-)",
                      {"--help"},
                      "cannot write the help: Bad file descriptor"},
        contract_case{"pipe_closed_early_with_sigpipe_ignored",
                      R"(trap '' PIPE; "$0" "$@" | head -c 1 > /dev/null; exit "${PIPESTATUS[0]}")",
                      {"KEYS", "--dump", "--buckets", "200000"},
                      "cannot write the report: Broken pipe"},
        contract_case{"export_into_a_full_disk",
                      "",
                      {"KEYS", "--export-json", "/dev/full"},
                      "cannot write '/dev/full': No space left on device"},
        contract_case{"export_to_a_directory",
                      "",
                      {"KEYS", "--export-csv", "/"},
                      "cannot write '/': Is a directory"},
        // The table of 10^8 buckets that a replay fills cannot be had at all (the report alone
        // needs no table); under a second limit the map fits but its dump, written into a
        // string stream, runs out part-way.
        contract_case{"memory_for_the_table",
                      R"(ulimit -v 200000 || exit 77; exec "$0" "$@")",
                      {"KEYS", "--replay", "--buckets", "100000000"},
                      "out of memory"},
        contract_case{"memory_for_the_dump",
                      R"(ulimit -v 200000 || exit 77; exec "$0" "$@")",
                      {"KEYS", "--dump", "--buckets", "10000000"},
                      "out of memory"},
        contract_case{"newline_in_a_name",
                      "",
                      {"/nonexistent/a\nb"},
                      "cannot open '/nonexistent/a\\nb': No such file or directory"},
        contract_case{"escape_in_a_name",
                      "",
                      {"/nonexistent/\x1b[31mred\x7f"},
                      "cannot open '/nonexistent/\\x1b[31mred\\x7f': No such file or directory"},
        contract_case{"bytes_that_are_not_utf8_in_a_name",
                      "",
                      {"/nonexistent/caf\xe9"},
                      "cannot open '/nonexistent/caf\\xe9': No such file or directory"},
        // 0xC0 and 0xC1 could only start overlong forms of ASCII, so they are never UTF-8.
        contract_case{"overlong_lead_c0_in_a_name",
                      "",
                      {"/nonexistent/\xc0\xaf"},
                      "cannot open '/nonexistent/\\xc0\\xaf': No such file or directory"},
        contract_case{"overlong_lead_c1_in_a_name",
                      "",
                      {"/nonexistent/\xc1\xbf"},
                      "cannot open '/nonexistent/\\xc1\\xbf': No such file or directory"},
        contract_case{"export_to_standard_output_past_a_file_size_limit",
                      R"(ulimit -f 400 || exit 77; exec "$0" "$@")",
                      {"KEYS", "--buckets", "1..2000", "--export-json", "-"},
                      "cannot write the JSON: File too large"},
        contract_case{"export_to_a_full_standard_output",
                      R"(exec "$0" "$@" > /dev/full)",
                      {"KEYS", "--export-csv", "-"},
                      "cannot write the CSV: No space left on device"}),
    [](const testing::TestParamInfo<contract_case>& param) {
        return std::string(param.param.name);
    });

// A line error names its file with the same escapes, keeping the FILE:N: form.
TEST(Spread, LineErrorsNameTheFileOnOneLine) {
    // A POSIX file name may hold a newline and a tab; printed raw, they would break the message
    // over two lines.
    const std::string file = test_support::scratch_folder() + "odd\nname\t.txt";
    std::ofstream(file, std::ios::binary) << "1\n2\n12abc\n";
    const program_run run = spread("", {"--int", file});
    std::remove(file.c_str());
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    // The scratch folder is put in as it is, so this holds only while its path has nothing that
    // the program would escape.
    EXPECT_EQ(
        run.err,
        "hashmap_spread: " + test_support::scratch_folder() +
            "odd\\nname\\t.txt:3: '12abc' is not an integer (decimal, or hexadecimal after 0x)\n");
}

// An input larger than one read's chunk is read whole.
TEST(Spread, ReadsAnInputOfManyChunks) {
    // The numbers 0 to 299999 with their newlines come to 1988890 bytes. A line cut in two where
    // one read ends would show in the counts: 123456 split into 123 and 456 gives 300001 lines and
    // only 299999 distinct keys.
    std::string keys;
    for (int n = 0; n < 300'000; ++n) {
        keys += std::to_string(n);
        keys += '\n';
    }
    const program_run run = spread(keys, {"--int", "--summary"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_THAT(run.out,
                StartsWith("input: 300000 lines (0 empty, skipped), 300000 distinct keys\n"));
}

} // namespace
