// SPDX-License-Identifier: MIT
#include "keys.h"

#include "user_hashers.h"

#include <charconv>
#include <string>
#include <system_error>

namespace spread {

// An open-addressing set of indexes into `distinct`, at most half full: no node per key, which
// a map of a million keys would spend more time allocating and releasing than hashing.
template <typename K>
keyed_input<K> deduplicate(std::vector<K> all, const std::vector<std::size_t>& lines,
                           progress* meter) {
    keyed_input<K> keys;
    keys.good_hash = std::is_same_v<K, long long> ? "fmix64" : "std";
    const hash_function<K> good = function_of<K>(*find_hasher(
        keys.good_hash, std::is_same_v<K, long long> ? key_kind::integer : key_kind::text));
    std::size_t slots = 2;
    while (slots < 2 * all.size()) {
        slots *= 2;
    }
    const std::size_t mask = slots - 1;
    constexpr std::size_t vacant = 0;
    std::vector<std::size_t> slot(slots, vacant); // 1 + an index into keys.distinct
    if (meter != nullptr) {
        meter->update("finding the repeated keys", 0, all.size(), "keys");
    }
    for (std::size_t n = 0; n < all.size(); ++n) {
        if (meter != nullptr) {
            meter->advance(n);
        }
        const std::uint64_t hash = good(all[n]);
        std::size_t at = static_cast<std::size_t>(hash) & mask;
        for (;; at = (at + 1) & mask) {
            if (slot[at] == vacant) {
                keys.distinct.emplace_back(all[n], lines[n]);
                keys.good_hashes.push_back(hash);
                slot[at] = keys.distinct.size();
                break;
            }
            const std::size_t seen = slot[at] - 1;
            if (keys.good_hashes[seen] == hash && keys.distinct[seen].first == all[n]) {
                break;
            }
        }
    }
    keys.all = std::move(all);
    return keys;
}

long long parse_integer(const key_lines& read, std::size_t n) {
    constexpr std::size_t shown_bytes = 40;
    const std::string_view text = read.keys[n];
    // Blanks around the number, as columns from ps or wc have them, and nothing else; hex and
    // unsigned values up to 2^64 - 1 as their two's complement, as addresses are printed.
    const word64 parsed = parse_word64(text);
    if (parsed.read != word64::outcome::number) {
        std::string shown;
        for (const char c : text.substr(0, shown_bytes)) { // what the line held, printable ASCII
            const auto byte = static_cast<unsigned char>(c);
            shown += byte >= 0x20 && byte < 0x7f ? c : '?';
        }
        throw failure(escaped_name(read.names[read.input_of[n]]) + ":" +
                      std::to_string(read.line_of[n]) + ": '" + shown +
                      (text.size() > shown_bytes ? "...'" : "'") +
                      (parsed.read == word64::outcome::too_large
                           ? " does not fit in 64 bits"
                           : " is not an integer (decimal, or hexadecimal after 0x)"));
    }
    return static_cast<long long>(parsed.value);
}

template keyed_input<std::string_view> deduplicate(std::vector<std::string_view> all,
                                                   const std::vector<std::size_t>& lines,
                                                   progress* meter);
template keyed_input<long long> deduplicate(std::vector<long long> all,
                                            const std::vector<std::size_t>& lines, progress* meter);

} // namespace spread
