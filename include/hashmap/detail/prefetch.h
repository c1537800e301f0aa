// Cache prefetch hints shared by the map's release loop and its iterator's walk.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_DETAIL_PREFETCH_H
#define HASHMAP_DETAIL_PREFETCH_H

#include <cstddef>

namespace hashmap_detail {

// How many buckets ahead a walk or a clear asks for the head node: far enough that the node has
// arrived by the time the walk gets there, near enough that it is still in the cache.
constexpr std::size_t prefetch_distance = 16;

// A hint to start loading the node at `address` into the cache; null is allowed and ignored.
inline void prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

} // namespace hashmap_detail

#endif // HASHMAP_DETAIL_PREFETCH_H
