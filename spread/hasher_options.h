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
};

void add_hasher_options(CLI::App& app, options& chosen, hasher_command& command);

// Once parsed: fills `chosen` from `command`; "" or why the command line is wrong.
std::string finish_hasher_options(options& chosen, const hasher_command& command);

// For --help's footer: what the user's hashers must be, and what --time measures.
std::string hasher_options_help();

// --version: the program, the compiler and flags it was built with, and every hash library.
std::string version_text();

} // namespace spread

#endif // HASHMAP_SPREAD_HASHER_OPTIONS_H
