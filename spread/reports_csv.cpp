// SPDX-License-Identifier: MIT
#include "reports_csv.h"

#include <hashmap/layout_stats.h>

#include "reduce.h"

#include <iomanip>
#include <sstream>

namespace spread {

namespace {

// An empty optional becomes an empty field, which keeps "no figure" apart from a figure of 0.
template <typename T>
std::string field(const std::optional<T>& value) {
    if (!value) {
        return "";
    }
    std::ostringstream out = classic_stream();
    // 17 significant digits are enough for a double to be read back as the same value; integers
    // are not affected by the precision.
    out << std::setprecision(17) << *value;
    return out.str();
}

template <typename T>
std::string field(const T& value) {
    // This does not call itself: for an optional argument the overload above is the more
    // specialized and wins.
    return field(std::optional<T>(value));
}

// Finds a hasher's times by name, the first match winning, or gives null when nothing was timed or
// no name matches. The pointer leads into `times`, so it holds only while that lives unchanged.
const hasher_times* times_of(const std::optional<timing>& times, const std::string& hash) {
    if (times) {
        for (const hasher_times& each : times->hashers) {
            if (each.hash == hash) {
                return &each;
            }
        }
    }
    return nullptr;
}

// A row's time fields, empty where `timed` is null or a figure was not timed.
void write_times(std::ostream& out, const hasher_times* timed, const std::optional<timing>& times) {
    // The order here must be that of the header's time columns: throughput, latency, hit, miss.
    for (const time_figure hasher_times::*figure :
         {&hasher_times::throughput, &hasher_times::latency, &hasher_times::hit,
          &hasher_times::miss}) {
        const time_figure* value = timed == nullptr ? nullptr : &(timed->*figure);
        if (value == nullptr || !value->timed()) {
            // Five commas for the five parts of a figure (ns, min_ns, max_ns, ratio, resolved), so
            // that the columns after it stay aligned.
            out << ",,,,,";
            continue;
        }
        out << ',' << field(value->median) << ',' << field(value->min) << ',' << field(value->max)
            << ',' << field(value->ratio) << ',' << (value->resolved ? "true" : "false");
    }
    // Reading times->rounds is sound only because a non-null `timed` was found inside `times`,
    // which therefore holds a value.
    out << ',' << (timed != nullptr ? field(times->rounds) : "");
}

} // namespace

// Writes one header line, then a row per report in the order given. Nothing ties a value to its
// column but position, so a column added, moved or dropped must change in the header and in the
// row together.
std::string make_reports_csv(const std::vector<report>& reports,
                             const std::optional<timing>& times) {
    std::ostringstream out = classic_stream();
    out << "hash,reduce,bucket_count,entries,load_factor,empty_buckets,expected_empty_buckets,"
           "longest_chain,mean_hit_compares,expected_hit_compares,extra_hit_compares_percent,"
           "quality,quality_sd,quality_z,chi_square,degrees_of_freedom,p_value,verdict,"
           "hash_collisions,expected_hash_collisions,reachable_buckets,hash_gcd,"
           "replay_operations,replay_inserts,replay_lookups,replay_insert_compares,"
           "replay_lookup_compares";
    // Four figures by five parts make 20 columns, from time_throughput_ns to time_miss_resolved,
    // in the order write_times fills them.
    for (const char* figure : {"throughput", "latency", "hit", "miss"}) {
        for (const char* part : {"ns", "min_ns", "max_ns", "ratio", "resolved"}) {
            out << ",time_" << figure << "_" << part;
        }
    }
    out << ",time_rounds\n";
    for (const report& each : reports) {
        const LayoutStats& stats = each.stats;
        const bool test = stats.has_test();
        std::optional<double> p_value;
        if (stats.p_value) {
            // A p-value below smallest_p_value is written as that floor; one that is absent stays
            // an empty field.
            p_value = std::max(*stats.p_value, smallest_p_value);
        }
        // Some figures count only beside another: quality_sd is left empty without a quality_z,
        // and chi_square and degrees_of_freedom without a test, so that a placeholder number is
        // not read as a result.
        out << each.hash << ',' << reduction_name(each.reduce) << ',' << stats.bucket_count << ','
            << stats.size << ',' << field(static_cast<double>(stats.load_factor)) << ','
            << stats.empty_buckets << ',' << field(stats.expected_empty_buckets) << ','
            << stats.longest_chain << ',' << field(stats.mean_hit_compares) << ','
            << field(stats.expected_hit_compares) << ',' << field(extra_hit_compares_percent(stats))
            << ',' << field(stats.quality) << ','
            << (stats.quality_z ? field(stats.quality_sd) : "") << ',' << field(stats.quality_z)
            << ',' << (test ? field(stats.chi_square) : "") << ','
            << (test ? field(stats.degrees_of_freedom) : "") << ',' << field(p_value) << ','
            << layout_verdict(stats) << ',' << stats.hash_collisions << ','
            << field(stats.expected_hash_collisions) << ',' << stats.reachable_buckets << ','
            << stats.hash_gcd;
        const std::optional<replay_counts>& replayed = each.replay;
        // Without a replay these five fields are empty, while a replay that met no repeated key
        // writes 0 for its lookups. The order follows the header's replay columns.
        for (const std::size_t replay_counts::*count :
             {&replay_counts::operations, &replay_counts::inserts, &replay_counts::lookups,
              &replay_counts::insert_compares, &replay_counts::lookup_compares}) {
            out << ',' << (replayed ? field((*replayed).*count) : "");
        }
        // The times only on the reports of the bucket count the maps were timed with.
        write_times(out,
                    times && times->bucket_count == stats.bucket_count ? times_of(times, each.hash)
                                                                       : nullptr,
                    times);
        out << "\n";
    }
    return out.str();
}

} // namespace spread
