// What the lab must show, from a native map with the native hashers (std::hash itself): reads
// keys, one per line ("\r\n" ends a line too, empty lines are skipped), inserts each into a
// HashMap of the first count, its value the number of the insert, and writes the dump of the
// empty map and the dump after each insert. Then for each further count: the two halves of the
// rehash after 0, 1, ... n nodes (the old table with the nodes not moved yet, then the new one
// with those moved so far, nodes taken in the map's walk order), and the map's dump after its
// own rehash. Each dump is followed by a form feed line. With --last, only the dump after the
// inserts and after each rehash.
//   lab_dumps [--last] text|int HASHER KEYS COUNT [COUNT...]
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>

#include "hashers.h"

#include <charconv>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

template <typename K>
struct hasher {
    std::uint64_t (*function)(
        std::conditional_t<std::is_same_v<K, long long>, long long, std::string_view>);
    std::uint64_t operator()(const K& key) const { return function(key); }
};

template <typename K>
using map_type = HashMap<K, std::uint64_t, hasher<K>>;

template <typename K>
void dump(const map_type<K>& map) {
    map.debug(std::cout);
    std::cout << "\f\n";
}

template <typename K>
int run(hasher<K> hash, const std::vector<std::string>& lines, char** counts, int count_args,
        bool every) {
    map_type<K> map(std::stoul(counts[0]), hash);
    if (every) {
        dump(map);
    }
    std::uint64_t number = 0;
    for (const std::string& line : lines) {
        K key{};
        if constexpr (std::is_same_v<K, long long>) {
            const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), key);
            if (error != std::errc() || end != line.data() + line.size()) {
                std::cerr << "lab_dumps: not an integer: " << line << "\n";
                return 2;
            }
        } else {
            key = line;
        }
        map.insert({key, ++number});
        if (every) {
            dump(map);
        }
    }
    if (!every) {
        dump(map);
    }
    for (int at = 1; at < count_args; ++at) {
        const std::size_t count = std::stoul(counts[at]);
        const std::vector<std::pair<K, std::uint64_t>> walk(map.begin(), map.end());
        for (std::size_t moved = 0; every && moved <= walk.size(); ++moved) {
            map_type<K> old(map.bucket_count(), hash);
            for (std::size_t i = walk.size(); i-- > moved;) {
                old.insert({walk[i].first, walk[i].second});
            }
            map_type<K> fresh(count, hash);
            for (std::size_t i = 0; i < moved; ++i) {
                fresh.insert({walk[i].first, walk[i].second});
            }
            dump(old);
            dump(fresh);
        }
        map.rehash(count);
        dump(map);
    }
    return std::cout.flush() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const bool every = argc < 2 || std::string(argv[1]) != "--last";
    if (!every) {
        --argc;
        ++argv;
    }
    if (argc < 5) {
        std::cerr << "usage: lab_dumps [--last] text|int HASHER KEYS COUNT [COUNT...]\n";
        return 2;
    }
    const std::string kind = argv[1];
    const spread::hasher_info* info = spread::find_hasher(
        argv[2], kind == "int" ? spread::key_kind::integer : spread::key_kind::text);
    if (info == nullptr) {
        std::cerr << "lab_dumps: no such hasher\n";
        return 2;
    }
    std::ifstream in(argv[3], std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    if (kind == "int") {
        return run<long long>(hasher<long long>{info->integer}, lines, argv + 4, argc - 4, every);
    }
    return run<std::string>(hasher<std::string>{info->text}, lines, argv + 4, argc - 4, every);
}
