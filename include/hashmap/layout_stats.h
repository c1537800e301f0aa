// LayoutStats: measurements of how keys spread over the buckets of a HashMap, beside what a
// perfectly random hash would give for the same numbers of keys and buckets, with the figures
// that say how far from random a spread is and why.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_LAYOUT_STATS_H
#define HASHMAP_LAYOUT_STATS_H

#include "hash_map.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <iterator>
#include <locale>
#include <numeric>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// With n = size, m = bucket_count, b_i the length of chain i and lambda = n / m. Under a random
// hash each key picks a bucket uniformly and independently, so a chain's length is
// Binomial(n, 1/m); every "expected" figure below is that model's.
struct LayoutStats {      // NOLINT(readability-identifier-naming): CamelCase, as users know it
    std::size_t size = 0; // n
    std::size_t bucket_count = 0;  // m
    float load_factor = 0;         // n / m in single precision, as HashMap::load_factor()
    std::size_t empty_buckets = 0; // buckets with b_i = 0
    std::size_t longest_chain = 0; // max b_i
    // Element k: the number of buckets whose chain holds exactly k entries; longest_chain + 1
    // elements (none without buckets).
    std::vector<std::size_t> chain_length_counts;
    // The average number of key comparisons a lookup makes to find each stored key:
    // (sum of b_i (b_i + 1) / 2) / n; 0 when n is 0.
    double mean_hit_compares = 0;

    // What a random hash gives on average: m (1 - 1/m)^n empty buckets; element k of the counts
    // m C(n, k) (1/m)^k (1 - 1/m)^(n - k), as long as chain_length_counts; and 1 + (n - 1) / 2m
    // comparisons per hit (0 when n is 0).
    double expected_empty_buckets = 0;
    std::vector<double> expected_chain_length_counts;
    double expected_hit_compares = 0;

    // mean_hit_compares / expected_hit_compares, which equals (chi_square + n + m) / (n + 2m - 1):
    // 1 is as even as a random hash on average, above 1 worse, below 1 better; 0 when n is 0.
    double quality = 0;
    // A random hash's standard deviation of the quality, sqrt(2 (m - 1)(1 - 1/n)) / (n + 2m - 1),
    // 0 when n <= 1 or m <= 1 (the quality is then the same for every hash); and how many of
    // them this quality lies above 1, absent when the deviation is 0.
    double quality_sd = 0;
    std::optional<double> quality_z;

    // Pearson's statistic sum (b_i - lambda)^2 / lambda on m - 1 degrees of freedom (0 and 0
    // without a test, see has_test()). p_value, P(chi-square >= observed) under a random hash, is
    // left to a caller with a chi-square distribution at hand; this header computes none.
    double chi_square = 0;
    std::size_t degrees_of_freedom = 0;
    std::optional<double> p_value;

    // Keys whose full 64-bit hash equals an earlier key's (n minus the distinct hash values),
    // beside a random 64-bit hash's n - 2^64 (1 - (1 - 2^-64)^n).
    std::size_t hash_collisions = 0;
    double expected_hash_collisions = 0;
    // Every hash is h_min + k * hash_gcd, hash_gcd being the gcd of all h - h_min (0 when all
    // hashes are equal), so no more than reachable_buckets buckets can ever receive a key.
    std::uint64_t hash_gcd = 0;
    std::size_t reachable_buckets = 0;
    std::uint64_t highest_hash = 0; // how many bits the hashes take

    // A spread can be tested against a random hash only with a key and two buckets.
    bool has_test() const { return size > 0 && bucket_count > 1; }
};

// One row of the report's histogram: the buckets whose chain length lies in [first, last] (or is
// first or more, for the tail), observed and expected.
struct histogram_row {
    std::size_t first = 0;
    std::size_t last = 0;
    bool tail = false;
    std::size_t buckets = 0;
    double expected = 0;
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

// The most likely chain length under a random hash, floor((n + 1) / m), where the terms above
// stop rising and start falling.
inline std::size_t likeliest_length(std::size_t n, std::size_t m) {
    return m == 1 ? n : static_cast<std::size_t>((static_cast<unsigned long long>(n) + 1) / m);
}

// The sum of expected_buckets_with(k, n, m) over k in [first, last]. The terms rise up to the
// likeliest length and fall after it, so each side is summed from its large end and stops once
// its terms no longer change the sum: a range of a million lengths far out in a tail costs a
// handful of terms.
inline double expected_buckets_between(std::size_t first, std::size_t last, std::size_t n,
                                       std::size_t m) {
    constexpr double negligible = 1e-18;
    last = std::min(last, n);
    if (first > last) {
        return 0;
    }
    const std::size_t mode = likeliest_length(n, m);
    double sum = 0;
    for (std::size_t k = std::max(first, mode); k <= last; ++k) { // falling terms
        const double term = expected_buckets_with(k, n, m);
        sum += term;
        if (term <= negligible * sum || term == 0) {
            break;
        }
    }
    if (first < mode) {
        for (std::size_t k = std::min(last, mode - 1) + 1; k-- > first;) { // rising terms, reversed
            const double term = expected_buckets_with(k, n, m);
            sum += term;
            if (term <= negligible * sum || term == 0) {
                break;
            }
        }
    }
    return sum;
}

// The hash figures of a set of distinct keys' hashes.
struct hash_figures {
    std::size_t collisions = 0;
    double expected_collisions = 0;
    std::uint64_t lowest = 0;
    std::uint64_t highest = 0;
    std::uint64_t gcd = 0;
};

// Least significant byte first, skipping the bytes that every value shares (all but the low
// ones for a poor hash): O(n) per byte where std::sort would take O(n log n).
inline void radix_sort(std::vector<std::uint64_t>& values) {
    constexpr unsigned digit_bits = 8;
    constexpr std::size_t digits = std::size_t{1} << digit_bits;
    std::vector<std::uint64_t> sorted(values.size());
    for (unsigned shift = 0; shift < 64; shift += digit_bits) {
        std::vector<std::size_t> starts(digits + 1, 0);
        for (const std::uint64_t value : values) {
            ++starts[((value >> shift) & (digits - 1)) + 1];
        }
        if (std::find(starts.begin(), starts.end(), values.size()) != starts.end()) {
            continue; // every value has the same digit here
        }
        std::partial_sum(starts.begin(), starts.end(), starts.begin());
        for (const std::uint64_t value : values) {
            sorted[starts[(value >> shift) & (digits - 1)]++] = value;
        }
        values.swap(sorted);
    }
}

// The chain-length counts of `bucket_count` buckets that hold keys in the buckets `indices`,
// in O(n) memory however many buckets there are: once sorted, each run of equal indices is one
// occupied bucket, and every other bucket is empty.
inline std::vector<std::size_t> counts_of_occupied(std::vector<std::uint64_t> indices,
                                                   std::size_t bucket_count) {
    radix_sort(indices);
    std::vector<std::size_t> counts(1, bucket_count);
    for (std::size_t first = 0; first < indices.size();) {
        std::size_t last = first + 1;
        while (last < indices.size() && indices[last] == indices[first]) {
            ++last;
        }
        if (last - first >= counts.size()) {
            counts.resize(last - first + 1, 0);
        }
        ++counts[last - first];
        --counts[0];
        first = last;
    }
    return counts;
}

// O(n) per byte of the hashes, for the distinct values need a sorted copy.
inline hash_figures figures_of_hashes(std::vector<std::uint64_t> hashes) {
    hash_figures figures;
    if (hashes.empty()) {
        return figures;
    }
    const auto n = static_cast<double>(hashes.size());
    // n (n - 1) / 2^65 - n (n - 1)(n - 2) / (6 2^128): the first terms of the exact form, which
    // cancels to nothing in double precision.
    figures.expected_collisions =
        std::ldexp(n * (n - 1), -65) - std::ldexp(n * (n - 1) * (n - 2) / 6, -128);
    radix_sort(hashes);
    const auto distinct = static_cast<std::size_t>(
        std::distance(hashes.begin(), std::unique(hashes.begin(), hashes.end())));
    figures.collisions = hashes.size() - distinct;
    figures.lowest = hashes.front();
    figures.highest = hashes[distinct - 1];
    for (std::size_t i = 1; i < distinct && figures.gcd != 1; ++i) {
        figures.gcd = std::gcd(figures.gcd, hashes[i] - figures.lowest);
    }
    return figures;
}

// At most min(m / gcd(m, g), (h_max - h_min) / g + 1) buckets: h_min + k g modulo m takes
// m / gcd(m, g) values, and there are only so many multiples of g in the range of the hashes.
inline std::size_t reachable_buckets(const hash_figures& figures, std::size_t m) {
    if (figures.gcd == 0) {
        return 1;
    }
    const std::uint64_t residues = m / std::gcd(static_cast<std::uint64_t>(m), figures.gcd);
    const std::uint64_t steps = (figures.highest - figures.lowest) / figures.gcd; // one fewer
    return static_cast<std::size_t>(steps < residues ? steps + 1 : residues);
}

// Everything but the hash figures from n, m and chain_length_counts, so that a map and its
// keys' hashes, which give the same counts, give the same figures bit for bit.
inline void finish_from_counts(LayoutStats& stats) {
    const std::size_t n = stats.size;
    const std::size_t m = stats.bucket_count;
    stats.load_factor = m == 0 ? 0.0F : static_cast<float>(n) / static_cast<float>(m);
    if (m == 0) {
        return;
    }
    long double compares = 0;
    long double squares = 0;
    for (std::size_t k = 0; k < stats.chain_length_counts.size(); ++k) {
        const auto length = static_cast<long double>(k);
        const auto buckets = static_cast<long double>(stats.chain_length_counts[k]);
        compares += buckets * length * (length + 1) / 2;
        squares += buckets * length * length;
    }
    stats.empty_buckets = stats.chain_length_counts[0];
    stats.longest_chain = stats.chain_length_counts.size() - 1;

    stats.expected_empty_buckets = expected_buckets_with(0, n, m);
    stats.expected_chain_length_counts.reserve(stats.chain_length_counts.size());
    for (std::size_t k = 0; k < stats.chain_length_counts.size(); ++k) {
        stats.expected_chain_length_counts.push_back(expected_buckets_with(k, n, m));
    }
    if (n == 0) {
        return;
    }
    const auto nd = static_cast<double>(n);
    const auto md = static_cast<double>(m);
    stats.mean_hit_compares = static_cast<double>(compares / static_cast<long double>(n));
    stats.expected_hit_compares = 1 + (nd - 1) / (2 * md);
    stats.quality = stats.mean_hit_compares / stats.expected_hit_compares;
    if (m > 1) {
        // sum (b_i - lambda)^2 / lambda = m sum b_i^2 / n - n
        stats.chi_square = static_cast<double>(static_cast<long double>(m) * squares /
                                                   static_cast<long double>(n) -
                                               static_cast<long double>(n));
        stats.degrees_of_freedom = m - 1;
    }
    if (n > 1 && m > 1) {
        stats.quality_sd = std::sqrt(2 * (md - 1) * (1 - 1 / nd)) / (nd + 2 * md - 1);
        stats.quality_z = (stats.quality - 1) / stats.quality_sd;
    }
}

inline void add_hash_figures(LayoutStats& stats, const hash_figures& figures) {
    stats.hash_collisions = figures.collisions;
    stats.expected_hash_collisions = figures.expected_collisions;
    stats.hash_gcd = figures.gcd;
    stats.highest_hash = figures.highest;
    stats.reachable_buckets = stats.bucket_count == 0 || stats.size == 0
                                  ? 0
                                  : reachable_buckets(figures, stats.bucket_count);
}

} // namespace hashmap_detail

// The hashes of a set of distinct keys, measured for any bucket count without building a map:
// each report costs O(n + m) time and O(min(n, m)) memory, the hash figures O(n) once.
class KeyHashes {
public:
    // `values` holds one hash per distinct key.
    explicit KeyHashes(std::vector<std::uint64_t> values)
        : figures(hashmap_detail::figures_of_hashes(values))
        , hashes(std::move(values)) {}

    // The hashes of the distinct keys [first, last) under `hash`.
    template <typename InputIt, typename Hash>
    KeyHashes(InputIt first, InputIt last, const Hash& hash)
        : KeyHashes(hash_all(first, last, hash)) {}

    // Exactly what layout_stats gives for a HashMap with `bucket_count` buckets holding these
    // keys. bucket_count 0 describes a map without buckets.
    LayoutStats layout(std::size_t bucket_count) const {
        LayoutStats stats;
        stats.size = hashes.size();
        stats.bucket_count = bucket_count;
        if (bucket_count > hashes.size()) {
            // Far more buckets than keys: only the occupied ones count, found by sorting the
            // keys' bucket indices, in O(n) memory where a length per bucket would take O(m).
            std::vector<std::uint64_t> indices;
            indices.reserve(hashes.size());
            for (const std::uint64_t hash : hashes) {
                indices.push_back(hash % bucket_count);
            }
            stats.chain_length_counts =
                hashmap_detail::counts_of_occupied(std::move(indices), bucket_count);
        } else if (bucket_count > 0) {
            const std::vector<std::size_t> lengths = chain_lengths(bucket_count);
            stats.chain_length_counts.assign(*std::max_element(lengths.begin(), lengths.end()) + 1,
                                             0);
            for (const std::size_t length : lengths) {
                ++stats.chain_length_counts[length];
            }
        }
        hashmap_detail::finish_from_counts(stats);
        hashmap_detail::add_hash_figures(stats, figures);
        return stats;
    }

    // The length of each chain of a map with `bucket_count` buckets holding these keys.
    // Precondition: bucket_count > 0.
    std::vector<std::size_t> chain_lengths(std::size_t bucket_count) const {
        std::vector<std::size_t> lengths(bucket_count, 0);
        for (const std::uint64_t hash : hashes) {
            ++lengths[hash % bucket_count];
        }
        return lengths;
    }

    const std::vector<std::uint64_t>& values() const { return hashes; }

private:
    template <typename InputIt, typename Hash>
    static std::vector<std::uint64_t> hash_all(InputIt first, InputIt last, const Hash& hash) {
        std::vector<std::uint64_t> values;
        for (; first != last; ++first) {
            values.push_back(static_cast<std::uint64_t>(hash(*first)));
        }
        return values;
    }

    hashmap_detail::hash_figures figures;
    std::vector<std::uint64_t> hashes;
};

// The layout that the distinct keys [first, last) would have in a HashMap with `bucket_count`
// buckets and hasher `hash`, in O(n + m) and without the map: equal field by field to
// layout_stats of that map.
template <typename InputIt, typename Hash>
LayoutStats layout_stats_of(InputIt first, InputIt last, const Hash& hash,
                            std::size_t bucket_count) {
    return KeyHashes(first, last, hash).layout(bucket_count);
}

// Measures `map`: one pass over its buckets and chains, and the hashes of its keys sorted once.
template <typename K, typename M, typename H>
LayoutStats layout_stats(const HashMap<K, M, H>& map) {
    LayoutStats stats;
    stats.size = map.size();
    stats.bucket_count = map.bucket_count();
    for (std::size_t index = 0; index < stats.bucket_count; ++index) {
        const std::size_t length = map.bucket_size(index);
        if (length >= stats.chain_length_counts.size()) {
            stats.chain_length_counts.resize(length + 1, 0);
        }
        ++stats.chain_length_counts[length];
    }
    hashmap_detail::finish_from_counts(stats);
    std::vector<std::uint64_t> hashes;
    hashes.reserve(map.size());
    const H hasher = map.hash_function();
    for (const auto& entry : map) {
        hashes.push_back(static_cast<std::uint64_t>(hasher(entry.first)));
    }
    hashmap_detail::add_hash_figures(stats, hashmap_detail::figures_of_hashes(std::move(hashes)));
    return stats;
}

// What the spread says of the hash, from the p-value (two-sided at 1 %): "less even than a
// random hash", "more even than a random hash" or "as even as a random hash"; empty without a
// test or a p-value.
inline std::string layout_verdict(const LayoutStats& stats) {
    constexpr double level = 0.01;
    if (!stats.has_test() || !stats.p_value) {
        return "";
    }
    if (*stats.p_value < level) {
        return "less even than a random hash";
    }
    if (*stats.p_value > 1 - level) {
        return "more even than a random hash";
    }
    return "as even as a random hash";
}

// The histogram's rows: they partition the lengths 0..n, so that observed and expected buckets
// each sum to m over them, into at most max_histogram_rows rows. Every length a chain has, and
// every length where a random hash expects half a bucket or more (the likely lengths), lies in a
// row. While those lengths span few enough rows each length has its own; else neighbouring
// lengths share a row, the rows holding about equal shares of the observed and the expected
// buckets, the likely lengths and the others never in one row, and the stretches without either
// get rows of their own where the two meet and where rows are left over. A tail row gathers the
// lengths from just past the longest of them. No rows without buckets.
constexpr std::size_t max_histogram_rows = 24;

namespace hashmap_detail {

class HistogramBuilder {
public:
    explicit HistogramBuilder(const LayoutStats& of)
        : stats(of)
        , n(of.size)
        , m(of.bucket_count) {}

    std::vector<histogram_row> build() {
        if (m == 0) {
            return rows;
        }
        find_points();
        const std::size_t highest = points.back();
        if (highest + 1 + (highest < n ? 1 : 0) <= max_histogram_rows) {
            for (std::size_t k = 0; k <= highest; ++k) {
                add_row(k, k);
            }
        } else {
            add_grouped_rows();
        }
        if (highest < n) {
            add_row(highest + 1, n, true);
        }
        return rows;
    }

private:
    double expected_at(std::size_t k) const { return expected_buckets_with(k, n, m); }
    bool likely(std::size_t k) const { return k >= core_first && k <= core_last; }

    void add_row(std::size_t first, std::size_t last, bool tail = false) {
        histogram_row row{first, last, tail, 0, 0};
        for (std::size_t k = first; k <= last && k < stats.chain_length_counts.size(); ++k) {
            row.buckets += stats.chain_length_counts[k];
        }
        row.expected = expected_buckets_between(first, last, n, m);
        rows.push_back(row);
    }

    // The lengths that must show: the likely ones, scanned out from the likeliest, and every
    // observed one.
    void find_points() {
        core_first = core_last = likeliest_length(n, m);
        while (core_first > 0 && expected_at(core_first - 1) >= 0.5) {
            --core_first;
        }
        while (core_last < n && expected_at(core_last + 1) >= 0.5) {
            ++core_last;
        }
        for (std::size_t k = 0; k < stats.chain_length_counts.size(); ++k) {
            if (stats.chain_length_counts[k] > 0 && !likely(k)) {
                points.push_back(k);
            }
        }
        for (std::size_t k = core_first; k <= core_last; ++k) {
            points.push_back(k);
        }
        std::sort(points.begin(), points.end());
    }

    // Whether points i and i + 1 lie on either side of where the likely lengths begin or end.
    bool crossing(std::size_t i) const { return likely(points[i]) != likely(points[i + 1]); }
    bool crossing_gap(std::size_t i) const { return crossing(i) && points[i + 1] > points[i] + 1; }

    // The index of each group's last point, groups closing once they hold `target` of the
    // weight, or where the likely lengths begin or end.
    std::vector<std::size_t> group_ends(const std::vector<double>& weight, double target) const {
        std::vector<std::size_t> ends;
        double held = 0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            held += weight[i];
            if (held >= target || i + 1 == points.size() || crossing(i)) {
                ends.push_back(i);
                held = 0;
            }
        }
        return ends;
    }

    void add_grouped_rows() {
        std::size_t crossing_gaps = 0;
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            crossing_gaps += crossing_gap(i) ? 1U : 0U;
        }
        const std::size_t budget = max_histogram_rows - (points.back() < n ? 1 : 0) - crossing_gaps;
        std::vector<double> weight;
        weight.reserve(points.size());
        for (const std::size_t k : points) {
            const double observed = k < stats.chain_length_counts.size()
                                        ? static_cast<double>(stats.chain_length_counts[k])
                                        : 0.0;
            weight.push_back((observed + expected_at(k)) / static_cast<double>(m));
        }
        // The lightest groups that fit the budget: more weight per group, fewer groups.
        double low = 0;
        double high = std::accumulate(weight.begin(), weight.end(), 0.0) + 1;
        for (int step = 0; step < 64; ++step) {
            const double middle = (low + high) / 2;
            (group_ends(weight, middle).size() <= budget ? high : low) = middle;
        }
        const std::vector<std::size_t> ends = group_ends(weight, high);
        const std::vector<bool> gap_rows = choose_gap_rows(ends, budget - ends.size());
        std::size_t next = 0; // the first length not yet in a row
        for (std::size_t g = 0; g < ends.size(); ++g) {
            const std::size_t first_point = points[g == 0 ? 0 : ends[g - 1] + 1];
            if (gap_rows[g]) {
                add_row(next, first_point - 1);
                next = first_point;
            }
            add_row(next, points[ends[g]]);
            next = points[ends[g]] + 1;
        }
    }

    // Which stretches without points, each before its group, get a row: those where the likely
    // lengths meet the others, then the widest while `spare` rows last. The others join the
    // group after them.
    std::vector<bool> choose_gap_rows(const std::vector<std::size_t>& ends,
                                      std::size_t spare) const {
        std::vector<std::size_t> width(ends.size(), 0);
        std::vector<bool> own_row(ends.size(), false);
        for (std::size_t g = 0; g < ends.size(); ++g) {
            const std::size_t first_point = points[g == 0 ? 0 : ends[g - 1] + 1];
            width[g] = first_point - (g == 0 ? 0 : points[ends[g - 1]] + 1);
            own_row[g] = g > 0 && crossing_gap(ends[g - 1]);
        }
        std::vector<std::size_t> by_width(ends.size());
        std::iota(by_width.begin(), by_width.end(), 0);
        std::sort(by_width.begin(), by_width.end(), [&](std::size_t a, std::size_t b) {
            return width[a] != width[b] ? width[a] > width[b] : a < b;
        });
        for (const std::size_t g : by_width) {
            if (spare == 0 || width[g] == 0) {
                break;
            }
            if (!own_row[g]) {
                own_row[g] = true;
                --spare;
            }
        }
        return own_row;
    }

    const LayoutStats& stats;
    std::size_t n;
    std::size_t m;
    std::size_t core_first = 0; // the likely lengths
    std::size_t core_last = 0;
    std::vector<std::size_t> points; // sorted lengths that must show
    std::vector<histogram_row> rows;
};

} // namespace hashmap_detail

inline std::vector<histogram_row> histogram_rows(const LayoutStats& stats) {
    return hashmap_detail::HistogramBuilder(stats).build();
}

namespace hashmap_detail {

// Numbers for the report, always in the classic locale.
inline std::string fixed(double value, int decimals) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(decimals) << value;
    std::string written = text.str();
    if (written[0] == '-' && written.find_first_not_of("-0.") == std::string::npos) {
        written.erase(0, 1); // a value that rounds to zero is 0.0, never -0.0
    }
    return written;
}

// `digits` significant digits in plain decimal notation, trailing zeros dropped: 400, 6.1, 0.6,
// 0.00000072, never 4e+02, and every digit before the point however large. Only magnitudes
// below 1e-9, which plain notation would bury in zeros (tiny probabilities), keep %.Ng.
inline std::string general(double value, int digits) {
    constexpr double smallest_plain = 1e-9;
    std::ostringstream text;
    text.imbue(std::locale::classic());
    if (!std::isfinite(value) || value == 0 || std::abs(value) < smallest_plain) {
        text << std::setprecision(digits) << value;
        return text.str();
    }
    const int exponent = static_cast<int>(std::floor(std::log10(std::abs(value))));
    text << std::fixed << std::setprecision(std::max(0, digits - 1 - exponent)) << value;
    std::string plain = text.str();
    if (plain.find('.') != std::string::npos) {
        plain.erase(plain.find_last_not_of('0') + 1);
        if (plain.back() == '.') {
            plain.pop_back();
        }
    }
    return plain;
}

inline std::string row_label(const histogram_row& row) {
    if (row.tail) {
        return std::to_string(row.first) + "+";
    }
    if (row.first == row.last) {
        return std::to_string(row.first);
    }
    return std::to_string(row.first) + "-" + std::to_string(row.last);
}

} // namespace hashmap_detail

// Smallest p-value the report writes as a number; below it the report says "below 1e-300".
constexpr double smallest_p_value = 1e-300;

// The cost of a spread, where the p-value gives its significance: how many more key comparisons
// a hit makes than under a random hash, in percent, 100 (quality - 1); none without keys.
inline std::optional<double> extra_hit_compares_percent(const LayoutStats& stats) {
    if (stats.size == 0 || stats.expected_hit_compares <= 0) {
        return std::nullopt;
    }
    return 100 * (stats.mean_hit_compares / stats.expected_hit_compares - 1);
}

namespace hashmap_detail {

// A p-value in `digits` significant digits, never rounded to 0 or 1: "below 1e-300" and, where
// it would read 1, "above 0.99" (two digits or fewer) or "above 0.999" (more).
inline std::string p_value_words(double p_value, int digits) {
    if (p_value < smallest_p_value) {
        return "below 1e-300";
    }
    std::string written = general(p_value, digits);
    if (written != "1") {
        return written;
    }
    return digits <= 2 ? "above 0.99" : "above 0.999";
}

// A cost with its sign and a % sign: one decimal ("+0.3 %", "-12.5 %"), two significant digits
// where one decimal would show 0 ("+0.042 %"), and "0.0 %" below 0.0001 %.
inline std::string cost_text(double percent) {
    constexpr double smallest_shown = 1e-4;
    const double size = std::abs(percent);
    if (size < smallest_shown) {
        return "0.0 %";
    }
    // Appended piece by piece: g++ 12 warns of an overlap that cannot be in "+" + a temporary.
    std::string written(1, percent > 0 ? '+' : '-');
    written += fixed(size, size >= 0.05 ? 1 : 1 - static_cast<int>(std::floor(std::log10(size))));
    written += " %";
    return written;
}

} // namespace hashmap_detail

// Whether the full-hash collisions lie well beyond a random 64-bit hash's: a Poisson count
// with the expected mean would reach so many with a chance below 1 %.
inline bool excess_hash_collisions(const LayoutStats& stats) {
    constexpr double level = 0.01;
    const auto count = static_cast<double>(stats.hash_collisions);
    const double mean = stats.expected_hash_collisions;
    if (stats.hash_collisions == 0 || count <= mean) {
        return false;
    }
    if (mean > 100) { // the normal approximation, good this far from 0
        return (count - mean) / std::sqrt(mean) > 2.33;
    }
    // P(X >= count), summed from its largest term down; a term that underflows counts as 0.
    double term = mean <= 0 ? 0 : std::exp(-mean + count * std::log(mean) - std::lgamma(count + 1));
    double tail = 0;
    for (double k = count; term > 0 && term > tail * 1e-12; ++k) {
        tail += term;
        term *= mean / (k + 1);
    }
    return tail < level;
}

// Whether a tenth of the buckets or more cannot be reached while the keys outnumber those that
// can, so that the spread must be worse than a random hash's as the map fills, whatever the test
// says now.
inline bool unreachable_buckets(const LayoutStats& stats) {
    return stats.size > 1 && stats.reachable_buckets < stats.size &&
           10 * static_cast<double>(stats.reachable_buckets) <
               9 * static_cast<double>(stats.bucket_count);
}

// What the hashes say beyond the test, as clauses to add to the verdict: "2 full-hash
// collisions where a random 64-bit hash expects 6.8e-10: a 32-bit hash?", "only 249975 of
// 499950 buckets can be reached"; joined by "and", or empty.
inline std::string hash_warnings(const LayoutStats& stats) {
    std::string clauses;
    if (excess_hash_collisions(stats)) {
        clauses += std::to_string(stats.hash_collisions);
        clauses += stats.hash_collisions == 1 ? " full-hash collision" : " full-hash collisions";
        clauses += " where a random 64-bit hash expects ";
        clauses += hashmap_detail::general(stats.expected_hash_collisions, 2);
        // Hashes that all fit in clearly fewer bits name their width.
        constexpr int narrowest_named = 8;
        constexpr int widest_named = 56;
        int bits = 0;
        for (std::uint64_t rest = stats.highest_hash; rest != 0; rest >>= 1U) {
            ++bits;
        }
        if (bits >= narrowest_named && bits <= widest_named) {
            clauses += ": a ";
            clauses += std::to_string(bits);
            clauses += "-bit hash?";
        }
    }
    if (unreachable_buckets(stats)) {
        clauses += clauses.empty() ? "only " : " and only ";
        clauses += std::to_string(stats.reachable_buckets);
        clauses += " of ";
        clauses += std::to_string(stats.bucket_count);
        clauses += " buckets can be reached";
    }
    return clauses;
}

// The verdict with its significance and its size: "less even than a random hash (p-value
// 3.5e-91), +0.3 % comparisons per hit", then hash_warnings' clauses after "but" (or "and"
// where the verdict is already less even); empty where layout_verdict is.
inline std::string layout_verdict_with_cost(const LayoutStats& stats) {
    std::string verdict = layout_verdict(stats);
    if (verdict.empty()) {
        return verdict;
    }
    verdict += " (p-value ";
    verdict += hashmap_detail::p_value_words(*stats.p_value, 2);
    verdict += ")";
    if (const std::optional<double> cost = extra_hit_compares_percent(stats)) {
        verdict += ", ";
        verdict += hashmap_detail::cost_text(*cost);
        verdict += " comparisons per hit";
    }
    if (const std::string warnings = hash_warnings(stats); !warnings.empty()) {
        verdict += verdict[0] == 'l' ? ", and " : ", but ";
        verdict += warnings;
    }
    return verdict;
}

namespace hashmap_detail {

inline void write_quality(std::ostream& text, const LayoutStats& stats) {
    text << "quality: " << fixed(stats.quality, 3);
    if (stats.size == 0) {
        text << " (no keys)\n";
    } else if (!stats.quality_z) {
        text << " (the same for every hash with " << (stats.size == 1 ? "one key" : "one bucket")
             << ")\n";
    } else {
        const double z = *stats.quality_z;
        text << " (random hash: 1.000 +/- " << general(stats.quality_sd, 2) << "; "
             << fixed(std::abs(z), 1) << (z > 0 ? " sd worse" : " sd better") << ")\n";
    }
}

inline void write_test(std::ostream& text, const LayoutStats& stats) {
    if (!stats.has_test()) {
        text << "chi-square: no test (it needs a key and two buckets)\n";
        return;
    }
    text << "chi-square: " << fixed(stats.chi_square, 1) << " on " << stats.degrees_of_freedom
         << " degrees of freedom";
    if (stats.p_value) {
        text << ", p-value " << p_value_words(*stats.p_value, 3)
             << "\nverdict: " << layout_verdict_with_cost(stats);
    }
    text << "\n";
}

inline void write_hash_figures(std::ostream& text, const LayoutStats& stats) {
    if (stats.size == 0) {
        return;
    }
    text << "full-hash collisions: " << stats.hash_collisions
         << " (random hash: " << general(stats.expected_hash_collisions, 2) << ")\n";
    text << "reachable buckets: ";
    if (stats.hash_gcd == 0) {
        text << "1 of " << stats.bucket_count << " (every key has the same hash)\n";
        return;
    }
    text << "at most " << stats.reachable_buckets << " of " << stats.bucket_count;
    if (stats.hash_gcd > 1) {
        text << " (the hashes differ by multiples of " << stats.hash_gcd << ")";
    }
    text << "\n";
}

// Rows of a label, the observed and the expected count and a bar: '#' for observed, '|' where
// the expected count reaches, scaled to the largest count.
inline void write_histogram(std::ostream& text, const LayoutStats& stats) {
    constexpr int widest_bar = 40;
    constexpr std::size_t line_width = 80;
    const std::vector<histogram_row> rows = histogram_rows(stats);
    if (rows.empty()) {
        return;
    }
    std::size_t label_width = 5;
    double widest = 0;
    for (const histogram_row& row : rows) {
        label_width = std::max(label_width, row_label(row).size());
        widest = std::max({widest, static_cast<double>(row.buckets), row.expected});
    }
    // label, ": ", 10 digits, " (", 10, ") ", and a bar with room for its marker
    const int bar_width = std::min(widest_bar, static_cast<int>(line_width - label_width - 27));
    const auto columns = [&](double count) {
        return widest <= 0 ? 0 : static_cast<int>(std::lround(count / widest * bar_width));
    };
    text << "\nchain length: buckets (random hash)   # observed, | random hash\n";
    for (const histogram_row& row : rows) {
        text << std::setw(static_cast<int>(label_width)) << row_label(row) << ": " << std::setw(10)
             << row.buckets << " (" << std::setw(10) << fixed(row.expected, 1) << ") ";
        const int filled = columns(static_cast<double>(row.buckets));
        const int marker = columns(row.expected);
        std::string bar(static_cast<std::size_t>(std::max(filled, marker + 1)), ' ');
        std::fill_n(bar.begin(), filled, '#');
        bar[static_cast<std::size_t>(marker)] = '|';
        text << bar.erase(bar.find_last_not_of(' ') + 1) << "\n";
    }
}

} // namespace hashmap_detail

// Writes a report for people, in plain ASCII within 80 columns: one figure per line, its name
// first and what a random hash gives beside it, then the histogram of histogram_rows, observed
// beside expected. The p-value and the verdict appear when stats.p_value is set. Numbers read
// the same under any locale; the stream's format state (flags, precision, width, fill, locale) is
// neither read nor changed. A failure to build the text (memory) throws rather than cutting the
// report short.
inline void write_layout_report(std::ostream& out, const LayoutStats& stats) {
    using hashmap_detail::fixed;
    std::ostringstream text; // formatted apart, so that `out`'s state plays no part
    text.imbue(std::locale::classic());
    text.exceptions(std::ios::badbit);
    text << "entries: " << stats.size << "\n";
    text << "buckets: " << stats.bucket_count
         << " (load factor: " << hashmap_detail::general(static_cast<double>(stats.load_factor), 2)
         << ")\n";
    text << "empty buckets: " << stats.empty_buckets
         << " (random hash: " << fixed(stats.expected_empty_buckets, 1) << ")\n";
    text << "longest chain: " << stats.longest_chain << "\n";
    text << "comparisons per hit: " << fixed(stats.mean_hit_compares, 3)
         << " (random hash: " << fixed(stats.expected_hit_compares, 3) << ")\n";
    hashmap_detail::write_quality(text, stats);
    hashmap_detail::write_test(text, stats);
    hashmap_detail::write_hash_figures(text, stats);
    hashmap_detail::write_histogram(text, stats);
    const std::string report = text.str();
    out.write(report.data(), static_cast<std::streamsize>(report.size()));
}

#endif // HASHMAP_LAYOUT_STATS_H
