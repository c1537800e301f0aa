// The crossover of HashMap's two ways to a key's bucket: lookups of a map of N keys in N buckets,
// once with every bucket taken by division and once with every bucket taken by the
// division-free remainder, for N from 2^8 to 2^22. The default limit in
// hashmap_detail::division_free_bucket_limit is put where the remainder stops paying.
//
//   hashmap_remainder_bench [--min-log=8] [--max-log=22] [benchmark flags]
//   bench/remainder_sweep.py build/release/bench/hashmap_remainder_bench
// SPDX-License-Identifier: MIT
#include <hashmap/detail/fast_remainder.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// std::hash, under two names that choose the way to the bucket.
struct dividing_hash {
    std::size_t operator()(std::uint64_t key) const noexcept {
        return std::hash<std::uint64_t>()(key);
    }
};
struct remainder_hash {
    std::size_t operator()(std::uint64_t key) const noexcept {
        return std::hash<std::uint64_t>()(key);
    }
};

} // namespace

template <>
struct hashmap_detail::division_free_bucket_limit<dividing_hash> {
    static constexpr std::uint64_t value = 0;
};
template <>
struct hashmap_detail::division_free_bucket_limit<remainder_hash> {
    static constexpr std::uint64_t value = std::numeric_limits<std::uint64_t>::max();
};

#include <hashmap/hash_map.h>

namespace {

// Stored keys (top bit clear) in shuffled order, and keys that are surely absent (top bit set).
struct probe_keys {
    std::vector<std::uint64_t> stored;
    std::vector<std::uint64_t> absent;
};

probe_keys make_keys(std::size_t n) {
    std::mt19937_64 random(n * 2 + 1);
    const std::uint64_t top = std::uint64_t{1} << 63U;
    probe_keys keys;
    std::unordered_set<std::uint64_t> seen;
    while (keys.stored.size() < n) {
        const std::uint64_t key = random() & ~top;
        if (seen.insert(key).second) {
            keys.stored.push_back(key);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        keys.absent.push_back(random() | top);
    }
    return keys;
}

template <typename Map>
[[gnu::noinline]] std::size_t timed_probe(const Map& map, const std::vector<std::uint64_t>& keys) {
    std::size_t found = 0;
    for (const std::uint64_t key : keys) {
        found += map.contains(key) ? 1U : 0U;
    }
    return found;
}

// N lookups of a map of N keys in N buckets; hits probe the stored keys in shuffled order.
template <typename H>
void lookups(benchmark::State& state, bool hit) {
    const auto n = static_cast<std::size_t>(state.range(0));
    probe_keys keys = make_keys(n);
    HashMap<std::uint64_t, std::uint64_t, H> map(n);
    for (const std::uint64_t key : keys.stored) {
        map.try_emplace(key, key);
    }
    std::shuffle(keys.stored.begin(), keys.stored.end(), std::mt19937_64(n));
    const std::vector<std::uint64_t>& probes = hit ? keys.stored : keys.absent;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::size_t found = timed_probe(map, probes);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (found != (hit ? n : 0)) {
            state.SkipWithError("lookup gave a wrong answer");
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Takes `--name=value` out of the arguments, before Google Benchmark sees them.
int take_int(int& argc, char** argv, const std::string& name, int fallback) {
    const std::string flag = "--" + name + "=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind(flag, 0) == 0) {
            fallback = std::stoi(argument.substr(flag.size()));
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return fallback;
}

template <typename H>
void register_way(const char* way, int min_log, int max_log) {
    for (const bool hit : {true, false}) {
        for (int log = min_log; log <= max_log; ++log) {
            const std::string name = std::string(hit ? "hit" : "miss") + "/u64/" +
                                     std::to_string(std::int64_t{1} << log) + "/" + way;
            benchmark::RegisterBenchmark(name.c_str(),
                                         [hit](benchmark::State& state) { lookups<H>(state, hit); })
                ->Arg(std::int64_t{1} << log)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const int min_log = take_int(argc, argv, "min-log", 8);
    const int max_log = take_int(argc, argv, "max-log", 22);
    register_way<dividing_hash>("divide", min_log, max_log);
    register_way<remainder_hash>("remainder", min_log, max_log);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
