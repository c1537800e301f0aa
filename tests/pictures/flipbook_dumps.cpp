// What the flipbook must show, from the map itself: reads keys, one per line, inserts each new
// one into a HashMap<std::string, std::size_t> of the first bucket count, mapped to its line, as
// hashmap_spread does, and writes the dump of the empty map, the dump after each insert, and the
// dump after each rehash to a further count, each followed by a form feed line.
//   flipbook_dumps KEYS COUNT [COUNT...]
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>

#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: flipbook_dumps KEYS COUNT [COUNT...]\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    HashMap<std::string, std::size_t> map(std::stoul(argv[2]));
    const auto dump = [&] {
        map.debug(std::cout);
        std::cout << "\f\n";
    };
    dump();
    std::size_t line = 0;
    for (std::string key; std::getline(in, key);) {
        ++line;
        if (!key.empty() && map.insert({key, line}).second) {
            dump();
        }
    }
    for (int count = 3; count < argc; ++count) {
        map.rehash(std::stoul(argv[count]));
        dump();
    }
    return std::cout.flush() ? 0 : 1;
}
