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

// Every text the page receives is UTF-8 bytes as the map holds them (a key read from a file may
// hold any bytes); structured answers are JSON whose strings carry those bytes unescaped but for
// the quote, the backslash and control bytes. Errors come back as {"error": "..."}, never thrown:
// the page is built without exception catching.
class Lab {
public:
    Lab();

    // An empty map of `count` buckets; the insertion numbers start again at 1. "" or the error.
    std::string reset(std::uint64_t count);
    // "text" or "int": an empty map of the same bucket count under that kind's default hasher.
    std::string set_kind(std::string_view kind);
    // A hasher of the current kind: the keys are inserted again, in their order and with their
    // numbers, into a map of the current bucket count under it.
    std::string set_hasher(std::string_view name);

    // The table: [{"name", "kind", "description"}] and the current choice.
    static std::string describe();

    // What inserting `key` would do, the map unchanged: {"hash", "bucket", "chain" (the keys the
    // lookup compares with, head first), "found", "value", "key"}.
    std::string plan_insert(std::string_view key) const;
    // Inserts `key` with the next insertion number: {"added", "bucket", "value"}.
    std::string insert(std::string_view key);
    // A lookup: {"comparisons", "found", "bucket", "hash", "chain" (the keys compared)}.
    std::string find(std::string_view key) const;
    // Rehashes the real map to `count` and returns {"from", "to", "moves": [{"key", "value",
    // "from", "to", "hash"}]}, the nodes in the order the map relinks them. The frames of this
    // rehash stay available until the next operation.
    std::string rehash(std::uint64_t count);
    // During the last rehash, after `moved` nodes: the dump of the old table holding the nodes not
    // moved yet, and of the new table holding those moved so far, each a real map's debug().
    std::string rehash_old_dump(std::size_t moved) const;
    std::string rehash_new_dump(std::size_t moved) const;

    // Takes the last insert or rehash back: {"undone": "insert", "key"} or {"undone": "rehash",
    // "count"}, or {"undone": ""} when the log is empty.
    std::string undo();

    // debug() and write_layout_report of the real map, the report with its p-value.
    std::string dump() const;
    std::string report() const;
    // {"kind", "hasher", "size", "buckets", "load_factor", "verdict", "ops"}.
    std::string state() const;
    // The length of every chain, as a JSON array.
    std::string lengths() const;
    // Buckets [first, first + count): [{"index", "length", "keys": ["key:value", ...]}], each
    // chain cut after `most` nodes.
    std::string chains(std::size_t first, std::size_t count, std::size_t most) const;

    // Whether every chain lists what the real map holds, in its order (for the tests).
    bool consistent() const;

private:
    struct entry {
        std::string text; // the key as the dump writes it
        long long integer = 0;
        std::uint64_t value = 0;
        std::uint64_t hash = 0;
    };
    struct operation {
        bool rehash = false;
        std::string key; // an insert's key
        std::uint64_t value = 0;
        std::size_t count = 0; // a rehash's bucket count
    };

    using text_map = HashMap<std::string, std::uint64_t, text_hasher>;
    using integer_map = HashMap<long long, std::uint64_t, integer_hasher>;

    std::string parse(std::string_view key, entry& into) const;
    void rebuild();
    bool apply_insert(const entry& key);
    void apply_rehash(std::size_t count);
    std::size_t size() const;
    std::size_t bucket_count() const;
    template <typename Map>
    std::string dump_of(const Map& map) const;
    std::string dump_of_entries(std::size_t count, const std::vector<std::size_t>& ids) const;

    bool integers = false;
    const spread::hasher_info* chosen = nullptr;
    text_map text;
    integer_map integer;

    // The model of the chains, head first, as indexes into `entries`; checked against the map.
    std::vector<entry> entries;
    std::vector<std::vector<std::size_t>> model;

    // What rebuild() starts from: a bucket count and the entries set_hasher carried over.
    std::size_t base_count = HashMap<int, int>::default_bucket_count;
    std::vector<entry> base;
    std::vector<operation> log;
    std::uint64_t next_value = 1;

    // The last rehash: its counts and its nodes in relinking order.
    std::size_t rehash_from = 0;
    std::size_t rehash_to = 0;
    std::vector<std::size_t> rehash_order;
};

} // namespace lab

#endif // HASHMAP_LAB_LAB_CORE_H
