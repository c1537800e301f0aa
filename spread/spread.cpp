// SPDX-License-Identifier: MIT
#include "spread.h"

#include <hashmap/layout_stats.h>

#include "export_csv.h"
#include "export_json.h"
#include "pictures.h"
#include "reports_csv.h"
#include "summary.h"
#include "timing.h"
#include "user_hashers.h"

#include <array>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace spread {

// Turns a set of options into reports: it checks the options, reads the keys, removes duplicates,
// and lays the distinct keys out once per hasher and bucket count. The public run calls both
// checks before it touches the input, then hands the keys, as text or as integers, to run_keys.
// There each report goes to the text and the streamed exports before it joins the outputs; timing,
// the table of reports and the pictures follow, as they need the finished list. The checks also
// set up the run's hashers, so they must come before any lookup by name.
std::string check_options(const options& chosen) {
    const key_kind kind = chosen.integers ? key_kind::integer : key_kind::text;
    // This and the loading below come before the names are looked up, so that --hash can name a
    // hasher that exists for this run alone.
    enable_hash_values(chosen.hash_values);
    if (std::string problem = load_hash_libraries(chosen.hash_libraries); !problem.empty()) {
        return problem;
    }
    for (const std::string& name : chosen.hashes) {
        const hasher_info* info = find_hasher(name, kind);
        if (info == nullptr) {
            std::string problem = "--hash: '";
            problem += name == "-" ? name : escaped_name(name);
            problem += chosen.integers ? "' is not a hasher of integers ("
                                       : "' is not a hasher of strings (";
            return problem + hasher_names(kind) + ")";
        }
        // A hasher can be known by name and yet have no function behind it, so this is told apart
        // from an unknown name and the message says what to install.
        if (!info->built()) {
            return "--hash: '" + name + "' was not built: install " + std::string(info->package) +
                   " and build again";
        }
    }
    if (chosen.reduce != reduction::mod) {
        const std::array<std::pair<bool, const char*>, 4> real_map{
            {{chosen.replay, "--replay"},
             {chosen.dump, "--dump"},
             {chosen.time, "--time"},
             {chosen.html, "--export-html"}}};
        // The first option asked for, in the array's order, is the one named: with both --replay
        // and --dump, the message speaks of --replay.
        for (const auto& [asked, option] : real_map) {
            if (asked) {
                return std::string(option) + " uses the real map, which takes hash % m: it " +
                       "cannot go with --reduce " + std::string(reduction_name(chosen.reduce));
            }
        }
    }
    if (chosen.time && chosen.hash_values) {
        return "--time cannot time --hash-values: its hashes were computed elsewhere";
    }
    return "";
}

std::string check_counts(const options& chosen) {
    // Without --buckets the count would be the number of distinct keys, which is not known before
    // the input is read and need not be a power of two.
    if (chosen.reduce == reduction::mask && chosen.bucket_counts.empty()) {
        return "--reduce mask takes the low bits: name bucket counts that are powers of two "
               "with --buckets";
    }
    return check_reduction(chosen.reduce, chosen.bucket_counts);
}

namespace {

// The hashers the options name, in order, or the key kind's default.
template <typename K>
std::vector<const hasher_info*> chosen_hashers(const options& chosen) {
    // K alone decides the kind here: long long means integers, any other key type means text.
    const key_kind kind = std::is_same_v<K, long long> ? key_kind::integer : key_kind::text;
    std::vector<const hasher_info*> hashers;
    for (const std::string& name : chosen.hashes) {
        // The result is not tested for null, so check_options must have accepted these same
        // options first; callers dereference every pointer.
        hashers.push_back(find_hasher(name, kind));
    }
    if (hashers.empty()) {
        hashers = user_hashers(kind);
    }
    // The last resort after the named hashers and the user's own, so the list is never empty; draw
    // relies on that when it takes the front.
    if (hashers.empty()) {
        hashers.push_back(find_hasher("std", kind));
    }
    return hashers;
}

// The hashers of the reports, for the timing.
template <typename K>
std::vector<timed_hasher<K>> hashers_of(const options& chosen) {
    // Keeps the order of the reports, and the timing gives its ratios to the first hasher in it.
    std::vector<timed_hasher<K>> timed;
    for (const hasher_info* info : chosen_hashers<K>(chosen)) {
        timed.push_back({std::string(info->name), function_of<K>(*info)});
    }
    return timed;
}

template <typename K>
timing time_chosen(const keyed_input<K>& keys, const std::vector<timed_hasher<K>>& hashers,
                   std::size_t bucket_count, const timing_options& rounds, progress* meter) {
    // Each distinct key goes in once, however many lines held it; its type then selects the
    // overload of time_hashers.
    std::vector<K> distinct;
    distinct.reserve(keys.distinct.size());
    for (const auto& entry : keys.distinct) {
        distinct.push_back(entry.first);
    }
    return time_hashers(distinct, hashers, bucket_count, rounds, meter);
}

// The reports' hashers timed, and the table of the reports, as the options ask.
template <typename K>
void time_and_tabulate(const options& chosen, const keyed_input<K>& keys, std::size_t bucket_count,
                       const run_io& io, std::ostream& text, outputs& made) {
    // The times come first because the table below takes them too; without --time they stay unset
    // and the table gets an empty optional.
    if (chosen.time) {
        made.times =
            time_chosen(keys, hashers_of<K>(chosen), bucket_count, chosen.timing, io.meter);
        write_timing(text, *made.times);
    }
    if (chosen.reports_csv) {
        made.reports_csv = make_reports_csv(made.reports, made.times);
    }
}

// A hasher's heading in the text.
std::string hash_heading(const hasher_info& info) {
    std::string heading =
        "\nhash: " + std::string(info.name) + " (" + std::string(info.description) + ")\n";
    if (info.seeded_per_process) {
        heading += "(seeded per process: which bucket a key lands in differs from run to run;\n"
                   "the figures vary only as a random hash's do)\n";
    }
    return heading;
}

// The distinct keys' hashes under `info`, reusing those that found the duplicates if it is the
// same hasher; shown on `meter`, if any, as a user's hasher may take long.
template <typename K>
KeyHashes hashes_under(const hasher_info& info, const keyed_input<K>& keys, progress* meter) {
    // The hashes are matched by the hasher's name, which spares a second pass over the keys with
    // the same function.
    if (info.name == keys.good_hash) {
        return KeyHashes(keys.good_hashes);
    }
    const hash_function<K> function = function_of<K>(info);
    std::vector<std::uint64_t> values;
    values.reserve(keys.distinct.size());
    if (meter != nullptr) {
        meter->update("hashing the keys (" + std::string(info.name) + ")", 0, keys.distinct.size(),
                      "keys");
    }
    for (const auto& entry : keys.distinct) {
        if (meter != nullptr) {
            // The size is the number of keys already hashed: 2 while the third is under way.
            meter->advance(values.size());
        }
        // Hashes are stored in the order of keys.distinct, so the hash at an index belongs to the
        // key at that index.
        values.push_back(function(entry.first));
    }
    return KeyHashes(std::move(values));
}

// The SVG and the page, as the options ask.
template <typename K>
void draw(const options& chosen, const key_lines& read, const keyed_input<K>& keys,
          const std::vector<std::size_t>& counts, const run_io& io, outputs& made) {
    std::string heading = "input: ";
    for (std::size_t file = 0; file < read.names.size(); ++file) {
        heading += (file == 0 ? "" : ", ") + escaped_name(read.names[file]);
    }
    heading += " (" + counted(read.lines, "line", "lines") + ", " +
               counted(keys.distinct.size(), "distinct key", "distinct keys") + ")";
    if (chosen.svg) {
        *io.svg << make_svg(heading, made.reports, made.times ? &*made.times : nullptr);
    }
    // The flipbook follows the first hasher only, over all the bucket counts, while the pictures
    // cover every report.
    if (chosen.html) {
        *io.html << make_html(heading, made.reports,
                              make_flipbook(keys, *chosen_hashers<K>(chosen).front(), counts),
                              made.times ? &*made.times : nullptr);
    }
}

// How far the reports are: `done` of `reports`, each replaying `lines` key lines if asked.
struct report_count {
    // Reports finished before the current one, so the first report has 0 here and is shown as
    // number 1.
    std::size_t done = 0;
    std::size_t reports = 0;
    std::size_t lines = 0;
};

void show_progress(const run_io& io, bool replaying, const report_count& at, std::string_view hash,
                   std::size_t count) {
    if (io.meter == nullptr) {
        return;
    }
    const std::string what = (replaying ? "replay " : "report ") + std::to_string(at.done + 1) +
                             "/" + std::to_string(at.reports) + " (" + std::string(hash) + ", " +
                             counted(count, "bucket", "buckets") + ")";
    if (replaying) {
        // A replay advances line by line, so the bar counts lines over all reports: with 4 of 6
        // reports done and 1,000 lines each, it stands at 4,000 of 6,000. The replay itself is
        // given the same starting offset.
        io.meter->update(what, at.done * at.lines, at.reports * at.lines, "lines");
    } else {
        io.meter->update(what, at.done, at.reports, "reports");
    }
}

// The exports that are written as the reports are made, each report as soon as it is made.
class ReportExports {
public:
    // The stream of each export asked for must be set, as the JSON one is dereferenced at once.
    // The CSV header is written here, ahead of any row.
    ReportExports(const options& chosen, const run_io& io, const input_summary& input)
        : csv(chosen.csv ? io.csv : nullptr)
        , keep_histograms(chosen.svg || chosen.html || io.histograms) {
        if (chosen.json) {
            json.emplace(*io.json, input);
        }
        if (csv != nullptr) {
            write_csv_header(*csv);
        }
    }

    // Then, unless it is kept, the report loses its histogram, which the summary does not need.
    void add(report& each) {
        if (json) {
            json->add(each);
        }
        if (csv != nullptr) {
            write_csv_rows(*csv, each);
        }
        // Both exports have read the report by now; dropping the histograms any earlier would hand
        // them empty ones.
        if (!keep_histograms) {
            each.stats.chain_length_counts = {};
            each.stats.expected_chain_length_counts = {};
        }
    }

    // Called once, after the last add and after the timing, because the times are only known then;
    // null stands for a run without them.
    void finish(const std::optional<timing>& times) {
        if (json) {
            json->finish(times ? &*times : nullptr);
        }
    }

private:
    std::optional<json_writer> json;
    // Not owned; null also serves as the mark that no CSV was asked for.
    std::ostream* csv;
    bool keep_histograms;
};

// Bucket counts form the inner loop, so that each hasher hashes the keys once and only the
// reduction to buckets is repeated. The text gathers in a local stream and reaches the outputs
// near the end, whereas the exports are written as the loop goes.
template <typename K>
void run_keys(const options& chosen, const key_lines& read, const keyed_input<K>& keys,
              const run_io& io, outputs& made) {
    const std::size_t n = keys.distinct.size();
    // With no counts named there is a single one, m = n. It is at least 1, since run refuses an
    // input without keys.
    const std::vector<std::size_t> counts =
        chosen.bucket_counts.empty() ? std::vector<std::size_t>{n} : chosen.bucket_counts;
    const bool drawn = chosen.svg || chosen.html;
    std::ostringstream text = classic_stream();
    text << "input: " << counted(read.lines, "line", "lines") << " ("
         << read.lines - read.keys.size() << " empty, skipped), "
         << counted(n, "distinct key", "distinct keys") << "\n";
    const std::vector<const hasher_info*> hashers = chosen_hashers<K>(chosen);
    input_summary input;
    input.files = read.names;
    input.lines = read.lines;
    input.empty_lines = read.lines - read.keys.size();
    input.keys = read.keys.size();
    input.distinct_keys = n;
    input.reduce = reduction_name(chosen.reduce);
    input.hashers = hashers;
    ReportExports exports(chosen, io, input);
    const std::size_t reports = hashers.size() * counts.size();
    for (const hasher_info* info : hashers) {
        const hash_function<K> function = function_of<K>(*info);
        if (!chosen.summary) {
            text << hash_heading(*info);
        }
        const KeyHashes hashes = hashes_under(*info, keys, io.meter);
        for (const std::size_t count : counts) {
            // Read before this report is appended, so it is both the number of reports finished
            // and the base of the replay's progress.
            const std::size_t done = made.reports.size();
            show_progress(io, chosen.replay, {done, reports, keys.all.size()}, info->name, count);
            report each{std::string(info->name),
                        reduced_layout(hashes, count, chosen.reduce),
                        std::nullopt,
                        {}};
            each.reduce = chosen.reduce;
            // Filled in before anything reads the report: the text, the exports and the summary
            // all receive these stats.
            each.stats.p_value = chi_square_p_value(each.stats);
            each.cells = drawn ? occupancy_of(hashes, count, chosen.reduce) : occupancy{};
            // The replay takes every key line, repeats included, whereas the layout above counts
            // distinct keys only.
            each.replay = chosen.replay
                              ? std::optional<replay_counts>(replay(
                                    keys.all, function, count, io.meter, done * keys.all.size()))
                              : std::nullopt;
            if (!chosen.summary) {
                write_report(text, each, keys, function, chosen.dump);
            }
            // Comes after write_report, as it may empty the histograms, and before the move below,
            // which leaves `each` spent.
            exports.add(each);
            made.reports.push_back(std::move(each));
        }
    }
    // A lone report gets no table unless --summary asks for it, since its figures were just
    // printed in full.
    if (chosen.summary || made.reports.size() > 1) {
        write_summary(text, made.reports);
    }
    // Timing uses the first bucket count only, even when several were named. It appends to `text`,
    // so it must run before the text is copied into the outputs.
    time_and_tabulate(chosen, keys, counts.front(), io, text, made);
    made.text = text.str();
    exports.finish(made.times);
    // Drawn last, since the pictures take the complete list of reports, with their occupancy, and
    // the times.
    if (drawn) {
        draw(chosen, read, keys, counts, io, made);
    }
}

} // namespace

outputs run(const options& chosen, const run_io& io) {
    if (const std::string problem = check_options(chosen); !problem.empty()) {
        throw failure(problem);
    }
    if (const std::string problem = check_counts(chosen); !problem.empty()) {
        throw failure(problem);
    }
    reading_meter reading;
    if (io.meter != nullptr) {
        // Stays unset without a meter. The shift by 10 divides by 1,024 and rounds down, so 5,000
        // is shown as 4 KB.
        reading = [&io](const std::string& name, std::size_t done, std::size_t whole) {
            constexpr unsigned kilobyte = 10;
            io.meter->update("reading " + name, done >> kilobyte, whole >> kilobyte, "KB");
        };
    }
    key_lines read = read_keys(chosen.files, reading);
    if (read.keys.empty()) {
        throw failure("no keys in the input (every line was empty)");
    }
    // Done before integers are parsed and duplicates sought, because under --hash-values a line
    // holds KEY<TAB>HASH rather than a key alone.
    if (chosen.hash_values) {
        take_hash_values(read, chosen.integers);
    }
    outputs made;
    made.notes = read.notes;
    if (chosen.integers) {
        std::vector<long long> values;
        values.reserve(read.keys.size());
        for (std::size_t n = 0; n < read.keys.size(); ++n) {
            values.push_back(parse_integer(read, n));
        }
        // Must precede the call below, which moves `values` away.
        if (chosen.hash_values) {
            take_integer_values(values, read);
        }
        run_keys(chosen, read, deduplicate(std::move(values), read.line_of, io.meter), io, made);
    } else {
        run_keys(chosen, read, deduplicate(read.keys, read.line_of, io.meter), io, made);
    }
    return made;
}

// Runs the streaming version into four string streams. All four are supplied whether asked for or
// not, and those not asked for stay empty. The histograms flag keeps its default of true, so the
// returned reports are whole; if the run throws, the caller gets no partial output.
outputs run(const options& chosen) {
    std::ostringstream json = classic_stream();
    std::ostringstream csv = classic_stream();
    std::ostringstream svg = classic_stream();
    std::ostringstream html = classic_stream();
    run_io io{&json, &csv, &svg, &html, nullptr};
    outputs made = run(chosen, io);
    made.json = json.str();
    made.csv = csv.str();
    made.svg = svg.str();
    made.html = html.str();
    return made;
}

} // namespace spread
