// SPDX-License-Identifier: MIT
#include "replay.h"

#include <hashmap/hash_map.h>

#include "report.h"

#include <string>

namespace spread {

namespace {

// A key whose == counts, so that a replay counts the comparisons the map really makes.
template <typename K>
struct counted_key {
    K key;
    // Points at the one counter replay() keeps, so every copy of a key, stored or sought, adds to
    // the same total. The counter has to outlive the map that holds these keys.
    std::size_t* compares;

    friend bool operator==(const counted_key& stored, const counted_key& sought) {
        // Raising one operand's counter is enough: within a replay both point to the same total,
        // so the order in which the map passes them makes no difference.
        ++*sought.compares;
        return stored.key == sought.key;
    }
};

template <typename K>
struct counted_hasher {
    hash_function<K> function;
    // Hashes the wrapped key alone and leaves the pointer out, so equal keys hash alike and chains
    // form as they would for plain K keys.
    std::uint64_t operator()(const counted_key<K>& key) const { return function(key.key); }
};

} // namespace

template <typename K>
replay_counts replay(const std::vector<K>& all, hash_function<K> function, std::size_t bucket_count,
                     progress* meter, std::size_t done_before) {
    // Declared before the map, and so destroyed after it, since the stored keys point here.
    std::size_t compares = 0;
    HashMap<counted_key<K>, char, counted_hasher<K>> map(bucket_count, counted_hasher<K>{function});
    replay_counts counts;
    counts.operations = all.size();
    for (const K& key : all) {
        if (meter != nullptr) {
            // Each line raises exactly one of inserts and lookups, so their sum is the number of
            // lines already finished: with done_before 100, 3 inserts and 2 lookups, the meter
            // gets 105.
            meter->advance(done_before + counts.inserts + counts.lookups);
        }
        // Whether the line is an insert or a lookup is known only once try_emplace returns, so its
        // comparisons are taken as the difference from this reading.
        const std::size_t before = compares;
        const counted_key<K> sought{key, &compares};
        // The lines a, b, a count as two inserts and one lookup.
        if (map.try_emplace(sought, '\0').second) {
            ++counts.inserts;
            counts.insert_compares += compares - before;
        } else {
            ++counts.lookups;
            counts.lookup_compares += compares - before;
        }
    }
    return counts;
}

// The template's body is in this file only, so another key type needs an instantiation here and
// its extern declaration in the header.
template replay_counts replay(const std::vector<std::string_view>& all,
                              hash_function<std::string_view> function, std::size_t bucket_count,
                              progress* meter, std::size_t done_before);
template replay_counts replay(const std::vector<long long>& all, hash_function<long long> function,
                              std::size_t bucket_count, progress* meter, std::size_t done_before);

void write_replay(std::ostream& out, const replay_counts& counts, const LayoutStats& stats) {
    using hashmap_detail::fixed; // the report's own formatting, in the classic locale
    // The mean per operation, or "-" when there were none, which avoids 0 / 0. 3 comparisons over
    // 2 operations print as 1.500.
    const auto each = [](std::size_t compares, std::size_t operations) {
        return operations == 0
                   ? std::string("-")
                   : fixed(static_cast<double>(compares) / static_cast<double>(operations), 3);
    };
    out << "replay: " << counted(counts.operations, "key line", "key lines")
        << ", each a try_emplace in input order\n"
        << "  " << counted(counts.inserts, "first insert", "first inserts") << ": "
        << each(counts.insert_compares, counts.inserts) << " comparisons each\n"
        << "  " << counted(counts.lookups, "repeated key", "repeated keys") << ": "
        << each(counts.lookup_compares, counts.lookups)
        << " comparisons each (comparisons per hit: " << fixed(stats.mean_hit_compares, 3) << ")\n";
}

} // namespace spread
