// hashmap_spread's work once its command line is known: reading keys, one layout report per
// hasher and bucket count, a summary, and the same figures as JSON and CSV.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_SPREAD_SPREAD_H
#define HASHMAP_SPREAD_SPREAD_H

#include <hashmap/layout_stats.h>

#include "bucket_list.h"
#include "flipbook.h"
#include "hashers.h"
#include "input.h"
#include "progress.h"
#include "reduce.h"
#include "replay.h"
#include "report.h"
#include "timing.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace spread {

struct options {
    std::vector<std::string> files;         // "-" is standard input; none means standard input
    std::vector<std::size_t> bucket_counts; // none means one report with m = distinct keys
    std::vector<std::string> hashes;        // names from the table; none means the default
    bool integers = false;                  // keys are signed 64-bit integers
    bool dump = false;                      // each report is followed by the map's dump
    bool replay = false;                    // each report replays the input through a map
    bool summary = false;                   // the input line and the summary table only
    bool json = false;                      // also make the JSON document
    bool csv = false;                       // also make the CSV table
    bool svg = false;                       // also make the SVG picture of every report
    bool html = false;                      // also make the page with the pictures and flipbook
    // NAME=PATH:SYMBOL, each a hasher for this run; without --hash, the reports are theirs.
    std::vector<std::string> hash_libraries;
    bool hash_values = false;          // each line is KEY<TAB>HASH, the hasher "values"
    reduction reduce = reduction::mod; // how a hash picks its bucket
    bool time = false;                 // also time every hasher named
    timing_options timing;             // its rounds
    bool reports_csv = false;          // also make the CSV of the reports
};

// Why a combination of options cannot run (a hasher unknown for the key kind), or "".
std::string check_options(const options& chosen);
// Why the reduction cannot take the bucket counts (mask takes powers of two only), or "".
std::string check_counts(const options& chosen);

struct outputs {
    std::string text;            // for people: the reports, or only the summary
    std::string json;            // when asked for
    std::string csv;             // when asked for
    std::string svg;             // when asked for
    std::string html;            // when asked for
    std::string reports_csv;     // when asked for
    std::optional<timing> times; // under --time
    std::vector<report> reports;
    std::vector<std::string> notes; // one line each, about the input, for standard error
};

// Where a run writes its exports while it makes them, and where it shows its progress; an
// export asked for has its stream, the others are null.
struct run_io {
    std::ostream* json = nullptr;
    std::ostream* csv = nullptr;
    std::ostream* svg = nullptr;
    std::ostream* html = nullptr;
    progress* meter = nullptr;
    // Whether the reports in the outputs keep their histograms when no picture needs them.
    bool histograms = true;
};

// Everything the options ask for, made in memory, so that nothing is written unless all of it
// could be made. Throws failure for a line that is not an integer under --int or an input
// without keys, std::bad_alloc when memory runs out.
outputs run(const options& chosen);

// The same with the exports written to `io`'s streams (and left out of the outputs) as the
// reports are made, so that they take no more memory than the largest report.
outputs run(const options& chosen, const run_io& io);

} // namespace spread

#endif // HASHMAP_SPREAD_SPREAD_H
