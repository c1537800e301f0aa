// hashmap_spread: reports how keys spread over the buckets of a HashMap.
// SPDX-License-Identifier: MIT
#include "hasher_options.h"
#include "output_files.h"
#include "spread.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* program = "hashmap_spread: ";

// A library's message on one line, with what it quotes of an argument that holds control bytes
// (all of it, a value joined by '=', an item of a list) escaped as names are, so that the
// message can neither break into lines nor drive a terminal.
std::string quoting_arguments(std::string text, int argc, char** argv) {
    std::vector<std::string> quoted;
    const auto add_items = [&quoted](const std::string& words) {
        quoted.push_back(words);
        for (std::size_t start = 0, comma = 0; comma != std::string::npos; start = comma + 1) {
            comma = words.find(',', start);
            quoted.push_back(words.substr(start, comma - start));
        }
    };
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index]; // NOLINT(*-pointer-arithmetic)
        add_items(argument);
        if (const std::size_t equals = argument.find('=');
            argument.rfind('-', 0) == 0 && equals != std::string::npos) {
            add_items(argument.substr(equals + 1));
        }
    }
    // The longest first: once a whole argument is escaped, its parts are not found again.
    std::stable_sort(quoted.begin(), quoted.end(), [](const std::string& a, const std::string& b) {
        return a.size() > b.size();
    });
    for (const std::string& raw : quoted) {
        const std::string shown = spread::escaped(raw);
        if (raw.empty() || shown == raw) {
            continue;
        }
        for (std::size_t at = text.find(raw); at != std::string::npos;
             at = text.find(raw, at + shown.size())) {
            text.replace(at, raw.size(), shown);
        }
    }
    return spread::terminal_safe(text);
}

// A library's message on one line.
std::string one_line(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    // Line ends at the end of the message have just become spaces, and go here.
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// The first "--NAME=" with nothing after the '=' for an option that takes a value, or "". The
// library would take the next word as the value instead, so that "--export-json=$OUT keys.txt"
// with OUT unset would write over keys.txt; an empty value is a missing value.
std::string empty_joined_value(const CLI::App& app, int argc, char** argv) {
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index]; // NOLINT(*-pointer-arithmetic)
        if (argument == "--") {
            break; // the rest are files
        }
        if (argument.size() > 3 && argument.rfind("--", 0) == 0 && argument.back() == '=') {
            std::string name = argument.substr(0, argument.size() - 1);
            const CLI::Option* option = app.get_option_no_throw(name);
            if (option != nullptr && option->get_expected_min() > 0) {
                return name;
            }
        }
    }
    return "";
}

// Why an export given an empty word as its file cannot run, or "".
std::string empty_export_value(const CLI::App& app) {
    for (const char* option :
         {"--export-json", "--export-csv", "--export-svg", "--export-html", "--export-reports"}) {
        const CLI::Option* given = app.get_option(option);
        if (given->count() > 0 && given->as<std::string>().empty()) {
            return std::string(option) + ": an empty value names no file";
        }
    }
    return "";
}

// Allocates nothing, so that it can say "out of memory" too.
void say(const std::string& message) {
    std::fputs(program, stderr);
    std::fputs(message.c_str(), stderr);
    std::fputc('\n', stderr);
}

// Writes all of `bytes` to `stream` and flushes it; false with errno set if any of it failed.
bool write_all(std::FILE* stream, const std::string& bytes) {
    // Cleared so that an error left by an earlier call is not reported as the reason for this one.
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    // Flushed here because a full disk may show only when the buffered bytes are written out.
    const bool flushed = std::fflush(stream) == 0;
    // The caller prints strerror(errno), so a failure that set no errno is reported as an
    // input/output error rather than as success.
    if ((!written || !flushed) && errno == 0) {
        errno = EIO;
    }
    return written && flushed && std::ferror(stream) == 0;
}

// Standard output for "-", else the named file, replaced. One line on failure.
bool write_output(const std::string& file, const std::string& bytes, const char* what) {
    if (file == "-") {
        if (!write_all(stdout, bytes)) {
            say(std::string("cannot write ") + what + ": " + std::strerror(errno));
            return false;
        }
        return true;
    }
    std::FILE* stream = std::fopen(file.c_str(), "wb");
    if (stream == nullptr) {
        say("cannot write " + spread::shown_name(file) + ": " + std::strerror(errno));
        return false;
    }
    const bool written = write_all(stream, bytes);
    const int reason = errno;
    const bool closed = std::fclose(stream) == 0;
    if (!written || !closed) {
        say("cannot write " + spread::shown_name(file) + ": " +
            std::strerror(written ? errno : reason));
        return false;
    }
    return true;
}

// The files the exports go to; empty for an export not asked for, "-" for standard output.
struct export_files {
    std::string json;
    std::string csv;
    std::string svg;
    std::string html;
    std::string reports_csv;
};

// Runs what the options ask for and writes all of its outputs, or on any failure none.
int run_and_write(const spread::options& chosen, const export_files& files) {
    std::vector<spread::export_target> targets;
    std::vector<std::ostream**> streams;
    spread::run_io io;
    const auto target = [&](const std::string& file, const char* option, const char* what,
                            std::ostream*& stream) {
        if (!file.empty()) {
            targets.push_back({option, file, what});
            streams.push_back(&stream);
        }
    };
    target(files.json, "--export-json", "the JSON", io.json);
    target(files.csv, "--export-csv", "the CSV", io.csv);
    target(files.svg, "--export-svg", "the SVG", io.svg);
    target(files.html, "--export-html", "the page", io.html);
    std::ostream* reports_csv = nullptr; // made whole, as it is small: a row per report
    target(files.reports_csv, "--export-reports", "the reports' CSV", reports_csv);
    if (const std::string problem = spread::check_targets(chosen.files, targets);
        !problem.empty()) {
        say(problem);
        return 2;
    }
    // Every export goes to a file of its own until the whole run has succeeded, and standard
    // output gets nothing before then.
    if (!chosen.hash_libraries.empty()) {
        spread::remove_staged_files_on_crashes();
    }
    spread::staged_outputs staged;
    for (std::size_t index = 0; index < targets.size(); ++index) {
        if (const std::string problem = staged.stage(targets[index], *streams[index]);
            !problem.empty()) {
            say(problem);
            return 1;
        }
    }
    if (chosen.files.empty() && ::isatty(STDIN_FILENO) == 1) {
        say("reading keys from the terminal, one per line, until end of input (Ctrl-D)");
    }
    const char* delay = std::getenv("HASHMAP_SPREAD_PROGRESS_AFTER"); // seconds; for tests
    spread::progress meter(stderr, std::chrono::duration_cast<spread::progress::clock::duration>(
                                       std::chrono::duration<double>(
                                           delay != nullptr ? std::strtod(delay, nullptr) : 1.0)));
    io.meter = &meter;
    io.histograms = false;
    const spread::outputs made = spread::run(chosen, io);
    if (reports_csv != nullptr) {
        *reports_csv << made.reports_csv;
    }
    meter.erase();
    // Keys reach a terminal escaped; redirected, every byte as it is.
    const std::string problem = staged.commit(
        ::isatty(STDOUT_FILENO) == 1 ? spread::terminal_safe(made.text) : made.text, "the report");
    if (!problem.empty()) {
        say(problem); // the one line of a failure, without the notes of a run that did not end
        return 1;
    }
    for (const std::string& note : made.notes) {
        say(note);
    }
    return 0;
}

int spread_main(int argc, char** argv) {
    spread::options chosen;
    CLI::App app{"Reads keys, one per line, and reports how they spread over the buckets of a\n"
                 "HashMap, beside what a perfectly random hash would give, with a verdict.",
                 "hashmap_spread"};
    app.add_option("files", chosen.files, "files of keys, one per line (- or none: stdin)");
    const CLI::Validator bucket_list(
        [](std::string& text) { return spread::parse_bucket_list(text).error; }, "", "bucket list");
    // Every option with a value takes exactly one word, so that the files can stand anywhere;
    // a list option takes commas, or the option again.
    std::vector<std::string> bucket_counts;
    app.add_option("--buckets", bucket_counts, "bucket counts and ranges, one report each")
        ->type_name("LIST")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(bucket_list);
    app.add_option("--hash", chosen.hashes, "hashers, comma-separated, reported in turn")
        ->type_name("NAMES")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->delimiter(',');
    app.add_flag("--int", chosen.integers, "keys are signed 64-bit integers");
    app.add_flag("--dump", chosen.dump, "also write each map's dump (not with --summary)");
    app.add_flag("--replay", chosen.replay,
                 "replay the input through each map, counting comparisons");
    app.add_flag("--summary", chosen.summary, "write the input line and the summary table only");
    std::string json_file;
    std::string csv_file;
    app.add_option("--export-json", json_file, "also write the figures as JSON (-: stdout)")
        ->type_name("FILE");
    app.add_option("--export-csv", csv_file, "also write the histograms as CSV (-: stdout)")
        ->type_name("FILE");
    std::string svg_file;
    std::string html_file;
    app.add_option("--export-svg", svg_file, "also draw every report as SVG (-: stdout)")
        ->type_name("FILE");
    app.add_option("--export-html", html_file, "also write a page of pictures (-: stdout)")
        ->type_name("FILE");
    spread::hasher_command command;
    spread::add_hasher_options(app, chosen, command);
    app.footer("\nLIST is comma-separated items, each a bucket count N, a range A..B or a\n"
               "range with a step A..B:S; counts from 1 to " +
               std::to_string(spread::max_bucket_count) + ", at most " +
               std::to_string(spread::max_bucket_counts) +
               " in all.\n"
               "The default is one report with as many buckets as distinct keys. More than\n"
               "one report ends with a summary table.\n\n" +
               spread::hasher_help() + "\n" + spread::hasher_options_help() +
               "\nThe verdict comes from Pearson's chi-square test of the bucket counts\n"
               "against a random hash: good at load factors from about 1 up, and only\n"
               "approximate far below (at 100 keys in 10000 buckets about 8.5% of random\n"
               "hashes fall below p = 0.05). --replay fills a real map per report, so\n"
               "under a poor hasher it is as slow as the map is. Repeated keys are found\n"
               "with a good hash, whatever --hash says. With an export to -, the text\n"
               "report is not written. The page's flipbook steps through the real map's\n"
               "inserts and rehashes for at most 200 distinct keys and bucket counts of at\n"
               "most 256, under the first hasher named.\n\n"
               "Exit status: 0 on success, 1 if the input cannot be used or the output\n"
               "cannot be written, 2 for a wrong command line.");
    app.get_formatter()->column_width(24);
    if (const std::string option = empty_joined_value(app, argc, argv); !option.empty()) {
        say(option + ": no value after '='");
        return 2;
    }
    try {
        app.parse(argc, argv);
        if (const spread::plain_answer answer = spread::answer_instead_of_run(chosen, command);
            answer.what != nullptr) {
            return write_output("-", answer.text, answer.what) ? 0 : 1;
        }
        if (chosen.summary && chosen.dump) { // said here: the library's own note breaks --help
            say("--dump excludes --summary");
            return 2;
        }
        if (const std::string problem = empty_export_value(app); !problem.empty()) {
            say(problem);
            return 2;
        }
        if (const std::string problem = spread::check_options(chosen); !problem.empty()) {
            say(problem);
            return 2;
        }
        const int to_standard_output = (json_file == "-" ? 1 : 0) + (csv_file == "-" ? 1 : 0) +
                                       (svg_file == "-" ? 1 : 0) + (html_file == "-" ? 1 : 0) +
                                       (command.reports_csv_file == "-" ? 1 : 0);
        if (to_standard_output > 1) {
            say("only one export can write to standard output");
            return 2;
        }
    } catch (const CLI::CallForHelp&) {
        return write_output("-", app.help(), "the help") ? 0 : 1;
    } catch (const CLI::ParseError& error) {
        say(one_line(quoting_arguments(error.what(), argc, argv)));
        return 2;
    }
    std::string whole_list; // every --buckets in turn
    for (const std::string& list : bucket_counts) {
        whole_list += (whole_list.empty() ? "" : ",") + list;
    }
    const spread::bucket_list counts = spread::parse_bucket_list(whole_list);
    if (!whole_list.empty() && !counts.error.empty()) {
        say("--buckets: " + counts.error);
        return 2;
    }
    chosen.bucket_counts = whole_list.empty() ? std::vector<std::size_t>{} : counts.counts;
    chosen.json = !json_file.empty();
    chosen.csv = !csv_file.empty();
    chosen.svg = !svg_file.empty();
    chosen.html = !html_file.empty();
    if (const std::string problem = spread::finish_hasher_options(chosen, command);
        !problem.empty()) {
        say(problem);
        return 2;
    }

    return run_and_write(chosen,
                         {json_file, csv_file, svg_file, html_file, command.reports_csv_file});
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGXFSZ, SIG_IGN); // past a file-size limit, a write fails like any other
    try {
        // Catching everything out here also makes sure that the stack is unwound, so that staged
        // temporary files are removed; an uncaught exception may end the program without running
        // destructors.
        return spread_main(argc, argv);
    } catch (const spread::failure& error) {
        // failure is a std::exception too, so its handler stands before the general one. Its
        // messages are made to be one line already, while those of other exceptions pass through
        // one_line.
        say(error.what());
    } catch (const std::bad_alloc&) {
        say("out of memory");
    } catch (const std::exception& error) {
        say(one_line(error.what()));
    } catch (...) {
        std::fputs("hashmap_spread: unexpected failure\n", stderr);
    }
    // Each handler above ends here with 1; status 2 is returned only for a wrong command line.
    return 1;
}
