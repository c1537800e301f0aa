// The lecturer demo's pieces that work on the map: the table, the key listing and the report.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_DEMO_LECTURERS_H
#define HASHMAP_DEMO_LECTURERS_H

#include <hashmap/hash_map.h>

#include <set>
#include <string>

using lecturer_map = HashMap<std::string, int>;

// Greets, inserts the six lecturers with their years, and dumps the map before and after a
// rehash to 5 buckets, all on standard output.
void init_map(lecturer_map& map);

// The keys of `map`, in ascending order of K's <.
template <typename K, typename M>
std::set<K> find_keys(HashMap<K, M>& map) {
    std::set<K> keys;
    for (auto it = map.begin(); it != map.end(); ++it) {
        keys.insert((*it).first);
    }
    return keys;
}

// Writes one line to standard output saying which of the two lectured first and how many years
// apart, the earlier one named first.
// Throws std::out_of_range, having written nothing, if either name is not in the map.
void print_difference(lecturer_map& map, std::string first, std::string second);

#endif // HASHMAP_DEMO_LECTURERS_H
