// Type traits that decide which of the map's overloads take part.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_DETAIL_TRAITS_H
#define HASHMAP_DETAIL_TRAITS_H

#include <iterator>
#include <type_traits>
#include <utility>

namespace hashmap_detail {

// Q may stand for a K in a lookup, as in C++20's unordered containers: H says it is transparent,
// H hashes a Q, and K == Q gives something testable as a bool.
template <typename H, typename K, typename Q, typename = void>
struct is_lookup_key : std::false_type {};
template <typename H, typename K, typename Q>
struct is_lookup_key<
    H, K, Q,
    std::void_t<typename H::is_transparent,
                decltype(std::declval<const H&>()(std::declval<const Q&>())),
                decltype(static_cast<bool>(std::declval<const K&>() == std::declval<const Q&>()))>>
    : std::true_type {};
template <typename H, typename K, typename Q>
using if_lookup_key = std::enable_if_t<is_lookup_key<H, K, Q>::value>;

template <typename It, typename = void>
struct is_input_iterator : std::false_type {};
template <typename It>
struct is_input_iterator<
    It, std::enable_if_t<std::is_convertible_v<typename std::iterator_traits<It>::iterator_category,
                                               std::input_iterator_tag>>> : std::true_type {};
template <typename It>
using if_input_iterator = std::enable_if_t<is_input_iterator<It>::value>;

// A std::pair whose first member is a K, such as the std::pair<K, M> of a vector of entries.
template <typename P, typename K>
struct is_pair_of_key : std::false_type {};
template <typename K, typename M>
struct is_pair_of_key<std::pair<K, M>, K> : std::true_type {};

template <typename T>
using remove_cvref_t = std::remove_cv_t<std::remove_reference_t<T>>;

} // namespace hashmap_detail

#endif // HASHMAP_DETAIL_TRAITS_H
