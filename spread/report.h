// One layout report per hasher and bucket count: its figures, and its text for people.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_SPREAD_REPORT_H
#define HASHMAP_SPREAD_REPORT_H

#include <hashmap/layout_stats.h>

#include "keys.h"
#include "p_value.h"
#include "reduce.h"
#include "replay.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace spread {

// A report's buckets in at most max_cells cells of consecutive buckets, each with the longest
// chain among them: what the pictures shade.
struct occupancy {
    std::size_t buckets_per_cell = 1;
    std::vector<std::size_t> longest; // per cell
};
constexpr std::size_t max_cells = 1000;

// At most max_cells cells of consecutive buckets, each with its longest chain.
occupancy occupancy_of(const KeyHashes& hashes, std::size_t bucket_count,
                       reduction chosen = reduction::mod);

struct report {
    std::string hash; // its name in the table
    LayoutStats stats;
    std::optional<replay_counts> replay;
    occupancy cells;                   // only for the pictures
    reduction reduce = reduction::mod; // how the report's buckets were found
};

// "1 bucket", "2 buckets": a count with its noun.
std::string counted(std::size_t count, std::string_view one, std::string_view many);

// A string stream in the classic locale that throws when it cannot grow.
std::ostringstream classic_stream();

// One report's text: the figures, the replay if made, and the dump of a map filled for it.
template <typename K>
void write_report(std::ostream& text, const report& each, const keyed_input<K>& keys,
                  hash_function<K> function, bool dump);

extern template void write_report(std::ostream& text, const report& each,
                                  const keyed_input<std::string_view>& keys,
                                  hash_function<std::string_view> function, bool dump);
extern template void write_report(std::ostream& text, const report& each,
                                  const keyed_input<long long>& keys,
                                  hash_function<long long> function, bool dump);

} // namespace spread

#endif // HASHMAP_SPREAD_REPORT_H
