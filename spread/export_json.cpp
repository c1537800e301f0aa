// SPDX-License-Identifier: MIT
#include "export_json.h"

#include <hashmap/layout_stats.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace spread {

namespace {

// Writes layout reports, and optionally timings, as one JSON document that goes to the stream
// piece by piece. The constructor writes the head and leaves the "reports" array open, each add()
// appends one element, and finish() closes the array and the document, so the calls must come in
// that order. Small parts are built as ordered trees, which keep their keys in the order written
// here, then dumped and re-indented to their depth; histograms are streamed by hand in the same
// layout. The flag first, shared by add() and finish(), decides on commas and on how the array
// closes.
nlohmann::ordered_json optional_number(const std::optional<double>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// A report's figures but its histogram and replay, which json_writer::add writes after them.
nlohmann::ordered_json report_json(const report& each) {
    const LayoutStats& stats = each.stats;
    nlohmann::ordered_json out;
    out["hash"] = each.hash;
    out["reduce"] = reduction_name(each.reduce);
    out["bucket_count"] = stats.bucket_count;
    out["entries"] = stats.size;
    out["load_factor"] = stats.load_factor;
    out["empty_buckets"] = stats.empty_buckets;
    out["expected_empty_buckets"] = stats.expected_empty_buckets;
    out["longest_chain"] = stats.longest_chain;
    out["mean_hit_compares"] = stats.mean_hit_compares;
    out["expected_hit_compares"] = stats.expected_hit_compares;
    out["quality"] = stats.quality;
    // Written as null whenever quality_z has no value, so the two are present or absent together.
    out["quality_sd"] = stats.quality_z ? nlohmann::ordered_json(stats.quality_sd) : nullptr;
    out["quality_z"] = optional_number(stats.quality_z);
    const bool test = stats.has_test();
    out["chi_square"] = test ? nlohmann::ordered_json(stats.chi_square) : nullptr;
    out["degrees_of_freedom"] = test ? nlohmann::ordered_json(stats.degrees_of_freedom) : nullptr;
    // Raised to smallest_p_value when below it, so a figure equal to that floor means "this or
    // less". A missing p-value is null and not the floor.
    out["p_value"] = stats.p_value
                         ? nlohmann::ordered_json(std::max(*stats.p_value, smallest_p_value))
                         : nullptr;
    out["hash_collisions"] = stats.hash_collisions;
    out["expected_hash_collisions"] = stats.expected_hash_collisions;
    out["reachable_buckets"] = stats.reachable_buckets;
    out["hash_gcd"] = stats.hash_gcd;
    out["extra_hit_compares_percent"] = optional_number(extra_hit_compares_percent(stats));
    const std::string verdict = layout_verdict(stats);
    out["verdict"] =
        verdict.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(verdict);
    return out;
}

// Gives null for a figure that was not timed. In a timed one, the ratio can still be null on its
// own.
nlohmann::ordered_json figure_json(const time_figure& figure) {
    if (!figure.timed()) {
        return nullptr;
    }
    return {{"median_ns", figure.median},
            {"min_ns", figure.min},
            {"max_ns", figure.max},
            {"resolved", figure.resolved},
            {"ratio", optional_number(figure.ratio)},
            {"rounds_ns", figure.rounds},
            {"measured_ns", figure.measured}};
}

nlohmann::ordered_json timing_json(const timing& times) {
    // Made an array explicitly so that an empty list of hashers is written as [] and not as null.
    nlohmann::ordered_json hashers = nlohmann::ordered_json::array();
    for (const hasher_times& each : times.hashers) {
        hashers.push_back({{"hash", each.hash},
                           {"throughput", figure_json(each.throughput)},
                           {"latency", figure_json(each.latency)},
                           {"hit", figure_json(each.hit)},
                           {"miss", figure_json(each.miss)}});
    }
    return {{"rounds", times.rounds},
            {"warmup", times.warmup},
            {"cpu", times.cpu},
            {"key_type", times.key_type},
            {"keys", times.keys},
            {"passes", times.passes},
            {"stored", times.stored},
            {"lookups", times.lookups},
            {"lookup_passes", times.lookup_passes},
            {"misses", times.misses},
            {"miss_passes", times.miss_passes},
            {"bucket_count", times.bucket_count},
            {"throughput_resolution_ns", times.throughput_resolution},
            {"latency_resolution_ns", times.latency_resolution},
            {"loop_throughput", figure_json(times.loop_throughput)},
            {"loop_latency", figure_json(times.loop_latency)},
            {"hashers", std::move(hashers)}};
}

// The program and its build, so that a figure can be reproduced.
nlohmann::ordered_json program_json() {
    const build_info build = this_build();
    nlohmann::ordered_json libraries = nlohmann::ordered_json::array();
    for (const hash_library& library : hash_libraries()) {
        libraries.push_back(
            {{"name", library.name},
             {"version", library.version.empty() ? nlohmann::ordered_json(nullptr)
                                                 : nlohmann::ordered_json(library.version)}});
    }
    return {{"name", "hashmap_spread"},   {"version", build.version},
            {"compiler", build.compiler}, {"build_type", build.build_type},
            {"flags", build.flags},       {"hash_libraries", std::move(libraries)}};
}

// File names need not be UTF-8; JSON strings must be.
std::string dumped(const nlohmann::ordered_json& value) {
    // Two spaces per level, which the hand-written parts of json_writer have to match. Non-ASCII
    // text stays as it is, and the replace handler puts U+FFFD for invalid UTF-8, where the
    // default handler would throw.
    return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// `text` with `indent` after each of its line ends.
void write_indented(std::ostream& out, std::string_view text, std::string_view indent) {
    // The text before the first line end gets no indent, since the caller has already placed the
    // cursor there, and nothing is added after the last line. With an indent of four spaces, "{\n
    // x\n}" keeps its brace in place, x moves to column six and the closing brace to column four.
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
        out << text.substr(0, end + 1) << indent;
        text.remove_prefix(end + 1);
    }
    out << text;
}

} // namespace

// Keeps the stream by reference, as streams can't be copied, so it must outlive the writer. What
// is written here is not yet valid JSON: it becomes so only once finish() has run.
json_writer::json_writer(std::ostream& stream, const input_summary& input)
    : out(stream) {
    nlohmann::ordered_json head;
    head["format"] = "hashmap_spread/1";
    head["input"] = {{"files", input.files},
                     {"lines", input.lines},
                     {"empty_lines", input.empty_lines},
                     {"keys", input.keys},
                     {"distinct_keys", input.distinct_keys}};
    head["program"] = program_json();
    head["reduce"] = input.reduce;
    nlohmann::ordered_json hashers = nlohmann::ordered_json::array();
    for (const hasher_info* info : input.hashers) {
        hashers.push_back({{"name", info->name},
                           {"keys", info->kind == key_kind::text ? "strings" : "integers"},
                           {"description", info->description},
                           {"library", info->library},
                           {"version", info->version},
                           {"definition", info->definition},
                           {"seeded_per_process", info->seeded_per_process}});
    }
    head["hashers"] = std::move(hashers);
    std::string text = dumped(head);
    // In indented output the last line end stands just before the outermost brace, so this cuts
    // both and leaves the last member ready for a comma.
    text.erase(text.rfind('\n')); // the closing brace, which finish() writes
    out << text << ",\n  \"reports\": [";
}

// Each report as an element of the document's array, written as the library would indent it.
// Its histogram goes out a row at a time: one long chain makes one long histogram, which as a
// tree would take many times the memory of all the rest.
void json_writer::add(const report& each) {
    std::string head = dumped(report_json(each));
    head.erase(head.rfind('\n')); // the closing brace, written after the rest
    // The separator goes before an element and not after it, because add() can't know whether
    // another report follows.
    out << (first ? "\n    " : ",\n    ");
    // The four spaces are the depth of an array element; with the dump's own two, the report's
    // keys land at column six, where "chain_lengths" and "replay" are written by hand below.
    write_indented(out, head, "    ");
    const LayoutStats& stats = each.stats;
    out << ",\n      \"chain_lengths\": [";
    // The index k is the chain length itself, and expected_chain_length_counts is read at the same
    // index, so it must be at least as long as chain_length_counts.
    for (std::size_t k = 0; k < stats.chain_length_counts.size(); ++k) {
        out << (k == 0 ? "\n" : ",\n") << "        {\n          \"length\": " << k
            << ",\n          \"buckets\": " << stats.chain_length_counts[k]
            << ",\n          \"expected\": "
            << dumped(nlohmann::ordered_json(stats.expected_chain_length_counts[k]))
            << "\n        }";
    }
    // An empty histogram closes on the same line as [], the way the library writes an empty array.
    out << (stats.chain_length_counts.empty() ? "]" : "\n      ]");
    // Without a replay the key is left out altogether, unlike the missing figures above, which are
    // written as null.
    if (each.replay) {
        const nlohmann::ordered_json replay = {{"operations", each.replay->operations},
                                               {"inserts", each.replay->inserts},
                                               {"lookups", each.replay->lookups},
                                               {"insert_compares", each.replay->insert_compares},
                                               {"lookup_compares", each.replay->lookup_compares}};
        out << ",\n      \"replay\": ";
        write_indented(out, dumped(replay), "      ");
    }
    out << "\n    }";
    first = false;
}

// To be called once, after the last add(). If no report was added, first is still true and the
// array closes as []. A null times leaves the "timing" key out.
void json_writer::finish(const timing* times) {
    out << (first ? "]" : "\n  ]");
    if (times != nullptr) {
        out << ",\n  \"timing\": ";
        write_indented(out, dumped(timing_json(*times)), "  ");
    }
    out << "\n}\n";
}

// Runs the same writer over a string stream, so the text matches what streaming the reports one by
// one gives. finish() gets no timing here, and the whole document is held in memory.
std::string make_json(const input_summary& input, const std::vector<report>& reports) {
    std::ostringstream out = classic_stream();
    json_writer writer(out, input);
    for (const report& each : reports) {
        writer.add(each);
    }
    writer.finish();
    return out.str();
}

} // namespace spread
