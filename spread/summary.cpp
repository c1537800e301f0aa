// SPDX-License-Identifier: MIT
#include "summary.h"

#include <hashmap/layout_stats.h>

#include <iomanip>
#include <string>

namespace spread {

namespace {

using hashmap_detail::fixed; // the report's own formatting, in the classic locale
using hashmap_detail::general;

bool is_prime(std::size_t m) {
    if (m < 2) {
        return false;
    }
    for (std::size_t d = 2; d * d <= m; ++d) {
        if (m % d == 0) {
            return false;
        }
    }
    return true;
}

std::string count_marks(std::size_t m) {
    const bool power_of_two = m > 0 && (m & (m - 1)) == 0;
    return std::string(is_prime(m) ? "p" : "") + (power_of_two ? "^" : "");
}

std::string p_value_text(const LayoutStats& stats, bool brief) {
    if (!stats.p_value) {
        return "-";
    }
    if (*stats.p_value < smallest_p_value) {
        return brief ? "<1e-300" : "below 1e-300";
    }
    return general(*stats.p_value, brief ? 2 : 3);
}

} // namespace

// One row per report in 80 columns; every field after the first starts with a space, so that
// a figure wider than its column shifts the row but never runs into its neighbour.
void write_summary(std::ostream& out, const std::vector<report>& reports) {
    const auto field = [&out](int width, const std::string& text) {
        out << ' ' << std::setw(width) << text;
    };
    out << "\n== summary ==\n" << std::left << std::setw(9) << "hash" << std::right;
    field(9, "buckets");
    field(2, "");
    field(5, "load");
    field(9, "empty");
    field(7, "longest");
    field(8, "cmp/hit");
    field(7, "quality");
    field(7, "z");
    field(8, "p-value");
    out << "\n";
    for (const report& each : reports) {
        const LayoutStats& stats = each.stats;
        out << std::left << std::setw(9) << each.hash << std::right;
        field(9, std::to_string(stats.bucket_count));
        out << ' ' << std::left << std::setw(2) << count_marks(stats.bucket_count) << std::right;
        field(5, general(static_cast<double>(stats.load_factor), 2));
        field(9, std::to_string(stats.empty_buckets));
        field(7, std::to_string(stats.longest_chain));
        field(8, fixed(stats.mean_hit_compares, 3));
        field(7, fixed(stats.quality, 3));
        field(7, stats.quality_z ? fixed(*stats.quality_z, 1) : "-");
        field(8, p_value_text(stats, true));
        out << "\n";
    }
    out << "p: a prime bucket count, ^: a power of two; z: the quality's distance from a random\n"
           "hash's in standard deviations (above 0 worse); p-value: a random hash's chance of\n"
           "spreading at least this unevenly.\n";
}

} // namespace spread
