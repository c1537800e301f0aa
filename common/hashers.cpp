// SPDX-License-Identifier: MIT
#include "hashers.h"

#include "input.h"
#include "user_hashers.h"

#include <boost/container_hash/hash.hpp>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#if HASHMAP_SPREAD_XXHASH
#include <xxhash.h>
#endif
#if HASHMAP_SPREAD_WYHASH
#include <wyhash/wyhash.h>
#endif
#if HASHMAP_SPREAD_FARMHASH
#include <farmhash.h>
#endif
#if HASHMAP_SPREAD_MURMURHASH
#include <murmurhash.h>
#endif
#if HASHMAP_SPREAD_SODIUM
#include <sodium/crypto_shorthash_siphash24.h>
#endif
#if HASHMAP_SPREAD_ABSL
#include <absl/hash/hash.h>
#include <absl/strings/string_view.h>
#endif

namespace spread {

// Builds one constant table of hash functions for string and integer keys, with the names,
// versions and definitions that describe them, and answers lookups and help text from it. Thin
// wrappers give each function one of two signatures, by kind of key; a library that is not
// compiled in leaves null pointers under the same names, so its rows stay in the table and report
// themselves as not built. Lookups and name lists go through the table first and then to the
// user's own hashers, while the help text walks the table alone. The table is constexpr, so the
// code needs no set-up call and its entries last as long as the program.
std::uint64_t fnv1a(std::string_view key) {
    // The loop starts from the offset basis, so an empty key hashes to this value unchanged.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : key) {
        hash ^= static_cast<unsigned char>(c); // a byte, never a sign-extended char
        // The xor comes before the multiplication, which is what makes this FNV-1a and not FNV-1.
        // The unsigned product wraps modulo 2^64, as the algorithm intends.
        hash *= 1099511628211ULL;
    }
    return hash;
}

// Each step can be undone (a xor with the value's own right shift, a product with an odd constant
// modulo 2^64), so distinct keys get distinct hashes. Zero passes through every step unchanged:
// fmix64(0) is 0.
std::uint64_t fmix64(std::uint64_t key) {
    key ^= key >> 33U;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33U;
    key *= 0xc4ceb9fe1a85ec53ULL;
    key ^= key >> 33U;
    return key;
}

// Takes the lowest 8 bits and shifts them out, eight times, so the order comes from arithmetic and
// not from how the machine stores an integer. For example 258 (0x0102) gives 2, 1, 0, 0, 0, 0, 0,
// 0, and -1 gives eight bytes of 0xff.
std::array<unsigned char, 8> little_endian(long long key) {
    // The shifts below work on the unsigned two's complement pattern, so that a negative key
    // brings in zeros and not copies of its sign bit.
    auto bits = static_cast<std::uint64_t>(key);
    std::array<unsigned char, 8> bytes{};
    for (unsigned char& byte : bytes) {
        byte = static_cast<unsigned char>(bits & 0xffU);
        bits >>= 8U;
    }
    return bytes;
}

namespace {

using text_function = std::uint64_t (*)(std::string_view);
using integer_function = std::uint64_t (*)(long long);

std::uint64_t std_text(std::string_view key) {
    return std::hash<std::string_view>()(key); // the values of std::hash<std::string>
}
std::uint64_t length(std::string_view key) {
    return key.size();
}
// Order plays no part, so anagrams collide: "ab" and "ba" both give 97 + 98 = 195. An empty key
// gives 0.
std::uint64_t bytesum(std::string_view key) {
    std::uint64_t sum = 0;
    for (const char c : key) {
        // Where char is signed, the byte 0xe9 would add -23 without the cast; with it, it adds
        // 233.
        sum += static_cast<unsigned char>(c);
    }
    return sum;
}
std::uint64_t boost_text(std::string_view key) {
    return boost::hash<std::string_view>()(key);
}

std::uint64_t std_integer(long long key) {
    return std::hash<long long>()(key);
}
std::uint64_t identity(long long key) {
    return static_cast<std::uint64_t>(key);
}
std::uint64_t fmix64_integer(long long key) {
    return fmix64(static_cast<std::uint64_t>(key));
}
std::uint64_t fibonacci(long long key) {
    // The key becomes unsigned before the product, since overflow of a signed long long would be
    // undefined, while this wraps modulo 2^64. The low bits of the product depend only on the low
    // bits of the key: even keys all give even hashes.
    return static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ULL;
}
std::uint64_t boost_integer(long long key) {
    return boost::hash<long long>()(key);
}

// Each library's functions, or null pointers of the same names where it was not found, so
// that one table lists them all.
#if HASHMAP_SPREAD_XXHASH
constexpr std::string_view xxhash_version = HASHMAP_SPREAD_XXHASH_VERSION;
std::uint64_t xxh3_text(std::string_view key) {
    return XXH3_64bits(key.data(), key.size());
}
std::uint64_t xxh64_text(std::string_view key) {
    return XXH64(key.data(), key.size(), 0);
}
std::uint64_t xxh3_integer(long long key) {
    // The bytes are put in a fixed order first, as hashing the integer's own memory would give
    // other values on a big-endian machine. The table's definition of this row promises that
    // order.
    const std::array<unsigned char, 8> bytes = little_endian(key);
    return XXH3_64bits(bytes.data(), bytes.size());
}
#else
// An empty version goes with the null functions below: it is how hash_libraries() reports a
// library that was not found.
constexpr std::string_view xxhash_version;
constexpr text_function xxh3_text = nullptr;
constexpr text_function xxh64_text = nullptr;
constexpr integer_function xxh3_integer = nullptr;
#endif

#if HASHMAP_SPREAD_WYHASH
constexpr std::string_view wyhash_version = HASHMAP_SPREAD_WYHASH_VERSION;
std::uint64_t wyhash_text(std::string_view key) {
    return wyhash(key.data(), key.size(), 0, static_cast<const std::uint64_t*>(_wyp));
}
std::uint64_t wyhash_integer(long long key) {
    // Fixed byte order, as for xxh3_integer, so that the value does not depend on the machine.
    const std::array<unsigned char, 8> bytes = little_endian(key);
    return wyhash(bytes.data(), bytes.size(), 0, static_cast<const std::uint64_t*>(_wyp));
}
#else
constexpr std::string_view wyhash_version;
constexpr text_function wyhash_text = nullptr;
constexpr integer_function wyhash_integer = nullptr;
#endif

#if HASHMAP_SPREAD_FARMHASH
constexpr std::string_view farmhash_version = HASHMAP_SPREAD_FARMHASH_VERSION;
std::uint64_t farmhash_text(std::string_view key) {
    return util::Fingerprint64(key.data(), key.size());
}
#else
constexpr std::string_view farmhash_version;
constexpr text_function farmhash_text = nullptr;
#endif

#if HASHMAP_SPREAD_MURMURHASH
constexpr std::string_view murmurhash_version = HASHMAP_SPREAD_MURMURHASH_VERSION;
std::uint64_t murmur3_text(std::string_view key) {
    // The cast below would cut a longer length down modulo 2^32 where unsigned int has 32 bits,
    // and hash only a part of the key. A key of exactly UINT_MAX bytes is still accepted.
    if (key.size() > UINT_MAX) { // the library takes an unsigned int length
        throw failure("murmur3 cannot hash a key of more than " + std::to_string(UINT_MAX) +
                      " bytes");
    }
    // The function writes 128 bits, so both words need room although only the first is returned.
    std::array<std::uint64_t, 2> out{};
    lmmh_x64_128(key.data(), static_cast<unsigned int>(key.size()), 0, out.data());
    return out[0];
}
#else
constexpr std::string_view murmurhash_version;
constexpr text_function murmur3_text = nullptr;
#endif

#if HASHMAP_SPREAD_SODIUM
constexpr std::string_view sodium_version = HASHMAP_SPREAD_SODIUM_VERSION;
// SipHash-2-4's reference test key, published with it: a fixed key, so that reports can be
// reproduced, and so no secret, which is what SipHash guards a table against floods with.
constexpr std::array<unsigned char, crypto_shorthash_siphash24_KEYBYTES> siphash_key{
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
std::uint64_t siphash_text(std::string_view key) {
    std::array<unsigned char, crypto_shorthash_siphash24_BYTES> out{};
    // The key's bytes, as the library takes them.
    const auto* bytes = reinterpret_cast<const unsigned char*>( // NOLINT(*-reinterpret-cast)
        key.data());
    crypto_shorthash_siphash24(out.data(), bytes, key.size(), siphash_key.data());
    std::uint64_t hash = 0;
    // Walking from the last byte to the first leaves out[0] in the lowest 8 bits: output bytes 01
    // 02 00 00 00 00 00 00 are read as 0x0201. The result is the same on machines of either byte
    // order.
    for (auto byte = out.rbegin(); byte != out.rend(); ++byte) { // least significant first
        // The shift binds tighter than the or, so the earlier bytes move up before the new one
        // fills the low 8 bits.
        hash = hash << 8U | *byte;
    }
    return hash;
}
#else
constexpr std::string_view sodium_version;
constexpr text_function siphash_text = nullptr;
#endif

#if HASHMAP_SPREAD_ABSL
constexpr std::string_view absl_version = HASHMAP_SPREAD_ABSL_VERSION;
// Through absl::string_view, which Abseil hashes as std::string (std::string_view it would
// hash through std::hash where Abseil is built without it, as Debian's is).
std::uint64_t absl_text(std::string_view key) {
    return absl::Hash<absl::string_view>()(absl::string_view(key.data(), key.size()));
}
std::uint64_t absl_integer(long long key) {
    return absl::Hash<long long>()(key);
}
#else
constexpr std::string_view absl_version;
constexpr text_function absl_text = nullptr;
constexpr integer_function absl_integer = nullptr;
#endif

constexpr std::string_view boost_version = HASHMAP_SPREAD_BOOST_VERSION;
constexpr std::string_view libstdcxx = "libstdc++"; // its release fixes its string hash
#ifdef _GLIBCXX_RELEASE
// The two characters below hold just two digits: release 9 would read "09", and release 100 would
// give a character past '9'. The build stops here instead.
static_assert(_GLIBCXX_RELEASE >= 10 && _GLIBCXX_RELEASE < 100, "a two-digit release");
// Release 13, for instance, becomes '1' (13 / 10) and '3' (13 % 10).
constexpr std::array<char, 2> libstdcxx_release{static_cast<char>('0' + _GLIBCXX_RELEASE / 10),
                                                static_cast<char>('0' + _GLIBCXX_RELEASE % 10)};
// The array has no terminating NUL, so the length has to be passed along with the pointer.
constexpr std::string_view libstdcxx_version(libstdcxx_release.data(), libstdcxx_release.size());
#else
constexpr std::string_view libstdcxx_version = "unknown";
#endif
constexpr std::string_view own = "hashmap_spread";
constexpr std::string_view own_version = HASHMAP_SPREAD_VERSION;

using kind = key_kind;

// The string rows come first, then the integer rows, and the order within a kind matters: it is
// the order of the help and of the name list, and the first row of a kind is its default. Names
// such as "std" and "xxh3" occur once in each kind, so a name identifies a row only together with
// its kind. A new row needs the size in hasher_table raised too: too many rows do not compile, but
// too few would leave an empty row at the end without an error. Each row sets the function pointer
// of its own kind and leaves the other null.
constexpr hasher_table table{{
    {"std", kind::text, "std::hash<std::string>", libstdcxx, libstdcxx_version,
     "std::hash<std::string>()(key): libstdc++'s _Hash_bytes(key, length, 0xc70f6907)", "",
     std_text, nullptr},
    {"fnv1a", kind::text, "64-bit FNV-1a", own, own_version,
     "FNV-1a, 64 bits: offset basis 0xcbf29ce484222325, prime 0x100000001b3, byte by byte", "",
     fnv1a, nullptr},
    {"xxh3", kind::text, "XXH3-64", "xxHash", xxhash_version,
     "XXH3_64bits(key, length): seed 0, the library's default secret", "libxxhash-dev", xxh3_text,
     nullptr},
    {"xxh64", kind::text, "XXH64", "xxHash", xxhash_version, "XXH64(key, length, 0): seed 0",
     "libxxhash-dev", xxh64_text, nullptr},
    {"wyhash", kind::text, "wyhash", "wyhash", wyhash_version,
     "wyhash(key, length, 0, _wyp): seed 0, the header's default secret _wyp", "libwyhash-dev",
     wyhash_text, nullptr},
    {"farmhash", kind::text, "FarmHash Fingerprint64", "FarmHash", farmhash_version,
     "util::Fingerprint64(key, length): FarmHash's 64-bit function fixed across versions and "
     "platforms (Hash64 may change with either)",
     "libfarmhash-dev", farmhash_text, nullptr},
    {"murmur3", kind::text, "MurmurHash3 x64-128, first word", "libmurmurhash", murmurhash_version,
     "lmmh_x64_128(key, length, 0, out), out[0]: MurmurHash3 x64-128 with seed 0, the first of "
     "its two 64-bit words as the library returns it",
     "libmurmurhash-dev", murmur3_text, nullptr},
    {"siphash", kind::text, "SipHash-2-4, fixed key", "libsodium", sodium_version,
     "crypto_shorthash_siphash24(out, key, length, k): SipHash-2-4 under the fixed, public key "
     "k = 00 01 02 ... 0f (bytes), its 8 bytes read least significant first",
     "libsodium-dev", siphash_text, nullptr},
    {"absl", kind::text, "absl::Hash<std::string>, seeded per process", "Abseil", absl_version,
     "absl::Hash<std::string>()(key): seeded by an address in the process, so its layout "
     "differs from run to run while its statistics do not",
     "libabsl-dev", absl_text, nullptr, true},
    {"boost", kind::text, "boost::hash<std::string>", "Boost", boost_version,
     "boost::hash<std::string_view>()(key), the values of boost::hash<std::string>", "", boost_text,
     nullptr},
    {"length", kind::text, "the key's length in bytes (a poor hash)", own, own_version,
     "the key's length in bytes", "", length, nullptr},
    {"bytesum", kind::text, "the sum of the key's bytes (a poor hash)", own, own_version,
     "the sum of the key's bytes, each from 0 to 255", "", bytesum, nullptr},
    {"std", kind::integer, "std::hash<long long>, the identity here", libstdcxx, libstdcxx_version,
     "std::hash<long long>()(key), which libstdc++ makes the identity", "", nullptr, std_integer},
    {"identity", kind::integer, "the key's 64 bits unchanged", own, own_version,
     "the key as an unsigned 64-bit integer (two's complement)", "", nullptr, identity},
    {"fmix64", kind::integer, "the 64-bit finalizer of MurmurHash3", own, own_version,
     "x ^= x >> 33; x *= 0xff51afd7ed558ccd; x ^= x >> 33; x *= 0xc4ceb9fe1a85ec53; "
     "x ^= x >> 33",
     "", nullptr, fmix64_integer},
    {"fibonacci", kind::integer, "the key times 0x9E3779B97F4A7C15", own, own_version,
     "key * 0x9e3779b97f4a7c15 modulo 2^64: multiplicative hashing, whose high bits are the "
     "mixed ones (--reduce high takes them)",
     "", nullptr, fibonacci},
    {"xxh3", kind::integer, "XXH3-64 of the key's 8 bytes", "xxHash", xxhash_version,
     "XXH3_64bits(bytes, 8): the key's 8 bytes least significant first, seed 0, the default "
     "secret",
     "libxxhash-dev", nullptr, xxh3_integer},
    {"wyhash", kind::integer, "wyhash of the key's 8 bytes", "wyhash", wyhash_version,
     "wyhash(bytes, 8, 0, _wyp): the key's 8 bytes least significant first, seed 0, the "
     "default secret",
     "libwyhash-dev", nullptr, wyhash_integer},
    {"absl", kind::integer, "absl::Hash<long long>, seeded per process", "Abseil", absl_version,
     "absl::Hash<long long>()(key): seeded by an address in the process, so its layout differs "
     "from run to run while its statistics do not",
     "libabsl-dev", nullptr, absl_integer, true},
    {"boost", kind::integer, "boost::hash<long long>, the identity here", "Boost", boost_version,
     "boost::hash<long long>()(key), which Boost makes the identity on 64 bits", "", nullptr,
     boost_integer},
}};

} // namespace

const hasher_table& hashers() {
    return table;
}

// A row whose library was not found is returned as well, with both functions null, so a caller has
// to check built() before it calls one. Keeping such rows findable lets a caller tell a hasher
// that is not built from an unknown name.
const hasher_info* find_hasher(std::string_view name, key_kind kind) {
    for (const hasher_info& entry : table) {
        // The name must match exactly, case included.
        if (entry.kind == kind && entry.name == name) {
            return &entry;
        }
    }
    // Reached only when no row matches, so a row of the table wins over a user's hasher of the
    // same name and kind.
    return find_user_hasher(name, kind);
}

std::string hasher_names(key_kind kind) {
    std::string names;
    for (const hasher_info& entry : table) {
        // Rows without a function are left out here, unlike in find_hasher and hasher_help.
        if (entry.kind == kind && entry.built()) {
            // The separator goes before each name but the first, so the list has no trailing
            // comma.
            names += (names.empty() ? "" : ", ") + std::string(entry.name);
        }
    }
    for (const hasher_info* entry : user_hashers(kind)) {
        names += (names.empty() ? "" : ", ") + std::string(entry->name);
    }
    return names;
}

namespace {

// `text` in lines of at most 80 columns, each after `indent` spaces.
std::string wrapped(std::string_view text, std::size_t indent) {
    constexpr std::size_t width = 80;
    std::string out;
    // Counts the bytes already on the current line, its indent included; 0 means that nothing has
    // been written on it yet.
    std::size_t column = 0;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        // With no space left, find returns npos and substr gives the whole rest as the last word.
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        // The 1 is the space before the word: at column 70 a word of 9 bytes ends at 80 and stays,
        // one of 10 would end at 81 and moves to a new line. A word too long for any line is not
        // split but runs over on a line of its own.
        if (column > 0 && column + 1 + word.size() > width) {
            out += "\n";
            column = 0;
        }
        if (column == 0) {
            out.append(indent, ' ');
            column = indent;
        } else {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
    }
    return out + "\n";
}

} // namespace

std::string hasher_help() {
    // The column where the descriptions start, and the indent of the wrapped lines under them.
    constexpr std::size_t indent = 14;
    std::string help;
    for (const key_kind kind : {key_kind::text, key_kind::integer}) {
        help += kind == key_kind::text ? "Hashers of strings (the first is the default):\n"
                                       : "\nHashers of integers, under --int (the first is the "
                                         "default):\n";
        for (const hasher_info& info : table) {
            if (info.kind != kind) {
                continue;
            }
            std::string line = "  " + std::string(info.name);
            // Pads the name to column 14: "  std" has 5 characters and gets 9 spaces. The cap at
            // indent - 1 keeps the subtraction from wrapping below zero, and leaves one space
            // after a name too long for the column.
            line.append(indent - std::min(line.size(), indent - 1), ' ');
            if (!info.built()) {
                help +=
                    line + "not built: install " + std::string(info.package) + " and build again\n";
                continue;
            }
            // The description stays on the line of the name, unwrapped; only the library, version
            // and definition below it are wrapped.
            help += line + std::string(info.description) + "\n" +
                    wrapped(std::string(info.library) + " " + std::string(info.version) + ": " +
                                std::string(info.definition),
                            indent);
        }
    }
    return help;
}

build_info this_build() {
#if defined(__clang__)
    // Clang defines __GNUC__ as well, so it has to be tested for first. The version macro is a
    // string literal, which the compiler joins to the one before it.
    constexpr std::string_view compiler = "clang " __clang_version__;
#elif defined(__GNUC__)
    constexpr std::string_view compiler = "g++ " __VERSION__;
#else
    constexpr std::string_view compiler = "unknown";
#endif
    return {HASHMAP_SPREAD_VERSION, compiler, HASHMAP_SPREAD_BUILD_TYPE,
            HASHMAP_SPREAD_BUILD_FLAGS};
}

// The versions are the constants the table uses, so the two cannot disagree.
std::vector<hash_library> hash_libraries() {
    return {{libstdcxx, libstdcxx_version, ""},
            {"xxHash", xxhash_version, "libxxhash-dev"},
            {"wyhash", wyhash_version, "libwyhash-dev"},
            {"FarmHash", farmhash_version, "libfarmhash-dev"},
            {"libmurmurhash", murmurhash_version, "libmurmurhash-dev"},
            {"libsodium", sodium_version, "libsodium-dev"},
            {"Abseil", absl_version, "libabsl-dev"},
            {"Boost", boost_version, "libboost-dev"}};
}

} // namespace spread
