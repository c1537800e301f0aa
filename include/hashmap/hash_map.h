// HashMap: a separate-chaining hash map that can print its bucket layout.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_HASH_MAP_H
#define HASHMAP_HASH_MAP_H

#include "detail/fast_remainder.h"
#include "detail/prefetch.h"
#include "detail/traits.h"
#include "hash_map_iterator.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iomanip>
#include <iostream>
#include <locale>
#include <ostream>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

// Each entry lives in a node on the chain of bucket hasher(key) % bucket_count():
//
//   buckets
//   [0] -> nullptr
//   [1] -> (ant, 7) -> (owl, 3) -> nullptr     newest first: insert pushes at the head
//   [2] -> (elk, 1) -> nullptr
//
// Invariants after every public call: (1) each node is on its own key's chain; (2) keys are
// unique under K's ==; (3) element_count equals the number of nodes; (4) bucket_count() >= 1,
// except in a moved-from map, which has no buckets at all (see the move constructor).
//
// No hash is stored: the bucket is recomputed from the key whenever it is needed, so H must
// return the same value for equal keys every time. Beside the buckets the map keeps the constant
// of a division-free remainder by their count (`remainder`, set wherever the count changes),
// through which a small table takes hasher(key) % bucket_count() without dividing. The table
// never grows by itself; only rehash changes the bucket count. There is no removal of a single
// entry.
//
// Nodes are allocated one at a time by insert, released one at a time by clear, and relinked,
// never copied, by rehash; a reference to an entry stays valid until clear or destruction.
//
// Every lookup goes through one search, locate(), which finds a key's bucket, node and
// predecessor, and decides the moved-from case, so each public lookup is one reading of it.
template <typename K, typename M, typename H = std::hash<K>>
class HashMap {
    // What a lookup takes: any Q that H hashes and K compares with when H is transparent,
    // else a K (see hashmap_detail::key_arg_of).
    template <typename Q>
    using key_arg = typename hashmap_detail::key_arg_of<K, H>::template type<Q>;

public:
    using key_type = K;
    using mapped_type = M;
    using value_type = std::pair<const K, M>;
    using size_type = std::size_t;

    // One link of a bucket's chain; null `next` marks the tail. The entry is built in place from
    // `args`, as std::pair's constructors take them: a pair to copy or move, or piecewise.
    struct node {
        value_type entry;
        node* next;

        template <typename... Args>
        node(node* successor, std::in_place_t /*tag*/, Args&&... args)
            : entry(std::forward<Args>(args)...)
            , next(successor) {}
    };

    using bucket_array = std::vector<node*>;
    using iterator = HashMapIterator<HashMap, false>;
    using const_iterator = HashMapIterator<HashMap, true>;

    static constexpr size_type default_bucket_count = 10;

    // --- Construction, copy, move ---------------------------------------------------------

    // An empty map with default_bucket_count buckets and a default-constructed H.
    HashMap()
        : HashMap(default_bucket_count, H()) {}

    // An empty map with `count` empty buckets and a copy of `hash`.
    // Throws std::out_of_range if count is 0; std::bad_alloc if the table cannot be allocated.
    explicit HashMap(size_type count, const H& hash = H())
        : hasher(hash)
        , buckets(checked_bucket_count(count), nullptr)
        , remainder(count) {}

    // A map with `count` buckets holding `entries`, inserted in order as by insert, so a later
    // duplicate of a key is ignored. Throws as the bucket-count constructor and as insert.
    HashMap(std::initializer_list<value_type> entries, size_type count = default_bucket_count,
            const H& hash = H())
        : HashMap(count, hash) {
        insert(entries);
    }

    // The same from the range [first, last) of input iterators.
    template <typename InputIt, typename = hashmap_detail::if_input_iterator<InputIt>>
    HashMap(InputIt first, InputIt last, size_type count = default_bucket_count,
            const H& hash = H())
        : HashMap(count, hash) {
        insert(first, last);
    }

    ~HashMap() { clear(); }

    // A deep copy with the same layout: every chain keeps its order, so the copy's dump equals
    // the original's. Strong guarantee: if a copy of an entry or an allocation throws, every
    // node made so far is released and the exception propagates.
    HashMap(const HashMap& other)
        : hasher(other.hasher)
        , buckets(other.buckets.size(), nullptr)
        , remainder(other.remainder) {
        try {
            for (size_type index = 0; index < other.buckets.size(); ++index) {
                node** tail = &buckets[index];
                for (const node* from = other.buckets[index]; from != nullptr; from = from->next) {
                    *tail = new node(nullptr, std::in_place, from->entry);
                    tail = &(*tail)->next;
                    ++element_count;
                }
            }
        } catch (...) {
            clear();
            throw;
        }
    }

    // Takes over the nodes and the bucket table; no node is copied or reallocated, so references
    // to entries stay valid while iterators into `other` do not. The moved-from map is empty with
    // bucket_count() == 0: it may be destroyed or assigned to, and every other member works on it
    // too (lookups miss, load_factor() is 0, debug() prints no bucket lines, rehash(n) gives it n
    // buckets, and insert first gives it default_bucket_count buckets).
    HashMap(HashMap&& other) noexcept(std::is_nothrow_move_constructible_v<H>)
        : element_count(std::exchange(other.element_count, 0))
        , hasher(std::move(other.hasher))
        , buckets(std::exchange(other.buckets, bucket_array()))
        , remainder(std::exchange(other.remainder, hashmap_detail::FastRemainder())) {}

    // Strong guarantee; self-assignment leaves the map as it was.
    HashMap& operator=(const HashMap& other) {
        if (this != &other) {
            HashMap copy(other);
            swap(copy);
        }
        return *this;
    }

    // Releases this map's nodes and takes over the other's; the other is left as after a move.
    HashMap& operator=(HashMap&& other) noexcept(nothrow_movable) {
        HashMap taken(std::move(other));
        swap(taken);
        return *this;
    }

    // --- Capacity and buckets -------------------------------------------------------------

    // The number of entries.
    size_type size() const { return element_count; }

    bool empty() const { return element_count == 0; }

    // The number of buckets; 0 only in a moved-from map.
    size_type bucket_count() const { return buckets.size(); }

    // Entries per bucket, computed in single precision; 0 when there are no buckets.
    float load_factor() const {
        if (buckets.empty()) {
            return 0.0F;
        }
        return static_cast<float>(element_count) / static_cast<float>(buckets.size());
    }

    // The number of entries on the chain of bucket `index`.
    // Throws std::out_of_range if index >= bucket_count().
    size_type bucket_size(size_type index) const {
        if (index >= buckets.size()) {
            throw std::out_of_range(
                "HashMap<K, M, H>::bucket_size: index must be below bucket_count().");
        }
        size_type length = 0;
        for (const node* at = buckets[index]; at != nullptr; at = at->next) {
            ++length;
        }
        return length;
    }

    // --- Lookup ---------------------------------------------------------------------------
    // Each takes a K or, where H::is_transparent names a type, any Q that H hashes and that
    // compares with K through ==, such as a std::string_view or a string literal for string keys
    // under transparent_string_hash, and then builds no K.

    // (previous, found): the node holding `key` and the node before it on the chain, null when
    // the match is the head. A miss gives (null, null), even when the chain is not empty.
    template <typename Q = K>
    std::pair<node*, node*> find_node(const key_arg<Q>& key) const {
        const location at = locate(key);
        return {at.previous, at.found};
    }

    // The mapped value of `key`, writable.
    // Throws std::out_of_range, leaving the map unchanged, if the key is not stored.
    template <typename Q = K>
    M& at(const key_arg<Q>& key) {
        return found_or_throw(locate(key))->entry.second;
    }
    template <typename Q = K>
    const M& at(const key_arg<Q>& key) const {
        return found_or_throw(locate(key))->entry.second;
    }

    // An iterator at the entry of `key`, or end() if it is not stored.
    template <typename Q = K>
    iterator find(const key_arg<Q>& key) {
        const location at = locate(key);
        return at.found == nullptr ? end() : iterator(&buckets, at.found, at.index);
    }
    template <typename Q = K>
    const_iterator find(const key_arg<Q>& key) const {
        const location at = locate(key);
        return at.found == nullptr ? end() : const_iterator(&buckets, at.found, at.index);
    }

    template <typename Q = K>
    bool contains(const key_arg<Q>& key) const {
        return locate(key).found != nullptr;
    }

    // 1 if `key` is stored, else 0.
    template <typename Q = K>
    size_type count(const key_arg<Q>& key) const {
        return locate(key).found != nullptr ? 1 : 0;
    }

    // The index of the bucket whose chain holds, or would hold, `key`: hasher(key) %
    // bucket_count(), without searching the chain. Throws std::out_of_range if the map has no
    // buckets (it was moved from).
    template <typename Q = K>
    size_type bucket(const key_arg<Q>& key) const {
        if (buckets.empty()) {
            throw std::out_of_range("HashMap<K, M, H>::bucket: the map has no buckets.");
        }
        return bucket_of(key);
    }

    // --- Modifiers ------------------------------------------------------------------------
    // Every insert looks the key up first and, only when it is absent, builds one node at the
    // head of the key's chain and returns (iterator to it, true); when the key is stored it
    // changes nothing, not even the mapped value, builds nothing and returns (iterator to the
    // stored entry, false). None rehashes, whatever the load factor becomes, or invalidates an
    // iterator or reference. Strong guarantee for a single entry: if H, ==, the allocation or
    // the entry's construction throws, the map is unchanged and nothing leaks.

    // Adds a copy of `value`.
    std::pair<iterator, bool> insert(const value_type& value) {
        return emplace_absent(value.first, value);
    }

    // Moves `value` into the new node: its mapped value is moved, its key copied, since the key
    // of a value_type is const. When the key is stored, `value` is left untouched, not moved
    // from: a firmer promise than std::unordered_map::insert gives. To move a key in as well,
    // use try_emplace.
    std::pair<iterator, bool> insert(value_type&& value) {
        return emplace_absent(value.first, std::move(value));
    }

    // Builds the mapped value in place from `args`, with a copy of `key` or with `key` moved in.
    // When the key is stored, neither `key` nor `args` is touched and no M is built, so this is
    // the insert for move-only and non-movable mapped types.
    template <typename... Args>
    std::pair<iterator, bool> try_emplace(const K& key, Args&&... args) {
        return emplace_absent(key, std::piecewise_construct, std::forward_as_tuple(key),
                              std::forward_as_tuple(std::forward<Args>(args)...));
    }
    template <typename... Args>
    std::pair<iterator, bool> try_emplace(K&& key, Args&&... args) {
        const K& sought = key; // searched for before the node's construction moves from `key`
        return emplace_absent(sought, std::piecewise_construct,
                              std::forward_as_tuple(std::move(key)),
                              std::forward_as_tuple(std::forward<Args>(args)...));
    }

    // Inserts each element of [first, last) in order, as the single inserts above would: a
    // value_type as by insert, a std::pair<K, X> as by try_emplace(its key, its second), so a
    // move_iterator moves only the elements whose key was absent, anything else converted to a
    // value_type first. A later duplicate of a key is ignored, and the layout is what the same
    // inserts one by one give. Basic guarantee: should an element throw, the entries inserted
    // before it stay.
    template <typename InputIt, typename = hashmap_detail::if_input_iterator<InputIt>>
    void insert(InputIt first, InputIt last) {
        for (; first != last; ++first) {
            insert_element(*first);
        }
    }
    void insert(std::initializer_list<value_type> entries) {
        insert(entries.begin(), entries.end());
    }

    // Releases every node, bucket by bucket in increasing index order and each chain from its
    // head. The bucket count does not change. Invalidates every iterator and reference but
    // end().
    void clear() noexcept {
        release_chains(buckets);
        element_count = 0;
    }

    // Relinks every node onto the chain its key selects among new_bucket_count buckets, taking
    // the old buckets in increasing index order and each chain from its head, and pushing each
    // node at the head of its new chain. So a new chain lists nodes from later old buckets
    // first, and nodes from one old chain in reverse order; rehashing to the same count reverses
    // every chain. Nodes are not copied, so references to entries stay valid; iterators do not.
    // Throws std::out_of_range, leaving the map unchanged, if new_bucket_count is 0, and
    // std::bad_alloc, leaving it unchanged, if the new table cannot be allocated. Should H throw
    // part-way, every entry is released and the map is left empty with its old bucket count.
    void rehash(size_type new_bucket_count) {
        if (new_bucket_count == 0) {
            throw std::out_of_range("HashMap<K, M, H>::rehash: new_bucket_count must be positive.");
        }
        bucket_array fresh(new_bucket_count, nullptr);
        const hashmap_detail::FastRemainder fresh_remainder(new_bucket_count);
        // The chain being moved is kept in a local, and both tables are reached through plain
        // pointers taken once: were the chain walked through a reference to its head, or the
        // tables through their vectors, every store through a node pointer could alias them,
        // and each relinking would wait for the one before it (measured: twice as slow).
        node** const from = buckets.data();
        node** const to = fresh.data();
        const size_type old_count = buckets.size();
        size_type old_index = 0;
        node* chain = nullptr;
        // NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic): indexes below the counts
        try {
            for (; old_index < old_count; ++old_index) {
                chain = std::exchange(from[old_index], nullptr);
                while (chain != nullptr) {
                    const size_type index = bucket_of(chain->entry.first, fresh_remainder);
                    node* const moving = chain;
                    chain = moving->next;
                    moving->next = to[index];
                    to[index] = moving;
                }
            }
        } catch (...) {
            from[old_index] = chain; // the part of the chain not moved yet
            release_chains(fresh);
            clear();
            throw;
        }
        // NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic)
        buckets.swap(fresh);
        remainder = fresh_remainder;
    }

    // --- Iteration ------------------------------------------------------------------------

    // Walks the buckets in increasing index order and each chain from head to tail.
    iterator begin() {
        const size_type index = first_not_empty_bucket();
        return index == buckets.size() ? end() : iterator(&buckets, buckets[index], index);
    }
    const_iterator begin() const {
        const size_type index = first_not_empty_bucket();
        return index == buckets.size() ? end() : const_iterator(&buckets, buckets[index], index);
    }
    const_iterator cbegin() const { return begin(); }

    iterator end() { return iterator(&buckets, nullptr, buckets.size()); }
    const_iterator end() const { return const_iterator(&buckets, nullptr, buckets.size()); }
    const_iterator cend() const { return end(); }

    // An iterator at `at`, whose bucket is recomputed from its key; end() for null.
    iterator make_iterator(node* at) {
        return at == nullptr ? end() : iterator(&buckets, at, bucket_of(at->entry.first));
    }
    const_iterator make_iterator(const node* at) const {
        return at == nullptr ? end() : const_iterator(&buckets, at, bucket_of(at->entry.first));
    }

    // The lowest index whose chain is not empty; bucket_count() when the map is empty.
    size_type first_not_empty_bucket() const {
        size_type index = 0;
        while (index < buckets.size() && buckets[index] == nullptr) {
            ++index;
        }
        return index;
    }

    // --- Observers and the dump -----------------------------------------------------------

    // A copy of the hasher the map places its keys with.
    H hash_function() const { return hasher; }

    // Writes the layout to `out`: a rule of 29 dashes, a heading with size, bucket count and load
    // factor (two significant digits), one line per bucket listing its chain from the head, and
    // the rule again. Neither reads nor keeps the stream's format state, except that the fill
    // character ends as a space. Changes nothing in the map.
    void debug(std::ostream& out) const {
        constexpr int rule_width = 30; // the rule is the fill of a 30-wide field around '\n'
        constexpr int buckets_width = 15;
        constexpr int load_factor_width = 20;
        constexpr int index_width = 3;
        constexpr int load_factor_precision = 2;

        const FormatGuard guard(out);
        out << std::setw(rule_width) << std::setfill('-') << '\n' << std::setfill(' ');
        out << "Printing debug information for your HashMap implementation\n";
        out << "Size: " << size();
        out << std::setw(buckets_width) << "Buckets: " << bucket_count();
        out << std::setw(load_factor_width)
            << "(load factor: " << std::setprecision(load_factor_precision)
            << static_cast<double>(load_factor())
            << std::setprecision(FormatGuard::default_precision) << ") \n\n";
        for (size_type index = 0; index < buckets.size(); ++index) {
            out << "[" << std::setw(index_width) << index << "]:";
            for (const node* at = buckets[index]; at != nullptr; at = at->next) {
                out << " -> " << at->entry.first << ":" << at->entry.second;
            }
            out << " /\n";
        }
        out << std::setw(rule_width) << std::setfill('-') << '\n' << std::setfill(' ');
    }

    // The same dump, to standard output.
    void debug() const { debug(std::cout); }

    // --- Comparison and swap --------------------------------------------------------------

    // True when both hold the same keys, each with an equal mapped value (M's ==), whatever their
    // bucket counts, chain orders or hashers' states. O(N) lookups in `right`.
    friend bool operator==(const HashMap& left, const HashMap& right) {
        if (left.size() != right.size()) {
            return false;
        }
        for (const value_type& entry : left) {
            const node* const match = right.locate(entry.first).found;
            if (match == nullptr || !(match->entry.second == entry.second)) {
                return false;
            }
        }
        return true;
    }
    friend bool operator!=(const HashMap& left, const HashMap& right) { return !(left == right); }

    // Exchanges the contents; references to entries follow them, iterators are invalidated.
    void swap(HashMap& other) noexcept(std::is_nothrow_swappable_v<H>) {
        using std::swap;
        swap(element_count, other.element_count);
        swap(hasher, other.hasher);
        buckets.swap(other.buckets);
        swap(remainder, other.remainder);
    }

    friend void swap(HashMap& left, HashMap& right) noexcept(noexcept(left.swap(right))) {
        left.swap(right);
    }

private:
    static constexpr std::uint64_t division_free_limit =
        hashmap_detail::division_free_bucket_limit<H>::value;

    static constexpr bool nothrow_movable =
        std::is_nothrow_move_constructible_v<H> && std::is_nothrow_swappable_v<H>;

    // For the constructors.
    static size_type checked_bucket_count(size_type count) {
        if (count == 0) {
            throw std::out_of_range("HashMap<K, M, H>::HashMap: bucket_count must be positive.");
        }
        return count;
    }

    // For the lookups: where a key is, or would be. On a miss, found and previous are null and
    // index is still the key's bucket; a moved-from map, which has no bucket, gives index 0.
    struct location {
        size_type index;
        node* previous;
        node* found;
    };

    // The one search behind every lookup and insert.
    template <typename Key>
    location locate(const Key& key) const {
        if (buckets.empty()) {
            return {0, nullptr, nullptr};
        }
        const size_type index = bucket_of(key);
        node* previous = nullptr;
        for (node* current = buckets[index]; current != nullptr; current = current->next) {
            if (current->entry.first == key) {
                return {index, previous, current};
            }
            previous = current;
        }
        return {index, nullptr, nullptr};
    }

    // hasher(key) % bucket_count(), exactly. Precondition: bucket_count() > 0. Up to
    // division_free_limit buckets it takes the division-free remainder, three multiplications
    // instead of a division of tens of cycles; past it, where the table outgrows the cache, it
    // divides: there the remainder's longer sequence left fewer independent lookups in flight
    // (up to 2.2 times slower from 2^19 buckets up). The branch is on a count that changes only
    // with the table, so it is always foreseen.
    template <typename Key>
    size_type bucket_of(const Key& key) const {
        const auto hash = static_cast<std::uint64_t>(hasher(key));
        const std::uint64_t count = remainder.divisor();
        if (count <= division_free_limit) {
            return static_cast<size_type>(remainder.of(hash));
        }
        return static_cast<size_type>(hash % count);
    }
    // hasher(key) % the count that `by` divides by, without a division: for rehash, whose
    // relinking the division would otherwise pace.
    template <typename Key>
    size_type bucket_of(const Key& key, const hashmap_detail::FastRemainder& by) const {
        return static_cast<size_type>(by.of(static_cast<std::uint64_t>(hasher(key))));
    }

    static node* found_or_throw(const location& at) {
        if (at.found == nullptr) {
            throw std::out_of_range("HashMap<K, M, H>::at: key not found");
        }
        return at.found;
    }

    // For the inserts: on a miss, builds a node's entry from `args` and links the node at the
    // head of `key`'s chain. `key` must stay valid until the node is built, so it may refer into
    // `args`. Everything that can throw runs before the map is touched.
    template <typename... Args>
    std::pair<iterator, bool> emplace_absent(const K& key, Args&&... args) {
        if (buckets.empty()) {
            return {insert_into_moved_from(key, std::forward<Args>(args)...), true};
        }
        const location at = locate(key);
        if (at.found != nullptr) {
            return {iterator(&buckets, at.found, at.index), false};
        }
        node* const added = new node(buckets[at.index], std::in_place, std::forward<Args>(args)...);
        buckets[at.index] = added;
        ++element_count;
        return {iterator(&buckets, added, at.index), true};
    }

    // Cold path: a moved-from map gets its default table back with its first entry. Everything
    // that can throw (the hasher, both allocations, the construction of the entry) runs before
    // the map is touched.
    template <typename... Args>
    iterator insert_into_moved_from(const K& key, Args&&... args) {
        const auto index =
            static_cast<size_type>(static_cast<std::uint64_t>(hasher(key)) % default_bucket_count);
        bucket_array table(default_bucket_count, nullptr);
        table[index] = new node(nullptr, std::in_place, std::forward<Args>(args)...);
        buckets.swap(table);
        remainder = hashmap_detail::FastRemainder(default_bucket_count);
        element_count = 1;
        return iterator(&buckets, buckets[index], index);
    }

    // One element of a range insert; see insert(first, last).
    template <typename Element>
    void insert_element(Element&& element) {
        using pair_type = hashmap_detail::remove_cvref_t<Element>;
        if constexpr (std::is_same_v<pair_type, value_type>) {
            insert(std::forward<Element>(element));
        } else if constexpr (hashmap_detail::is_pair_of_key<pair_type, K>::value) {
            try_emplace(std::forward<Element>(element).first,
                        std::forward<Element>(element).second);
        } else {
            insert(value_type(std::forward<Element>(element)));
        }
    }

    // For clear, the destructor and a failed rehash: empties every chain of `table`, lowest
    // index first, releasing each chain from its head. The order is random in memory, so in a
    // table past the cache heads are prefetched some buckets ahead, and the second node of a
    // chain too, half as far ahead, once its head has had time to arrive. Each head is nulled
    // once, before its chain is walked locally.
    static void release_chains(bucket_array& table) noexcept {
        constexpr size_type second_node_distance = hashmap_detail::prefetch_distance / 2;
        const size_type count = table.size();
        const bool past_cache = count >= hashmap_detail::prefetched_table_size;
        for (size_type index = 0; index < count; ++index) {
            if (past_cache && index + hashmap_detail::prefetch_distance < count) {
                hashmap_detail::prefetch(table[index + hashmap_detail::prefetch_distance]);
            }
            if (past_cache && index + second_node_distance < count) {
                if (const node* ahead = table[index + second_node_distance]) {
                    hashmap_detail::prefetch(ahead->next);
                }
            }
            node* chain = std::exchange(table[index], nullptr);
            while (chain != nullptr) {
                node* const detached = chain;
                chain = detached->next;
                delete detached;
            }
        }
    }

    // For the dump: gives it a freshly initialised stream's format (classic locale, decimal,
    // precision 6, no width, space fill) and hands the caller's back afterwards, but for the
    // fill, which the dump leaves as a space.
    class FormatGuard {
    public:
        static constexpr std::streamsize default_precision = 6;

        explicit FormatGuard(std::ostream& stream)
            : out(stream)
            , flags(stream.flags(std::ios_base::dec | std::ios_base::skipws))
            , precision(stream.precision(default_precision))
            , width(stream.width(0))
            , locale(stream.imbue(std::locale::classic())) {
            stream.fill(' ');
        }
        FormatGuard(const FormatGuard&) = delete;
        FormatGuard& operator=(const FormatGuard&) = delete;
        FormatGuard(FormatGuard&&) = delete;
        FormatGuard& operator=(FormatGuard&&) = delete;
        ~FormatGuard() {
            out.imbue(locale);
            out.width(width);
            out.precision(precision);
            out.flags(flags);
            out.fill(' ');
        }

    private:
        std::ostream& out;
        std::ios_base::fmtflags flags;
        std::streamsize precision;
        std::streamsize width;
        std::locale locale;
    };

    // gdb's printers (gdb/hashmap_printers.py) read element_count, buckets, and the node's
    // entry and next, by name.
    size_type element_count = 0;
    H hasher;
    bucket_array buckets;
    // Divides by buckets.size() whenever that is positive; by 1 in a moved-from map, which never
    // computes a bucket.
    hashmap_detail::FastRemainder remainder;
};

// The gdb script, embedded in every program built from this header (generated; see there).
#include "detail/gdb_printers.h"

#endif // HASHMAP_HASH_MAP_H
