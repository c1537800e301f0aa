// How a hash picks its bucket: the map's own remainder, or the reductions other tables use, so
// that a hash can be judged under the one its table applies.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_SPREAD_REDUCE_H
#define HASHMAP_SPREAD_REDUCE_H

#include <hashmap/layout_stats.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spread {

enum class reduction {
    mod,  // hash % m, as HashMap does
    mask, // hash & (m - 1), for m a power of two only
    high, // floor(hash * m / 2^64): multiply-shift, which keeps the high bits
};

// "mod", "mask" or "high", as --reduce takes them; none for another word.
std::optional<reduction> parse_reduction(std::string_view word);
std::string_view reduction_name(reduction chosen);
// "hash % m (the map's own)" and the others, for the reports.
std::string_view reduction_formula(reduction chosen);

// __extension__: unsigned __int128 is not ISO C++, and -Wpedantic would say so.
__extension__ typedef unsigned __int128 wide_product; // NOLINT(modernize-use-using)

// The bucket of `hash` among `bucket_count` under `chosen`. Precondition: bucket_count > 0, a
// power of two for mask.
inline std::size_t reduced_bucket(std::uint64_t hash, std::size_t bucket_count, reduction chosen) {
    switch (chosen) {
    case reduction::mask:
        return static_cast<std::size_t>(hash & (bucket_count - 1));
    case reduction::high:
        return static_cast<std::size_t>((wide_product{hash} * bucket_count) >> 64U);
    case reduction::mod:
        break;
    }
    return static_cast<std::size_t>(hash % bucket_count);
}

// Why `chosen` cannot reduce to one of `counts` (mask needs powers of two), or "".
std::string check_reduction(reduction chosen, const std::vector<std::size_t>& counts);

// The layout of these hashes over `bucket_count` buckets under `chosen`: for mod exactly
// hashes.layout(bucket_count); for the others the same figures from the reduced buckets, the
// hash figures of the hashes themselves, and the reachable buckets bounded for that reduction.
// O(n) memory whatever the bucket count.
LayoutStats reduced_layout(const KeyHashes& hashes, std::size_t bucket_count, reduction chosen);

// Each bucket's chain length under `chosen`, as the pictures need them.
std::vector<std::size_t> reduced_chain_lengths(const KeyHashes& hashes, std::size_t bucket_count,
                                               reduction chosen);

} // namespace spread

#endif // HASHMAP_SPREAD_REDUCE_H
