// Type traits that decide which of the map's overloads take part.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_DETAIL_TRAITS_H
#define HASHMAP_DETAIL_TRAITS_H

#include <iterator>
#include <type_traits>
#include <utility>

namespace hashmap_detail {

// The parameter type of a lookup: any Q when H is transparent (names is_transparent), so that a
// std::string_view or a string literal is hashed and compared as it is; K otherwise, so that the
// argument is converted to a K first, as in the standard containers. Used as
// `template <typename Q = K> find(const key_arg<Q>&)`: one member serves both.
template <typename K, typename H, typename = void>
struct key_arg_of {
    template <typename Q>
    using type = K;
};
template <typename K, typename H>
struct key_arg_of<K, H, std::void_t<typename H::is_transparent>> {
    template <typename Q>
    using type = Q;
};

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
