// HashMapIterator: a forward walk over the entries of a HashMap, bucket by bucket.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_HASH_MAP_ITERATOR_H
#define HASHMAP_HASH_MAP_ITERATOR_H

#include "detail/prefetch.h"

#include <cstddef>
#include <iterator>
#include <type_traits>

// An iterator is a position (bucket table, node, bucket index) in a walk that visits the buckets
// in increasing index order and each chain from head to tail. The end position has a null node
// and a bucket index equal to the bucket count.
//
// ReadOnly decides constness once, for the node pointer, the bucket-table pointer and the
// reference; everything else is shared. A mutable iterator converts to a read-only one, never
// back. Only `current` takes part in comparisons, so two iterators at the same node are equal
// whatever bucket index they carry, and every end position equals every other.
//
// An iterator owns nothing; the map must outlive it. It stays valid while its node is stored and
// the layout is unchanged: `rehash` moves nodes between buckets, so an iterator taken before a
// rehash must not be advanced after it, and `clear` ends every position but the end.
template <typename MapType, bool ReadOnly>
class HashMapIterator {
    using node = typename MapType::node;
    using bucket_array = typename MapType::bucket_array;
    using node_pointer = std::conditional_t<ReadOnly, const node*, node*>;
    using table_pointer = std::conditional_t<ReadOnly, const bucket_array*, bucket_array*>;

public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = typename MapType::value_type;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<ReadOnly, const value_type&, value_type&>;
    using pointer = std::conditional_t<ReadOnly, const value_type*, value_type*>;

    // A singular iterator: it may be assigned to, compared with another singular one and
    // destroyed, nothing else.
    HashMapIterator() = default;

    HashMapIterator(table_pointer table, node_pointer at, std::size_t index)
        : bucket_table(table)
        , current(at)
        , bucket_index(index) {}

    // Implicit on purpose: a mutable iterator serves wherever a read-only one is asked for.
    template <bool Other, typename = std::enable_if_t<ReadOnly && !Other>>
    HashMapIterator(const HashMapIterator<MapType, Other>& from)
        : bucket_table(from.bucket_table)
        , current(from.current)
        , bucket_index(from.bucket_index) {}

    // Precondition: not end().
    reference operator*() const { return current->entry; }
    // Precondition: not end().
    pointer operator->() const { return &current->entry; }

    // Moves to the next node of the chain, or else to the head of the next non-empty bucket, or
    // else to the end position. Precondition: not end().
    HashMapIterator& operator++() {
        current = current->next;
        if (current == nullptr) {
            advance_to_next_chain();
        }
        return *this;
    }

    // Precondition: not end().
    HashMapIterator operator++(int) {
        HashMapIterator before = *this;
        ++*this;
        return before;
    }

private:
    template <typename, bool>
    friend class HashMapIterator;

    // From the tail of bucket_index's chain to the head of the next non-empty bucket, or to the
    // end position. Bucket order is random in memory, so in a table past the cache each head is
    // asked for a few buckets before the scan reaches it.
    void advance_to_next_chain() {
        const std::size_t count = bucket_table->size();
        const bool ahead = count >= hashmap_detail::prefetched_table_size;
        for (++bucket_index; bucket_index < count; ++bucket_index) {
            if (ahead && bucket_index + hashmap_detail::prefetch_distance < count) {
                hashmap_detail::prefetch(
                    (*bucket_table)[bucket_index + hashmap_detail::prefetch_distance]);
            }
            current = (*bucket_table)[bucket_index];
            if (current != nullptr) {
                return;
            }
        }
    }

    template <typename Map, bool LeftReadOnly, bool RightReadOnly>
    friend bool operator==(const HashMapIterator<Map, LeftReadOnly>& left,
                           const HashMapIterator<Map, RightReadOnly>& right);

    // gdb's printers (gdb/hashmap_printers.py) read these three by name.
    table_pointer bucket_table = nullptr;
    node_pointer current = nullptr;
    std::size_t bucket_index = 0;
};

// True exactly when both designate the same node; either side may be read-only.
template <typename Map, bool LeftReadOnly, bool RightReadOnly>
bool operator==(const HashMapIterator<Map, LeftReadOnly>& left,
                const HashMapIterator<Map, RightReadOnly>& right) {
    return left.current == right.current;
}

template <typename Map, bool LeftReadOnly, bool RightReadOnly>
bool operator!=(const HashMapIterator<Map, LeftReadOnly>& left,
                const HashMapIterator<Map, RightReadOnly>& right) {
    return !(left == right);
}

#endif // HASHMAP_HASH_MAP_ITERATOR_H
