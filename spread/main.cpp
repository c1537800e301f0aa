// hashmap_spread: reports how keys spread over the buckets of a HashMap.
// SPDX-License-Identifier: MIT
#include "spread.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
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

// Allocates nothing, so that it can say "out of memory" too.
void say(const std::string& message) {
    std::fputs(program, stderr);
    std::fputs(message.c_str(), stderr);
    std::fputc('\n', stderr);
}

// Writes all of `bytes` to `stream` and flushes it; false with errno set if any of it failed.
bool write_all(std::FILE* stream, const std::string& bytes) {
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    const bool flushed = std::fflush(stream) == 0;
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

int spread_main(int argc, char** argv) {
    spread::options chosen;
    CLI::App app{"Reads keys, one per line, and reports how they spread over the buckets of a\n"
                 "HashMap, beside what a perfectly random hash would give, with a verdict.",
                 "hashmap_spread"};
    app.add_option("files", chosen.files, "files of keys, one per line (- or none: stdin)");
    const CLI::Validator bucket_list(
        [](std::string& text) { return spread::parse_bucket_list(text).error; }, "", "bucket list");
    std::string bucket_counts;
    app.add_option("--buckets", bucket_counts, "bucket counts and ranges, one report each")
        ->type_name("LIST")
        ->check(bucket_list);
    app.add_option("--hash", chosen.hashes, "hashers, comma-separated, reported in turn")
        ->type_name("NAMES")
        ->delimiter(',');
    app.add_flag("--int", chosen.integers, "keys are signed 64-bit integers");
    CLI::Option* dump = app.add_flag("--dump", chosen.dump, "also write each map's dump");
    app.add_flag("--replay", chosen.replay,
                 "replay the input through each map, counting comparisons");
    app.add_flag("--summary", chosen.summary, "write the input line and the summary table only")
        ->excludes(dump);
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
    app.add_option("--export-html", html_file, "also write a page of pictures and a flipbook")
        ->type_name("FILE");
    app.footer("\nLIST is comma-separated items, each a bucket count N, a range A..B or a\n"
               "range with a step A..B:S; counts from 1 to " +
               std::to_string(spread::max_bucket_count) + ", at most " +
               std::to_string(spread::max_bucket_counts) +
               " in all.\n"
               "The default is one report with as many buckets as distinct keys. More than\n"
               "one report ends with a summary table.\n\n" +
               spread::hasher_help() +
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
    try {
        app.parse(argc, argv);
        if (const std::string problem = spread::check_options(chosen); !problem.empty()) {
            say(problem);
            return 2;
        }
        const int to_standard_output = (json_file == "-" ? 1 : 0) + (csv_file == "-" ? 1 : 0) +
                                       (svg_file == "-" ? 1 : 0) + (html_file == "-" ? 1 : 0);
        if (to_standard_output > 1) {
            say("only one export can write to standard output");
            return 2;
        }
    } catch (const CLI::CallForHelp&) {
        return write_output("-", app.help(), "the help") ? 0 : 1;
    } catch (const CLI::ParseError& error) {
        say(one_line(error.what()));
        return 2;
    }
    chosen.bucket_counts = spread::parse_bucket_list(bucket_counts).counts;
    if (bucket_counts.empty()) {
        chosen.bucket_counts.clear();
    }
    chosen.json = !json_file.empty();
    chosen.csv = !csv_file.empty();
    chosen.svg = !svg_file.empty();
    chosen.html = !html_file.empty();

    // Everything is made before anything is written, and a file before standard output, so
    // that a failure leaves standard output empty.
    const spread::outputs made = spread::run(chosen);
    if (chosen.json && !write_output(json_file, made.json, "the JSON")) {
        return 1;
    }
    if (chosen.csv && !write_output(csv_file, made.csv, "the CSV")) {
        return 1;
    }
    if (chosen.svg && !write_output(svg_file, made.svg, "the SVG")) {
        return 1;
    }
    if (chosen.html && !write_output(html_file, made.html, "the page")) {
        return 1;
    }
    const bool exported_to_standard_output =
        json_file == "-" || csv_file == "-" || svg_file == "-" || html_file == "-";
    if (!exported_to_standard_output && !write_output("-", made.text, "the report")) {
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return spread_main(argc, argv);
    } catch (const spread::failure& error) {
        say(error.what());
    } catch (const std::bad_alloc&) {
        say("out of memory");
    } catch (const std::exception& error) {
        say(one_line(error.what()));
    } catch (...) {
        std::fputs("hashmap_spread: unexpected failure\n", stderr);
    }
    return 1;
}
