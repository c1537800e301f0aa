// LayoutStats: measurements of how a HashMap's keys spread over its buckets, beside what a
// perfectly random hash would give for the same numbers of entries and buckets.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_LAYOUT_STATS_H
#define HASHMAP_LAYOUT_STATS_H

#include "hash_map.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iomanip>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// With n = size, m = bucket_count and L_i the length of chain i. Under a random hash each key
// picks a bucket uniformly and independently, so a chain's length is Binomial(n, 1/m).
struct LayoutStats {      // NOLINT(readability-identifier-naming): CamelCase, as users know it
    std::size_t size = 0; // n
    std::size_t bucket_count = 0;  // m
    std::size_t empty_buckets = 0; // buckets with L_i = 0
    std::size_t longest_chain = 0; // max L_i
    // Element k: the number of buckets whose chain holds exactly k entries; longest_chain + 1
    // elements (none for a map without buckets).
    std::vector<std::size_t> chain_length_counts;
    // The average number of key comparisons a lookup makes to find each stored key:
    // (sum of L_i (L_i + 1) / 2) / n; 0 when n is 0.
    double mean_hit_compares = 0;

    // What a random hash gives on average: m (1 - 1/m)^n empty buckets; element k of the counts
    // m C(n, k) (1/m)^k (1 - 1/m)^(n - k), as long as chain_length_counts; and 1 + (n - 1) / 2m
    // comparisons per hit (0 when n is 0).
    double expected_empty_buckets = 0;
    std::vector<double> expected_chain_length_counts;
    double expected_hit_compares = 0;

    // mean_hit_compares / expected_hit_compares: 1 is as even as a random hash, above 1 worse,
    // below 1 better; 0 when n is 0.
    double quality = 0;
};

namespace hashmap_detail {

// m C(n, k) (1/m)^k (1 - 1/m)^(n - k), in log space so that n and m up to 10^8 and beyond stay
// finite and accurate; exact for m = 1, where every key is in the one bucket, and for k = n = 0.
// log C(n, k) is summed term by term for short chains, where the difference of two lgamma values
// near 10^9 would lose seven digits, and taken from lgamma for long ones.
inline double expected_buckets_with(std::size_t k, std::size_t n, std::size_t m) {
    constexpr std::size_t summed_terms = 64;
    if (k > n) {
        return 0;
    }
    if (m == 1) {
        return k == n ? 1 : 0;
    }
    const auto kd = static_cast<double>(k);
    const auto nd = static_cast<double>(n);
    const auto md = static_cast<double>(m);
    double log_choose = 0;
    if (k <= summed_terms) {
        for (std::size_t i = 0; i < k; ++i) {
            log_choose += std::log(static_cast<double>(n - i) / static_cast<double>(i + 1));
        }
    } else {
        log_choose = std::lgamma(nd + 1) - std::lgamma(kd + 1) - std::lgamma(nd - kd + 1);
    }
    return md * std::exp(log_choose - kd * std::log(md) + (nd - kd) * std::log1p(-1 / md));
}

} // namespace hashmap_detail

// Measures `map` in one pass over its buckets and chains: O(size() + bucket_count()).
template <typename K, typename M, typename H>
LayoutStats layout_stats(const HashMap<K, M, H>& map) {
    LayoutStats stats;
    stats.size = map.size();
    stats.bucket_count = map.bucket_count();
    if (stats.bucket_count == 0) {
        return stats;
    }
    long double compares = 0;
    for (std::size_t index = 0; index < stats.bucket_count; ++index) {
        const std::size_t length = map.bucket_size(index);
        if (length >= stats.chain_length_counts.size()) {
            stats.chain_length_counts.resize(length + 1, 0);
        }
        ++stats.chain_length_counts[length];
        compares += static_cast<long double>(length) * static_cast<long double>(length + 1) / 2;
    }
    stats.empty_buckets = stats.chain_length_counts[0];
    stats.longest_chain = stats.chain_length_counts.size() - 1;

    const std::size_t n = stats.size;
    const std::size_t m = stats.bucket_count;
    stats.expected_empty_buckets = hashmap_detail::expected_buckets_with(0, n, m);
    stats.expected_chain_length_counts.reserve(stats.chain_length_counts.size());
    for (std::size_t k = 0; k < stats.chain_length_counts.size(); ++k) {
        stats.expected_chain_length_counts.push_back(
            hashmap_detail::expected_buckets_with(k, n, m));
    }
    if (n > 0) {
        stats.mean_hit_compares = static_cast<double>(compares / static_cast<long double>(n));
        stats.expected_hit_compares = 1 + static_cast<double>(n - 1) / (2 * static_cast<double>(m));
        stats.quality = stats.mean_hit_compares / stats.expected_hit_compares;
    }
    return stats;
}

// Writes a report for people, in plain ASCII within 80 columns: one figure per line, its name
// first and what a random hash gives beside it, then a histogram of chain lengths, observed beside
// expected. The stream's format state (flags, precision, width, fill, locale) is neither read nor
// changed.
inline void write_layout_report(std::ostream& out, const LayoutStats& stats) {
    constexpr std::size_t histogram_rows = 12; // lengths from here on share the last row
    constexpr int bar_width = 40;

    std::ostringstream text; // formatted apart, so that `out`'s state plays no part
    text.imbue(std::locale::classic());
    text << std::fixed;
    const double load = stats.bucket_count == 0 ? 0.0
                                                : static_cast<double>(stats.size) /
                                                      static_cast<double>(stats.bucket_count);
    text << "entries: " << stats.size << "\n";
    text << "buckets: " << stats.bucket_count << " (load factor: " << std::setprecision(2) << load
         << ")\n";
    text << "empty buckets: " << stats.empty_buckets << " (random hash: " << std::setprecision(1)
         << stats.expected_empty_buckets << ")\n";
    text << "longest chain: " << stats.longest_chain << "\n";
    text << "comparisons per hit: " << std::setprecision(3) << stats.mean_hit_compares
         << " (random hash: " << stats.expected_hit_compares << ")\n";
    text << "quality: " << stats.quality
         << " (1 is a random hash's spread, above 1 worse, below 1 better)\n";

    if (!stats.chain_length_counts.empty()) {
        // Rows of observed and expected counts, the last one gathering the long chains; a random
        // hash's tail is what its first rows leave of the m buckets.
        const std::size_t rows = std::min(stats.chain_length_counts.size(), histogram_rows);
        std::vector<double> observed(rows, 0);
        std::vector<double> expected(rows, 0);
        double expected_before_last = 0;
        for (std::size_t k = 0; k < stats.chain_length_counts.size(); ++k) {
            const std::size_t row = std::min(k, rows - 1);
            observed[row] += static_cast<double>(stats.chain_length_counts[k]);
            if (row < rows - 1) {
                expected[row] = stats.expected_chain_length_counts[k];
                expected_before_last += expected[row];
            }
        }
        expected[rows - 1] =
            rows < stats.chain_length_counts.size()
                ? std::max(0.0, static_cast<double>(stats.bucket_count) - expected_before_last)
                : stats.expected_chain_length_counts[rows - 1];
        const double widest = std::max(*std::max_element(observed.begin(), observed.end()),
                                       *std::max_element(expected.begin(), expected.end()));
        const auto columns = [&](double count) {
            return widest <= 0 ? 0 : static_cast<int>(std::lround(count / widest * bar_width));
        };

        text << "\nchain length: buckets (random hash)   # observed, | random hash\n";
        for (std::size_t row = 0; row < rows; ++row) {
            const bool gathered = row == rows - 1 && rows < stats.chain_length_counts.size();
            std::string label = std::to_string(row) + (gathered ? "+" : "");
            text << std::setw(5) << label << ": " << std::setw(10)
                 << static_cast<unsigned long long>(observed[row]) << " (" << std::setw(10)
                 << std::setprecision(1) << expected[row] << ") ";
            const int filled = columns(observed[row]);
            const int marker = columns(expected[row]);
            std::string bar(static_cast<std::size_t>(std::max(filled, marker + 1)), ' ');
            std::fill_n(bar.begin(), filled, '#');
            bar[static_cast<std::size_t>(marker)] = '|';
            text << bar.erase(bar.find_last_not_of(' ') + 1) << "\n";
        }
    }
    const std::string report = text.str();
    out.write(report.data(), static_cast<std::streamsize>(report.size()));
}

#endif // HASHMAP_LAYOUT_STATS_H
