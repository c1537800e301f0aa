// hashmap_spread: reports how keys spread over the buckets of a HashMap.
// SPDX-License-Identifier: MIT
#include "spread.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <sstream>
#include <string>

namespace {

constexpr const char* program = "hashmap_spread: ";

// A library's message on one line.
std::string one_line(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

int spread_main(int argc, char** argv) {
    spread::options chosen;
    CLI::App app{"Reads keys, one per line, and reports how they spread over the buckets of a\n"
                 "HashMap, beside what a perfectly random hash would give.",
                 "hashmap_spread"};
    app.add_option("files", chosen.files, "files of keys, one per line (- or none: stdin)");
    // CLI11 drops empty items of a delimited list, and its numeric checks call a word that is
    // not a number "not in range", so the list is taken whole and checked item by item here.
    const CLI::Validator bucket_list(
        [](std::string& text) -> std::string {
            std::size_t start = 0;
            for (;;) {
                const std::size_t comma = std::min(text.find(',', start), text.size());
                const std::string item = text.substr(start, comma - start);
                if (item.empty()) {
                    return "the list has an empty item";
                }
                if (item.find_first_not_of("0123456789") != std::string::npos) {
                    return "'" + item + "' is not a positive whole number";
                }
                if (item.size() > 9 || std::stoull(item) > spread::max_bucket_count ||
                    std::stoull(item) == 0) {
                    return "'" + item + "' is not a bucket count from 1 to " +
                           std::to_string(spread::max_bucket_count);
                }
                if (comma == text.size()) {
                    return "";
                }
                start = comma + 1;
            }
        },
        "", "bucket list");
    std::string bucket_counts;
    app.add_option("--buckets", bucket_counts, "bucket counts, one report each (see below)")
        ->type_name("LIST")
        ->check(bucket_list);
    CLI::Option* hash = app.add_option("--hash", chosen.hash, "hasher of string keys (see below)")
                            ->type_name("NAME")
                            ->check(CLI::IsMember({"std", "fnv1a", "length", "bytesum"}));
    app.add_flag("--int", chosen.integers, "keys are signed 64-bit integers")->excludes(hash);
    app.add_flag("--dump", chosen.dump, "also write each map's dump");
    app.footer("\nLIST is comma-separated bucket counts from 1 to 100000000, reported in this\n"
               "order; the default is one report with as many buckets as distinct keys.\n"
               "NAME is std (std::hash<std::string>, the default), fnv1a (64-bit FNV-1a), or\n"
               "length or bytesum, two poor hashers for contrast. --int reads each line as a\n"
               "decimal signed 64-bit integer, hashed by std::hash<long long>.\n"
               "Exit status: 0 on success, 1 if the input cannot be used, 2 for a wrong\n"
               "command line.");
    app.get_formatter()->column_width(24);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& error) {
        std::cerr << program << one_line(error.what()) << std::endl;
        return 2;
    }

    for (std::size_t start = 0; !bucket_counts.empty();) {
        const std::size_t comma = std::min(bucket_counts.find(',', start), bucket_counts.size());
        chosen.bucket_counts.push_back(std::stoull(bucket_counts.substr(start, comma - start)));
        if (comma == bucket_counts.size()) {
            break;
        }
        start = comma + 1;
    }

    // Everything is written once it has all worked, so that a failure leaves standard output
    // empty.
    try {
        std::ostringstream out;
        spread::run(chosen, out);
        std::cout << out.str() << std::flush;
        return std::cout ? 0 : 1;
    } catch (const spread::failure& error) {
        std::cerr << program << error.what() << std::endl;
    } catch (const std::bad_alloc&) {
        std::cerr << program << "out of memory" << std::endl;
    } catch (const std::exception& error) {
        std::cerr << program << one_line(error.what()) << std::endl;
    }
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return spread_main(argc, argv);
    } catch (...) { // what even the error path above could not report
        std::fputs("hashmap_spread: unexpected failure\n", stderr);
        return 1;
    }
}
