// --time: what each hasher costs on the user's own keys, alone and in a real HashMap, measured
// round by round with every hasher in each round, so that the machine's drift falls on all
// alike.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_SPREAD_TIMING_H
#define HASHMAP_SPREAD_TIMING_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace spread {

class progress;

struct timing_options {
    std::size_t rounds = 5; // measured, each giving every figure once per hasher
    std::size_t warmup = 1; // run first and left out
};

// One figure over the rounds, in nanoseconds per key.
struct time_figure {
    std::vector<double> measured; // what the clock gave, in round order
    std::vector<double> rounds;   // the figure per round: throughput and latency less the loop's
    double median = 0;
    double min = 0;
    double max = 0;
    // False where the median is no further above the loop's own cost than that cost's spread
    // over the rounds (throughput and latency), or is 0: too small to time, and given no ratio.
    bool resolved = true;
    // median / the first hasher's median; none where either is unresolved.
    std::optional<double> ratio;
    bool timed() const { return !rounds.empty(); }
};

struct hasher_times {
    std::string hash;
    time_figure throughput; // hashing every key in a loop, minus the loop's own cost
    time_figure latency;    // each key's address depending on the previous hash, minus the same
    time_figure hit;        // a lookup of a stored key in the filled map
    time_figure miss;       // a lookup of a key held back from the map
};

// Which of the distinct keys (by index) go where, drawn once for every hasher alike: one in
// ten held back, at most most_lookups, to be looked up as the misses (none below ten keys);
// the rest stored in the order `fill`, of which at most most_lookups are looked up as the hits
// in another random order; and the order the hash loops take all the keys in.
struct lookup_plan {
    std::vector<std::size_t> fill;
    std::vector<std::size_t> hits;
    std::vector<std::size_t> misses;
    std::vector<std::size_t> hash_order;
};
constexpr std::size_t most_lookups = std::size_t{1} << 18U;
lookup_plan plan_lookups(std::size_t keys);

struct timing {
    std::size_t rounds = 0;
    std::size_t warmup = 0;
    std::size_t keys = 0;          // the distinct keys, each hashed once per pass
    std::size_t stored = 0;        // of them in the map: all but those held back
    std::size_t lookups = 0;       // stored keys looked up as hits
    std::size_t lookup_passes = 1; // over those per measurement
    std::size_t misses = 0;        // keys held back and looked up as misses
    std::size_t miss_passes = 1;   // over those per measurement
    std::size_t passes = 1;        // over the keys per measurement, so that each is long enough
    std::size_t bucket_count = 0;  // of the maps
    std::string key_type;          // as the map holds the keys: "std::string", "long long"
    std::string cpu;               // as /proc/cpuinfo names it, or "unknown"
    time_figure loop_throughput;   // the loops' own cost, subtracted above
    time_figure loop_latency;
    // How far the loops' own cost moved over the rounds (measured twice in each): a hasher's
    // throughput or latency no more than this above it is not resolved.
    double throughput_resolution = 0;
    double latency_resolution = 0;
    std::vector<hasher_times> hashers;
};

// From every figure's `measured` (and the resolutions): its rounds, median (the mean of the two
// middle rounds for an even count), range, whether it is resolved and its ratio. Throughput and
// latency are less the loop's cost of the same round, never below 0.
void finish_timing(timing& times);

template <typename K>
struct timed_hasher {
    std::string name;
    std::uint64_t (*function)(K key);
};

// Times every hasher on `keys` (distinct) with maps of `bucket_count` buckets, which hold the
// keys as a program's would (text as std::string, each its own object), following
// plan_lookups. `meter`, if given, is told how far the timing is, within each hasher's turn.
timing time_hashers(const std::vector<std::string_view>& keys,
                    const std::vector<timed_hasher<std::string_view>>& hashers,
                    std::size_t bucket_count, const timing_options& chosen,
                    progress* meter = nullptr);
timing time_hashers(const std::vector<long long>& keys,
                    const std::vector<timed_hasher<long long>>& hashers, std::size_t bucket_count,
                    const timing_options& chosen, progress* meter = nullptr);

// The CPU's model name from /proc/cpuinfo, or "unknown".
std::string cpu_model();

// The table for people: per hasher the medians with their ratios, then the rounds' ranges.
void write_timing(std::ostream& out, const timing& times);

// A time as the table writes it: three significant figures at most, plain decimals.
std::string time_text(double nanoseconds);

// A figure's median as the table writes it: "<" and the resolution where it is not resolved,
// "n/a" where it was not timed.
std::string figure_text(const time_figure& figure, double resolution);

} // namespace spread

#endif // HASHMAP_SPREAD_TIMING_H
