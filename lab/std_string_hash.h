// The standard library's string hash as a native 64-bit Linux build computes it, on any target.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_LAB_STD_STRING_HASH_H
#define HASHMAP_LAB_STD_STRING_HASH_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lab {

// libstdc++'s std::hash<std::string> on a 64-bit target: its _Hash_bytes (a variant of
// MurmurHash2 over 64-bit words, the tail read little-endian) with seed 0xc70f6907. Written out
// so that a 32-bit target, such as WebAssembly, and another standard library give the hashes a
// native x86-64 or AArch64 build of hashmap_spread gives.
inline std::uint64_t std_string_hash(std::string_view key) {
    constexpr std::uint64_t mul = (std::uint64_t{0xc6a4a793U} << 32U) + 0x5bd1e995U;
    constexpr std::uint64_t seed = 0xc70f6907U;
    const auto shift_mix = [](std::uint64_t v) { return v ^ (v >> 47U); };
    const auto byte = [&](std::size_t at) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(key[at]));
    };
    const std::size_t len = key.size();
    const std::size_t aligned = len & ~std::size_t{7};
    std::uint64_t hash = seed ^ (static_cast<std::uint64_t>(len) * mul);
    for (std::size_t at = 0; at < aligned; at += 8) {
        std::uint64_t word = 0; // the eight bytes as a little-endian load reads them
        for (std::size_t i = 8; i-- > 0;) {
            word = (word << 8U) | byte(at + i);
        }
        hash ^= shift_mix(word * mul) * mul;
        hash *= mul;
    }
    if ((len & 7U) != 0) {
        std::uint64_t tail = 0;
        for (std::size_t i = len; i-- > aligned;) {
            tail = (tail << 8U) | byte(i);
        }
        hash ^= tail;
        hash *= mul;
    }
    hash = shift_mix(hash) * mul;
    return shift_mix(hash);
}

} // namespace lab

#endif // HASHMAP_LAB_STD_STRING_HASH_H
