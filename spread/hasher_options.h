// The command line of the hashers' comparison: the user's own hashers, the reduction, the
// timing, the reports' CSV and --version, added to hashmap_spread's.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_SPREAD_HASHER_OPTIONS_H
#define HASHMAP_SPREAD_HASHER_OPTIONS_H

#include "spread.h"

#include <CLI/CLI.hpp>

#include <string>

namespace spread {

// What those options take beyond `options`.
struct hasher_command {
    std::string reduce = "mod";
    std::string reports_csv_file; // "" for none, "-" for standard output
    std::string rounds = "5";     // --time-rounds as typed
    std::string warmup = "1";     // --time-warmup as typed
    bool version = false;
    bool list_hashers = false;
};

void add_hasher_options(CLI::App& app, options& chosen, hasher_command& command);

// Once parsed: fills `chosen` from `command`; "" or why the command line is wrong.
std::string finish_hasher_options(options& chosen, const hasher_command& command);

// For --help's footer: what the user's hashers must be, and what --time measures.
std::string hasher_options_help();

// --list-hashers: the names --hash takes on this command line, one a line: the table's built
// hashers of the keys' kind, then each --hash-library's NAME (nothing is opened), then "values"
// under --hash-values. For shell completion, which cannot read the table.
std::string hasher_list(const options& chosen);

// What --version or --list-hashers asks for in place of a run: the text, and what a message
// calls it ("the version"); `what` is null when neither was asked for.
struct plain_answer {
    std::string text;
    const char* what = nullptr;
};
plain_answer answer_instead_of_run(const options& chosen, const hasher_command& command);

// --version: the program, the compiler and flags it was built with, and every hash library.
std::string version_text();

} // namespace spread

#endif // HASHMAP_SPREAD_HASHER_OPTIONS_H
