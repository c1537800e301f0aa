// The user's own hashers: a function from a shared object, and hashes given beside the keys.
// SPDX-License-Identifier: MIT
#include "program_runner.h"
#include "spread.h"
#include "user_hashers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;
using testing::StartsWith;

// Tests hashes that the user supplies to the spread program, either as a function in a shared
// object or as a value after each key. The plain tests call the line splitter and the library
// loader directly and compare their results and messages with tables of cases. The fixture tests
// write keys to a scratch file, run the whole report on it, and compare its text and statistics. A
// loaded function is judged by running a built-in hasher on the same keys and expecting equal
// figures. Loaded libraries and the hash-value switch outlive a call, so they are reset after use.
struct line_case {
    const char* line;
    const char* key;
    std::uint64_t hash;
    const char* problem; // "" for a good line
};

TEST(SpreadUserHashers, HashValueLinesSplitAtTheLastTab) {
    // Accepted values run from -2^63 to 2^64 - 1, and a negative one wraps modulo 2^64, so -1
    // becomes 0xffffffffffffffff. A sign goes with decimal only. The key may be empty or hold tabs
    // itself: "k\t\t5 " gives the key "k\t" and the hash 5. In a message a control byte is shown
    // as '?'.
    const line_case cases[] = {
        {"a\t5", "a", 5, ""},
        {"a\tb\t0x10", "a\tb", 16, ""},
        {"k\t0XfF", "k", 255, ""},
        {"k\t-1", "k", 0xffffffffffffffffULL, ""},
        {"k\t-9223372036854775808", "k", 0x8000000000000000ULL, ""},
        {"k\t18446744073709551615", "k", 0xffffffffffffffffULL, ""},
        {"k\t0xffffffffffffffff", "k", 0xffffffffffffffffULL, ""},
        {"\t7", "", 7, ""},
        {"k\t007", "k", 7, ""},
        {"no tab", "", 0, "no tab between the key and its hash"},
        {"k\t", "", 0, "'' is not a hash (decimal, or hexadecimal after 0x)"},
        {"k\t12z", "", 0, "'12z' is not a hash (decimal, or hexadecimal after 0x)"},
        {"k\t0x", "", 0, "'0x' is not a hash (decimal, or hexadecimal after 0x)"},
        {"k\t+5", "", 0, "'+5' is not a hash (decimal, or hexadecimal after 0x)"},
        {"k\t--5", "", 0, "'--5' is not a hash (decimal, or hexadecimal after 0x)"},
        {"k\t 5", "k", 5, ""}, // blanks as --int takes them
        {"k\t0x10\t ", "k\t0x10", 0, "' ' is not a hash (decimal, or hexadecimal after 0x)"},
        {"k\t\t5 ", "k\t", 5, ""},
        {"k\t5 6", "", 0, "'5 6' is not a hash (decimal, or hexadecimal after 0x)"},
        {"k\t-0x5", "", 0, "'-0x5' is not a hash (decimal, or hexadecimal after 0x)"},
        {"k\t18446744073709551616", "", 0, "'18446744073709551616' does not fit in 64 bits"},
        {"k\t-9223372036854775809", "", 0, "'-9223372036854775809' does not fit in 64 bits"},
        {"k\t0x10000000000000000", "", 0, "'0x10000000000000000' does not fit in 64 bits"},
        {"k\t5\x1b", "", 0, "'5?' is not a hash (decimal, or hexadecimal after 0x)"},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.line);
        const spread::hash_value_line split = spread::split_hash_value(c.line);
        EXPECT_EQ(split.problem, c.problem);
        // Key and hash are compared for good lines only, so those columns have no effect in a row
        // that expects a problem.
        if (std::string(c.problem).empty()) {
            EXPECT_EQ(split.key, c.key);
            EXPECT_EQ(split.hash, c.hash);
        }
    }
}

// Gives each test its own input file and undoes the program-wide settings that a run leaves
// behind.
class SpreadUserRun : public testing::Test {
protected:
    // Runs even when a fatal assertion has ended the test early, so neither the libraries nor the
    // hash-value mode reach the next test.
    void TearDown() override {
        std::remove(file.c_str());
        spread::load_hash_libraries({});
        spread::enable_hash_values(false);
    }
    // Takes the options by value, so setting the file list leaves the caller's copy alone and a
    // test can reuse it for several runs. Each call overwrites the input of the one before.
    spread::outputs run(const std::string& input, spread::options chosen) {
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the program reads the file. Binary mode keeps each "\n" a single byte.
        std::ofstream(file, std::ios::binary) << input;
        chosen.files = {file};
        return spread::run(chosen);
    }
    // The test's name is part of the path, so tests of this fixture running at the same time in
    // separate processes don't overwrite each other's input.
    std::string file = test_support::scratch_folder() + "spread_user_" +
                       testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
};

// Everything after the report's hash name, which differs.
std::vector<std::string> figures_of(const spread::outputs& made) {
    std::vector<std::string> text;
    // Starts at the first section heading, past the line that names the hash, and stops before the
    // summary. A report without any heading makes substr throw, which fails the test.
    std::size_t at = made.text.find("\n== ");
    text.push_back(made.text.substr(at, made.text.find("\n== summary") - at));
    for (const spread::report& each : made.reports) {
        text.push_back(std::to_string(each.stats.bucket_count) + " " +
                       std::to_string(each.stats.chi_square) + " " +
                       std::to_string(each.stats.hash_gcd) + " " +
                       std::to_string(each.stats.longest_chain));
    }
    return text;
}

TEST_F(SpreadUserRun, ALibrarysFnv1aReportsAsTheBuiltInFnv1a) {
    std::string keys;
    for (int n = 0; n < 300; ++n) {
        keys += "key" + std::to_string(n * 7) + "\n";
    }
    spread::options chosen;
    // With 300 keys these give a power of two, a prime and a load factor of exactly 1.
    chosen.bucket_counts = {64, 97, 300};
    chosen.replay = true;
    chosen.hashes = {"fnv1a"};
    const spread::outputs built_in = run(keys, chosen);
    chosen.hash_libraries = {std::string("mine=") + HASHMAP_SPREAD_TEST_HASH_PATH + ":test_fnv1a"};
    chosen.hashes = {"mine"};
    const spread::outputs loaded = run(keys, chosen);
    EXPECT_EQ(figures_of(loaded), figures_of(built_in));
    EXPECT_THAT(loaded.text,
                HasSubstr("\nhash: mine (uint64_t test_fnv1a(const void*, size_t) of "));
    // Under --int the function gets the key's 8 bytes, least significant first.
    std::string integers;
    // Multiples of 4096 from -614400 to 610304 have their low 12 bits clear, so under identity all
    // of them share bucket 0 of 64. A function that was handed the bytes in another order would
    // give different figures.
    for (long long n = -150; n < 150; ++n) {
        integers += std::to_string(n * 4096) + "\n";
    }
    chosen.integers = true;
    chosen.hashes = {"identity"};
    // The identity run is the reference and needs no library.
    chosen.hash_libraries.clear();
    const spread::outputs identity = run(integers, chosen);
    chosen.hash_libraries = {std::string("bytes=") + HASHMAP_SPREAD_TEST_HASH_PATH +
                             ":test_little_endian"};
    chosen.hashes = {"bytes"};
    EXPECT_EQ(figures_of(run(integers, chosen)), figures_of(identity));
}

// Two libraries at once: each hasher calls its own function, whichever comes first.
TEST_F(SpreadUserRun, EachLibraryHashesWithItsOwnFunction) {
    std::string keys;
    for (int n = 0; n < 300; ++n) {
        keys += 'k'; // appended: GCC 12 warns falsely (-Wrestrict) on "..." + std::string
        // Key lengths run from 2 ("k0") to 20, so a hash by length reaches at most 19 buckets. Its
        // figures therefore stand well apart from those of fnv1a, and a mix-up of the two
        // functions shows.
        keys.append(static_cast<std::size_t>(n % 17), 'x');
        keys += std::to_string(n);
        keys += '\n';
    }
    spread::options chosen;
    chosen.bucket_counts = {64, 97};
    chosen.hashes = {"length"};
    const spread::outputs length = run(keys, chosen);
    chosen.hashes = {"fnv1a"};
    const spread::outputs fnv1a = run(keys, chosen);
    const std::string object = HASHMAP_SPREAD_TEST_HASH_PATH;
    for (const bool length_first : {true, false}) {
        SCOPED_TRACE(length_first ? "length first" : "fnv1a first");
        // Both names point into the same object file, so the two functions are told apart by
        // symbol and not by path.
        chosen.hash_libraries = {"len=" + object + ":test_length", "fnv=" + object + ":test_fnv1a"};
        if (!length_first) {
            std::swap(chosen.hash_libraries[0], chosen.hash_libraries[1]);
        }
        chosen.hashes = {"len"};
        EXPECT_EQ(figures_of(run(keys, chosen)), figures_of(length));
        chosen.hashes = {"fnv"};
        EXPECT_EQ(figures_of(run(keys, chosen)), figures_of(fnv1a));
    }
}

TEST(SpreadUserHashers, LibrariesThatCannotBeUsedAreRefusedInOneLine) {
    const std::string object = HASHMAP_SPREAD_TEST_HASH_PATH;
    const struct {
        std::string given;
        // Only the start of the message: after "cannot open" comes further text that the table
        // leaves open.
        std::string problem;
    } cases[] = {
        {"mine", "--hash-library: 'mine' is not NAME=PATH:SYMBOL"},
        {"mine=" + object, "--hash-library: 'mine=" + object + "' is not NAME=PATH:SYMBOL"},
        {"=" + object + ":test_fnv1a",
         "--hash-library: '=" + object + ":test_fnv1a' is not NAME=PATH:SYMBOL"},
        {"mine=" + object + ":", "--hash-library: 'mine=" + object + ":' is not NAME=PATH:SYMBOL"},
        {"a b=" + object + ":test_fnv1a",
         "--hash-library: 'a b' is not a name (letters, digits, '_', '-' and '.', at most 32)"},
        {"std=" + object + ":test_fnv1a", "--hash-library: 'std' is already a hasher's name"},
        {"values=" + object + ":test_fnv1a", "--hash-library: 'values' is already a hasher's name"},
        {"mine=" + object + ":no_such_function",
         "--hash-library: '" + object + "' has no symbol 'no_such_function'"},
        {"mine=" + object + ":test_table",
         "--hash-library: 'test_table' of '" + object + "' is data, not a function"},
        {"mine=/nonexistent/x.so:f", "--hash-library: cannot open '/nonexistent/x.so': "},
        {"mine=x\n.so:f", "--hash-library: cannot open 'x\\n.so': "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const std::string problem = spread::load_hash_libraries({c.given});
        EXPECT_THAT(problem, StartsWith(c.problem));
        // A newline in the given path must come out escaped, as in the "x\n.so" case, or the
        // message would break into two lines.
        EXPECT_EQ(problem.find('\n'), std::string::npos);
    }
    // A bare file name is looked for in this folder, never on the library path.
    EXPECT_THAT(spread::load_hash_libraries({"mine=libc.so.6:strlen"}),
                StartsWith("--hash-library: cannot open 'libc.so.6': ./libc.so.6: "));
    // The clash here is between two entries of one call, not with a built-in name.
    EXPECT_EQ(
        spread::load_hash_libraries({"a=" + object + ":test_fnv1a", "a=" + object + ":test_fnv1a"}),
        "--hash-library: 'a' is already a hasher's name");
    // A plain TEST has no fixture to do this, so the libraries are dropped here.
    spread::load_hash_libraries({});
}

TEST_F(SpreadUserRun, HashValuesAreTheHashersValues) {
    spread::options chosen;
    chosen.hash_values = true;
    chosen.bucket_counts = {4};
    chosen.dump = true;
    // 0, 4 and -4 (2^64 - 4) fall in bucket 0, 0x1 and 5 in bucket 1; "a" repeats with its hash.
    const spread::outputs made = run("a\t0\nb\t4\nc\t-4\nd\t0x1\ne\t5\na\t0\n", chosen);
    // Fatal, because the next lines index the first report.
    ASSERT_EQ(made.reports.size(), 1U);
    EXPECT_EQ(made.reports[0].hash, "values");
    // Six lines but five keys: a repeat that agrees on the hash is accepted and counted once.
    EXPECT_EQ(made.reports[0].stats.size, 5U);
    // The number after each key is its place among the distinct keys, from 1, and a chain lists
    // the latest key first. The second "a" leaves a:1 as it was.
    EXPECT_THAT(made.text, HasSubstr("\n[  0]: -> c:3 -> b:2 -> a:1 /\n[  1]: -> e:5 -> d:4 /\n"));
}

TEST_F(SpreadUserRun, HashValueLinesThatCannotBeUsedNameTheirFileAndLine) {
    spread::options chosen;
    chosen.hash_values = true;
    const struct {
        const char* input;
        bool integers;
        // What follows the file's path at the start of the message, beginning with the line
        // number, counted from 1.
        std::string error;
    } cases[] = {
        {"a\t1\nb 2\n", false, ":2: no tab between the key and its hash"},
        {"a\t1\nb\tx\n", false, ":2: 'x' is not a hash (decimal, or hexadecimal after 0x)"},
        {"a\t1\nb\t2\na\t3\n", false, ":3: the key of "},
        {"1\t1\n01\t2\n", true, ":2: the key of "},
        {"1\t1\nx\t2\n", true, ":2: 'x' is not an integer (decimal, or hexadecimal after 0x)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // Set for every case, since the options are shared by the whole loop.
        chosen.integers = c.integers;
        try {
            run(c.input, chosen);
            // Reached only if the run did not throw. The failure is not fatal, so the remaining
            // cases are still tried.
            ADD_FAILURE() << "accepted";
        } catch (const spread::failure& error) {
            EXPECT_THAT(error.what(), StartsWith(file + c.error));
        }
    }
}

} // namespace
