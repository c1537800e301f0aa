// What --time and --reduce cost and how far --time can be trusted, measured side by side:
//   1. --time's throughput beside a plain loop written for the purpose (each hash called
//      directly, inlined where it can be) on the same keys, for three hashers;
//   2. --time's run-to-run spread: its medians over five whole runs;
//   3. a sweep of 100 bucket counts over the keys with --reduce high beside mod.
// Prints the figures and their ratios; it checks no time, so that it can run anywhere.
//
//   hashmap_spread_time_check [--keys=1000000] [--rounds=5]
// SPDX-License-Identifier: MIT
#include "hashers.h"
#include "spread.h"
#include "timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>
#include <xxhash.h>

namespace {

using clock_type = std::chrono::steady_clock;

// Distinct words of 8 to 24 letters from a fixed seed, as the other spread benchmark writes.
std::vector<std::string> make_keys(std::size_t count) {
    std::vector<std::string> keys;
    std::mt19937_64 random(1);
    for (std::size_t n = 0; n < count; ++n) {
        std::string key = std::to_string(n);
        while (key.size() < 8 + random() % 17) {
            key += static_cast<char>('a' + random() % 26);
        }
        keys.push_back(key);
    }
    return keys;
}

inline std::uint64_t plain_fnv1a(std::string_view key) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : key) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// The median of `rounds` timings of one pass of `hash` over the keys, in ns per key.
template <typename Hash>
double plain_loop(const std::vector<std::string_view>& keys, Hash hash, std::size_t rounds) {
    std::vector<double> times;
    std::uint64_t sum = 0;
    for (std::size_t round = 0; round < rounds + 1; ++round) {
        const clock_type::time_point start = clock_type::now();
        for (const std::string_view key : keys) {
            sum += hash(key);
        }
        const clock_type::time_point end = clock_type::now();
        if (round > 0) { // the first warms up
            times.push_back(std::chrono::duration<double, std::nano>(end - start).count() /
                            static_cast<double>(keys.size()));
        }
    }
    std::printf("%s", sum == 42 ? " " : ""); // keeps the sums
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double seconds_of(const spread::options& chosen) {
    const clock_type::time_point start = clock_type::now();
    const spread::outputs made = spread::run(chosen);
    const clock_type::time_point end = clock_type::now();
    std::printf("%s", made.reports.empty() ? " " : "");
    return std::chrono::duration<double>(end - start).count();
}

} // namespace

int main(int argc, char** argv) {
    std::size_t key_count = 1000000;
    std::size_t rounds = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i]; // NOLINT(*-pointer-arithmetic)
        if (argument.rfind("--keys=", 0) == 0) {
            key_count = std::stoul(argument.substr(7));
        } else if (argument.rfind("--rounds=", 0) == 0) {
            rounds = std::stoul(argument.substr(9));
        }
    }
    const std::vector<std::string> owned = make_keys(key_count);
    const std::vector<std::string_view> keys(owned.begin(), owned.end());

    std::printf("--time's throughput beside a plain loop, %zu keys, medians of %zu rounds\n",
                keys.size(), rounds);
    const char* names[] = {"xxh3", "xxh64", "fnv1a", "std"};
    std::vector<spread::timed_hasher<std::string_view>> hashers;
    for (const char* name : names) {
        hashers.push_back({name, spread::find_hasher(name, spread::key_kind::text)->text});
    }
    const spread::timing timed = spread::time_hashers(keys, hashers, keys.size(), {rounds, 1});
    const double plain[] = {
        plain_loop(
            keys, [](std::string_view key) { return XXH3_64bits(key.data(), key.size()); }, rounds),
        plain_loop(
            keys, [](std::string_view key) { return XXH64(key.data(), key.size(), 0); }, rounds),
        plain_loop(keys, plain_fnv1a, rounds),
        plain_loop(keys, std::hash<std::string_view>(), rounds)};
    for (std::size_t h = 0; h < hashers.size(); ++h) {
        const double time = timed.hashers[h].throughput.median;
        std::printf("  %-6s --time %7.2f ns   plain loop %7.2f ns   ratio %.3f\n", names[h], time,
                    plain[h], time / plain[h]); // NOLINT(*-constant-array-index)
    }
    std::printf("  (the loop's own cost, subtracted: %.2f ns)\n", timed.loop_throughput.median);

    std::printf("\n--time's medians over 5 runs (ns per key), min..max and max/min\n");
    std::vector<std::vector<double>> runs(hashers.size() * 4);
    for (int run = 0; run < 5; ++run) {
        const spread::timing again = spread::time_hashers(keys, hashers, keys.size(), {rounds, 1});
        for (std::size_t h = 0; h < hashers.size(); ++h) {
            runs[h * 4].push_back(again.hashers[h].throughput.median);
            runs[h * 4 + 1].push_back(again.hashers[h].latency.median);
            runs[h * 4 + 2].push_back(again.hashers[h].hit.median);
            runs[h * 4 + 3].push_back(again.hashers[h].miss.median);
        }
    }
    const char* figures[] = {"throughput", "latency", "hit", "miss"};
    for (std::size_t h = 0; h < hashers.size(); ++h) {
        for (std::size_t f = 0; f < 4; ++f) {
            const std::vector<double>& values = runs[h * 4 + f];
            const auto [low, high] = std::minmax_element(values.begin(), values.end());
            std::printf("  %-6s %-10s %8.2f..%8.2f  %.3f\n", names[h], figures[f], *low, *high,
                        *high / *low); // NOLINT(*-constant-array-index)
        }
    }

    std::printf("\na sweep of 100 bucket counts over %zu keys, --summary, best of 3 runs\n",
                keys.size());
    const std::string file = "/tmp/hashmap_spread_time_check_" + std::to_string(getpid());
    {
        std::ofstream out(file, std::ios::binary);
        for (const std::string& key : owned) {
            out << key << '\n';
        }
    }
    spread::options chosen;
    chosen.files = {file};
    chosen.summary = true;
    for (std::size_t c = 0; c < 100; ++c) {
        chosen.bucket_counts.push_back(keys.size() / 2 + c * (keys.size() / 100));
    }
    double best[2] = {1e9, 1e9};
    for (int run = 0; run < 3; ++run) {
        for (int r = 0; r < 2; ++r) {
            chosen.reduce = r == 0 ? spread::reduction::mod : spread::reduction::high;
            best[r] = std::min(best[r], seconds_of(chosen)); // NOLINT(*-constant-array-index)
        }
    }
    std::remove(file.c_str());
    std::printf("  mod %.3f s   high %.3f s   ratio %.3f\n", best[0], best[1], best[1] / best[0]);
    return 0;
}
