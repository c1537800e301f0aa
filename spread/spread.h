// hashmap_spread's work once its command line is known: reading keys, one layout report per
// hasher and bucket count, a summary, and the same figures as JSON and CSV.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_SPREAD_SPREAD_H
#define HASHMAP_SPREAD_SPREAD_H

#include <hashmap/layout_stats.h>

#include "bucket_list.h"
#include "hashers.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace spread {

struct options {
    std::vector<std::string> files;         // "-" is standard input; none means standard input
    std::vector<std::size_t> bucket_counts; // none means one report with m = distinct keys
    std::vector<std::string> hashes;        // names from the table; none means the default
    bool integers = false;                  // keys are signed 64-bit integers
    bool dump = false;                      // each report is followed by the map's dump
    bool replay = false;                    // each report replays the input through a map
    bool summary = false;                   // the input line and the summary table only
    bool json = false;                      // also make the JSON document
    bool csv = false;                       // also make the CSV table
    bool svg = false;                       // also make the SVG picture of every report
    bool html = false;                      // also make the page with the pictures and flipbook
};

// What goes wrong while running, said in one line without the program's name.
class failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why a combination of options cannot run (a hasher unknown for the key kind), or "".
std::string check_options(const options& chosen);

// The length of the UTF-8 sequence that starts at `at` (shortest form, no surrogates, at most
// U+10FFFF), or 0 if the bytes there are not one.
std::size_t utf8_sequence(std::string_view text, std::size_t at);

// A file name as messages show it: quoted, with control bytes and bytes that are not UTF-8
// escaped (\n, \t, \x1b), so that a message stays one line and cannot drive a terminal;
// "standard input" for "-".
std::string shown_name(const std::string& file);
// The same without the quotes, as line errors begin: "keys.txt:4: ...".
std::string escaped_name(const std::string& file);

// One input, whole. Throws failure naming the file and the system's reason.
std::string read_input(const std::string& file);

// The keys of a set of inputs: each line is one, its end "\n" or "\r\n"; empty lines are skipped.
struct key_lines {
    std::vector<std::string> inputs;    // the bytes the keys point into
    std::vector<std::string> names;     // each input's name, as given ("-" for standard input)
    std::vector<std::string_view> keys; // every non-empty line, in order
    std::vector<std::size_t> input_of;  // for each key, its input
    std::vector<std::size_t> line_of;   // for each key, its line number in that input
    std::size_t lines = 0;              // lines read, empty ones included
};

// Reads the named inputs (standard input for none); throws failure.
key_lines read_keys(const std::vector<std::string>& files);

// P(chi-square on the stats' degrees of freedom >= the stats' chi_square): the chance that a
// random hash spreads at least this unevenly; none without a test.
std::optional<double> chi_square_p_value(const LayoutStats& stats);

// A workload replayed through a real map: every key line in order as a try_emplace, with the
// key comparisons the map made.
struct replay_counts {
    std::size_t operations = 0;
    std::size_t inserts = 0; // first appearances, which added an entry
    std::size_t lookups = 0; // repeated keys, which found theirs
    std::size_t insert_compares = 0;
    std::size_t lookup_compares = 0;
};

// A report's buckets in at most max_cells cells of consecutive buckets, each with the longest
// chain among them: what the pictures shade.
struct occupancy {
    std::size_t buckets_per_cell = 1;
    std::vector<std::size_t> longest; // per cell
};
constexpr std::size_t max_cells = 1000;

struct report {
    std::string hash; // its name in the table
    LayoutStats stats;
    std::optional<replay_counts> replay;
    occupancy cells; // only for the pictures
};

// The flipbook: the real map's layout after each insert, and node by node through each rehash.
// Frames name nodes by their index into `keys`; every text is a dump written by a real map's
// debug().
struct flip_frame {
    enum class step { start, insert, move } kind = step::start;
    std::string caption;
    std::vector<std::vector<std::size_t>> buckets; // the (new) table's chains, head first
    std::vector<std::vector<std::size_t>> old;     // during a rehash, what is left of the old one
    std::optional<std::size_t> marked;             // the node inserted or moved
    std::optional<std::size_t> from_bucket;        // where a moved node was
    std::optional<std::size_t> to_bucket;          // where the marked node is now
    std::string text;                              // the dump of `buckets`
    std::string old_text;                          // the dump of `old`
};
struct flipbook {
    std::string hash;                // the hasher it uses, the first asked for
    std::vector<std::string> keys;   // by node index, as the dump writes them
    std::vector<std::string> values; // the line each key first appeared on
    std::vector<flip_frame> frames;
    std::string absent; // why there is no flipbook, when there is none
};
// The flipbook is made for inputs and bucket counts this small.
constexpr std::size_t max_flipbook_keys = 200;
constexpr std::size_t max_flipbook_buckets = 256;

struct outputs {
    std::string text; // for people: the reports, or only the summary
    std::string json; // when asked for
    std::string csv;  // when asked for
    std::string svg;  // when asked for
    std::string html; // when asked for
    std::vector<report> reports;
};

// Everything the options ask for, made in memory, so that nothing is written unless all of it
// could be made. Throws failure for a line that is not an integer under --int or an input
// without keys, std::bad_alloc when memory runs out.
outputs run(const options& chosen);

} // namespace spread

#endif // HASHMAP_SPREAD_SPREAD_H
