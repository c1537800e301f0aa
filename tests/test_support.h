// Hashers that place keys where a test wants them, instrumented entry types, and the invariant
// check the tests run after every step.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_TESTS_TEST_SUPPORT_H
#define HASHMAP_TESTS_TEST_SUPPORT_H

#include <hashmap/hash_map.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// Key k lands in bucket k % bucket_count().
struct identity_hash {
    std::uint64_t operator()(int key) const { return static_cast<std::uint64_t>(key); }
};

// Every key lands in bucket 0.
struct one_bucket_hash {
    std::uint64_t operator()(int /*key*/) const { return 0; }
};

// Int keys placed where a test wants them: key k is in bucket k % bucket_count().
using int_map = HashMap<int, int, identity_hash>;

// A map of `buckets` buckets holding the keys 0 .. keys - 1, inserted in that order, each mapped
// to key * scale; with the identity hash, bucket i holds i + (c - 1) m, ..., i + m, i.
template <typename H = identity_hash>
HashMap<int, int, H> filled(std::size_t buckets, int keys, int scale = 1) {
    HashMap<int, int, H> map(buckets);
    for (int key = 0; key < keys; ++key) {
        map.insert({key, key * scale});
    }
    return map;
}

// A mapped value that counts how often any instance was copied.
struct counted {
    static inline int copies = 0;
    int value = 0;

    explicit counted(int from)
        : value(from) {}
    counted(const counted& other)
        : value(other.value) {
        ++copies;
    }
    counted& operator=(const counted& other) {
        value = other.value;
        ++copies;
        return *this;
    }
    counted(counted&&) = delete;
    counted& operator=(counted&&) = delete;
    ~counted() = default;

    friend std::ostream& operator<<(std::ostream& out, const counted& c) { return out << c.value; }
};

// A key that counts its live instances, and whose copy throws once `copies_left` reaches zero;
// a negative budget never throws.
struct fragile_key {
    static inline int copies_left = -1;
    static inline long live = 0;
    int id = 0;

    explicit fragile_key(int from)
        : id(from) {
        ++live;
    }
    fragile_key(const fragile_key& other)
        : id(other.id) {
        if (copies_left == 0) {
            throw std::runtime_error("fragile_key: copy refused");
        }
        if (copies_left > 0) {
            --copies_left;
        }
        ++live;
    }
    fragile_key& operator=(const fragile_key&) = delete;
    fragile_key(fragile_key&&) = delete;
    fragile_key& operator=(fragile_key&&) = delete;
    ~fragile_key() { --live; }

    friend bool operator==(const fragile_key& a, const fragile_key& b) { return a.id == b.id; }
    friend std::ostream& operator<<(std::ostream& out, const fragile_key& k) { return out << k.id; }
};

struct fragile_hash {
    std::uint64_t operator()(const fragile_key& key) const {
        return static_cast<std::uint64_t>(key.id);
    }
};

// A type that counts what happens to it, for keys and mapped values alike: constructions from
// an int, copies, moves, and live instances. Once `operations_left` reaches zero, the next of
// those three throws; a negative budget never throws.
struct instrumented {
    static inline int operations_left = -1;
    static inline int constructions = 0;
    static inline int copies = 0;
    static inline int moves = 0;
    static inline long live = 0;
    int id = 0;

    static void reset_counts() {
        constructions = 0;
        copies = 0;
        moves = 0;
    }
    static void spend() {
        if (operations_left == 0) {
            throw std::runtime_error("instrumented: refused");
        }
        if (operations_left > 0) {
            --operations_left;
        }
    }

    explicit instrumented(int from)
        : id(from) {
        spend();
        ++constructions;
        ++live;
    }
    instrumented(const instrumented& other)
        : id(other.id) {
        spend();
        ++copies;
        ++live;
    }
    instrumented(instrumented&& other) noexcept(false)
        : id(other.id) {
        spend();
        other.id = -1; // so a test sees what was moved from
        ++moves;
        ++live;
    }
    instrumented& operator=(const instrumented&) = delete;
    instrumented& operator=(instrumented&&) = delete;
    ~instrumented() { --live; }

    friend bool operator==(const instrumented& a, const instrumented& b) { return a.id == b.id; }
    friend std::ostream& operator<<(std::ostream& out, const instrumented& i) {
        return out << i.id;
    }
};

struct instrumented_hash {
    std::uint64_t operator()(const instrumented& key) const {
        return static_cast<std::uint64_t>(key.id);
    }
};

// A mapped type that can be neither copied nor moved: only an in-place construction stores it.
struct pinned {
    int value = 0;
    explicit pinned(int from)
        : value(from) {}
    pinned(const pinned&) = delete;
    pinned& operator=(const pinned&) = delete;
    pinned(pinned&&) = delete;
    pinned& operator=(pinned&&) = delete;
    ~pinned() = default;
    friend std::ostream& operator<<(std::ostream& out, const pinned& p) { return out << p.value; }
};

// The dump as a string.
template <typename Map>
std::string dump(const Map& map) {
    std::ostringstream out;
    map.debug(out);
    return out.str();
}

// The keys in walk order.
template <typename Map>
std::vector<typename Map::key_type> walk(const Map& map) {
    std::vector<typename Map::key_type> keys;
    for (const auto& entry : map) {
        keys.push_back(entry.first);
    }
    return keys;
}

// Checks every invariant the map promises: each key sits on chain hasher(key) % bucket_count()
// (find_node searches only that chain, so finding the very node the walk is at proves it), a walk
// visits size() distinct keys, and at() finds each of them.
template <typename K, typename M, typename H>
void expect_invariants(const HashMap<K, M, H>& map) {
    ASSERT_GE(map.bucket_count(), 1U);
    std::set<K> seen;
    std::size_t visited = 0;
    for (auto it = map.begin(); it != map.end(); ++it) {
        ++visited;
        const K& key = it->first;
        EXPECT_TRUE(seen.insert(key).second) << "duplicate key " << key;
        EXPECT_EQ(&map.at(key), &it->second) << "at() misses " << key;
        const auto [previous, found] = map.find_node(key);
        ASSERT_NE(found, nullptr) << "find_node misses " << key;
        EXPECT_EQ(&found->entry, &*it);
        EXPECT_TRUE(previous == nullptr || previous->next == found);
        EXPECT_EQ(map.find(key), it);
    }
    EXPECT_EQ(visited, map.size());
    std::size_t on_chains = 0;
    for (std::size_t index = 0; index < map.bucket_count(); ++index) {
        on_chains += map.bucket_size(index);
    }
    EXPECT_EQ(on_chains, map.size());
}

} // namespace test_support

#endif // HASHMAP_TESTS_TEST_SUPPORT_H
