// What the browser costs the map: the same lookups timed in a native build and in the
// WebAssembly one, one after the other from one script (lab_ratio.sh). Both hash with the lab's
// reproduction of the standard string hash, so that they do the same work.
//   lab_lookups [KEYS]   prints "lookups: KEYS keys, NS ns per lookup"
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>

#include "std_string_hash.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct hasher {
    std::uint64_t operator()(const std::string& key) const { return lab::std_string_hash(key); }
};

} // namespace

int main(int argc, char** argv) {
    const std::size_t keys = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    constexpr int rounds = 20;
    std::vector<std::string> stored;
    std::vector<std::string> missing;
    for (std::size_t n = 0; n < keys; ++n) {
        stored.push_back("key" + std::to_string(n));
        missing.push_back("absent" + std::to_string(n));
    }
    HashMap<std::string, std::uint64_t, hasher> map(keys);
    for (std::size_t n = 0; n < keys; ++n) {
        map.insert({stored[n], n});
    }
    std::uint64_t sum = 0; // printed, so that no lookup can be left out
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t n = 0; n < keys; ++n) {
            sum += map.count(stored[n]) + map.count(missing[n]);
        }
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    const double lookups = 2.0 * rounds * static_cast<double>(keys);
    std::printf("lookups: %zu keys, %.1f ns per lookup (found %llu)\n", keys,
                took.count() / lookups, static_cast<unsigned long long>(sum));
    return 0;
}
