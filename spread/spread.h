// hashmap_spread's work once its command line is known: reading keys, and one layout report per
// bucket count.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_SPREAD_SPREAD_H
#define HASHMAP_SPREAD_SPREAD_H

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace spread {

// Above this, a bucket count is refused: the table alone would take 800 MB.
constexpr std::size_t max_bucket_count = 100'000'000;

// The string hashers a user can pick; std::hash<std::string_view> gives std::hash<std::string>'s
// values for the same characters.
struct fnv1a_hash { // 64-bit FNV-1a
    std::uint64_t operator()(std::string_view key) const noexcept;
};
struct length_hash { // deliberately poor: the key's length
    std::uint64_t operator()(std::string_view key) const noexcept { return key.size(); }
};
struct bytesum_hash { // deliberately poor: the sum of the key's bytes
    std::uint64_t operator()(std::string_view key) const noexcept;
};

struct options {
    std::vector<std::string> files;         // "-" is standard input; none means standard input
    std::vector<std::size_t> bucket_counts; // none means one report with m = distinct keys
    std::string hash = "std";               // std, fnv1a, length or bytesum
    bool integers = false;                  // keys are signed 64-bit integers, std::hash
    bool dump = false;                      // each report is followed by the map's dump
};

// What goes wrong while running, said in one line without the program's name.
class failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One input, whole. Throws failure naming the file and the system's reason.
std::string read_input(const std::string& file);

// The keys of a set of inputs: each line is one, its end "\n" or "\r\n"; empty lines are skipped.
struct key_lines {
    std::vector<std::string> inputs;    // the bytes the keys point into
    std::vector<std::string> names;     // each input's name, as shown in messages
    std::vector<std::string_view> keys; // every non-empty line, in order
    std::vector<std::size_t> input_of;  // for each key, its input
    std::vector<std::size_t> line_of;   // for each key, its line number in that input
    std::size_t lines = 0;              // lines read, empty ones included
};

// Reads the named inputs (standard input for none); throws failure.
key_lines read_keys(const std::vector<std::string>& files);

// Writes the heading and one report per bucket count (with the dumps if asked) to `out`.
// Throws failure for a line that is not an integer under --int, or an input without keys.
void run(const options& chosen, std::ostream& out);

} // namespace spread

#endif // HASHMAP_SPREAD_SPREAD_H
