// transparent_string_hash: a string hasher that lets a HashMap with std::string keys be searched
// with a std::string_view, a string literal or a const char* without building a std::string.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_TRANSPARENT_STRING_HASH_H
#define HASHMAP_TRANSPARENT_STRING_HASH_H

#include <cstddef>
#include <functional>
#include <string_view>

// Hashes the characters through std::hash<std::string_view>, which the standard requires to give
// the same value as std::hash<std::string> for the same characters: a map keeps the layout, and
// so the dump, that std::hash<std::string> gives it.
//
//   HashMap<std::string, int, transparent_string_hash> years;
//   years.find("Jorl");                         // no std::string is built
struct transparent_string_hash {
    using is_transparent = void;

    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};

#endif // HASHMAP_TRANSPARENT_STRING_HASH_H
