// HashMap beside std::unordered_map (and, when found at configure time, Boost's closed-addressing
// unordered_map and Abseil's node_hash_map): insert, hit, miss, walk, destruction and bytes
// allocated per entry, over uint64_t and std::string keys. Every contender hashes with std::hash
// and is sized to N buckets before it is filled.
//
// bench/compare.py runs each benchmark in a process of its own and prints HashMap / peer ratios.
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#ifdef HASHMAP_BENCH_BOOST
#include <boost/unordered_map.hpp>
#endif
#ifdef HASHMAP_BENCH_ABSL
#include <absl/container/node_hash_map.h>
#endif

namespace {
// Bytes held from the allocator right now, as malloc_usable_size counts them (so the rounding of
// each block is included, the allocator's own headers are not).
std::size_t live_bytes = 0;
} // namespace

// Neither is inlined: GCC would otherwise see free() meet memory from operator new and warn.
[[gnu::noinline]] void* operator new(std::size_t size) {
    void* memory = std::malloc(size == 0 ? 1 : size); // NOLINT(*-no-malloc)
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    live_bytes += malloc_usable_size(memory);
    return memory;
}
[[gnu::noinline]] void operator delete(void* memory) noexcept {
    if (memory != nullptr) {
        live_bytes -= malloc_usable_size(memory);
    }
    std::free(memory); // NOLINT(*-no-malloc)
}
void operator delete(void* memory, std::size_t /*size*/) noexcept {
    operator delete(memory);
}

namespace {

// A uniform face over the contenders: make(n) builds an empty map sized for n entries.
template <typename K>
struct hash_map_contender {
    static constexpr const char* name = "HashMap";
    using map = HashMap<K, std::uint64_t>;
    static std::unique_ptr<map> make(std::size_t n) {
        auto made = std::make_unique<map>();
        made->rehash(n);
        return made;
    }
    static bool contains(const map& m, const K& key) { return m.find(key) != m.end(); }
    static void rehash(map& m, std::size_t buckets) { m.rehash(buckets); }
};

template <typename K, typename Map, const char* Name>
struct standard_contender {
    static constexpr const char* name = Name;
    using map = Map;
    static std::unique_ptr<map> make(std::size_t n) {
        auto made = std::make_unique<map>();
        made->reserve(n);
        return made;
    }
    static bool contains(const map& m, const K& key) { return m.find(key) != m.end(); }
    // At their default max_load_factor of 1 these maps keep at least size() buckets, so that
    // rehash(N / 2) would do nothing: the limit is raised first, as HashMap has none.
    static void rehash(map& m, std::size_t buckets) {
        m.max_load_factor(4.0F);
        m.rehash(buckets);
    }
};

constexpr char std_name[] = "std::unordered_map";
template <typename K>
using std_contender =
    standard_contender<K, std::unordered_map<K, std::uint64_t, std::hash<K>>, std_name>;
#ifdef HASHMAP_BENCH_BOOST
constexpr char boost_name[] = "boost::unordered_map";
template <typename K>
using boost_contender =
    standard_contender<K, boost::unordered_map<K, std::uint64_t, std::hash<K>>, boost_name>;
#endif
#ifdef HASHMAP_BENCH_ABSL
constexpr char absl_name[] = "absl::node_hash_map";
template <typename K>
using absl_contender =
    standard_contender<K, absl::node_hash_map<K, std::uint64_t, std::hash<K>>, absl_name>;
#endif

// Fixed-seed keys: stored ones, the same in shuffled order, and keys that are surely absent.
template <typename K>
struct key_set {
    std::vector<K> stored;
    std::vector<std::pair<const K, std::uint64_t>> entries; // stored keys with values 1..n
    std::vector<K> shuffled;
    std::vector<K> absent;
};

std::uint64_t make_key(std::mt19937_64& random, bool present, std::uint64_t* /*tag*/) {
    const std::uint64_t top = std::uint64_t{1} << 63U;
    return present ? random() & ~top : random() | top; // stored and absent keys never meet
}

std::string make_key(std::mt19937_64& random, bool present, std::string* /*tag*/) {
    std::string key(8 + random() % 17, ' '); // 8 to 24 characters: about half outgrow SSO
    for (char& c : key) {
        c = static_cast<char>('a' + random() % 26);
    }
    if (!present) {
        key[0] = '#';
    }
    return key;
}

template <typename K>
const key_set<K>& keys(std::size_t n) {
    static std::map<std::size_t, key_set<K>> cache;
    auto [at, added] = cache.try_emplace(n);
    if (added) {
        std::mt19937_64 random(n * 2 + 1);
        std::unordered_map<K, bool> seen;
        while (at->second.stored.size() < n) {
            K key = make_key(random, true, static_cast<K*>(nullptr));
            if (seen.emplace(key, true).second) {
                at->second.stored.push_back(std::move(key));
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            at->second.absent.push_back(make_key(random, false, static_cast<K*>(nullptr)));
        }
        std::uint64_t value = 0;
        for (const K& key : at->second.stored) {
            at->second.entries.emplace_back(key, ++value);
        }
        at->second.shuffled = at->second.stored;
        std::shuffle(at->second.shuffled.begin(), at->second.shuffled.end(), random);
    }
    return at->second;
}

// The timed parts, kept out of line so that an instruction count (valgrind --tool=callgrind)
// can read each one's inclusive cost apart from the setup and teardown around it.
template <typename C, typename K>
[[gnu::noinline]] std::unique_ptr<typename C::map>
timed_fill(std::size_t n, const std::vector<std::pair<const K, std::uint64_t>>& entries) {
    auto map = C::make(n);
    for (const auto& entry : entries) {
        map->insert(entry);
    }
    return map;
}

template <typename C, typename K>
[[gnu::noinline]] std::size_t timed_probe(const typename C::map& map,
                                          const std::vector<K>& probes) {
    std::size_t found = 0;
    for (const K& key : probes) {
        found += C::contains(map, key) ? 1U : 0U;
    }
    return found;
}

template <typename Map>
[[gnu::noinline]] std::uint64_t timed_walk(const Map& map) {
    std::uint64_t sum = 0;
    for (const auto& entry : map) {
        sum += entry.second;
    }
    return sum;
}

template <typename C>
[[gnu::noinline]] void timed_rehash(typename C::map& map, std::size_t buckets) {
    C::rehash(map, buckets);
}

template <typename Map>
[[gnu::noinline]] void timed_release(std::unique_ptr<Map>& map) {
    map.reset();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Build a sized map and insert n prepared entries, each insert copying one pair; destruction is
// not timed.
template <typename C, typename K>
void insert_keys(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto& set = keys<K>(n);
    double bytes_per_entry = 0;
    for (auto _ : state) {
        const std::size_t bytes_before = live_bytes;
        const auto start = std::chrono::steady_clock::now();
        auto map = timed_fill<C, K>(n, set.entries);
        state.SetIterationTime(seconds_since(start));
        bytes_per_entry = static_cast<double>(live_bytes - bytes_before) / static_cast<double>(n);
        benchmark::DoNotOptimize(map.get());
    }
    state.counters["bytes_per_entry"] = bytes_per_entry;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <typename C, typename K>
void lookup(benchmark::State& state, bool hit) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto map = timed_fill<C, K>(n, keys<K>(n).entries);
    const auto& probes = hit ? keys<K>(n).shuffled : keys<K>(n).absent;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::size_t found = timed_probe<C, K>(*map, probes);
        state.SetIterationTime(seconds_since(start));
        if (found != (hit ? n : 0)) {
            state.SkipWithError("lookup gave a wrong answer");
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <typename C, typename K>
void hit(benchmark::State& state) {
    lookup<C, K>(state, true);
}

template <typename C, typename K>
void miss(benchmark::State& state) {
    lookup<C, K>(state, false);
}

template <typename C, typename K>
void walk(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto map = timed_fill<C, K>(n, keys<K>(n).entries);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::uint64_t sum = timed_walk(*map);
        state.SetIterationTime(seconds_since(start));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A map filled with n keys, then rehashed to n * numerator / denominator buckets; the map is
// rebuilt, untimed, before each sample.
template <typename C, typename K, std::size_t Numerator, std::size_t Denominator>
void rehash_to(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        auto map = timed_fill<C, K>(n, keys<K>(n).entries);
        const auto start = std::chrono::steady_clock::now();
        timed_rehash<C>(*map, n * Numerator / Denominator);
        state.SetIterationTime(seconds_since(start));
        benchmark::DoNotOptimize(map.get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <typename C, typename K>
void destroy(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        auto map = timed_fill<C, K>(n, keys<K>(n).entries);
        const auto start = std::chrono::steady_clock::now();
        timed_release(map);
        state.SetIterationTime(seconds_since(start));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The default use: no sizing at all, so HashMap keeps its 10 buckets while the standard map grows.
template <typename Map>
void default_use(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto& set = keys<std::string>(n);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Map map;
        for (const auto& entry : set.entries) {
            map.insert(entry);
        }
        std::size_t found = 0;
        for (const std::string& key : set.shuffled) {
            found += map.find(key) != map.end() ? 1U : 0U;
        }
        state.SetIterationTime(seconds_since(start));
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <typename K>
const char* key_name();
template <>
const char* key_name<std::uint64_t>() {
    return "u64";
}
template <>
const char* key_name<std::string>() {
    return "string";
}

template <typename C, typename K>
void register_contender(const std::vector<std::int64_t>& sizes) {
    const std::pair<const char*, void (*)(benchmark::State&)> operations[] = {
        {"insert", insert_keys<C, K>},
        {"hit", hit<C, K>},
        {"miss", miss<C, K>},
        {"walk", walk<C, K>},
        {"destroy", destroy<C, K>},
        {"rehash_double", rehash_to<C, K, 2, 1>},
        {"rehash_half", rehash_to<C, K, 1, 2>},
    };
    for (const auto& [operation, function] : operations) {
        // absl::node_hash_map keeps its own capacity whatever it is asked: no rehash to time.
        if (std::string(operation).rfind("rehash", 0) == 0 &&
            std::string(C::name) == "absl::node_hash_map") {
            continue;
        }
        for (const std::int64_t n : sizes) {
            const std::string name = std::string(operation) + "/" + key_name<K>() + "/" +
                                     std::to_string(n) + "/" + C::name;
            benchmark::RegisterBenchmark(name.c_str(), function)
                ->Arg(n)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        }
    }
}

template <typename K>
void register_key_type(const std::vector<std::int64_t>& sizes) {
    register_contender<hash_map_contender<K>, K>(sizes);
    register_contender<std_contender<K>, K>(sizes);
#ifdef HASHMAP_BENCH_BOOST
    register_contender<boost_contender<K>, K>(sizes);
#endif
#ifdef HASHMAP_BENCH_ABSL
    register_contender<absl_contender<K>, K>(sizes);
#endif
}

// Takes `--name=a,b,c` out of the arguments, before Google Benchmark sees them; `fallback` if
// it is absent.
std::vector<std::int64_t> take_list(int& argc, char** argv, const std::string& name,
                                    std::vector<std::int64_t> fallback) {
    const std::string flag = "--" + name + "=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind(flag, 0) == 0) {
            fallback.clear();
            std::istringstream list(argument.substr(flag.size()));
            for (std::string item; std::getline(list, item, ',');) {
                fallback.push_back(std::stoll(item));
            }
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return fallback;
}

template <typename Map>
void register_default_use(std::int64_t n, const char* name) {
    benchmark::RegisterBenchmark(("default/string/" + std::to_string(n) + "/" + name).c_str(),
                                 default_use<Map>)
        ->Arg(n)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
}

} // namespace

// hashmap_bench [--sizes=1000,100000,1000000] [--default-sizes=10000,50000] [benchmark flags]
int main(int argc, char** argv) {
    const auto sizes = take_list(argc, argv, "sizes", {1000, 100000, 1000000});
    const auto default_sizes = take_list(argc, argv, "default-sizes", {10000, 50000});
    register_key_type<std::uint64_t>(sizes);
    register_key_type<std::string>(sizes);
    for (const std::int64_t n : default_sizes) {
        register_default_use<HashMap<std::string, std::uint64_t>>(n, "HashMap");
        register_default_use<std::unordered_map<std::string, std::uint64_t>>(n, std_name);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
