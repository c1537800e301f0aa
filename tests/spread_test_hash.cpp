// A shared object of the tests' own for --hash-library: 64-bit FNV-1a of the key's bytes, so
// that its reports must equal the built-in fnv1a's, and the identity of 8 bytes read least
// significant first, so that under --int its reports must equal the identity's; the key's
// length; FNV-1a slowed to 2 ms a key; and functions that crash (an abort, a fault) and data, which
// a hasher must not be. SPDX-License-Identifier: MIT
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern "C" {

std::uint64_t test_fnv1a(const void* key, std::size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(key);
    std::uint64_t hash = 14695981039346656037ULL;
    for (std::size_t i = 0; i < length; ++i) {
        hash ^= bytes[i]; // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::uint64_t test_little_endian(const void* key, std::size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(key);
    std::uint64_t value = 0;
    for (std::size_t i = length; i-- > 0;) {
        value = value << 8U | bytes[i]; // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    }
    return value;
}

std::uint64_t test_length(const void* /*key*/, std::size_t length) {
    return length;
}

// FNV-1a at 2 ms a key, as a hasher that calls out for its hashes may be.
std::uint64_t test_slow(const void* key, std::size_t length) {
    const timespec pause{0, 2'000'000};
    nanosleep(&pause, nullptr);
    return test_fnv1a(key, length);
}

std::uint64_t test_abort(const void* /*key*/, std::size_t /*length*/) {
    std::abort();
}

// Reads the first page, which is never mapped: a fault the compiler cannot see coming.
std::uint64_t test_fault(const void* /*key*/, std::size_t length) {
    return *reinterpret_cast<volatile const std::uint64_t*>((length & 0xffU) | 0x100U);
}

std::uint64_t test_table[4] = {1, 2, 3, 4};
}
