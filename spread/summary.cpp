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

// Brief, and never rounded to 0 or 1: a p-value of 0.997 is not certainty.
std::string p_value_text(const LayoutStats& stats) {
    if (!stats.p_value) {
        return "-";
    }
    if (*stats.p_value < smallest_p_value) {
        return "<1e-300";
    }
    std::string written = general(*stats.p_value, 2);
    if (written == "1") {
        written = ">0.99";
    }
    return written;
}

// The verdict in a word: worse, better or as even as a random hash ("random"), "-" without.
std::string verdict_word(const LayoutStats& stats) {
    const std::string verdict = layout_verdict(stats);
    if (verdict.empty()) {
        return "-";
    }
    return verdict[0] == 'l' ? "worse" : verdict[0] == 'm' ? "better" : "random";
}

std::string cost_column(const LayoutStats& stats) {
    const std::optional<double> cost = extra_hit_compares_percent(stats);
    return cost ? hashmap_detail::cost_text(*cost) : "-";
}

} // namespace

// One row per report, in 80 columns as long as the figures fit their usual widths. Each column
// is as wide as its widest figure, so that a wide one widens its column rather than shifting
// the rest of its row.
void write_summary(std::ostream& out, const std::vector<report>& reports) {
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"hash", "buckets", "", "load", "empty", "longest", "cmp/hit", "quality", "z",
                    "p-value", "verdict", "cost"});
    for (const report& each : reports) {
        const LayoutStats& stats = each.stats;
        rows.push_back({each.hash, std::to_string(stats.bucket_count),
                        count_marks(stats.bucket_count),
                        general(static_cast<double>(stats.load_factor), 2),
                        std::to_string(stats.empty_buckets), std::to_string(stats.longest_chain),
                        fixed(stats.mean_hit_compares, 3), fixed(stats.quality, 3),
                        stats.quality_z ? fixed(*stats.quality_z, 1) : "-", p_value_text(stats),
                        verdict_word(stats), cost_column(stats)});
    }
    std::vector<std::size_t> widths{9, 9, 2, 5, 9, 7, 8, 7, 7, 8, 7, 8};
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
            const bool left = column == 0 || column == 2 || column == 10; // names and words
            if (column > 0) {
                line += ' ';
            }
            line += left ? row[column] + padding : padding + row[column];
        }
        out << line << "\n";
    }
    out << "p: a prime bucket count, ^: a power of two; z: the quality's distance from a random\n"
           "hash's in standard deviations (above 0 worse); p-value: a random hash's chance of\n"
           "spreading at least this unevenly; verdict: worse, better or as even (random) at\n"
           "the 1 % level; cost: the comparisons per hit beyond a random hash's.\n";
}

} // namespace spread
