// The flipbook: the real map's layout after each insert, and node by node through each rehash.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_SPREAD_FLIPBOOK_H
#define HASHMAP_SPREAD_FLIPBOOK_H

#include "hashers.h"
#include "keys.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spread {

// Frames name nodes by their index into `keys`; every text is a dump written by a real map's
// debug().
struct flip_frame {
    enum class step { start, insert, move } kind = step::start;
    std::string caption;
    std::vector<std::vector<std::size_t>> buckets; // the (new) table's chains, head first
    std::vector<std::vector<std::size_t>> old;     // during a rehash, what is left of the old one
    std::optional<std::size_t> marked;             // the node inserted or moved
    std::optional<std::size_t> from_bucket;        // where a moved node was
    std::optional<std::size_t> to_bucket;          // where the marked node is now
    std::string text;                              // the dump of `buckets`
    std::string old_text;                          // the dump of `old`
};
struct flipbook {
    std::string hash;                // the hasher it uses, the first asked for
    std::vector<std::string> keys;   // by node index, as the dump writes them
    std::vector<std::string> values; // the line each key first appeared on
    std::vector<flip_frame> frames;
    std::string absent; // why there is no flipbook, when there is none
};
// The flipbook is made for inputs and bucket counts this small.
constexpr std::size_t max_flipbook_keys = 200;
constexpr std::size_t max_flipbook_buckets = 256;

// The flipbook of a map under `info` with the first of `counts` buckets, filled with the
// distinct keys in order, then rehashed to each further count. Each insert's frame is the real
// map's layout; a rehash's frames follow the order the map relinks its nodes in (old buckets in
// increasing order, each chain from its head, each node pushed onto the front of its new chain),
// each new table's dump written by a map that received the moved nodes in that order, and the
// last must be the real map's layout after its rehash.
template <typename K>
flipbook make_flipbook(const keyed_input<K>& keys, const hasher_info& info,
                       const std::vector<std::size_t>& counts);

extern template flipbook make_flipbook(const keyed_input<std::string_view>& keys,
                                       const hasher_info& info,
                                       const std::vector<std::size_t>& counts);
extern template flipbook make_flipbook(const keyed_input<long long>& keys, const hasher_info& info,
                                       const std::vector<std::size_t>& counts);

} // namespace spread

#endif // HASHMAP_SPREAD_FLIPBOOK_H
