// SPDX-License-Identifier: MIT
#include "summary.h"

#include <hashmap/layout_stats.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iomanip>
#include <locale>
#include <sstream>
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

// Two significant digits in scientific notation: "2.6e+08".
std::string scientific(double value) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::scientific << std::setprecision(1) << value;
    return text.str();
}

// Large costs as the factor they are ("×2646" for +264,500 %), so that they keep the column
// narrow.
std::string cost_column(const LayoutStats& stats) {
    constexpr double largest_percent = 999.95;
    const std::optional<double> cost = extra_hit_compares_percent(stats);
    if (!cost) {
        return "-";
    }
    if (*cost < largest_percent) {
        return hashmap_detail::cost_text(*cost);
    }
    const double factor = 1 + *cost / 100;
    return "\u00d7" + (factor < 99.95     ? fixed(factor, 1)
                       : factor < 99999.5 ? fixed(factor, 0)
                                          : scientific(factor));
}

// A figure of a few decimals, fewer as it grows, so that a poor hash's stays narrow.
std::string narrow(double value, int decimals) {
    const double size = std::abs(value);
    if (size >= 99999.5) {
        return scientific(value);
    }
    return fixed(value, size >= 999.95 ? 0 : size >= 99.995 ? std::min(decimals, 1) : decimals);
}

std::string z_column(const LayoutStats& stats) {
    if (!stats.quality_z) {
        return "-";
    }
    return std::abs(*stats.quality_z) < 9999.95 ? fixed(*stats.quality_z, 1)
                                                : scientific(*stats.quality_z);
}

// Full-hash collisions, with "!" where they are well beyond a random hash's.
std::string collisions_column(const LayoutStats& stats) {
    return std::to_string(stats.hash_collisions) + (excess_hash_collisions(stats) ? "!" : "");
}

// The share of the buckets that can be reached, "all" where every one can.
std::string reach_column(const LayoutStats& stats) {
    if (stats.size == 0 || stats.reachable_buckets >= stats.bucket_count) {
        return "all";
    }
    const double percent = 100.0 * static_cast<double>(stats.reachable_buckets) /
                           static_cast<double>(stats.bucket_count);
    const std::string written = general(percent, 2);
    return (written == "100" ? ">99" : written) + "%" + (unreachable_buckets(stats) ? "!" : "");
}

// Columns on a terminal: UTF-8's continuation bytes take none.
std::size_t columns_of(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xc0U) != 0x80U;
    }));
}

} // namespace

// One row per report, within 100 columns as long as the counts fit their usual widths. Each
// column is as wide as its widest figure, so that a wide one widens its column rather than
// shifting the rest of its row.
void write_summary(std::ostream& out, const std::vector<report>& reports) {
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"hash", "buckets", "", "load", "empty", "chain", "cmp/hit", "quality", "z",
                    "p-value", "verdict", "cost", "coll", "reach"});
    for (const report& each : reports) {
        const LayoutStats& stats = each.stats;
        rows.push_back({each.hash, std::to_string(stats.bucket_count),
                        count_marks(stats.bucket_count),
                        general(static_cast<double>(stats.load_factor), 2),
                        std::to_string(stats.empty_buckets), std::to_string(stats.longest_chain),
                        narrow(stats.mean_hit_compares, 3), narrow(stats.quality, 3),
                        z_column(stats), p_value_text(stats), verdict_word(stats),
                        cost_column(stats), collisions_column(stats), reach_column(stats)});
    }
    // The headings' widths at least, and room for the usual names and z.
    std::vector<std::size_t> widths(rows.front().size(), 0);
    widths[0] = 8;
    widths[8] = 5;
    for (const std::vector<std::string>& row : rows) {
        for (std::size_t column = 0; column < row.size(); ++column) {
            widths[column] = std::max(widths[column], columns_of(row[column]));
        }
    }
    out << "\n== summary ==\n";
    for (const std::vector<std::string>& row : rows) {
        std::string line;
        for (std::size_t column = 0; column < row.size(); ++column) {
            const std::string padding(widths[column] - columns_of(row[column]), ' ');
            const bool left = column == 0 || column == 2 || column == 10; // names and words
            if (column > 0) {
                line += ' ';
            }
            line += left ? row[column] + padding : padding + row[column];
        }
        line.erase(line.find_last_not_of(' ') + 1);
        out << line << "\n";
    }
    out << "p: a prime bucket count, ^: a power of two; chain: the longest; z: the quality's\n"
           "distance from a random hash's in standard deviations (above 0 worse); p-value: a\n"
           "random hash's chance of spreading at least this unevenly; verdict: worse, better\n"
           "or as even (random) at the 1 % level; cost: the comparisons per hit beyond a\n"
           "random hash's (\u00d7N: N times as many); coll: keys whose full hash an earlier key\n"
           "has (!: far more than a random 64-bit hash's); reach: the buckets a key can\n"
           "reach (!: a tenth or more out of reach, and fewer left than keys).\n";
}

} // namespace spread
