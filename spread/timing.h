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
    std::vector<double> rounds; // in round order
    double median = 0;
    double min = 0;
    double max = 0;
    std::optional<double> ratio; // median / the first hasher's median; none if that one is 0
};

struct hasher_times {
    std::string hash;
    time_figure throughput; // hashing every key in a loop, minus the loop's own cost
    time_figure latency;    // each key's address depending on the previous hash, minus the same
    time_figure hit;        // a lookup of a stored key in the filled map
    time_figure miss;       // a lookup of a key that is not stored
};

struct timing {
    std::size_t rounds = 0;
    std::size_t warmup = 0;
    std::size_t keys = 0;          // the distinct keys, each hashed and found once per pass
    std::size_t lookups = 0;       // keys looked up, at random among them
    std::size_t lookup_passes = 1; // over those per measurement
    std::size_t misses = 0;        // absent keys looked up, one per key where one was found
    std::size_t passes = 1;        // over the keys per measurement, so that each is long enough
    std::size_t bucket_count = 0;  // of the maps
    std::string cpu;               // as /proc/cpuinfo names it, or "unknown"
    time_figure loop_throughput;   // the loops' own cost, subtracted above
    time_figure loop_latency;
    std::vector<hasher_times> hashers;
};

template <typename K>
struct timed_hasher {
    std::string name;
    std::uint64_t (*function)(K key);
};

// Times every hasher on `keys` (distinct) with maps of `bucket_count` buckets. Lookups are of
// at most 2^18 of the keys, at random; misses are those keys with one byte changed (the first
// change that gives a key not among them). `meter`, if given, is told each hasher's turn.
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

} // namespace spread

#endif // HASHMAP_SPREAD_TIMING_H
