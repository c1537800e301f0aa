// SPDX-License-Identifier: MIT
#include "reduce.h"

#include <algorithm>
#include <utility>

namespace spread {

std::optional<reduction> parse_reduction(std::string_view word) {
    for (const reduction each : {reduction::mod, reduction::mask, reduction::high}) {
        if (word == reduction_name(each)) {
            return each;
        }
    }
    return std::nullopt;
}

std::string_view reduction_name(reduction chosen) {
    switch (chosen) {
    case reduction::mask:
        return "mask";
    case reduction::high:
        return "high";
    case reduction::mod:
        break;
    }
    return "mod";
}

std::string_view reduction_formula(reduction chosen) {
    switch (chosen) {
    case reduction::mask:
        return "hash & (m - 1), the low bits";
    case reduction::high:
        return "floor(hash * m / 2^64), the high bits";
    case reduction::mod:
        break;
    }
    return "hash % m, the map's own";
}

std::string check_reduction(reduction chosen, const std::vector<std::size_t>& counts) {
    if (chosen != reduction::mask) {
        return "";
    }
    for (const std::size_t count : counts) {
        if ((count & (count - 1)) != 0) {
            return "--reduce mask takes the low bits, so every bucket count must be a power of "
                   "two, and " +
                   std::to_string(count) + " is not";
        }
    }
    return "";
}

LayoutStats reduced_layout(const KeyHashes& hashes, std::size_t bucket_count, reduction chosen) {
    if (chosen == reduction::mod || bucket_count == 0) {
        return hashes.layout(bucket_count);
    }
    const std::vector<std::uint64_t>& values = hashes.values();
    LayoutStats stats;
    stats.size = values.size();
    stats.bucket_count = bucket_count;
    if (bucket_count <= 4 * values.size()) { // a length per bucket, as the remainder's layout
        const std::vector<std::size_t> lengths =
            reduced_chain_lengths(hashes, bucket_count, chosen);
        stats.chain_length_counts.assign(*std::max_element(lengths.begin(), lengths.end()) + 1, 0);
        for (const std::size_t length : lengths) {
            ++stats.chain_length_counts[length];
        }
    } else { // far more buckets than keys: the sorted buckets of the keys, in O(n) memory
        std::vector<std::uint64_t> buckets;
        buckets.reserve(values.size());
        for (const std::uint64_t hash : values) {
            buckets.push_back(reduced_bucket(hash, bucket_count, chosen));
        }
        stats.chain_length_counts =
            hashmap_detail::counts_of_occupied(std::move(buckets), bucket_count);
    }
    hashmap_detail::finish_from_counts(stats);

    // The hash figures are the hashes' own, which the remainder's layout without buckets gives
    // at no cost; only the bound on reachable buckets depends on the reduction. Under mask it is
    // the remainder's (m is a power of two, so hash & (m - 1) is hash % m); under high, hashes
    // h_min + k g reach no more buckets than there are such values, nor than the buckets from
    // h_min's to h_max's.
    const LayoutStats own = hashes.layout(0);
    hashmap_detail::hash_figures figures;
    figures.collisions = own.hash_collisions;
    figures.expected_collisions = own.expected_hash_collisions;
    figures.gcd = own.hash_gcd;
    if (!values.empty()) {
        const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
        figures.lowest = *lowest;
        figures.highest = *highest;
    }
    hashmap_detail::add_hash_figures(stats, figures);
    if (chosen == reduction::high && stats.size > 0 && figures.gcd != 0) {
        const std::uint64_t steps = (figures.highest - figures.lowest) / figures.gcd;
        const std::size_t span = reduced_bucket(figures.highest, bucket_count, chosen) -
                                 reduced_bucket(figures.lowest, bucket_count, chosen);
        stats.reachable_buckets = static_cast<std::size_t>(
            std::min<std::uint64_t>(steps, std::min<std::uint64_t>(span, bucket_count - 1)) + 1);
    }
    return stats;
}

std::vector<std::size_t> reduced_chain_lengths(const KeyHashes& hashes, std::size_t bucket_count,
                                               reduction chosen) {
    if (chosen == reduction::mod) {
        return hashes.chain_lengths(bucket_count);
    }
    std::vector<std::size_t> lengths(bucket_count, 0);
    for (const std::uint64_t hash : hashes.values()) {
        ++lengths[reduced_bucket(hash, bucket_count, chosen)];
    }
    return lengths;
}

} // namespace spread
