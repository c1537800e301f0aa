// hashmap_spread's --buckets: counts and ranges of counts, parsed once for the option check and
// the reports alike.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_SPREAD_BUCKET_LIST_H
#define HASHMAP_SPREAD_BUCKET_LIST_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace spread {

// Above this, a bucket count is refused: the table alone would take 800 MB.
constexpr std::size_t max_bucket_count = 100'000'000;
// Above this many counts in one list, the list is refused.
constexpr std::size_t max_bucket_counts = 10'000;

struct bucket_list {
    std::vector<std::size_t> counts; // in the order the list gives them
    std::string error;               // why the list was refused; empty if it was not
};

// Comma-separated items, each a count N, a range A..B (every count from A to B) or A..B:S (A,
// A + S, ... up to B), each count from 1 to max_bucket_count and at most max_bucket_counts in
// all. Refuses anything else with a one-line reason.
bucket_list parse_bucket_list(std::string_view text);

} // namespace spread

#endif // HASHMAP_SPREAD_BUCKET_LIST_H
