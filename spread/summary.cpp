// SPDX-License-Identifier: MIT
#include "summary.h"

#include <hashmap/layout_stats.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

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

// One row per report, in 80 columns as long as the figures fit their usual widths. Each column
// is as wide as its widest figure, so that a wide one widens its column rather than shifting
// the rest of its row.
void write_summary(std::ostream& out, const std::vector<report>& reports) {
    std::vector<std::vector<std::string>> rows;
    rows.push_back(
        {"hash", "buckets", "", "load", "empty", "longest", "cmp/hit", "quality", "z", "p-value"});
    for (const report& each : reports) {
        const LayoutStats& stats = each.stats;
        rows.push_back(
            {each.hash, std::to_string(stats.bucket_count), count_marks(stats.bucket_count),
             general(static_cast<double>(stats.load_factor), 2),
             std::to_string(stats.empty_buckets), std::to_string(stats.longest_chain),
             fixed(stats.mean_hit_compares, 3), fixed(stats.quality, 3),
             stats.quality_z ? fixed(*stats.quality_z, 1) : "-", p_value_text(stats, true)});
    }
    std::vector<std::size_t> widths{9, 9, 2, 5, 9, 7, 8, 7, 7, 8};
    for (const std::vector<std::string>& row : rows) {
        for (std::size_t column = 0; column < row.size(); ++column) {
            widths[column] = std::max(widths[column], row[column].size());
        }
    }
    out << "\n== summary ==\n";
    for (const std::vector<std::string>& row : rows) {
        std::string line;
        for (std::size_t column = 0; column < row.size(); ++column) {
            const std::string padding(widths[column] - row[column].size(), ' ');
            const bool left = column == 0 || column == 2; // the name and the marks
            if (column > 0) {
                line += ' ';
            }
            line += left ? row[column] + padding : padding + row[column];
        }
        out << line << "\n";
    }
    out << "p: a prime bucket count, ^: a power of two; z: the quality's distance from a random\n"
           "hash's in standard deviations (above 0 worse); p-value: a random hash's chance of\n"
           "spreading at least this unevenly.\n";
}

} // namespace spread
