// SPDX-License-Identifier: MIT
#include "hasher_options.h"

#include "hashers.h"
#include "reduce.h"
#include "user_hashers.h"

#include <cstddef>
#include <optional>
#include <string>

namespace spread {

namespace {

// Declares the hashers' part of the command line, checks what was typed into it, and builds the
// texts printed in place of a run. add_hasher_options binds its options to `chosen` and `command`
// by reference, so both must outlive the parse. After it, spread_main asks answer_instead_of_run
// first; only a run that goes on reaches finish_hasher_options, which turns the typed words into
// fields of `chosen`. A problem comes back as a message, an empty string meaning none.
constexpr std::size_t max_rounds = 1000;
constexpr std::size_t max_warmup = 100;

// A count typed in decimal digits only, from `low` to `high`; none for anything else (a sign,
// blanks, nothing at all, too many digits).
std::optional<std::size_t> count_from(const std::string& text, std::size_t low, std::size_t high) {
    // Four digits are enough for 1000, the largest bound, and keep std::stoul from overflowing.
    // Leading zeros count: "0005" gives 5, but "00005" is refused.
    constexpr std::size_t most_digits = 4;
    // The empty test is needed: find_first_not_of finds nothing wrong in an empty text, and
    // std::stoul would then throw.
    if (text.empty() || text.size() > most_digits ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const std::size_t value = std::stoul(text);
    if (value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

} // namespace

void add_hasher_options(CLI::App& app, options& chosen, hasher_command& command) {
    // Each --hash-library takes one word and repeats add up, so a file name typed after its value
    // stays a file.
    app.add_option("--hash-library", chosen.hash_libraries,
                   "a hasher of your own, NAME=PATH:SYMBOL (see below)")
        ->type_name("LIBRARY")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_flag("--hash-values", chosen.hash_values,
                 "lines are KEY<TAB>HASH: the hasher \"values\" (see below)");
    app.add_option("--reduce", command.reduce, "a hash's bucket: mod (default), mask, high")
        ->type_name("WORD")
        ->expected(1);
    app.add_flag("--time", chosen.time, "also time every hasher on the keys (see below)");
    // Bound to a string, so that count_from sees the word as typed and a message can quote it. The
    // default in the help is written by hand and has to match hasher_command's initial value.
    app.add_option("--time-rounds", command.rounds, "rounds of --time (default 5)")
        ->type_name("N")
        ->expected(1);
    app.add_option("--time-warmup", command.warmup,
                   "rounds of --time run first and left out (default 1)")
        ->type_name("N")
        ->expected(1);
    app.add_option("--export-reports", command.reports_csv_file,
                   "also write a CSV row per report (-: stdout)")
        ->type_name("FILE");
    app.add_flag("--version", command.version, "say the version, build and hash libraries");
    app.add_flag("--list-hashers", command.list_hashers,
                 "name the hashers --hash takes here, one a line, and stop");
}

// Stops at the first problem and leaves the fields set so far in `chosen`, so a caller must not
// run with them after a message. spread_main stores the bucket counts and the other exports' flags
// beforehand, so that the checks at the end get them too.
std::string finish_hasher_options(options& chosen, const hasher_command& command) {
    const std::optional<reduction> reduce = parse_reduction(command.reduce);
    if (!reduce) {
        return "--reduce: '" + escaped_name(command.reduce) + "' is not mod, mask or high";
    }
    chosen.reduce = *reduce;
    const std::optional<std::size_t> rounds = count_from(command.rounds, 1, max_rounds);
    if (!rounds) {
        return "--time-rounds: '" + escaped_name(command.rounds) + "' is not from 1 to " +
               std::to_string(max_rounds);
    }
    // Zero warmup rounds are allowed, while the timed rounds start at 1.
    const std::optional<std::size_t> warmup = count_from(command.warmup, 0, max_warmup);
    if (!warmup) {
        return "--time-warmup: '" + escaped_name(command.warmup) + "' is not from 0 to " +
               std::to_string(max_warmup);
    }
    chosen.timing.rounds = *rounds;
    chosen.timing.warmup = *warmup;
    chosen.reports_csv = !command.reports_csv_file.empty();
    // spread_main has already called check_options, but before the reduction, the timing and
    // reports_csv were filled in.
    if (std::string problem = check_options(chosen); !problem.empty()) {
        return problem;
    }
    return check_counts(chosen);
}

// For hash 13 and m = 8, mod gives 13 % 8 = 5, mask gives 13 & 7 = 5 and high gives floor(104 /
// 2^64) = 0: the first two agree on powers of two, while high puts small hashes in bucket 0.
std::string hasher_options_help() {
    return "--reduce picks a key's bucket among m: mod is hash % m, the map's own; mask\n"
           "is hash & (m - 1), for powers of two only; high is floor(hash * m / 2^64),\n"
           "multiply-shift, which takes the high bits. --replay, --dump, --time and the\n"
           "page fill the real map, so they take mod only.\n\n"
           "--hash-library NAME=PATH:SYMBOL opens the shared object PATH (a name without\n"
           "a slash is looked for in the current folder, never on the library path) and\n"
           "hashes with its C function uint64_t SYMBOL(const void* key, size_t length):\n"
           "the key's bytes, or under --int the key's 8 bytes, least significant first.\n"
           "The function runs in this program: name only code you trust. Its signature\n"
           "cannot be checked; one of another kind gives wrong hashes or a crash. A\n"
           "symbol the object says is data is refused; a function that crashes ends the\n"
           "run with its signal, after one line naming it, and no export is written.\n"
           "--hash-values reads every line as KEY<TAB>HASH, split at the last tab, the\n"
           "hash decimal (negative as its 64-bit two's complement, as Python's hash()\n"
           "and Java's hashCode() print them) or hexadecimal after 0x. Without --hash,\n"
           "the reports are those of these hashers.\n\n"
           "--time times every hasher named, on the distinct keys, round by round:\n"
           "hashing them in a loop (throughput) and in a chain where each key's address\n"
           "depends on the previous hash (latency), both less the loop's own cost, and\n"
           "lookups in a map of the first bucket count filled under the hasher, holding\n"
           "the keys as std::string (or long long) in a random order: of stored keys\n"
           "(hit) and of one key in ten, held back from the map (miss), each in a random\n"
           "order, the same for every hasher. Each figure is the median over the rounds,\n"
           "with their range and its ratio to the first hasher's; one too small to time\n"
           "is written <, with no ratio.\n";
}

std::string hasher_list(const options& chosen) {
    const key_kind kind = chosen.integers ? key_kind::integer : key_kind::text;
    std::string names;
    for (const hasher_info& row : hashers()) {
        // "std" has a row for text and another for integers; the kind test keeps it from being
        // listed twice.
        if (row.kind == kind && row.built()) {
            names += std::string(row.name) + "\n";
        }
    }
    for (const std::string& entry : chosen.hash_libraries) {
        // An entry that yields no name is left out, not printed as a blank line.
        if (const std::string_view name = library_hasher_name(entry); !name.empty()) {
            names += std::string(name) + "\n";
        }
    }
    if (chosen.hash_values) {
        names += std::string(values_hasher) + "\n";
    }
    return names;
}

// --version wins when both are given. spread_main calls this before finish_hasher_options, so a
// wrong --reduce word does not stop either answer.
plain_answer answer_instead_of_run(const options& chosen, const hasher_command& command) {
    if (command.version) {
        return {version_text(), "the version"};
    }
    if (command.list_hashers) {
        return {hasher_list(chosen), "the hashers"};
    }
    return {};
}

std::string version_text() {
    const build_info build = this_build();
    std::string text = "hashmap_spread " + std::string(build.version) + "\n";
    text += "compiler: " + std::string(build.compiler) + ", C++ " + std::to_string(__cplusplus) +
            ", " + std::string(build.build_type) + " build\n";
    text += "flags: " + std::string(build.flags) + "\n";
    text += "hash libraries:\n";
    for (const hash_library& library : hash_libraries()) {
        // An empty version marks a library that was not built in; its line then names the package
        // to install.
        text +=
            "  " + std::string(library.name) + " " +
            (library.version.empty() ? "not built (install " + std::string(library.package) + ")"
                                     : std::string(library.version)) +
            "\n";
    }
    return text;
}

} // namespace spread
