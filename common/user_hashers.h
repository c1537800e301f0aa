// The user's own hashers, beside the table's for one run: a C function from a shared object
// (--hash-library NAME=PATH:SYMBOL) and hashes given beside the keys (--hash-values).
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_SPREAD_USER_HASHERS_H
#define HASHMAP_SPREAD_USER_HASHERS_H

#include "hashers.h"
#include "input.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace spread {

constexpr std::size_t max_library_hashers = 8;
constexpr std::string_view values_hasher = "values"; // the name --hash-values gives its hashes

// Opens each NAME=PATH:SYMBOL and makes NAME a hasher of both kinds, replacing those of an
// earlier call; "" or why one cannot be used (the form, the name, the file, the symbol), in one
// line. Runs no code of the object but its initialisers: its function runs when keys are hashed.
std::string load_hash_libraries(const std::vector<std::string>& entries);

// The NAME of one NAME=PATH:SYMBOL, read without opening anything, or "" if load_hash_libraries
// would refuse it for its form or its name.
std::string_view library_hasher_name(std::string_view entry);

// While a library's function runs, its words for a message ("hasher 'mine' (my_hash of
// './my_hash.so')"), else null. Async-signal-safe, for a handler of the crash it may cause.
const char* running_library_hasher();

// Makes "values" a hasher of both kinds, for the keys of the run's input (or forgets it).
void enable_hash_values(bool enabled);

// The user's hashers of `kind` in the order given, the libraries' then "values".
std::vector<const hasher_info*> user_hashers(key_kind kind);
// One of them by name, or null.
const hasher_info* find_user_hasher(std::string_view name, key_kind kind);

// A 64-bit number as --int and --hash-values take it, between blanks (spaces and tabs, as ps
// and wc write their columns): decimal up to 2^64 - 1, negative down to -2^63 as its two's
// complement, or hexadecimal after 0x.
struct word64 {
    enum class outcome { number, not_a_number, too_large };
    outcome read = outcome::not_a_number;
    std::uint64_t value = 0;
};
word64 parse_word64(std::string_view text);

// One KEY<TAB>HASH line split at its last tab, the hash decimal (negative ones as their 64-bit
// two's complement) or hexadecimal after 0x or 0X; `problem` says why a line cannot be used.
struct hash_value_line {
    std::string_view key;
    std::uint64_t hash = 0;
    std::string problem; // "" when the line is good
};
hash_value_line split_hash_value(std::string_view line);

// Under --hash-values: splits every key line of `read` into its key, which it leaves in
// read.keys, and its hash, which the "values" hasher then gives for that key. Throws failure as
// "FILE:LINE: ..." for a line that cannot be used and, for text keys, a key given again with
// another hash; integer keys are checked by take_integer_values once parsed.
void take_hash_values(key_lines& read, bool integers);
void take_integer_values(const std::vector<long long>& keys, const key_lines& read);

} // namespace spread

#endif // HASHMAP_SPREAD_USER_HASHERS_H
