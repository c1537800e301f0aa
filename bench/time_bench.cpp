// A program's table, timed as a program would use it, to check hashmap_spread --time against:
// the keys of a file in a HashMap<std::string, int, H> (under --int a HashMap<long long, int,
// H>) of as many buckets as keys, filled in a random order, one in ten held back; a lookup of
// every stored key (hit) and of every held-back one (miss), each in a random order of its own.
// The hashers are called directly, not through the table's pointers, so that the compiler may
// inline them as it would in a program.
//
// With --fresh-orders every pass looks the keys up in an order of its own: a pass that repeats
// one order thousands of times lets the processor learn the outcome of each lookup's branches
// in turn, which makes the cheapest lookups several ns cheaper than any program's are.
//
//   hashmap_time_bench --keys=FILE [--int] [--fresh-orders] [benchmark flags]
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include <xxhash.h>

namespace {

struct fnv1a_hash {
    std::uint64_t operator()(const std::string& key) const {
        std::uint64_t hash = 14695981039346656037ULL;
        for (const char c : key) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ULL;
        }
        return hash;
    }
};

struct xxh3_hash {
    std::uint64_t operator()(const std::string& key) const {
        return XXH3_64bits(key.data(), key.size());
    }
    std::uint64_t operator()(long long key) const {
        std::uint64_t bytes = static_cast<std::uint64_t>(key); // little-endian, as --time's
        return XXH3_64bits(&bytes, sizeof bytes);
    }
};

struct xxh64_hash {
    std::uint64_t operator()(const std::string& key) const {
        return XXH64(key.data(), key.size(), 0);
    }
};

struct fmix64_hash {
    std::uint64_t operator()(long long key) const {
        auto h = static_cast<std::uint64_t>(key);
        h ^= h >> 33U;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33U;
        h *= 0xc4ceb9fe1a85ec53ULL;
        h ^= h >> 33U;
        return h;
    }
};

// xxh3 called through a pointer the compiler cannot see through, as --time calls every hasher
// (chosen at run time from its table): what the inlining is worth.
std::uint64_t xxh3_text_out_of_line(std::string_view key) {
    return XXH3_64bits(key.data(), key.size());
}
std::uint64_t xxh3_integer_out_of_line(long long key) {
    std::uint64_t bytes = static_cast<std::uint64_t>(key);
    return XXH3_64bits(&bytes, sizeof bytes);
}
std::uint64_t (*volatile xxh3_text_pointer)(std::string_view) = &xxh3_text_out_of_line;
std::uint64_t (*volatile xxh3_integer_pointer)(long long) = &xxh3_integer_out_of_line;

struct xxh3_through_pointer {
    std::uint64_t (*text)(std::string_view) = xxh3_text_pointer;
    std::uint64_t (*integer)(long long) = xxh3_integer_pointer;
    std::uint64_t operator()(const std::string& key) const { return text(key); }
    std::uint64_t operator()(long long key) const { return integer(key); }
};

// fmix64 through a pointer likewise: on the cheapest lookups the call is a share worth seeing.
std::uint64_t fmix64_out_of_line(long long key) {
    return fmix64_hash{}(key);
}
std::uint64_t (*volatile fmix64_pointer)(long long) = &fmix64_out_of_line;

struct fmix64_through_pointer {
    std::uint64_t (*integer)(long long) = fmix64_pointer;
    std::uint64_t operator()(long long key) const { return integer(key); }
};

struct identity_hash {
    std::uint64_t operator()(long long key) const { return static_cast<std::uint64_t>(key); }
};

// The keys, stored and held back, each list in its own random order.
template <typename K>
struct key_sets {
    std::vector<K> stored;
    std::vector<K> hits;
    std::vector<K> misses;
};

template <typename K>
key_sets<K> split(std::vector<K> keys) {
    std::mt19937_64 random(7);
    std::shuffle(keys.begin(), keys.end(), random);
    key_sets<K> sets;
    const std::size_t held = keys.size() / 10;
    sets.misses.assign(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(held));
    sets.stored.assign(keys.begin() + static_cast<std::ptrdiff_t>(held), keys.end());
    sets.hits = sets.stored;
    std::shuffle(sets.hits.begin(), sets.hits.end(), random);
    std::shuffle(sets.misses.begin(), sets.misses.end(), random);
    return sets;
}

bool fresh_orders = false;

template <typename K, typename H>
void lookups(benchmark::State& state, const key_sets<K>* sets, bool hits) {
    HashMap<K, int, H> map(sets->stored.size() + sets->misses.size(), H{});
    for (const K& key : sets->stored) {
        map.try_emplace(key, 0);
    }
    const std::vector<K>& sought = hits ? sets->hits : sets->misses;
    std::vector<K> order(fresh_orders ? sought : std::vector<K>{});
    std::mt19937_64 random(13);
    for (auto _ : state) {
        if (fresh_orders) { // untimed
            state.PauseTiming();
            std::shuffle(order.begin(), order.end(), random);
            state.ResumeTiming();
        }
        std::size_t found = 0;
        for (const K& key : fresh_orders ? order : sought) {
            found += map.contains(key) ? 1U : 0U;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["ns_per_lookup"] = benchmark::Counter(
        static_cast<double>(sought.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <typename K, typename H>
void add(const char* hash, const key_sets<K>* sets) {
    for (const bool hits : {true, false}) {
        benchmark::RegisterBenchmark(
            (std::string(hits ? "hit/" : "miss/") + hash).c_str(),
            [sets, hits](benchmark::State& state) { lookups<K, H>(state, sets, hits); });
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string file;
    bool integers = false;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i]; // NOLINT(*-pointer-arithmetic)
        if (argument.rfind("--keys=", 0) == 0) {
            file = argument.substr(7);
        } else if (argument == "--int") {
            integers = true;
        } else if (argument == "--fresh-orders") {
            fresh_orders = true;
        } else {
            rest.push_back(argv[i]); // NOLINT(*-pointer-arithmetic)
        }
    }
    std::ifstream in(file);
    if (file.empty() || !in) {
        std::fprintf(stderr, "hashmap_time_bench: give --keys=FILE, one key a line\n");
        return 2;
    }
    std::set<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.insert(line);
        }
    }
    static key_sets<std::string> text;
    static key_sets<long long> numbers;
    if (integers) {
        std::set<long long> values;
        for (const std::string& line : lines) {
            values.insert(static_cast<long long>(std::stoull(line, nullptr, 0)));
        }
        numbers = split(std::vector<long long>(values.begin(), values.end()));
        add<long long, identity_hash>("std", &numbers);
        add<long long, fmix64_hash>("fmix64", &numbers);
        add<long long, xxh3_hash>("xxh3", &numbers);
        add<long long, xxh3_through_pointer>("xxh3-pointer", &numbers);
        add<long long, fmix64_through_pointer>("fmix64-pointer", &numbers);
    } else {
        text = split(std::vector<std::string>(lines.begin(), lines.end()));
        add<std::string, std::hash<std::string>>("std", &text);
        add<std::string, fnv1a_hash>("fnv1a", &text);
        add<std::string, xxh3_hash>("xxh3", &text);
        add<std::string, xxh64_hash>("xxh64", &text);
        add<std::string, xxh3_through_pointer>("xxh3-pointer", &text);
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
