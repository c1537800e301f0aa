// SPDX-License-Identifier: MIT
#include "flipbook.h"

#include <hashmap/hash_map.h>
#include <hashmap/layout_stats.h>

#include "report.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

namespace spread {

namespace {

using hashmap_detail::general; // the report's own formatting, in the classic locale

std::string key_text(std::string_view key) {
    return std::string(key);
}
std::string key_text(long long key) {
    return std::to_string(key);
}

} // namespace

// Plays the inserts and then the rehashes on real maps and records a frame for each step: the
// empty map, each key inserted, and each node moved by each rehash. A key's id is its position in
// `keys.distinct`; the book's keys and values and the chains in the frames all use it. `counts`
// must not be empty, since its largest and first elements are read unchecked.
template <typename K>
flipbook make_flipbook(const keyed_input<K>& keys, const hasher_info& info,
                       const std::vector<std::size_t>& counts) {
    using map_type = HashMap<K, std::size_t, table_hasher<K>>;
    flipbook book;
    book.hash = std::string(info.name);
    const std::size_t n = keys.distinct.size();
    if (n > max_flipbook_keys) {
        // Over a limit, the book comes back with its hash name and the reason in `absent`, but
        // without frames. A frame holds a copy of the whole table, so the cost grows with keys
        // times frames.
        book.absent = "The flipbook shows inputs of at most " + std::to_string(max_flipbook_keys) +
                      " distinct keys; this one has " + std::to_string(n) + ".";
        return book;
    }
    if (const std::size_t most = *std::max_element(counts.begin(), counts.end());
        most > max_flipbook_buckets) {
        book.absent = "The flipbook shows bucket counts of at most " +
                      std::to_string(max_flipbook_buckets) + "; this run asks for " +
                      std::to_string(most) + ".";
        return book;
    }
    const table_hasher<K> hasher{function_of<K>(info)};
    // Leads from a key met in a map back to its id. The ids follow the loop's order, so they match
    // the positions in book.keys and book.values.
    std::map<K, std::size_t> id_of;
    for (const auto& [key, line] : keys.distinct) {
        id_of.emplace(key, book.keys.size());
        book.keys.push_back(key_text(key));
        book.values.push_back(std::to_string(line));
    }
    const auto chains_of = [&](const map_type& map) {
        std::vector<std::vector<std::size_t>> chains(map.bucket_count());
        for (const auto& entry : map) { // buckets in order, each chain from its head
            chains[map.bucket(entry.first)].push_back(id_of.at(entry.first));
        }
        return chains;
    };
    const auto dump_of = [](const map_type& map) {
        std::ostringstream out = classic_stream();
        map.debug(out);
        return out.str();
    };
    const auto map_of = [&](std::size_t bucket_count,
                            const std::vector<std::vector<std::size_t>>& chains) {
        map_type map(bucket_count, hasher); // each chain inserted tail first, so in its order
        for (const std::vector<std::size_t>& chain : chains) {
            // For the chain 2, 0 this inserts 0 and then 2, which lands in front of it.
            for (auto id = chain.rbegin(); id != chain.rend(); ++id) {
                map.insert(keys.distinct[*id]);
            }
        }
        return map;
    };

    map_type map(counts.front(), hasher);
    flip_frame start;
    start.caption = "An empty map with " + std::to_string(counts.front()) + " buckets.";
    start.buckets = chains_of(map);
    start.text = dump_of(map);
    book.frames.push_back(std::move(start));
    for (std::size_t id = 0; id < n; ++id) {
        const std::uint64_t hash = hasher(keys.distinct[id].first);
        map.insert(keys.distinct[id]);
        flip_frame frame;
        frame.kind = flip_frame::step::insert;
        frame.marked = id;
        // The bucket shown is the hash modulo the bucket count: a hash of 13 with 8 buckets gives
        // 5.
        frame.to_bucket = static_cast<std::size_t>(hash % map.bucket_count());
        frame.caption = "Insert " + std::to_string(id + 1) + " of " + std::to_string(n) + ": " +
                        book.keys[id] + ", at the head of bucket " +
                        std::to_string(*frame.to_bucket) + " (hash " + std::to_string(hash) +
                        " % " + std::to_string(map.bucket_count()) + " = " +
                        std::to_string(*frame.to_bucket) + "); load factor " +
                        general(static_cast<double>(map.load_factor()), 2) + ".";
        frame.buckets = chains_of(map);
        frame.text = dump_of(map);
        book.frames.push_back(std::move(frame));
    }
    // Each later count starts from the layout the one before it left, so the order of `counts`
    // affects the order within the chains.
    for (std::size_t step = 1; step < counts.size(); ++step) {
        const std::size_t count = counts[step];
        // `left` and `fresh` model the old and new tables as ids, and `moved` is a real map given
        // the same inserts as `fresh`. The real `map` stays as it was until all the frames of this
        // rehash are made.
        std::vector<std::vector<std::size_t>> left = chains_of(map);
        std::vector<std::vector<std::size_t>> fresh(count);
        map_type moved(count, hasher);
        std::size_t done = 0;
        for (std::size_t from = 0; from < left.size(); ++from) {
            // Nodes leave from the head and arrive at the head, so those that stay together change
            // order. Take hashes 1 and 5 for ids 0 and 1: with 4 buckets, bucket 1 holds 1, 0.
            // Going to 2 buckets, id 1 moves first and id 0 lands in front of it, giving 0, 1.
            while (!left[from].empty()) {
                const std::size_t id = left[from].front();
                left[from].erase(left[from].begin());
                const std::uint64_t hash = hasher(keys.distinct[id].first);
                const auto to = static_cast<std::size_t>(hash % count);
                fresh[to].insert(fresh[to].begin(), id);
                moved.insert(keys.distinct[id]);
                flip_frame frame;
                frame.kind = flip_frame::step::move;
                frame.marked = id;
                frame.from_bucket = from;
                frame.to_bucket = to;
                frame.caption = "Rehash to " + std::to_string(count) + " buckets, node " +
                                std::to_string(++done) + " of " + std::to_string(n) + ": " +
                                book.keys[id] + " moves from old bucket " + std::to_string(from) +
                                " to the head of new bucket " + std::to_string(to) + " (hash " +
                                std::to_string(hash) + " % " + std::to_string(count) + " = " +
                                std::to_string(to) + ").";
                // Copied, not moved from, because the loop goes on changing both tables.
                frame.buckets = fresh;
                frame.old = left;
                frame.text = dump_of(moved);
                // The real map offers no half-finished rehash to dump, so one is rebuilt from the
                // nodes still left, with the old bucket count.
                frame.old_text = dump_of(map_of(left.size(), left));
                book.frames.push_back(std::move(frame));
            }
        }
        map.rehash(count);
        // The frames come from the model, so the real rehash has to end in the same chains and the
        // same dump. A difference throws, and no book with wrong frames is returned. After this,
        // `map` is the starting point for the next count.
        if (dump_of(map) != dump_of(moved) || chains_of(map) != fresh) {
            throw failure("the flipbook's rehash to " + std::to_string(count) +
                          " buckets does not end in the map's own layout");
        }
    }
    return book;
}

// The template's body is in this source file, so the key types it serves are instantiated here.
// Using another type from elsewhere would fail to link.
template flipbook make_flipbook(const keyed_input<std::string_view>& keys, const hasher_info& info,
                                const std::vector<std::size_t>& counts);
template flipbook make_flipbook(const keyed_input<long long>& keys, const hasher_info& info,
                                const std::vector<std::size_t>& counts);

} // namespace spread
