// The lab's state: one real HashMap of text or integer keys under a chosen hasher, the log of the
// operations since the last reset (for undo), and what the page needs to show each step of an
// insert, a lookup and a rehash. Built natively for the tests and into the page by em++.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_LAB_LAB_CORE_H
#define HASHMAP_LAB_LAB_CORE_H

#include <hashmap/hash_map.h>
#include <hashmap/layout_stats.h>

#include "hashers.h"
#include "std_string_hash.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lab {

// hashmap_spread's hashers with the values a native build gives them: the rows of its table that
// this project defines itself, and the two `std` rows, which call std::hash and would differ on a
// 32-bit target (the integer one is the identity there), computed as libstdc++ does. The rows of
// hash libraries are left out: none is linked into the page, and boost::hash is a 32-bit hash on
// such a target.
const std::vector<spread::hasher_info>& hashers();

// The largest inputs the page takes; its views condense well before these.
constexpr std::size_t max_keys = 100000;
constexpr std::size_t max_buckets = 100000;

struct text_hasher {
    std::uint64_t (*function)(std::string_view);
    std::uint64_t operator()(const std::string& key) const { return function(key); }
};
struct integer_hasher {
    std::uint64_t (*function)(long long);
    std::uint64_t operator()(long long key) const { return function(key); }
};

// Every text the page receives is UTF-8; structured answers are JSON whose strings carry a key's
// bytes unescaped but for the quote, the backslash and control bytes, and each byte that is not
// part of valid UTF-8 as the lone surrogate U+DC80 + (byte - 0x80), which no valid UTF-8 text
// holds, so that the page can show such bytes distinctly. Errors come back as {"error": "..."},
// never thrown: the page is built without exception catching.
//
// What the lab answers is read from the real map at the time of the call: the chains by walking
// it, a bucket from its hasher, a hash from that same hasher. Nothing is kept from before an
// operation but the log of operations (to undo them) and, until the next operation, the nodes
// of the last rehash in the order it relinked them (to replay its steps).
class Lab {
public:
    Lab();

    // An empty map of `count` buckets; the insertion numbers start again at 1. "" or the error.
    std::string reset(std::uint64_t count);
    // "text" or "int": an empty map of the same bucket count under that kind's default hasher.
    std::string set_kind(std::string_view kind);
    // A hasher of the current kind: the keys are inserted again, in their order and with their
    // numbers, into a map of the current bucket count under it; nothing before it can be undone.
    std::string set_hasher(std::string_view name);

    // The table: [{"name", "kind", "description"}] and the limits.
    static std::string describe();

    // What inserting `key` would do, the map unchanged: {"key", "hash", "bucket", "value" (the
    // number it would get), "chain" (the keys the lookup compares with, head first), "found"}.
    std::string plan_insert(std::string_view key) const;
    // Inserts `key` with the next insertion number: {"added", "bucket", "value"}.
    std::string insert(std::string_view key);
    // A lookup: {"key", "hash", "bucket", "chain" (the keys compared), "comparisons", "found",
    // "value" (the stored value, when found)}.
    std::string find(std::string_view key) const;
    // Rehashes the real map to `count` and returns {"from", "to", "moves": [{"key", "value",
    // "from", "to", "hash"}]}, the nodes in the order the map relinked them. The frames of this
    // rehash stay available until the next operation.
    std::string rehash(std::uint64_t count);
    // During the last rehash, after `moved` nodes: the dump of the old table holding the nodes not
    // moved yet, and of the new table holding those moved so far, each a real map's debug().
    std::string rehash_old_dump(std::size_t moved) const;
    std::string rehash_new_dump(std::size_t moved) const;
    // The same dumps in parts, as dump_parts().
    std::string rehash_old_parts(std::size_t moved) const;
    std::string rehash_new_parts(std::size_t moved) const;

    // Takes the last insert or rehash back: {"undone": "insert", "key"} or {"undone": "rehash",
    // "count"}, or {"undone": ""} when the log is empty.
    std::string undo();

    // debug() and write_layout_report of the real map, the report with its p-value.
    std::string dump() const;
    std::string report() const;
    // debug() in parts, for a page that shows each key apart from the text around it:
    // {"head", "buckets": [[key, value, key, value, ...] for each bucket], "foot"}; the dump is
    // head, then for bucket i "[" i right-aligned in 3 "]:", " -> key:value" for each node and
    // " /\n", then foot.
    std::string dump_parts() const;
    // {"kind", "hasher", "size", "buckets", "load_factor", "ops", "next_value"}.
    std::string state() const;
    // The length of every chain, as a JSON array.
    std::string lengths() const;
    // Buckets [first, first + count): [{"index", "length", "nodes": [key, value, ...]}], each
    // chain cut after `most` nodes.
    std::string chains(std::size_t first, std::size_t count, std::size_t most) const;

private:
    // A stored entry as the walk of the map meets it.
    struct node_view {
        std::string text; // the key as the dump writes it
        long long integer = 0;
        std::uint64_t value = 0;
    };
    struct operation {
        bool rehash = false;
        std::string key; // an insert's key
        std::uint64_t value = 0;
        std::size_t count = 0; // a rehash's bucket count
    };

    using text_map = HashMap<std::string, std::uint64_t, text_hasher>;
    using integer_map = HashMap<long long, std::uint64_t, integer_hasher>;

    std::string parse(std::string_view key, node_view& into) const;
    std::uint64_t hash_of(const node_view& key) const;
    std::size_t bucket_of(const node_view& key) const;
    void rebuild();
    bool apply_insert(const node_view& key);
    void apply_rehash(std::size_t count);
    std::size_t size() const;
    std::size_t bucket_count() const;
    // The chains of the real map, head first, walked again after every change.
    const std::vector<std::vector<node_view>>& layout() const;
    void changed();
    std::vector<node_view> in_order() const;
    template <typename Map>
    std::string dump_of(const Map& map) const;
    template <typename Map>
    std::string parts_of(const Map& map) const;
    template <typename Map>
    Map half(std::size_t count, const std::vector<std::size_t>& order) const;
    std::vector<std::size_t> old_half(std::size_t moved) const;
    std::vector<std::size_t> new_half(std::size_t moved) const;

    bool integers = false;
    const spread::hasher_info* chosen = nullptr;
    text_map text;
    integer_map integer;

    // What rebuild() starts from: a bucket count and the entries set_hasher carried over.
    std::size_t base_count = HashMap<int, int>::default_bucket_count;
    std::vector<node_view> base;
    std::vector<operation> log;
    std::uint64_t next_value = 1;

    mutable std::vector<std::vector<node_view>> walked;
    mutable bool walked_current = false;

    // The last rehash, until the next operation: its counts and its nodes in relinking order.
    std::size_t rehash_from = 0;
    std::size_t rehash_to = 0;
    std::vector<node_view> rehash_order;
    std::vector<std::size_t> rehash_origin; // the old bucket of each
};

} // namespace lab

#endif // HASHMAP_LAB_LAB_CORE_H
