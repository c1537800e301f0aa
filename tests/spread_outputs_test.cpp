// hashmap_spread as a user types it and as its outputs land: options in every form with the
// files anywhere, exports that are all written or none, targets that would destroy an input,
// binary input, and the figures and marks of the summary.
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>
#include <hashmap/layout_stats.h>

#include "program_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using test_support::program_run;
using test_support::run_options;
using test_support::run_program;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

namespace fs = std::filesystem;

// Runs the program with input on its standard input. The arguments are taken by value so that they
// can be moved into run_options, and callers may pass a braced list directly.
program_run spread(const std::string& input, std::vector<std::string> arguments) {
    return run_program(HASHMAP_SPREAD_PATH, input, run_options{std::move(arguments)});
}

// Runs the program under bash, which takes the program's path as $0.
program_run spread_under(const std::string& script, std::vector<std::string> arguments) {
    // bash -c takes the word after the script as $0 and the rest as $1 onwards, so a script of
    // exec "$0" "$@" runs the program with exactly the caller's arguments, spaces and empty words
    // kept.
    arguments.insert(arguments.begin(), {"-c", script, HASHMAP_SPREAD_PATH});
    // The empty string is bash's standard input. A script that wants the program to read something
    // has to redirect it itself, as the cases with "< KEYS" do.
    return run_program("/bin/bash", "", run_options{std::move(arguments)});
}

// A file that cannot be opened reads as an empty string, so a missing output fails the caller's
// comparison of contents instead of throwing. Binary mode keeps the bytes as they are on disk.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed at the
// end of the statement, and a program started afterwards sees the whole contents.
void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A folder of its own for each test, removed at the end.
class SpreadFiles : public testing::Test {
protected:
    // Runs before each test body. The folder's name is made from the suite and test names, so
    // tests run at the same time in separate processes do not share files.
    void SetUp() override {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name) {
            // The names of parameterized tests hold slashes, as in Spread/SpreadOptionForms, which
            // would otherwise turn into nested folders. The cast is needed because isalnum is
            // undefined for a negative char.
            c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
        }
        folder = fs::path(test_support::scratch_folder()) / ("spread_outputs_" + name);
        // Clears what an interrupted earlier run may have left, since TearDown did not get to it
        // then. Removing a folder that is not there is no error.
        fs::remove_all(folder);
        fs::create_directories(folder);
        keys = path("keys.txt");
        more = path("more.txt");
        // Three keys here and two in the other file, with no key twice: a run over both must
        // report 5 lines and 5 distinct keys, and a run over this one alone 3 lines.
        write_file(keys, "Jorl\nBelvo\nRombek\n");
        write_file(more, "Kavud\nTessa\n");
    }
    // remove_all deletes symbolic links themselves without following them, so the links that some
    // tests make in the folder do no harm here.
    void TearDown() override { fs::remove_all(folder); }

    // Gives a string because it goes into argument lists as well as to the file helpers. The file
    // need not exist.
    std::string path(const std::string& name) const { return (folder / name).string(); }

    // Every name in the folder, sorted: temporaries left behind show up here.
    std::vector<std::string> listing() const {
        // Looks at one level only: what lies inside a subfolder does not appear, so a test that
        // writes into one has to check it separately.
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        // A directory iterator gives names in no specified order, and the tests compare the result
        // with fixed lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Set by SetUp and valid until TearDown. keys and more are full paths, ready to be used as
    // arguments.
    fs::path folder;
    std::string keys;
    std::string more;
};

// Every option with a value in each form it takes, with the files before, between and after
// the options: the files are read as files and each option takes its own words only.
struct option_form {
    // Also the last part of the test's name, so it has to be unique in the list and made of
    // letters, digits and underscores.
    const char* name;
    std::vector<std::string> words; // "OUT" is a file in the test's folder
    const char* shows;              // on standard output
    const char* written;            // the start of OUT, if the option writes it
};

// GoogleTest finds this by argument-dependent lookup and prints the form by its name in failures
// and listings. Without it the parameter would show as a dump of raw bytes.
std::ostream& operator<<(std::ostream& out, const option_form& form) {
    return out << form.name;
}

// WithParamInterface adds the parameter to a fixture that already derives from testing::Test.
// TestWithParam would bring in a second testing::Test base.
class SpreadOptionForms : public SpreadFiles, public testing::WithParamInterface<option_form> {};

// Replaces the placeholders in the form's words, then runs the program once for each of three
// positions of the files. The files come out as 5 lines in each run, so an option that swallowed a
// file name, or a file name taken for a value, shows at once.
TEST_P(SpreadOptionForms, TakeOneWordAndLeaveTheFilesWhereverTheyStand) {
    const option_form& form = GetParam();
    // A copy, because the parameter is const and the placeholders are replaced in place.
    std::vector<std::string> words = form.words;
    for (std::string& word : words) {
        // OUT stands either as a word of its own or after an equals sign. In "--export-json=OUT"
        // the search finds the "=", one is added to step past it, and the three letters are
        // replaced, leaving "--export-json=" and the path.
        if (word == "OUT") {
            word = path("out");
        } else if (word.rfind("--", 0) == 0 && word.find("=OUT") != std::string::npos) {
            word.replace(word.find("=OUT") + 1, 3, path("out"));
        }
        // Replaces the seven letters wherever they stand in the word: "mine=LIBRARY:test_fnv1a"
        // keeps "mine=" before the path and ":test_fnv1a" after it. A word with no LIBRARY is left
        // alone.
        if (const std::size_t at = word.find("LIBRARY"); at != std::string::npos) {
            word.replace(at, 7, HASHMAP_SPREAD_TEST_HASH_PATH);
        }
    }
    // OPTIONS marks where the form's words go. With the options first or in the middle, a file
    // name follows directly after an option's value, which is where an option that takes more than
    // one word would claim it.
    const std::vector<std::vector<std::string>> placings = {
        {keys, more, "OPTIONS"}, {keys, "OPTIONS", more}, {"OPTIONS", keys, more}};
    for (const std::vector<std::string>& placing : placings) {
        std::vector<std::string> arguments;
        for (const std::string& item : placing) {
            if (item == "OPTIONS") {
                arguments.insert(arguments.end(), words.begin(), words.end());
            } else {
                arguments.push_back(item);
            }
        }
        SCOPED_TRACE(testing::PrintToString(arguments));
        // Removes the output of the previous placing; otherwise a run that wrote nothing would
        // pass on the file left by the one before. For the first placing there is nothing to
        // remove, which is no error.
        fs::remove(path("out"));
        const program_run run = spread("", arguments);
        // An assertion rather than an expectation: after a failed run the remaining checks would
        // only add noise, and the program's own message is shown instead.
        ASSERT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_THAT(run.out, StartsWith("input: 5 lines (0 empty, skipped), 5 distinct keys\n"));
        EXPECT_THAT(run.out, HasSubstr(form.shows));
        // A null pointer marks a form that exports nothing. For the others only the start of the
        // file is compared, enough to tell the four formats apart.
        if (form.written != nullptr) {
            EXPECT_THAT(read_file(path("out")), StartsWith(form.written));
        }
    }
}

// Most options appear twice, with the value as the next word and joined by "=". The list forms
// look for a heading that one value alone would not give: "7,9" must show 9, and "--buckets 7
// --buckets=8..9" must still show 7, so that a later option does not replace an earlier one. The
// export forms give no bucket count and expect a table of 5 buckets, as many as the two files have
// keys.
INSTANTIATE_TEST_SUITE_P(
    Spread, SpreadOptionForms,
    testing::Values(
        option_form{"buckets", {"--buckets", "7"}, "\n== 7 buckets ==\n", nullptr},
        option_form{"buckets_joined", {"--buckets=7"}, "\n== 7 buckets ==\n", nullptr},
        option_form{"buckets_by_commas", {"--buckets", "7,9"}, "\n== 9 buckets ==\n", nullptr},
        option_form{
            "buckets_repeated", {"--buckets", "7", "--buckets=8..9"}, "== 7 buckets ==\n", nullptr},
        option_form{"hash", {"--hash", "fnv1a"}, "\nhash: fnv1a (", nullptr},
        option_form{"hash_joined", {"--hash=length"}, "\nhash: length (", nullptr},
        option_form{"hash_by_commas", {"--hash", "std,fnv1a"}, "\nhash: fnv1a (", nullptr},
        option_form{
            "hash_repeated", {"--hash", "std", "--hash=bytesum"}, "\nhash: bytesum (", nullptr},
        option_form{"hash_library",
                    {"--hash-library", "mine=LIBRARY:test_fnv1a"},
                    "\nhash: mine (",
                    nullptr},
        option_form{"hash_library_joined",
                    {"--hash-library=mine=LIBRARY:test_fnv1a"},
                    "\nhash: mine (",
                    nullptr},
        option_form{"reduce",
                    {"--reduce", "high", "--buckets", "8"},
                    "\nbucket of a key: floor(hash * m / 2^64)",
                    nullptr},
        option_form{"reduce_joined",
                    {"--reduce=high", "--buckets=8"},
                    "\nbucket of a key: floor(hash * m / 2^64)",
                    nullptr},
        option_form{"time_rounds",
                    {"--time", "--time-rounds", "2", "--time-warmup", "0"},
                    "2 rounds after 0 warm-up",
                    nullptr},
        option_form{"time_rounds_joined",
                    {"--time", "--time-rounds=2", "--time-warmup=0"},
                    "2 rounds after 0 warm-up",
                    nullptr},
        option_form{"json", {"--export-json", "OUT"}, "== 5 buckets ==", "{\n  \"format\""},
        option_form{"json_joined", {"--export-json=OUT"}, "== 5 buckets ==", "{\n  \"format\""},
        option_form{"csv", {"--export-csv", "OUT"}, "== 5 buckets ==", "hash,bucket_count,"},
        option_form{"csv_joined", {"--export-csv=OUT"}, "== 5 buckets ==", "hash,bucket_count,"},
        option_form{"svg", {"--export-svg", "OUT"}, "== 5 buckets ==", "<?xml"},
        option_form{"svg_joined", {"--export-svg=OUT"}, "== 5 buckets ==", "<?xml"},
        option_form{"html", {"--export-html", "OUT"}, "== 5 buckets ==", "<!DOCTYPE html>"},
        option_form{"html_joined", {"--export-html=OUT"}, "== 5 buckets ==", "<!DOCTYPE html>"}),
    [](const testing::TestParamInfo<option_form>& param) { return std::string(param.param.name); });

// The files may stand between repeated options too, and a list given both ways is one list.
TEST_F(SpreadFiles, RepeatedOptionsAroundTheFilesMakeOneList) {
    // The bucket counts come in two options, "3,5" and "7", and the hashers in two forms, with a
    // file between them. If the last option won, the rows of std or those for 3 and 5 would be
    // missing.
    const program_run run = spread("", {"--hash", "std", keys, "--buckets", "3,5", more,
                                        "--hash=fnv1a", "--buckets", "7", "--summary"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // The leading newline ties each text to the start of a row. 3, 5 and 7 are all primes, so the
    // mark p follows each count.
    for (const char* row : {"std            3", "std            5", "std            7",
                            "fnv1a          3", "fnv1a          7"}) {
        EXPECT_THAT(run.out, HasSubstr(std::string("\n") + row + " p")) << row;
    }
    EXPECT_THAT(run.out, StartsWith("input: 5 lines"));
}

// All exports or none: whatever fails, no target is created or changed, no temporary file is
// left, standard output holds nothing and standard error one line.
struct all_or_nothing_case {
    // The end of the test's name, and through SetUp part of the folder's name, so it must be
    // unique and without spaces.
    const char* name;
    const char* script; // "" runs the program as it is; DIR/ and KEYS replaced
    // Used only when script is empty: a script's run gets no input from here and has to redirect
    // its own.
    std::string input;
    // DIR/ is the test's folder, KEYS its key file, LIBRARY the tests' --hash-library object
    std::vector<std::string> arguments;
    // 77 is not available as an expected status, since the test takes it to mean that the case
    // cannot be set up on this machine.
    int exit_status; // -1 for a run ended by a signal
    // The message without the "hashmap_spread: " before it and the newline after it; the test adds
    // both.
    std::string err; // DIR/, KEYS and LIBRARY replaced too
    // Stays 0 for a run that exits by itself, so only the cases of crashing hashers give it.
    int signal = 0;  // the signal the run dies of
};

std::ostream& operator<<(std::ostream& out, const all_or_nothing_case& c) {
    return out << c.name;
}

class SpreadAllOrNothing : public SpreadFiles,
                           public testing::WithParamInterface<all_or_nothing_case> {
protected:
    // Fills in the placeholders, the same way for arguments, scripts and expected messages, so
    // that a message can be compared in full although it holds paths of this run. Upper and lower
    // case count: "DIR/keys.txt" has only its DIR/ replaced.
    std::string placed(std::string text) const {
        for (std::size_t at = text.find("DIR/"); at != std::string::npos;
             at = text.find("DIR/", at)) {
            // The slash is part of the placeholder and is put back, so a bare "DIR/" becomes the
            // folder's path with a slash at its end, as the case of a folder as target needs.
            text.replace(at, 4, folder.string() + "/");
        }
        for (std::size_t at = text.find("KEYS"); at != std::string::npos;
             at = text.find("KEYS", at)) {
            text.replace(at, 4, keys);
        }
        const std::string library = HASHMAP_SPREAD_TEST_HASH_PATH;
        // The search goes on after the inserted path, so a library path that itself holds the word
        // LIBRARY is not replaced again.
        for (std::size_t at = text.find("LIBRARY"); at != std::string::npos;
             at = text.find("LIBRARY", at + library.size())) {
            text.replace(at, 7, library);
        }
        return text;
    }
};

// Lays out old targets, a link to the key file and a linked folder, notes the names, runs the
// case, and then requires the exact message and an unchanged folder. What a case tries to write is
// in its arguments; the checks are the same for all of them.
TEST_P(SpreadAllOrNothing, LeavesEveryTargetAsItWas) {
    const all_or_nothing_case& c = GetParam();
    write_file(path("old.json"), "old JSON\n");
    write_file(path("old.csv"), "old CSV\n");
    // The link's target is relative and so is looked up in the link's own folder: link.txt leads
    // to the key file that SetUp wrote.
    fs::create_symlink("keys.txt", path("link.txt"));
    fs::create_directory(path("real"));
    // Makes via/ another way into real/, so that DIR/real/n and DIR/via/n name one file although
    // their texts differ.
    fs::create_directory_symlink("real", path("via"));
    // Taken after the setup above and before the run, so any difference later is the program's
    // doing.
    const std::vector<std::string> before = listing();
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) {
        arguments.push_back(placed(argument));
    }
    const program_run run = std::string(c.script).empty()
                                ? spread(c.input, arguments)
                                : spread_under(placed(c.script), arguments);
    // The scripts exit with 77 when ulimit refuses the limit. The program has not been started
    // then, so there is nothing to judge.
    if (run.exit_status == 77) {
        GTEST_SKIP() << "the limit cannot be set here";
    }
    // Signal and status are checked as a pair: a run killed by SIGABRT must give that signal and
    // -1, and one that exits by itself must give 0 and its own status.
    EXPECT_EQ(run.signal, c.signal);
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.out, "");
    // Compared as a whole rather than searched, so a second line, such as a note on binary input
    // before the error, fails the test.
    EXPECT_EQ(run.err, "hashmap_spread: " + placed(c.err) + "\n");
    EXPECT_EQ(read_file(path("old.json")), "old JSON\n");
    EXPECT_EQ(read_file(path("old.csv")), "old CSV\n");
    EXPECT_EQ(read_file(keys), "Jorl\nBelvo\nRombek\n");
    // The same names as before means no new target and no temporary file beside the old ones. The
    // contents are checked above, since a listing would not show a changed file.
    EXPECT_EQ(listing(), before);
    // The listing does not look into subfolders, and some cases aim at files in real/, directly or
    // through via/.
    EXPECT_TRUE(fs::is_empty(path("real")));
}

// Status 1 stands for a run that failed on its input or while writing, 2 for arguments refused at
// the start, and -1 for death by a signal. The refusals that list /nonexistent/in.txt would give
// another message if inputs were opened first. "a\0b\n" is built with its length of 4, because a
// string made from the literal alone would end at the NUL. In the faulting case a working hasher
// is listed before the one that crashes.
INSTANTIATE_TEST_SUITE_P(
    Spread, SpreadAllOrNothing,
    testing::Values(
        all_or_nothing_case{"a_later_export_cannot_be_made",
                            "",
                            "a\n",
                            {"--export-json", "DIR/old.json", "--export-svg", "/nonexistent/x.svg"},
                            1,
                            "cannot write '/nonexistent/x.svg': No such file or directory"},
        all_or_nothing_case{"a_new_file_beside_a_full_device",
                            "",
                            "a\n",
                            {"--export-json", "DIR/new.json", "--export-csv", "/dev/full"},
                            1,
                            "cannot write '/dev/full': No space left on device"},
        // 400 blocks of 1024 bytes hold the CSV of 2,000 reports but not their JSON.
        all_or_nothing_case{"past_a_file_size_limit",
                            R"(ulimit -f 400 || exit 77; exec "$0" "$@")",
                            "",
                            {"KEYS", "--buckets", "1..2000", "--export-csv", "DIR/old.csv",
                             "--export-json", "DIR/new.json"},
                            1,
                            "cannot write 'DIR/new.json': File too large"},
        all_or_nothing_case{
            "standard_output_past_a_file_size_limit",
            R"(ulimit -f 400 || exit 77; exec "$0" "$@")",
            "",
            {"KEYS", "--buckets", "1..2000", "--export-csv", "DIR/old.csv", "--export-json", "-"},
            1,
            "cannot write the JSON: File too large"},
        all_or_nothing_case{
            "standard_output_on_a_full_device",
            R"(exec "$0" "$@" > /dev/full)",
            "",
            {"KEYS", "--export-json", "DIR/old.json", "--export-csv", "DIR/new.csv"},
            1,
            "cannot write the report: No space left on device"},
        all_or_nothing_case{
            "a_bad_line_after_the_files_are_staged",
            "",
            "1\nx\n",
            {"--int", "--export-json", "DIR/old.json", "--export-csv", "-"},
            1,
            "standard input:2: 'x' is not an integer (decimal, or hexadecimal after 0x)"},
        all_or_nothing_case{"a_target_that_is_a_folder",
                            "",
                            "a\n",
                            {"--export-json", "DIR/old.json", "--export-csv", "DIR/"},
                            1,
                            "cannot write 'DIR/': Is a directory"},
        // Refused before any input is read: the missing input is never opened.
        all_or_nothing_case{"a_target_that_is_an_input",
                            "",
                            "",
                            {"/nonexistent/in.txt", "KEYS", "--export-csv", "KEYS"},
                            2,
                            "--export-csv: 'KEYS' is an input of this run and would be "
                            "overwritten"},
        all_or_nothing_case{
            "another_name_of_an_input",
            "",
            "",
            {"/nonexistent/in.txt", "DIR/keys.txt", "--export-json", "DIR/./keys.txt"},
            2,
            "--export-json: 'DIR/./keys.txt' is an input of this run and would "
            "be overwritten"},
        all_or_nothing_case{"a_link_to_an_input",
                            "",
                            "",
                            {"/nonexistent/in.txt", "KEYS", "--export-svg", "DIR/link.txt"},
                            2,
                            "--export-svg: 'DIR/link.txt' is an input of this run and would be "
                            "overwritten"},
        all_or_nothing_case{"two_exports_to_one_existing_file",
                            "",
                            "",
                            {"/nonexistent/in.txt", "--export-json", "DIR/old.json", "--export-svg",
                             "DIR/./old.json"},
                            2,
                            "--export-svg: 'DIR/./old.json' is also the file of --export-json"},
        all_or_nothing_case{
            "two_exports_to_one_new_file",
            "",
            "",
            {"/nonexistent/in.txt", "--export-csv", "DIR/x", "--export-html", "DIR/./x"},
            2,
            "--export-html: 'DIR/./x' is also the file of --export-csv"},
        // A file not there yet is its folder's and its name: via/ is a link to real/.
        all_or_nothing_case{
            "two_exports_to_one_new_file_through_a_linked_folder",
            "",
            "",
            {"/nonexistent/in.txt", "--export-json", "DIR/real/n", "--export-csv", "DIR/via/n"},
            2,
            "--export-csv: 'DIR/via/n' is also the file of --export-json"},
        // Standard input is an input too, by device and inode.
        all_or_nothing_case{"standard_input_as_a_target",
                            R"(exec "$0" "$@" < KEYS)",
                            "",
                            {"--export-json", "DIR/old.json", "--export-csv", "KEYS"},
                            2,
                            "--export-csv: 'KEYS' is this run's standard input and would be "
                            "overwritten"},
        all_or_nothing_case{"standard_input_named_and_a_link_to_it_as_a_target",
                            R"(exec "$0" "$@" < KEYS)",
                            "",
                            {"-", "--export-svg", "DIR/link.txt"},
                            2,
                            "--export-svg: 'DIR/link.txt' is this run's standard input and would "
                            "be overwritten"},
        // An empty value is a missing one: the library would take the next word for it.
        all_or_nothing_case{"an_empty_joined_value_before_a_file",
                            "",
                            "a\n",
                            {"--export-json=", "DIR/old.json"},
                            2,
                            "--export-json: no value after '='"},
        all_or_nothing_case{"an_empty_joined_value_before_an_option",
                            "",
                            "a\n",
                            {"KEYS", "--export-reports=", "--summary"},
                            2,
                            "--export-reports: no value after '='"},
        all_or_nothing_case{"an_empty_value",
                            "",
                            "a\n",
                            {"KEYS", "--export-html", "", "--export-csv", "DIR/old.csv"},
                            2,
                            "--export-html: an empty value names no file"},
        // The note on binary input belongs to a run that succeeds.
        all_or_nothing_case{"binary_input_and_a_failed_write",
                            "",
                            std::string("a\0b\n", 4),
                            {"--export-csv", "DIR/old.csv", "--export-json", "/dev/full"},
                            1,
                            "cannot write '/dev/full': No space left on device"},
        // A hasher of the user's that crashes: the staged files removed, one line, and the run
        // dies of the signal.
        all_or_nothing_case{"a_hasher_that_aborts",
                            "",
                            "",
                            {"KEYS", "--hash-library", "mine=LIBRARY:test_abort", "--export-json",
                             "DIR/old.json", "--export-csv", "DIR/new.csv"},
                            -1,
                            "hasher 'mine' (test_abort of 'LIBRARY') crashed with SIGABRT (an "
                            "abort); nothing was written",
                            SIGABRT},
        all_or_nothing_case{"a_hasher_that_faults",
                            "",
                            "",
                            {"KEYS", "--hash-library", "ok=LIBRARY:test_fnv1a", "--hash-library",
                             "bad=LIBRARY:test_fault", "--hash", "ok,bad", "--export-svg",
                             "DIR/old.json", "--export-reports", "DIR/real/r.csv"},
                            -1,
                            "hasher 'bad' (test_fault of 'LIBRARY') crashed with SIGSEGV (a "
                            "segmentation fault); nothing was written",
                            SIGSEGV},
        all_or_nothing_case{
            "a_hasher_that_is_data",
            "",
            "",
            {"KEYS", "--hash-library", "mine=LIBRARY:test_table", "--export-json", "DIR/old.json"},
            2,
            "--hash-library: 'test_table' of 'LIBRARY' is data, not a function"}),
    [](const testing::TestParamInfo<all_or_nothing_case>& param) {
        // Names each test after its case instead of by number, which keeps filters and folder
        // names readable.
        return std::string(param.param.name);
    });

// A success replaces the old files whole, keeps their mode, writes through a link to the file
// it leads to, and leaves no temporary file.
TEST_F(SpreadFiles, ASuccessReplacesTheTargetsAndLeavesNoTemporaries) {
    write_file(path("old.json"), "old JSON\n");
    // Read and write for the owner and read for the group, 0640. A newly made file commonly gets
    // 0644, so a replacement that did not take over the old mode would show.
    fs::permissions(path("old.json"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A relative link, looked up in its own folder, so it leads to the old.json written above.
    fs::create_symlink("old.json", path("link.json"));
    const program_run run =
        spread("", {keys, "--export-json", path("link.json"), "--export-csv", path("new.csv")});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_THAT(run.out, StartsWith("input: 3 lines"));
    // Renaming a new file over the link would leave an ordinary file under the link's name and the
    // old JSON untouched; this check and the next rule out both.
    EXPECT_TRUE(fs::is_symlink(path("link.json")));
    EXPECT_THAT(read_file(path("old.json")), StartsWith("{\n  \"format\": \"hashmap_spread/1\""));
    // Status follows links and reports the file itself. The mask keeps the nine read, write and
    // execute bits and drops the set-id and sticky bits.
    EXPECT_EQ(fs::status(path("old.json")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_THAT(read_file(path("new.csv")), StartsWith("hash,bucket_count,"));
    // The two files of the setup, the link and the two targets, in sorted order. A temporary file
    // left behind would be a sixth name.
    EXPECT_EQ(listing(), (std::vector<std::string>{"keys.txt", "link.json", "more.txt", "new.csv",
                                                   "old.json"}));
}

// Every export, its value empty either way, is refused before anything is read or written.
TEST_F(SpreadFiles, AnEmptyExportValueIsAMissingOne) {
    const std::vector<std::string> before = listing();
    for (const char* option :
         {"--export-json", "--export-csv", "--export-svg", "--export-html", "--export-reports"}) {
        for (const bool joined : {true, false}) {
            // Both forms put the key file directly after the empty value. If the option took the
            // next word for its value, it would export over the keys, which the check of their
            // contents below would show.
            const std::vector<std::string> arguments =
                joined ? std::vector<std::string>{std::string(option) + "=", keys}
                       : std::vector<std::string>{option, "", keys};
            SCOPED_TRACE(testing::PrintToString(arguments));
            const program_run run = spread("", arguments);
            EXPECT_EQ(run.exit_status, 2);
            EXPECT_EQ(run.out, "");
            // The two forms have messages of their own: the joined one says that nothing follows
            // the "=", the separate one that the empty word names no file.
            EXPECT_EQ(run.err,
                      "hashmap_spread: " + std::string(option) +
                          (joined ? ": no value after '='\n" : ": an empty value names no file\n"));
            EXPECT_EQ(read_file(keys), "Jorl\nBelvo\nRombek\n");
            EXPECT_EQ(listing(), before);
        }
    }
}

// A name as long as the folder takes is staged under a shorter one; two names that reach one
// folder through a link are one file, and a ".." through a link to elsewhere is elsewhere.
TEST_F(SpreadFiles, LongNamesAndNamesThroughLinksLandWhereTheySay) {
    // 255 bytes is the longest name that the usual Linux file systems take, so a temporary name
    // made by adding anything to it would be refused.
    const std::string longest(255, 'n');
    fs::create_directories(path("far/sub"));
    // deep leads to far/sub, so the parent of deep is far: "deep/../z" is far/z to the system,
    // while shortening the text alone would give z.
    fs::create_directory_symlink("far/sub", path("deep"));
    // The CSV goes to deep/../z and the SVG to z. Treating the two as one file by their text would
    // refuse this run, although they are different files.
    const program_run run = spread("", {keys, "--export-json", path(longest), "--export-csv",
                                        path("deep/../z"), "--export-svg", path("z")});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_THAT(read_file(path(longest)), StartsWith("{\n  \"format\""));
    EXPECT_THAT(read_file(path("far/z")), StartsWith("hash,bucket_count,"));
    EXPECT_THAT(read_file(path("z")), StartsWith("<?xml"));
    EXPECT_EQ(listing(),
              (std::vector<std::string>{"deep", "far", "keys.txt", "more.txt", longest, "z"}));
}

// A target whose folder takes no new file is rewritten in place, and only once room for all of
// it is reserved: on a full disk it stays as it was. Run in a mount namespace of its own, on a
// small tmpfs whose folder is mounted read-only but for the target.
TEST_F(SpreadFiles, ATargetRewrittenInPlaceIsLeftAsItWasOnAFullDisk) {
    // The outer script enters new user and mount namespaces, so the mounts vanish with its
    // processes. The disk has 262144 bytes, of which 40000 go to the old target and 160000 to a
    // filler, leaving roughly 60000: room for the JSON of one report, not of 2,000. The target is
    // mounted on itself before the folder turns read-only, which keeps it writable. If touch can
    // still make a file there, the setup has not worked and the script exits with 77. Random
    // bytes, saved outside the disk, make even a partial overwrite visible to cmp.
    const std::string script = R"(
unshare -rm true 2>/dev/null || exit 77
exec unshare -rm bash -c '
disk=$1/disk program=$2 keys=$3
mkdir "$disk" && mount -t tmpfs -o size=256k none "$disk" || exit 77
head -c 40000 /dev/urandom > "$disk/old.json" && cp "$disk/old.json" "$1/saved.json"
head -c 160000 /dev/zero > "$disk/fill"
mount --bind "$disk/old.json" "$disk/old.json" && mount -o remount,bind,ro "$disk" || exit 77
touch "$disk/new" 2>/dev/null && exit 77
"$program" "$keys" --export-json - > "$1/small.json"
"$program" "$keys" --export-json "$disk/old.json" > /dev/null
echo "small: exit $?"
cmp -s "$disk/old.json" "$1/small.json" && echo "small: written in place"
cp "$1/saved.json" "$disk/old.json"
"$program" "$keys" --buckets 1..2000 --export-json "$disk/old.json"
echo "large: exit $?"
cmp -s "$disk/old.json" "$1/saved.json" && echo "large: as it was"
ls -A "$disk"
' bash "$1" "$0" "$2")";
    // The outer bash has the program as $0, the folder as $1 and the keys as $2. It hands them to
    // the inner one in the order folder, program, keys, which is how that script reads its $1, $2
    // and $3.
    const program_run run = spread_under(script, {folder.string(), keys});
    if (run.exit_status == 77) {
        GTEST_SKIP() << "no mount namespace here";
    }
    // No report stands between the two parts, so the failed run wrote nothing to standard output.
    // The listing at the end holds the filler and the target only, hence no temporary file on the
    // disk.
    EXPECT_EQ(run.out, "small: exit 0\nsmall: written in place\nlarge: exit 1\n"
                       "large: as it was\nfill\nold.json\n");
    // Only the large run may write to standard error; a message from the small one would make this
    // text longer.
    EXPECT_EQ(run.err, "hashmap_spread: cannot write '" + path("disk/old.json") +
                           "': No space left on device\n");
}

// Far more buckets than keys: the counts come from the occupied buckets alone, and are those
// of the map itself.
TEST(SpreadNumbers, SparseLayoutIsTheMapsLayout) {
    // Makes the hash the key itself, so a key's bucket can be worked out by hand as key mod m, and
    // the same numbers can be given to KeyHashes as hashes.
    struct identity {
        std::uint64_t operator()(std::uint64_t key) const { return key; }
    };
    constexpr std::uint64_t m = 1000;
    // Modulo 1000 the keys 5, 1005 and 2005 share bucket 5, while 7, 999 and 123456789 are alone
    // in buckets 7, 999 and 789. That is 4 occupied buckets and 996 empty ones, three chains of
    // length 1, none of 2 and one of 3.
    const std::vector<std::uint64_t> keys = {5, 5 + m, 7, 2 * m + 5, 999, 123456789};
    HashMap<std::uint64_t, int, identity> map(m);
    for (const std::uint64_t key : keys) {
        map.insert({key, 0});
    }
    const LayoutStats sparse = KeyHashes(keys).layout(m);
    const LayoutStats counted = layout_stats(map);
    // Worked out by hand, so that the two ways of counting cannot pass by agreeing on a wrong
    // answer. The index in the list is the chain length.
    EXPECT_EQ(sparse.chain_length_counts, (std::vector<std::size_t>{996, 3, 0, 1}));
    EXPECT_EQ(sparse.chain_length_counts, counted.chain_length_counts);
    EXPECT_EQ(sparse.expected_chain_length_counts, counted.expected_chain_length_counts);
    EXPECT_EQ(sparse.empty_buckets, counted.empty_buckets);
    EXPECT_EQ(sparse.longest_chain, counted.longest_chain);
    // The statistics are compared exactly, with no tolerance: both ways have to reach the same
    // value, not merely a close one.
    EXPECT_EQ(sparse.mean_hit_compares, counted.mean_hit_compares);
    EXPECT_EQ(sparse.chi_square, counted.chi_square);
    EXPECT_EQ(sparse.hash_gcd, counted.hash_gcd);
}

// A file that looks binary is read all the same, with one note on standard error.
struct binary_case {
    const char* name;
    // A std::string rather than a C string, so that it can carry a NUL byte in its middle.
    std::string input;
    // The text after "hashmap_spread: note: " and without the newline; the test adds both.
    std::string note; // "" for none
};

std::ostream& operator<<(std::ostream& out, const binary_case& c) {
    return out << c.name;
}

class SpreadBinaryInput : public testing::TestWithParam<binary_case> {};

// Whatever the bytes are, the run must succeed and print its report. Standard error is compared in
// full, so a note given twice, or one given for plain text, fails.
TEST_P(SpreadBinaryInput, GetsOneNoteAndRunsOn) {
    const binary_case& c = GetParam();
    const program_run run = spread(c.input, {"--summary"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_THAT(run.out, StartsWith("input: "));
    EXPECT_EQ(run.err, c.note.empty() ? "" : "hashmap_spread: note: " + c.note + "\n");
}

// The fixed text on either side of the reason, which stands in parentheses between the two halves.
const std::string looks_binary = "standard input looks like a binary file, not lines of text (";
const std::string read_all_the_same = "); its lines are read as keys all the same";

// One NUL among the 6 bytes "a\nb\0c\n" is enough for the note, whereas bytes that are not UTF-8
// have to be the greater part. The Latin-1 text has 2 such bytes in 11 and gets no note; the last
// case has 7 of 10 that are control bytes or not UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Spread, SpreadBinaryInput,
    testing::Values(binary_case{"text", "Jorl\nBelvo\n", ""},
                    binary_case{"utf8_text", "caf\xc3\xa9\n\xe6\x97\xa5\xe6\x9c\xac\n", ""},
                    // A Latin-1 file is mostly ASCII, so text all the same.
                    binary_case{"latin1_text", "caf\xe9\nna\xefve\n", ""},
                    binary_case{"one_nul", std::string("a\nb\0c\n", 6),
                                looks_binary + "it holds NUL bytes" + read_all_the_same},
                    binary_case{"mostly_not_utf8", "\x1b\x7f\xff\xfe\n\xc0\xc1\x80 \n",
                                looks_binary + "most of its bytes are control bytes or not UTF-8" +
                                    read_all_the_same}),
    [](const testing::TestParamInfo<binary_case>& param) { return std::string(param.param.name); });

// Redirected, a dump keeps every byte of its keys, control bytes too.
TEST(SpreadTerminal, RedirectedOutputKeepsEveryByte) {
    // The key holds an escape sequence for red text and a tab. The output is captured by the test
    // and so does not go to a terminal, and with a single bucket the key is sure to be in the
    // chain that is printed.
    const program_run run = spread("a\x1b[31mb\tc\n", {"--dump", "--buckets", "1"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("-> a\x1b[31mb\tc:1 /\n"));
}

// Reads the help line by line, because the form of an option's entry matters as much as its words:
// the value's name stands right after the option, and an export's description may begin on the
// same line or on the next.
TEST(SpreadHelp, ReadsCleanlyAndNamesStandardOutputForEveryExport) {
    const program_run run = spread("", {"--help"});
    ASSERT_EQ(run.exit_status, 0);
    EXPECT_THAT(run.out, Not(HasSubstr("Excludes")));
    EXPECT_THAT(run.out, Not(HasSubstr("Needs")));
    std::istringstream lines(run.out);
    int exports = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("  --") == 0) { // the value's name alone, no limits or exclusions after it
            std::istringstream words(line);
            std::string option;
            std::string value;
            // Splits off the first two words. For an option that takes no value the second is the
            // start of its description, which has to pass the same check.
            words >> option >> value;
            EXPECT_THAT(value, Not(testing::ContainsRegex("[:{}\\[]"))) << line;
        }
        if (line.find("  --export-") == 0) {
            ++exports;
            std::string described = line;
            // The search starts past the two spaces of the indent, so another pair of spaces is
            // the gap before the description. Without one, the description is on the next line,
            // which is read here and so is not visited again by the loop.
            if (line.find("  ", 2) == std::string::npos) { // a long name: described below
                std::getline(lines, line);
                described += line;
            }
            EXPECT_THAT(described, HasSubstr("(-: stdout)"));
        }
    }
    // Keeps the loop from passing without having checked anything, should the layout of the help
    // change so that no line matches.
    EXPECT_GE(exports, 4);
    EXPECT_THAT(run.out, HasSubstr("--dump"));
    EXPECT_THAT(run.out, HasSubstr("(not with --summary)"));
}

// The right edge of each of the header's column names, and whether every row has a figure
// ending there too: a wide figure must widen its column, not shift the rest of the row.
void expect_aligned_summary(const std::string& out) {
    // The figures are aligned to the right, so a column is known by where its name ends. The
    // function returns void because GoogleTest's ASSERT macros leave the function they stand in,
    // and they can do so only from one without a result.
    const std::size_t start = out.find("== summary ==\n");
    ASSERT_NE(start, std::string::npos);
    std::istringstream lines(out.substr(start));
    std::string line;
    // Steps over the heading, so that the next line read is the one with the column names.
    std::getline(lines, line);
    std::string header;
    std::getline(lines, header);
    std::vector<std::size_t> edges;
    for (const char* name : {"buckets", "load", "empty", "chain", "cmp/hit", "quality", "z",
                             "p-value", "cost", "coll", "reach"}) {
        // The space before the name keeps a short one such as z from matching inside another word.
        const std::size_t at = header.find(std::string(" ") + name);
        ASSERT_NE(at, std::string::npos) << name;
        // One past the name's last letter. In "hash     buckets" the match is the space at 8, so
        // the edge is 8 + 1 + 7 = 16, and a row with 7 buckets has its 7 at index 15, right before
        // that edge.
        edges.push_back(at + 1 + std::string(name).size());
    }
    int rows = 0;
    // The rows run up to the line that starts with "p: ", or to the end of the output if there is
    // none.
    while (std::getline(lines, line) && line.rfind("p: ", 0) != 0) {
        ++rows;
        for (const std::size_t edge : edges) {
            // Guards the indexing below: a row shorter than the edge would otherwise be read past
            // its end.
            ASSERT_GE(line.size(), edge) << line;
            EXPECT_NE(line[edge - 1], ' ') << line << " at " << edge;
            // The figure has to end at the edge as well. A digit here would mean that it runs on
            // past its column.
            EXPECT_TRUE(edge == line.size() || line[edge] == ' ') << line << " at " << edge;
        }
    }
    // A summary without rows would pass the checks above unseen.
    EXPECT_GT(rows, 0);
}

// The keys 0 to count - 1, one to a line: 3 gives "0\n1\n2\n". They are distinct, so the count is
// also the number of distinct keys.
std::string integers(int count) {
    std::string keys;
    for (int key = 0; key < count; ++key) {
        keys += std::to_string(key) + "\n";
    }
    return keys;
}

// Figures in plain decimals, never 4e+02, in columns that hold whatever their width.
TEST(SpreadNumbers, PlainDecimalsInColumnsThatNeverShift) {
    // 200,000 keys in 1, 2 and 3 buckets give loads and chains of five and six digits, wide enough
    // to burst a column of fixed width. An even split over 3 buckets has 66,667 keys in the
    // fullest.
    const program_run wide =
        spread(integers(200'000), {"--int", "--summary", "--buckets", "1,2,3"});
    ASSERT_EQ(wide.exit_status, 0) << wide.err;
    EXPECT_THAT(wide.out, HasSubstr("200000"));
    EXPECT_THAT(wide.out, HasSubstr("66667"));
    expect_aligned_summary(wide.out);

    // The two ends of the scale in one run: 400 keys in 1 bucket are a load of 400, and in
    // 100,000,000 buckets one of 0.000004. Three significant digits in general format would print
    // the first as 4e+02.
    const program_run report = spread(integers(400), {"--int", "--buckets", "1,100000000"});
    ASSERT_EQ(report.exit_status, 0) << report.err;
    EXPECT_THAT(report.out, HasSubstr("(load factor: 400)\n"));
    EXPECT_THAT(report.out, HasSubstr("(load factor: 0.000004)\n"));
    EXPECT_THAT(report.out, Not(HasSubstr("e+")));
    expect_aligned_summary(report.out);
    for (const char* picture : {"--export-svg", "--export-html"}) {
        // The pictures are checked as well as the text report, and write the load factor without a
        // colon.
        const program_run drawn = spread(integers(400), {"--int", "--buckets", "1", picture, "-"});
        ASSERT_EQ(drawn.exit_status, 0) << drawn.err;
        EXPECT_THAT(drawn.out, HasSubstr("(load factor 400)")) << picture;
        EXPECT_THAT(drawn.out, Not(HasSubstr("4e+02"))) << picture;
    }
}

// 72 keys in the largest table: only the occupied buckets are counted, and the figures are
// those of every bucket counted.
TEST(SpreadNumbers, FewKeysInTheLargestTable) {
    // 72 keys without a collision leave 100000000 - 72 = 99999928 buckets empty, at a load of
    // 0.00000072. A random hash is expected to leave the same number to one decimal, since
    // collisions among so few keys are rare.
    const program_run run = spread(integers(72), {"--int", "--buckets", "100000000,99999989"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("\nentries: 72\n"
                                   "buckets: 100000000 (load factor: 0.00000072)\n"
                                   "empty buckets: 99999928 (random hash: 99999928.0)\n"
                                   "longest chain: 1\n"));
    // The rows for chains of length 0 and 1, each with the count found and, in parentheses, the
    // count expected.
    EXPECT_THAT(run.out, HasSubstr("    0:   99999928 (99999928.0) "));
    EXPECT_THAT(run.out, HasSubstr("    1:         72 (      72.0) "));
}

// Which bucket counts the summary marks prime (squares of primes are not) and which a power of
// two.
TEST(SpreadNumbers, SummaryMarksPrimesAndPowersOfTwo) {
    const program_run run =
        spread(integers(10), {"--int", "--summary", "--buckets", "1,2,4,9,25,47,49,121,127,128"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // The first character is the mark for a prime, the second for a power of two. 1 is a power of
    // two but no prime, and 2 is both. 9, 25, 49 and 121 would pass as primes in a trial division
    // that stops just short of the square root.
    const std::vector<std::pair<const char*, const char*>> marks = {
        {"1", "^ "},  {"2", "p^"},  {"4", "^ "},   {"9", "  "},   {"25", "  "},
        {"47", "p "}, {"49", "  "}, {"121", "  "}, {"127", "p "}, {"128", "^ "}};
    for (const auto& [count, mark] : marks) {
        // Pads the count on the left to the column's 7 characters, so 47 gets 5 spaces. The counts
        // in the list must not be longer than that, since the subtraction is unsigned.
        std::string bucket_field(7 - std::string(count).size(), ' ');
        bucket_field += count;
        // The newline before the row and the space after the mark fix both ends, so a missing mark
        // has to be blank and cannot go unnoticed.
        EXPECT_THAT(run.out, HasSubstr("\nstd      " + bucket_field + " " + mark + " ")) << count;
    }
}

// 10 keys in 7 buckets are a load of 1.43, shown as 1.4. With --summary the section that a full
// report would have for the 7 buckets has to be absent.
TEST(SpreadSummary, OfASingleReportIsTheInputAndOneRow) {
    const program_run run = spread(integers(10), {"--int", "--summary", "--buckets", "7"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_THAT(run.out, StartsWith("input: 10 lines (0 empty, skipped), 10 distinct keys\n\n"
                                    "== summary ==\nhash     buckets"));
    EXPECT_THAT(run.out, HasSubstr("\nstd            7 p  1.4 "));
    EXPECT_THAT(run.out, Not(HasSubstr("== 7 buckets ==")));
    // The first and the last match are at the same place, so there is one row; the check above has
    // made sure that there is any.
    EXPECT_EQ(run.out.find("\nstd "), run.out.rfind("\nstd ")); // one row
}

TEST_F(SpreadFiles, JsonOfAFileNameThatIsNotUtf8) {
    // The byte e9 announces a longer sequence in UTF-8, but a dot follows it, so the name is not
    // valid text. Linux file systems in common use take such names as plain bytes.
    const std::string name = path("caf\xe9.txt");
    write_file(name, "a\nb\n");
    const program_run run = spread("", {name, "--export-json", "-"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // The parser throws on a string that is not valid UTF-8, so a name copied byte for byte into
    // the JSON would fail here already.
    const nlohmann::json document = nlohmann::json::parse(run.out);
    // The three bytes ef bf bd are U+FFFD, the replacement character, standing for the one bad
    // byte; the rest of the path is unchanged.
    EXPECT_EQ(document["input"]["files"][0], path("caf\xef\xbf\xbd.txt"));
}

// The page's flipbook is made up to 200 distinct keys and refused, with the reason, past them;
// an export to standard output leaves the text report out.
TEST(SpreadPage, FlipbookOfExactly200KeysAndNoTextBesideThePage) {
    // The keys are 0 to 199, so the last step must be number 200 and insert 199. This is the
    // largest input that still gets a flipbook.
    const program_run most =
        spread(integers(200), {"--int", "--buckets", "256", "--export-html", "-"});
    ASSERT_EQ(most.exit_status, 0) << most.err;
    EXPECT_THAT(most.out, StartsWith("<!DOCTYPE html>"));
    EXPECT_THAT(most.out, HasSubstr("Insert 200 of 200: 199, at the head of bucket"));
    EXPECT_THAT(most.out, Not(HasSubstr("The flipbook shows inputs of at most")));
    // The page owns standard output here, and lines of the text report before or after it would
    // make the HTML invalid. Both texts begin and end with a newline, as they would stand in the
    // report.
    EXPECT_THAT(most.out, Not(HasSubstr("\n== 256 buckets ==\n")));
    EXPECT_THAT(most.out, Not(HasSubstr("\nentries: 200\n")));

    // One key past the limit. The run still succeeds and makes the page, with the reason in place
    // of the flipbook.
    const program_run past =
        spread(integers(201), {"--int", "--buckets", "256", "--export-html", "-"});
    ASSERT_EQ(past.exit_status, 0) << past.err;
    EXPECT_THAT(past.out, HasSubstr("The flipbook shows inputs of at most 200 distinct keys; this "
                                    "one has 201."));
    // Not even the first step may appear: the flipbook is left out whole rather than cut off after
    // 200 insertions.
    EXPECT_THAT(past.out, Not(HasSubstr("Insert 1 of 201")));
}

} // namespace
