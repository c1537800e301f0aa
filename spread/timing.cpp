// SPDX-License-Identifier: MIT
#include "timing.h"

#include <hashmap/hash_map.h>
#include <hashmap/layout_stats.h>

#include "input.h"
#include "progress.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <iomanip>
#include <locale>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

namespace spread {

namespace {

using clock_type = std::chrono::steady_clock;

// A value the compiler must treat as unknown, so that it neither specialises a loop for the
// function it calls nor folds the mask that makes the latency chain.
template <typename T>
T opaque(T value) {
#if defined(__GNUC__) || defined(__clang__)
    // The empty instruction claims to read and rewrite the value in a register, so the optimiser
    // must forget what it knew of it, at no run-time cost.
    asm volatile("" : "+r"(value)); // NOLINT(hicpp-no-assembler)
#endif
    return value;
}

// Keeps a result alive, so that the loop that made it is not removed.
void keep(std::uint64_t value) {
#if defined(__GNUC__) || defined(__clang__)
    // The value is only an input here, so it must have been computed by this point; the memory
    // clobber also keeps the compiler from caching memory contents across it.
    asm volatile("" : : "r"(value) : "memory"); // NOLINT(hicpp-no-assembler)
#else
    // A write to a volatile object counts as observable behaviour, so the value stored has to be
    // computed.
    static volatile std::uint64_t sink = 0;
    sink = value;
#endif
}

// The count must not be 0: time_all returns early without keys, and lookups raises its count to at
// least 1. Dividing as doubles keeps fractions of a nanosecond.
double nanoseconds_per(clock_type::duration elapsed, std::size_t count) {
    return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(count);
}

template <typename K>
using function_type = std::uint64_t (*)(K);

// The progress line's view of the timing: the work done in key operations (a key hashed,
// stored or looked up), told at most once per block of keys so that its own cost per key stays
// far below anything timed (and falls on the loop's own cost alike).
class Ticker {
public:
    static constexpr std::size_t block = std::size_t{1} << 14U;

    Ticker(progress* shown, std::size_t whole)
        : meter(shown)
        , total(whole) {}

    void turn(std::string doing) {
        what = std::move(doing);
        show();
    }
    void add(std::size_t operations) {
        done += operations;
        if (meter != nullptr) {
            show();
        }
    }

private:
    void show() {
        if (meter != nullptr) {
            meter->update(what, std::min(done, total), total, "keys");
        }
    }

    progress* meter;
    std::size_t total;
    std::size_t done = 0;
    std::string what;
};

// Runs `each(index)` for every index of `count` once per pass, telling `tick` after each block.
template <typename Each>
void in_blocks(std::size_t count, std::size_t passes, Ticker& tick, const Each& each) {
    for (std::size_t pass = 0; pass < passes; ++pass) {
        for (std::size_t start = 0; start < count; start += Ticker::block) {
            const std::size_t end = std::min(count, start + Ticker::block);
            for (std::size_t i = start; i < end; ++i) {
                each(i);
            }
            tick.add(end - start);
        }
    }
}

template <typename Key, typename K>
double throughput(function_type<K> function, const std::vector<Key>& keys, std::size_t passes,
                  Ticker& tick) {
    function = opaque(function);
    std::uint64_t sum = 0;
    const clock_type::time_point start = clock_type::now();
    in_blocks(keys.size(), passes, tick, [&](std::size_t i) { sum += function(keys[i]); });
    const clock_type::time_point end = clock_type::now();
    keep(sum);
    return nanoseconds_per(end - start, keys.size() * passes);
}

// Each key is reached through an index that the previous hash takes part in (masked by a zero
// the compiler cannot see), so that no hash starts before the one before it has finished.
template <typename Key, typename K>
double latency(function_type<K> function, const std::vector<Key>& keys, std::size_t passes,
               Ticker& tick) {
    function = opaque(function);
    const std::size_t zero = opaque(std::size_t{0});
    std::uint64_t hash = 0;
    const clock_type::time_point start = clock_type::now();
    in_blocks(keys.size(), passes, tick, [&](std::size_t i) {
        hash = function(keys[i + (static_cast<std::size_t>(hash) & zero)]);
    });
    const clock_type::time_point end = clock_type::now();
    keep(hash);
    return nanoseconds_per(end - start, keys.size() * passes);
}

template <typename Key, typename K>
struct pointer_hasher {
    function_type<K> function;
    std::uint64_t operator()(const Key& key) const { return function(key); }
};

// Lookups per measurement: at least so many, and up to most_lookups_timed where fewer would
// take less than steady_time, so that a small set of keys is timed in the steady state a long
// run reaches (its caches and predictors warm, the clock at speed), as a benchmark's is.
constexpr std::size_t most_lookups_timed = std::size_t{1} << 20U;
constexpr double steady_time = 2e7; // ns

std::size_t most_passes_for(std::size_t count) {
    return count == 0 ? 1 : (most_lookups_timed + count - 1) / count;
}

// ns per lookup of each of `sought` in `map`, which must find exactly `expected` per pass. One
// pass untimed first, which also says how many passes reach steady_time: at least `passes`.
template <typename Map, typename Key>
double lookups(const Map& map, const std::vector<Key>& sought, std::size_t fewest_passes,
               std::size_t expected, Ticker& tick) {
    std::size_t found = 0;
    const clock_type::time_point first = clock_type::now();
    in_blocks(sought.size(), 1, tick,
              [&](std::size_t i) { found += map.contains(sought[i]) ? 1U : 0U; });
    const double one_pass =
        std::chrono::duration<double, std::nano>(clock_type::now() - first).count();
    keep(found);
    found = 0;
    const std::size_t passes =
        std::max(fewest_passes,
                 std::min(most_passes_for(sought.size()),
                          static_cast<std::size_t>(steady_time / std::max(one_pass, 1.0)) + 1));
    const clock_type::time_point start = clock_type::now();
    in_blocks(sought.size(), passes, tick,
              [&](std::size_t i) { found += map.contains(sought[i]) ? 1U : 0U; });
    const clock_type::time_point end = clock_type::now();
    if (found != expected * passes) {
        throw failure("--time: the map found " + std::to_string(found) + " of " +
                      std::to_string(sought.size() * passes) + " keys, where " +
                      std::to_string(expected * passes) + " were expected");
    }
    return nanoseconds_per(end - start, std::max<std::size_t>(1, sought.size() * passes));
}

// The keys as a program holds them: text as std::string objects of their own. Keys to look up
// are made in the input's order and then moved into `order`, so that a long key's bytes lie
// where they were made, not in the order they are sought; keys to hash in a loop are made in
// its order, so that the loop times the hash rather than the memory.
std::vector<std::string> owned_keys(const std::vector<std::string_view>& keys,
                                    const std::vector<std::size_t>& order, bool sought) {
    std::vector<std::size_t> made(order);
    if (sought) {
        std::sort(made.begin(), made.end());
    }
    std::vector<std::string> by_index;
    by_index.reserve(made.size());
    for (const std::size_t index : made) {
        by_index.emplace_back(keys[index]);
    }
    std::vector<std::string> owned;
    owned.reserve(order.size());
    for (const std::size_t index : order) {
        const auto at = sought ? std::lower_bound(made.begin(), made.end(), index) - made.begin()
                               : static_cast<std::ptrdiff_t>(owned.size());
        owned.push_back(std::move(by_index[static_cast<std::size_t>(at)]));
    }
    return owned;
}
std::vector<long long> owned_keys(const std::vector<long long>& keys,
                                  const std::vector<std::size_t>& order, bool /*sought*/) {
    std::vector<long long> owned;
    owned.reserve(order.size());
    for (const std::size_t index : order) {
        owned.push_back(keys[index]);
    }
    return owned;
}
template <typename K>
using owned_type = std::conditional_t<std::is_same_v<K, long long>, long long, std::string>;

// The loop's own cost, measured with these in the hashers' place, through the same pointer.
std::uint64_t no_hash_text(std::string_view key) {
    // Even the baseline result depends on the key, so the loop still has to read each key while
    // summing or chaining.
    return key.size();
}
std::uint64_t no_hash_integer(long long key) {
    return static_cast<std::uint64_t>(key);
}
// The argument's value is ignored; its type alone picks the overload, so that time_all can ask for
// the right function with K{}.
auto no_hash_of(std::string_view /*kind*/) {
    return &no_hash_text;
}
auto no_hash_of(long long /*kind*/) {
    return &no_hash_integer;
}

std::size_t passes_for(std::size_t count) {
    constexpr std::size_t fewest_per_measurement = std::size_t{1} << 16U;
    return count == 0 ? 1 : (fewest_per_measurement + count - 1) / count;
}

double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// `loop`, if given, is taken off round by round; `resolution` is how far above it (or above 0)
// the median must be to be resolved.
void finish(time_figure& figure, const std::vector<double>* loop, double resolution) {
    figure.rounds = figure.measured;
    if (loop != nullptr) {
        for (std::size_t round = 0; round < figure.rounds.size() && round < loop->size(); ++round) {
            figure.rounds[round] = std::max(0.0, figure.rounds[round] - (*loop)[round]);
        }
    }
    figure.ratio.reset();
    if (figure.rounds.empty()) {
        figure.median = figure.min = figure.max = 0;
        figure.resolved = false;
        return;
    }
    figure.median = median_of(figure.rounds);
    figure.min = *std::min_element(figure.rounds.begin(), figure.rounds.end());
    figure.max = *std::max_element(figure.rounds.begin(), figure.rounds.end());
    figure.resolved = figure.median > std::max(0.0, resolution);
}

void ratio_to(time_figure& figure, const time_figure& first) {
    if (figure.resolved && first.resolved) {
        figure.ratio = figure.median / first.median;
    }
}

// One hasher's turn in a round: its loops, and its lookups in a map filled under it.
struct turn_figures {
    double alone = 0;
    double chained = 0;
    double hit = 0;
    double miss = 0;
};

template <typename Key>
struct timed_keys {
    const std::vector<Key>& hashed;
    const std::vector<Key>& stored;
    const std::vector<Key>& hits;
    const std::vector<Key>& misses;
};

template <typename Key, typename K>
turn_figures time_turn(function_type<K> function, const timed_keys<Key>& keys, const timing& times,
                       Ticker& tick) {
    turn_figures figures;
    figures.alone = throughput(function, keys.hashed, times.passes, tick);
    figures.chained = latency(function, keys.hashed, times.passes, tick);
    HashMap<Key, char, pointer_hasher<Key, K>> map(times.bucket_count,
                                                   pointer_hasher<Key, K>{function});
    for (const Key& key : keys.stored) {
        map.try_emplace(key, '\0');
    }
    tick.add(keys.stored.size());
    figures.hit = lookups(map, keys.hits, times.lookup_passes, keys.hits.size(), tick);
    if (!keys.misses.empty()) {
        figures.miss = lookups(map, keys.misses, times.miss_passes, 0, tick);
    }
    return figures;
}

template <typename K>
timing time_all(const std::vector<K>& keys, const std::vector<timed_hasher<K>>& hashers,
                std::size_t bucket_count, const timing_options& chosen, progress* meter) {
    using Key = owned_type<K>;
    timing times;
    times.rounds = std::max<std::size_t>(1, chosen.rounds);
    times.warmup = chosen.warmup;
    times.keys = keys.size();
    times.bucket_count = bucket_count;
    times.key_type = std::is_same_v<K, long long> ? "long long" : "std::string";
    times.cpu = cpu_model();
    if (keys.empty() || hashers.empty()) {
        return times;
    }
    const lookup_plan plan = plan_lookups(keys.size());
    const std::vector<Key> hashed = owned_keys(keys, plan.hash_order, false);
    const std::vector<Key> stored = owned_keys(keys, plan.fill, false);
    const std::vector<Key> hits = owned_keys(keys, plan.hits, true);
    const std::vector<Key> misses = owned_keys(keys, plan.misses, true);
    times.stored = stored.size();
    times.lookups = hits.size();
    times.misses = misses.size();
    times.passes = passes_for(hashed.size());
    times.lookup_passes = passes_for(hits.size());
    times.miss_passes = misses.empty() ? 0 : passes_for(misses.size());

    const std::size_t per_loop = 2 * hashed.size() * times.passes;
    const std::size_t per_turn = per_loop + stored.size() +
                                 hits.size() * (most_passes_for(hits.size()) + 1) +
                                 misses.size() * (most_passes_for(misses.size()) + 1);
    const std::size_t all_rounds = times.warmup + times.rounds;
    Ticker tick(meter, all_rounds * (2 * per_loop + hashers.size() * per_turn));

    for (const timed_hasher<K>& hasher : hashers) {
        times.hashers.push_back({hasher.name, {}, {}, {}, {}});
    }
    const function_type<K> no_hash = no_hash_of(K{});
    std::vector<double> loop_throughputs;
    std::vector<double> loop_latencies;
    for (std::size_t round = 0; round < all_rounds; ++round) {
        const bool kept = round >= times.warmup;
        const std::string turn = kept ? "timing round " + std::to_string(round - times.warmup + 1) +
                                            "/" + std::to_string(times.rounds)
                                      : "timing warm-up " + std::to_string(round + 1) + "/" +
                                            std::to_string(times.warmup);
        // The loop's own cost at the start of the round and at its end: the figures are less
        // their mean, and how far apart all of them lie is what the timing cannot resolve.
        tick.turn(turn + " (the loop alone)");
        const double throughput_before = throughput(no_hash, hashed, times.passes, tick);
        const double latency_before = latency(no_hash, hashed, times.passes, tick);
        // Forwards in one round, backwards in the next, so that no hasher always goes first.
        for (std::size_t step = 0; step < hashers.size(); ++step) {
            const std::size_t h = round % 2 == 0 ? step : hashers.size() - 1 - step;
            tick.turn(turn + " (" + hashers[h].name + ")");
            const turn_figures figures =
                time_turn<Key, K>(hashers[h].function, {hashed, stored, hits, misses}, times, tick);
            if (kept) {
                hasher_times& filed = times.hashers[h];
                filed.throughput.measured.push_back(figures.alone);
                filed.latency.measured.push_back(figures.chained);
                filed.hit.measured.push_back(figures.hit);
                if (!misses.empty()) {
                    filed.miss.measured.push_back(figures.miss);
                }
            }
        }
        tick.turn(turn + " (the loop alone)");
        const double throughput_after = throughput(no_hash, hashed, times.passes, tick);
        const double latency_after = latency(no_hash, hashed, times.passes, tick);
        if (kept) {
            times.loop_throughput.measured.push_back((throughput_before + throughput_after) / 2);
            times.loop_latency.measured.push_back((latency_before + latency_after) / 2);
            loop_throughputs.insert(loop_throughputs.end(), {throughput_before, throughput_after});
            loop_latencies.insert(loop_latencies.end(), {latency_before, latency_after});
        }
    }
    const auto spread_of = [](const std::vector<double>& values) {
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        return *high - *low;
    };
    times.throughput_resolution = spread_of(loop_throughputs);
    times.latency_resolution = spread_of(loop_latencies);
    finish_timing(times);
    return times;
}

} // namespace

lookup_plan plan_lookups(std::size_t keys) {
    constexpr std::size_t held_share = 10; // one key in so many is held back to miss
    std::mt19937_64 random(20241225);
    std::vector<std::size_t> order(keys);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::shuffle(order.begin(), order.end(), random);
    const std::size_t held = std::min(keys / held_share, most_lookups);
    lookup_plan plan;
    plan.misses.assign(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(held));
    plan.fill.assign(order.begin() + static_cast<std::ptrdiff_t>(held), order.end());
    plan.hits = plan.fill;
    std::shuffle(plan.hits.begin(), plan.hits.end(), random);
    plan.hits.resize(std::min(plan.hits.size(), most_lookups));
    plan.hash_order = order;
    std::shuffle(plan.hash_order.begin(), plan.hash_order.end(), random);
    return plan;
}

void finish_timing(timing& times) {
    finish(times.loop_throughput, nullptr, 0);
    finish(times.loop_latency, nullptr, 0);
    for (hasher_times& figures : times.hashers) {
        finish(figures.throughput, &times.loop_throughput.measured, times.throughput_resolution);
        finish(figures.latency, &times.loop_latency.measured, times.latency_resolution);
        finish(figures.hit, nullptr, 0);
        finish(figures.miss, nullptr, 0);
    }
    if (times.hashers.empty()) {
        return;
    }
    const hasher_times first = times.hashers.front();
    for (hasher_times& figures : times.hashers) {
        ratio_to(figures.throughput, first.throughput);
        ratio_to(figures.latency, first.latency);
        ratio_to(figures.hit, first.hit);
        ratio_to(figures.miss, first.miss);
    }
}

// Text keys are views, so the bytes they point to must stay alive for the whole call.
timing time_hashers(const std::vector<std::string_view>& keys,
                    const std::vector<timed_hasher<std::string_view>>& hashers,
                    std::size_t bucket_count, const timing_options& chosen, progress* meter) {
    return time_all(keys, hashers, bucket_count, chosen, meter);
}

timing time_hashers(const std::vector<long long>& keys,
                    const std::vector<timed_hasher<long long>>& hashers, std::size_t bucket_count,
                    const timing_options& chosen, progress* meter) {
    return time_all(keys, hashers, bucket_count, chosen, meter);
}

// Takes the first "model name" line. Where the file cannot be opened, has no such line or the name
// is blank, the answer is "unknown".
std::string cpu_model() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        const std::size_t colon = line.find(':');
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test.
        if (line.rfind("model name", 0) == 0 && colon != std::string::npos) {
            std::string model;
            for (const char c : line.substr(colon + 1)) { // printable ASCII only: it is shown
                const auto byte = static_cast<unsigned char>(c);
                model += byte >= 0x20 && byte < 0x7f ? c : '?';
            }
            const std::size_t first = model.find_first_not_of(' ');
            return first == std::string::npos ? "unknown" : model.substr(first);
        }
    }
    return "unknown";
}

std::string time_text(double nanoseconds) {
    using hashmap_detail::fixed;
    const double value = std::max(0.0, nanoseconds);
    if (value >= 99.95) {
        return fixed(value, 0);
    }
    if (value >= 9.995) {
        return fixed(value, 1);
    }
    if (value >= 0.9995) {
        return fixed(value, 2);
    }
    return fixed(value, 3);
}

std::string figure_text(const time_figure& figure, double resolution) {
    if (!figure.timed()) {
        return "n/a";
    }
    if (!figure.resolved) {
        constexpr double finest = 0.001; // the table's last decimal
        return "<" + time_text(std::max(resolution, finest));
    }
    return time_text(figure.median);
}

namespace {

std::string counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// `words` in lines of at most `width` columns (a longer word on a line of its own).
std::string wrapped(const std::string& words, std::size_t width) {
    std::string text;
    std::size_t line = 0;
    std::istringstream in(words);
    for (std::string word; in >> word;) {
        if (line > 0 && line + 1 + word.size() > width) {
            text += "\n";
            line = 0;
        } else if (line > 0) {
            text += " ";
            ++line;
        }
        text += word;
        line += word.size();
    }
    return text + "\n";
}

} // namespace

void write_timing(std::ostream& out, const timing& times) {
    constexpr std::size_t width = 80;
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.exceptions(std::ios::badbit);
    text << "\n== time ==\n";
    std::string about = counted(times.keys, "distinct key", "distinct keys") + ", each a " +
                        times.key_type + " of its own, hashed in a random order";
    if (times.passes > 1) {
        about += " (" + counted(times.passes, "pass", "passes") + " per measurement)";
    }
    about += "; a map of " + counted(times.bucket_count, "bucket", "buckets") + " holds " +
             std::to_string(times.stored) + " of them, filled in a random order; lookups of " +
             std::to_string(times.lookups) + " stored (hit) and of " +
             std::to_string(times.misses) +
             (times.misses > 0 ? " held back from the map (miss, one key in ten)"
                               : " held back (miss: fewer than 10 keys, none held back)") +
             ", each in a random order. The same keys and orders for every hasher.";
    text << wrapped(about, width) << counted(times.rounds, "round", "rounds") << " after "
         << times.warmup << " warm-up, every hasher in each\nCPU: " << times.cpu << "\n";
    if (times.hashers.empty()) {
        const std::string table = text.str();
        out.write(table.data(), static_cast<std::streamsize>(table.size()));
        return;
    }
    text << wrapped("ns per key: the median over the rounds and its ratio to " +
                        times.hashers.front().hash +
                        "'s, then the rounds' min..max. throughput and latency are the hash "
                        "alone, less the loop's own " +
                        time_text(times.loop_throughput.median) + " and " +
                        time_text(times.loop_latency.median) +
                        " ns; hit and miss are lookups in the filled map.",
                    width);
    const auto cell = [&text](int cell_width, const std::string& value) {
        text << ' ' << std::setw(cell_width) << value;
    };
    const std::array<double, 4> resolutions{times.throughput_resolution, times.latency_resolution,
                                            0, 0};
    bool unresolved = false;
    bool unrated = false;
    bool untimed = false;
    text << std::left << std::setw(10) << "hash" << std::right;
    for (const char* heading : {"throughput", "latency", "hit", "miss"}) {
        cell(16, heading);
    }
    text << "\n";
    for (const hasher_times& figures : times.hashers) {
        const std::array<const time_figure*, 4> all{&figures.throughput, &figures.latency,
                                                    &figures.hit, &figures.miss};
        text << std::left << std::setw(10) << figures.hash << std::right;
        for (std::size_t column = 0; column < all.size(); ++column) {
            const time_figure& figure = *all.at(column);
            std::string ratio = "    ";
            if (figure.ratio) {
                ratio = hashmap_detail::fixed(*figure.ratio, 2);
            } else if (figure.resolved) {
                ratio = "-   ";
                unrated = true;
            }
            unresolved = unresolved || (figure.timed() && !figure.resolved);
            untimed = untimed || !figure.timed();
            cell(16, figure_text(figure, resolutions.at(column)) + " " + ratio);
        }
        text << "\n" << std::setw(10) << "";
        for (const time_figure* figure : all) {
            cell(16, figure->timed() ? time_text(figure->min) + ".." + time_text(figure->max) : "");
        }
        text << "\n";
    }
    if (unresolved) {
        text << wrapped(
            "<x: no more above the loop's own cost than that cost moved over the rounds (x ns: " +
                time_text(times.throughput_resolution) + " for throughput, " +
                time_text(times.latency_resolution) +
                " for latency), too small to time; it has no ratio, and none is taken to it.",
            width);
    }
    if (unrated) {
        text << wrapped("-: no ratio, as the first hasher's figure is too small to time.", width);
    }
    if (untimed) {
        text << wrapped("n/a: not timed: with fewer than 10 distinct keys none is held back to "
                        "be looked up as a miss.",
                        width);
    }
    std::string table = text.str(); // with no blanks at the ends of its lines
    for (std::size_t at = table.find(" \n"); at != std::string::npos; at = table.find(" \n", at)) {
        const std::size_t start = table.find_last_not_of(' ', at) + 1;
        table.erase(start, at + 1 - start);
        at = start;
    }
    out.write(table.data(), static_cast<std::streamsize>(table.size()));
}

} // namespace spread
