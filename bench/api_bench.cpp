// The insert forms and lookups a C++ programmer reaches for, HashMap beside std::unordered_map in
// one run: inserting string keys made as temporaries by copy, by a moving insert and by
// try_emplace; looking up const char* keys through a transparent hasher and through the plain one;
// and a word count over the identifiers of the system headers.
//
//   hashmap_api_bench [--words=N] [--sizes=1000,100000] [benchmark flags]
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>
#include <hashmap/transparent_string_hash.h>

#include <benchmark/benchmark.h>

#ifdef HASHMAP_BENCH_BOOST
#include <boost/unordered_map.hpp>
#endif

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using hash_map = HashMap<std::string, std::uint64_t>;
using std_map = std::unordered_map<std::string, std::uint64_t>;

// Fixed-seed keys of 16 to 32 letters: every one outgrows the small-string buffer, so each copy
// of a key is an allocation that a move avoids.
const std::vector<std::string>& long_keys(std::size_t n) {
    static std::unordered_map<std::size_t, std::vector<std::string>> cache;
    // References to the vectors stay valid when other sizes are added later, because
    // std::unordered_map never moves its elements; callers hold on to the result for a whole
    // benchmark.
    auto& made = cache[n];
    if (made.empty()) {
        // Seeding with n gives each size its own repeatable sequence, whichever benchmark asks
        // first.
        std::mt19937_64 random(n);
        std::unordered_set<std::string> seen;
        while (made.size() < n) {
            // The remainder runs from 0 to 16, so lengths run from 16 to 32.
            std::string key(16 + random() % 17, ' ');
            for (char& c : key) {
                c = static_cast<char>('a' + random() % 26);
            }
            // A repeated key is drawn again, so the loop ends with exactly n distinct keys and
            // each insert in the benchmarks adds a new entry. The vector, not the set, fixes their
            // order.
            if (seen.insert(key).second) {
                made.push_back(key);
            }
        }
    }
    return made;
}

// Both branches ask for room for n entries up front, so that growth during filling is kept out of
// the comparison. Only the exact type std_map takes the reserve branch.
template <typename Map>
Map sized(std::size_t n) {
    Map map;
    if constexpr (std::is_same_v<Map, std_map>) {
        map.reserve(n);
    } else {
        map.rehash(n);
    }
    return map;
}

// Each insert is given a fresh temporary std::string, as from a parser or a concatenation.
enum class form { copy, move_insert, try_emplace, std_emplace, std_try_emplace };

// The form is chosen at compile time, so no branch on it runs inside the timed loop. Each
// iteration builds, fills and destroys a map, and all three are part of the measured time.
template <form Form>
void insert_temporaries(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto& keys = long_keys(n);
    for (auto _ : state) {
        if constexpr (Form == form::std_emplace || Form == form::std_try_emplace) {
            auto map = sized<std_map>(n);
            for (const std::string& key : keys) {
                if constexpr (Form == form::std_emplace) {
                    // The std::string(key) copy is made in all five forms, so it adds the same
                    // cost to each; what differs is how the temporary then reaches the map.
                    map.emplace(std::string(key), 1);
                } else {
                    map.try_emplace(std::string(key), 1);
                }
            }
            benchmark::DoNotOptimize(map.size());
        } else {
            auto map = sized<hash_map>(n);
            for (const std::string& key : keys) {
                if constexpr (Form == form::copy) {
                    // The entry is a named const object, so insert can only read from it and the
                    // stored key needs a second copy: one allocation for the temporary and another
                    // for the map's own key.
                    const hash_map::value_type entry{std::string(key), 1};
                    map.insert(entry);
                } else if constexpr (Form == form::move_insert) {
                    // The same pair as in the copy form, but passed as an rvalue, which lets the
                    // map take over the string's buffer.
                    map.insert(hash_map::value_type{std::string(key), 1});
                } else {
                    map.try_emplace(std::string(key), 1);
                }
            }
            benchmark::DoNotOptimize(map.size());
        }
    }
    // Items are single inserts: 10 iterations at n = 1000 report 10000, which makes rates
    // comparable across sizes.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The is_transparent member lets a standard map look up by other key types, but only together with
// a transparent equality such as std::equal_to<>, which main supplies.
struct std_transparent_hash {
    using is_transparent = void;
    // A const char* converts to a string_view without allocating. The standard guarantees that
    // equal text hashes alike as a std::string and as a string_view, so probes and stored keys
    // agree.
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};

// Looks up every stored key, given as a const char*.
template <typename Map>
void lookup_pointers(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto& keys = long_keys(n);
    Map map;
    if constexpr (std::is_same_v<Map, hash_map> ||
                  std::is_same_v<Map,
                                 HashMap<std::string, std::uint64_t, transparent_string_hash>>) {
        map.rehash(n);
    } else {
        map.reserve(n);
    }
    // The pointers refer to the strings in the static cache of long_keys, not to the map's copies,
    // so they outlive the loop as long as that cache is left unchanged.
    std::vector<const char*> probes;
    for (const std::string& key : keys) {
        map.insert({key, 1});
        probes.push_back(key.c_str());
    }
    // Probing in insertion order could follow the memory layout of the nodes. The fixed seed gives
    // each contender the same shuffled order.
    std::shuffle(probes.begin(), probes.end(), std::mt19937_64(7));
    for (auto _ : state) {
        std::size_t found = 0;
        for (const char* probe : probes) {
            // With a plain hasher, find needs a std::string, so each probe builds a temporary of
            // at least 16 characters; that is the cost the transparent variants avoid.
            found += map.find(probe) != map.end() ? 1U : 0U;
        }
        // All probes are stored keys, so anything but n hits is an error. The check also uses the
        // result, which keeps the lookups from being optimised away.
        if (found != n) {
            state.SkipWithError("lookup gave a wrong answer");
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The identifiers of the system headers, in file order: real text with a long tail of rare words.
const std::vector<std::string>& header_words(std::size_t limit) {
    // The first call that finds words fixes the list; later calls return it whatever limit they
    // pass. An empty result is not remembered, so the search is repeated.
    static std::vector<std::string> words;
    if (!words.empty()) {
        return words;
    }
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // The error_code overloads end the walk instead of throwing when the directory is absent or
    // unreadable. An error set by is_regular_file in the body does not end it, since increment
    // overwrites the code before the condition is tested.
    for (auto it = std::filesystem::recursive_directory_iterator("/usr/include", error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file(error) && it->path().extension() == ".h") {
            files.push_back(it->path());
        }
    }
    // Directory iteration order is unspecified; sorting keeps the word sequence, and the cut made
    // by the limit, repeatable on one machine.
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened yields empty text and adds no words.
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        std::size_t at = 0;
        while (at < text.size() && words.size() < limit) {
            const auto is_start = [](char c) {
                // The cast is needed because std::isalpha is undefined for negative char values,
                // which non-ASCII bytes can produce.
                return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
            };
            if (!is_start(text[at])) {
                ++at;
                continue;
            }
            std::size_t end = at;
            // Digits may continue a word but not start one: "int32_t" is taken whole, while "0x1F"
            // loses its leading 0 and gives "x1F". Words inside comments and literals count too.
            while (end < text.size() &&
                   (is_start(text[end]) || std::isdigit(static_cast<unsigned char>(text[end])))) {
                ++end;
            }
            words.push_back(text.substr(at, end - at));
            at = end;
        }
        // The inner loop stops only the current file at the limit; this break spares reading the
        // rest.
        if (words.size() >= limit) {
            break;
        }
    }
    return words;
}

// Set by main from --words before any benchmark runs, as header_words reads it only while filling
// its list.
std::size_t word_limit = 1000000;

std::size_t distinct(const std::vector<std::string>& words) {
    return std::unordered_set<std::string>(words.begin(), words.end()).size();
}

// boost_subscript may be used only where HASHMAP_BENCH_BOOST is defined; without it word_count has
// no branch for that style and would fall through to the HashMap one.
enum class count_style { try_emplace, find_node_then_at, std_subscript, boost_subscript };

// Counts how often each word occurs, in a table sized for the distinct words.
template <count_style Style>
void word_count(benchmark::State& state) {
    const auto& words = header_words(word_limit);
    if (words.empty()) {
        state.SkipWithError("no headers under /usr/include");
        return;
    }
    // Done before the loop, so building the temporary set is not timed.
    const std::size_t buckets = distinct(words);
    for (auto _ : state) {
        if constexpr (Style == count_style::std_subscript) {
            auto counts = sized<std_map>(buckets);
            for (const std::string& word : words) {
                ++counts[word];
            }
            benchmark::DoNotOptimize(counts.size());
#ifdef HASHMAP_BENCH_BOOST
        } else if constexpr (Style == count_style::boost_subscript) {
            // std::hash is named explicitly because Boost would otherwise use its own hash, and
            // the tables would no longer differ in structure alone.
            boost::unordered_map<std::string, std::uint64_t, std::hash<std::string>> counts;
            counts.reserve(buckets);
            for (const std::string& word : words) {
                ++counts[word];
            }
            benchmark::DoNotOptimize(counts.size());
#endif
        } else {
            auto counts = sized<hash_map>(buckets);
            for (const std::string& word : words) {
                if constexpr (Style == count_style::try_emplace) {
                    // A new word is stored with 0 and an existing count is left alone; both are
                    // then incremented through the returned iterator. A word seen twice goes 0, 1,
                    // 2 with one call each time.
                    ++counts.try_emplace(word, 0).first->second;
                } else if (counts.find_node(word).second != nullptr) {
                    // The count is reached by a second lookup after find_node, so each word costs
                    // two map calls in this style, whether it is known or new.
                    ++counts.at(word);
                } else {
                    counts.insert({word, 1});
                }
            }
            benchmark::DoNotOptimize(counts.size());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(words.size()));
    state.counters["words"] = static_cast<double>(words.size());
    state.counters["distinct"] = static_cast<double>(buckets);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::int64_t> sizes{1000, 100000};
    // Starts at 1 to keep the program name. Arguments not handled here are moved down over the
    // removed ones; kept never exceeds i, so none is overwritten before it is read.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--sizes=", 0) == 0) {
            sizes.clear();
            // Both "--sizes=" and "--words=" are 8 characters long. An empty list leaves no sizes,
            // so only the word counts are registered; an item that is not a number makes
            // std::stoll throw.
            std::istringstream list(argument.substr(8));
            for (std::string item; std::getline(list, item, ',');) {
                sizes.push_back(std::stoll(item));
            }
        } else if (argument.rfind("--words=", 0) == 0) {
            word_limit = std::stoull(argument.substr(8));
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    for (const std::int64_t n : sizes) {
        // Names are built by appending: GCC 12 warns falsely (-Wrestrict) on string + string.
        const auto add = [n](const char* operation, const char* contender, auto* function) {
            std::string name = operation;
            name += '/';
            name += std::to_string(n);
            name += '/';
            name += contender;
            // Arg(n) is what the benchmark reads back as state.range(0); the n in the name is only
            // a label.
            benchmark::RegisterBenchmark(name.c_str(), function)->Arg(n);
        };
        add("insert_temporary", "HashMap insert(const&)", insert_temporaries<form::copy>);
        add("insert_temporary", "HashMap insert(&&)", insert_temporaries<form::move_insert>);
        add("insert_temporary", "HashMap try_emplace", insert_temporaries<form::try_emplace>);
        add("insert_temporary", "std emplace", insert_temporaries<form::std_emplace>);
        add("insert_temporary", "std try_emplace", insert_temporaries<form::std_try_emplace>);
        add("find_const_char", "HashMap transparent",
            lookup_pointers<HashMap<std::string, std::uint64_t, transparent_string_hash>>);
        add("find_const_char", "HashMap std::hash", lookup_pointers<hash_map>);
        add("find_const_char", "std std::hash", lookup_pointers<std_map>);
#if defined(__cpp_lib_generic_unordered_lookup)
        // Compiled only where the standard library offers lookup by other key types; elsewhere
        // find could not take the pointer without making a string.
        add("find_const_char", "std transparent",
            lookup_pointers<std::unordered_map<std::string, std::uint64_t, std_transparent_hash,
                                               std::equal_to<>>>);
#endif
    }
    // Registered once, outside the loop over sizes and without an Arg, since the amount of work
    // comes from word_limit and the headers found.
    benchmark::RegisterBenchmark("word_count/headers/HashMap try_emplace",
                                 word_count<count_style::try_emplace>);
    benchmark::RegisterBenchmark("word_count/headers/HashMap find_node then at",
                                 word_count<count_style::find_node_then_at>);
    benchmark::RegisterBenchmark("word_count/headers/std operator[]",
                                 word_count<count_style::std_subscript>);
#ifdef HASHMAP_BENCH_BOOST
    benchmark::RegisterBenchmark("word_count/headers/boost operator[]",
                                 word_count<count_style::boost_subscript>);
#endif
    // Must follow the parsing above: --sizes and --words would otherwise be reported as
    // unrecognised and end the run with status 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
