// A workload replayed through a real map, counting the key comparisons the map makes.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_SPREAD_REPLAY_H
#define HASHMAP_SPREAD_REPLAY_H

#include <hashmap/layout_stats.h>

#include "keys.h"
#include "progress.h"

#include <cstddef>
#include <ostream>
#include <string_view>
#include <vector>

namespace spread {

// A workload replayed through a real map: every key line in order as a try_emplace, with the
// key comparisons the map made.
struct replay_counts {
    std::size_t operations = 0;
    std::size_t inserts = 0; // first appearances, which added an entry
    std::size_t lookups = 0; // repeated keys, which found theirs
    std::size_t insert_compares = 0;
    std::size_t lookup_compares = 0;
};

// Replays `all` through a map of `bucket_count` buckets hashed by `function`, telling `meter`
// (if any) of each key line as done_before + the lines replayed.
template <typename K>
replay_counts replay(const std::vector<K>& all, hash_function<K> function, std::size_t bucket_count,
                     progress* meter = nullptr, std::size_t done_before = 0);

extern template replay_counts replay(const std::vector<std::string_view>& all,
                                     hash_function<std::string_view> function,
                                     std::size_t bucket_count, progress* meter,
                                     std::size_t done_before);
extern template replay_counts replay(const std::vector<long long>& all,
                                     hash_function<long long> function, std::size_t bucket_count,
                                     progress* meter, std::size_t done_before);

// The replay's lines of a report.
void write_replay(std::ostream& out, const replay_counts& counts, const LayoutStats& stats);

} // namespace spread

#endif // HASHMAP_SPREAD_REPLAY_H
