// SPDX-License-Identifier: MIT
#include "report.h"

#include <hashmap/hash_map.h>

#include <algorithm>
#include <locale>

namespace spread {

std::string counted(std::size_t count, std::string_view one, std::string_view many) {
    // Zero takes the plural: "0 buckets", "1 bucket", "2 buckets".
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::ostringstream classic_stream() {
    std::ostringstream out;
    // Keeps a changed global locale from grouping digits or writing a decimal comma, which would
    // split a field of the CSV built on this stream.
    out.imbue(std::locale::classic());
    out.exceptions(std::ios::badbit); // an allocation that fails must not pass for a short report
    return out;
}

// One report's text: the figures, the replay if made, and the dump of a map filled for it.
template <typename K>
void write_report(std::ostream& text, const report& each, const keyed_input<K>& keys,
                  hash_function<K> function, bool dump) {
    text << "\n== " << counted(each.stats.bucket_count, "bucket", "buckets") << " ==\n"
         << "bucket of a key: " << reduction_formula(each.reduce) << "\n";
    write_layout_report(text, each.stats);
    if (each.replay) {
        text << "\n";
        write_replay(text, *each.replay, each.stats);
    }
    if (dump) {
        // A fresh map made for the dump alone; the figures above come from each.stats and owe
        // nothing to it.
        HashMap<K, std::size_t, table_hasher<K>> map(each.stats.bucket_count,
                                                     table_hasher<K>{function});
        for (const auto& entry : keys.distinct) {
            map.insert(entry);
        }
        text << "\n";
        map.debug(text);
    }
}

// These match the extern templates in the header; a new key type needs both.
template void write_report(std::ostream& text, const report& each,
                           const keyed_input<std::string_view>& keys,
                           hash_function<std::string_view> function, bool dump);
template void write_report(std::ostream& text, const report& each,
                           const keyed_input<long long>& keys, hash_function<long long> function,
                           bool dump);

// Precondition: bucket_count > 0, as a count of 0 would make buckets_per_cell 0, and that is a
// divisor below.
occupancy occupancy_of(const KeyHashes& hashes, std::size_t bucket_count, reduction chosen) {
    occupancy cells;
    // Rounded up, so that the cells never number more than max_cells: 2500 buckets give 3499 /
    // 1000 = 3 buckets per cell.
    cells.buckets_per_cell = (bucket_count + max_cells - 1) / max_cells;
    // Holds a length for every bucket, so memory grows with the bucket count here, unlike in
    // reduced_layout.
    const std::vector<std::size_t> lengths = reduced_chain_lengths(hashes, bucket_count, chosen);
    // Rounded up again, so that leftover buckets get a cell of their own: 2500 buckets at 3 per
    // cell make 834 cells, the last with a single bucket.
    cells.longest.assign((bucket_count + cells.buckets_per_cell - 1) / cells.buckets_per_cell, 0);
    for (std::size_t index = 0; index < bucket_count; ++index) {
        std::size_t& longest = cells.longest[index / cells.buckets_per_cell];
        // A cell keeps its maximum rather than a mean, so one long chain still shows among short
        // neighbours.
        longest = std::max(longest, lengths[index]);
    }
    return cells;
}

} // namespace spread
