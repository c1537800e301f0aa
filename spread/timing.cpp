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
#include <random>
#include <sstream>
#include <string>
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

// The loop's own cost is measured with these in the hashers' place, through the same pointer.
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

template <typename K>
using function_type = std::uint64_t (*)(K);

// Time per key when the calls do not depend on each other: the results are only added up, so the
// processor may overlap one hash with the next. Compare latency, which forbids that.
template <typename K>
double throughput(function_type<K> function, const std::vector<K>& keys, std::size_t passes) {
    function = opaque(function);
    std::uint64_t sum = 0;
    const clock_type::time_point start = clock_type::now();
    for (std::size_t pass = 0; pass < passes; ++pass) {
        for (const K& key : keys) {
            sum += function(key);
        }
    }
    const clock_type::time_point end = clock_type::now();
    // Without a use of the sum after the clock stops, the whole loop could be dropped as dead
    // code.
    keep(sum);
    return nanoseconds_per(end - start, keys.size() * passes);
}

// Each key is reached through an index that the previous hash takes part in (masked by a zero
// the compiler cannot see), so that no hash starts before the one before it has finished.
template <typename K>
double latency(function_type<K> function, const std::vector<K>& keys, std::size_t passes) {
    function = opaque(function);
    const std::size_t zero = opaque(std::size_t{0});
    std::uint64_t hash = 0;
    const clock_type::time_point start = clock_type::now();
    for (std::size_t pass = 0; pass < passes; ++pass) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // The mask is 0 at run time, so the index is plainly i, but the address of the next
            // key formally depends on the previous hash and has to wait for it.
            hash = function(keys[i + (static_cast<std::size_t>(hash) & zero)]);
        }
    }
    const clock_type::time_point end = clock_type::now();
    keep(hash);
    return nanoseconds_per(end - start, keys.size() * passes);
}

// Lets HashMap hash through the same kind of function pointer as throughput and latency, so every
// hasher pays the same call cost and one map type serves them all.
template <typename K>
struct pointer_hasher {
    function_type<K> function;
    std::uint64_t operator()(const K& key) const { return function(key); }
};

// ns per lookup of each of `sought` in `map`, which must find exactly `expected` per pass.
template <typename Map, typename K>
double lookups(const Map& map, const std::vector<K>& sought, std::size_t passes,
               std::size_t expected) {
    std::size_t found = 0;
    const clock_type::time_point start = clock_type::now();
    for (std::size_t pass = 0; pass < passes; ++pass) {
        for (const K& key : sought) {
            found += map.contains(key) ? 1U : 0U;
        }
    }
    const clock_type::time_point end = clock_type::now();
    // The check uses the count, which keeps the loop alive, and it also catches a map that loses
    // keys or finds absent ones. With 1000 keys sought over 66 passes, hits must total 66000 and
    // misses 0.
    if (found != expected * passes) {
        throw failure("--time: the map found " + std::to_string(found) + " of " +
                      std::to_string(sought.size() * passes) + " keys, where " +
                      std::to_string(expected * passes) + " were expected");
    }
    // The floor of 1 matters when no absent key could be made: nothing is sought then, and 0
    // divided by 0 would give no number.
    return nanoseconds_per(end - start, std::max<std::size_t>(1, sought.size() * passes));
}

// Keys not among `keys`, each one of them with one byte changed: its last bytes first, one bit
// of the byte at a time.
struct absent_keys {
    // The views in text point into this buffer, so it must not grow once they exist, and the
    // object must outlive any copy of them.
    std::string bytes; // what the text keys point into
    std::vector<std::string_view> text;
    std::vector<long long> integers;
};

// Each key of `from` gives at most one absent key. With "a1" and "a0" present, flipping bit 0 of
// the last byte gives "a0", which is taken, so bit 1 is tried and gives "a3". An empty key gives
// none, nor does one whose candidates are all present.
void find_absent(const std::vector<std::string_view>& keys,
                 const std::vector<std::string_view>& from, absent_keys& absent) {
    std::vector<std::string_view> sorted(keys);
    std::sort(sorted.begin(), sorted.end());
    // Offsets rather than views, because appending to bytes may move the buffer and leave earlier
    // views dangling.
    std::vector<std::pair<std::size_t, std::size_t>> spans; // into bytes, filled first
    std::string candidate;
    for (const std::string_view key : from) {
        candidate.assign(key);
        bool done = false;
        // Walks back from the last byte over at most 8 bytes, so a key costs at most 64 searches
        // however long it is. The test of at before its decrement ends the loop cleanly at the
        // first byte.
        for (std::size_t at = candidate.size(); at-- > 0 && !done && candidate.size() - at <= 8;) {
            for (unsigned bit = 0; bit < 8 && !done; ++bit) {
                candidate[at] =
                    static_cast<char>(static_cast<unsigned char>(key[at]) ^ (1U << bit));
                if (!std::binary_search(sorted.begin(), sorted.end(),
                                        std::string_view(candidate))) {
                    spans.emplace_back(absent.bytes.size(), candidate.size());
                    absent.bytes += candidate;
                    done = true;
                }
            }
            // Restores the byte before moving to the one in front of it, so that a candidate
            // differs from its key in one byte only.
            candidate[at] = key[at];
        }
    }
    // The buffer has reached its final size here, so views into it stay valid.
    for (const auto& [start, size] : spans) {
        absent.text.push_back(std::string_view(absent.bytes).substr(start, size));
    }
}

// Flips one bit at a time from the lowest: for 6 it tries 7, then 4, then 2, and takes the first
// that is not a key. A key whose 64 neighbours are all present is skipped.
void find_absent(const std::vector<long long>& keys, const std::vector<long long>& from,
                 absent_keys& absent) {
    std::vector<long long> sorted(keys);
    std::sort(sorted.begin(), sorted.end());
    for (const long long key : from) {
        for (unsigned bit = 0; bit < 64; ++bit) {
            // The flip is done unsigned so that bit 63, the sign, needs no signed shift.
            const auto candidate =
                static_cast<long long>(static_cast<std::uint64_t>(key) ^ (std::uint64_t{1} << bit));
            if (!std::binary_search(sorted.begin(), sorted.end(), candidate)) {
                absent.integers.push_back(candidate);
                break;
            }
        }
    }
}

// Overloads chosen by key type, as with no_hash_of, so that the template can name one function for
// both kinds.
const std::vector<std::string_view>& absent_of(const absent_keys& absent,
                                               std::string_view /*kind*/) {
    return absent.text;
}
const std::vector<long long>& absent_of(const absent_keys& absent, long long /*kind*/) {
    return absent.integers;
}

// Needs at least one round, which time_all guarantees. It sorts a copy, so rounds keeps the order
// of measurement. An even count takes the mean of the middle two: 1, 2, 3 and 10 give 2.5.
void finish(time_figure& figure, std::optional<double> first_median) {
    std::vector<double> sorted = figure.rounds;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    figure.median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    figure.min = sorted.front();
    figure.max = sorted.back();
    // A first median of 0 leaves the ratio unset. That can happen, since hash times are clamped at
    // 0 and misses count as 0 when there are no absent keys.
    if (first_median && *first_median > 0) {
        figure.ratio = figure.median / *first_median;
    }
}

// Tells `meter`, if any, which round and hasher the timing is at.
void show_turn(progress* meter, const timing& times, std::size_t round, std::size_t step,
               std::size_t hashers, const std::string& name) {
    // Counts turns, not hashers: step is the place in the round, whichever hasher has it. With 1
    // warm-up, 5 rounds and 3 hashers, round 2 at step 1 shows "timing round 2/5" and 7 of 18.
    if (meter == nullptr) {
        return;
    }
    const std::string turn =
        round >= times.warmup
            ? "timing round " + std::to_string(round - times.warmup + 1) + "/" +
                  std::to_string(times.rounds)
            : "timing warm-up " + std::to_string(round + 1) + "/" + std::to_string(times.warmup);
    meter->update(turn + " (" + name + ")", round * hashers + step,
                  (times.warmup + times.rounds) * hashers, "hashers' turns");
}

// Prepares the keys once, then lets each hasher take a turn in every round, so that slow drifts of
// the machine fall on all of them rather than on one. Warm-up rounds do the same work but their
// figures are dropped.
template <typename K>
timing time_all(const std::vector<K>& keys, const std::vector<timed_hasher<K>>& hashers,
                std::size_t bucket_count, const timing_options& chosen, progress* meter) {
    constexpr std::size_t fewest_per_measurement = std::size_t{1} << 16U;
    constexpr std::size_t most_lookups = std::size_t{1} << 18U;
    timing times;
    // At least one kept round, since finish reads the first and last of the sorted figures.
    times.rounds = std::max<std::size_t>(1, chosen.rounds);
    times.warmup = chosen.warmup;
    times.keys = keys.size();
    times.bucket_count = bucket_count;
    times.cpu = cpu_model();
    if (keys.empty() || hashers.empty()) {
        return times;
    }
    // Rounded up so that a measurement covers at least 65536 calls: 1000 keys take 66 passes, and
    // 65536 keys or more take one.
    times.passes = (fewest_per_measurement + keys.size() - 1) / keys.size();

    // Lookups in an order unrelated to the order the nodes were allocated in, the same for all:
    // of at most most_lookups keys, so that a million keys cost a fraction of a second a round.
    std::vector<K> hits(keys);
    std::mt19937_64 random(20241225);
    std::shuffle(hits.begin(), hits.end(), random);
    // Cut only after the shuffle, so that what remains is a sample of the whole input and not its
    // beginning.
    hits.resize(std::min(hits.size(), most_lookups));
    times.lookups = hits.size();
    times.lookup_passes = (fewest_per_measurement + hits.size() - 1) / hits.size();
    absent_keys absent;
    find_absent(keys, hits, absent);
    std::vector<K> misses(absent_of(absent, K{}));
    // Absent keys come out in the order of the hits they were made from; this gives them an order
    // of their own.
    std::shuffle(misses.begin(), misses.end(), random);
    times.misses = misses.size();

    for (const timed_hasher<K>& hasher : hashers) {
        // Kept in the order of `hashers`, so that index h means the same hasher in both lists even
        // in rounds that run backwards.
        times.hashers.push_back({hasher.name, {}, {}, {}, {}});
    }
    const function_type<K> no_hash = no_hash_of(K{});
    for (std::size_t round = 0; round < times.warmup + times.rounds; ++round) {
        const bool kept = round >= times.warmup;
        // The bare loop is measured anew each round and subtracted from that round's hash times,
        // so both were taken under similar conditions.
        const double loop_throughput = throughput(no_hash, keys, times.passes);
        const double loop_latency = latency(no_hash, keys, times.passes);
        if (kept) {
            times.loop_throughput.rounds.push_back(loop_throughput);
            times.loop_latency.rounds.push_back(loop_latency);
        }
        // Forwards in one round, backwards in the next, so that no hasher always goes first.
        for (std::size_t step = 0; step < hashers.size(); ++step) {
            const std::size_t h = round % 2 == 0 ? step : hashers.size() - 1 - step;
            show_turn(meter, times, round, step, hashers.size(), hashers[h].name);
            const function_type<K> function = hashers[h].function;
            const double alone = throughput(function, keys, times.passes);
            const double chained = latency(function, keys, times.passes);
            // A fresh map for each turn, filled outside the timed part; only the lookups are
            // measured.
            HashMap<K, char, pointer_hasher<K>> map(bucket_count, pointer_hasher<K>{function});
            for (const K& key : keys) {
                map.try_emplace(key, '\0');
            }
            const double hit = lookups(map, hits, times.lookup_passes, hits.size());
            const double miss = lookups(map, misses, times.lookup_passes, 0);
            if (kept) {
                hasher_times& figures = times.hashers[h];
                // Noise can make a very cheap hash seem faster than the empty loop, and a negative
                // time would mean nothing.
                figures.throughput.rounds.push_back(std::max(0.0, alone - loop_throughput));
                figures.latency.rounds.push_back(std::max(0.0, chained - loop_latency));
                figures.hit.rounds.push_back(hit);
                figures.miss.rounds.push_back(misses.empty() ? 0.0 : miss);
            }
        }
    }
    finish(times.loop_throughput, std::nullopt);
    finish(times.loop_latency, std::nullopt);
    hasher_times& first = times.hashers.front();
    // The first hasher's medians must exist before the loop below divides by them. The loop
    // finishes it a second time with the same median, which gives it a ratio of 1 unless that
    // median is 0.
    finish(first.throughput, std::nullopt);
    finish(first.latency, std::nullopt);
    finish(first.hit, std::nullopt);
    finish(first.miss, std::nullopt);
    for (hasher_times& figures : times.hashers) {
        finish(figures.throughput, first.throughput.median);
        finish(figures.latency, first.latency.median);
        finish(figures.hit, first.hit.median);
        finish(figures.miss, first.miss.median);
    }
    return times;
}

} // namespace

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

// Builds the whole table in memory first, so that the caller's stream settings do not affect the
// numbers and a failure while formatting leaves `out` untouched.
void write_timing(std::ostream& out, const timing& times) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    // Stream insertion swallows exceptions such as a failed allocation and only sets badbit; with
    // this mask they reach the caller instead of leaving a truncated table.
    text.exceptions(std::ios::badbit);
    text << "\n== time ==\n" << times.keys << " distinct keys";
    if (times.passes > 1) {
        text << " (" << times.passes << " passes per measurement)";
    }
    text << "; lookups of " << times.lookups << " of them\nand of " << times.misses
         << " absent ones in maps of " << times.bucket_count << " buckets\n"
         << times.rounds << (times.rounds == 1 ? " round" : " rounds") << " after " << times.warmup
         << " warm-up, every hasher in each\nCPU: " << times.cpu << "\n";
    // Without hashers there is no first one to compare with, so the heading lines are all there
    // is.
    if (times.hashers.empty()) {
        out << text.str();
        return;
    }
    text << "ns per key: the median over the rounds and its ratio to " << times.hashers.front().hash
         << "'s,\nthen the rounds' min..max. throughput and latency are the hash alone, minus the\n"
            "loop's own "
         << time_text(times.loop_throughput.median) << " and "
         << time_text(times.loop_latency.median)
         << " ns; hit and miss are lookups in the filled map.\n";
    // A width applies to the next insertion only, so each cell arrives as one finished string. A
    // row is 10 characters and four cells of 1 + 16, 78 in all.
    const auto cell = [&text](int width, const std::string& value) {
        text << ' ' << std::setw(width) << value;
    };
    text << std::left << std::setw(10) << "hash" << std::right;
    for (const char* heading : {"throughput", "latency", "hit", "miss"}) {
        cell(16, heading);
    }
    text << "\n";
    for (const hasher_times& figures : times.hashers) {
        const std::array<const time_figure*, 4> all{&figures.throughput, &figures.latency,
                                                    &figures.hit, &figures.miss};
        text << std::left << std::setw(10) << figures.hash << std::right;
        for (const time_figure* figure : all) {
            // The dash is padded to the four characters of a ratio such as 1.00, so that the
            // medians still line up.
            cell(16, time_text(figure->median) + " " +
                         (figure->ratio ? hashmap_detail::fixed(*figure->ratio, 2) : "-   "));
        }
        text << "\n" << std::setw(10) << "";
        for (const time_figure* figure : all) {
            cell(16, time_text(figure->min) + ".." + time_text(figure->max));
        }
        text << "\n";
    }
    const std::string table = text.str();
    out.write(table.data(), static_cast<std::streamsize>(table.size()));
}

} // namespace spread
