// SPDX-License-Identifier: MIT
#include "spread.h"

#include <hashmap/hash_map.h>
#include <hashmap/layout_stats.h>

#include "pictures.h"

#include <boost/math/distributions/chi_squared.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iomanip>
#include <locale>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>

namespace spread {

std::string check_options(const options& chosen) {
    const key_kind kind = chosen.integers ? key_kind::integer : key_kind::text;
    for (const std::string& name : chosen.hashes) {
        if (find_hasher(name, kind) == nullptr) {
            std::string problem = "--hash: '";
            problem += name;
            problem += chosen.integers ? "' is not a hasher of integers ("
                                       : "' is not a hasher of strings (";
            return problem + hasher_names(kind) + ")";
        }
    }
    return "";
}

// The length of the UTF-8 sequence at `at`, or 0 if the bytes there are not one.
std::size_t utf8_sequence(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;  // no overlong forms
        high = lead == 0xed ? 0x9f : 0xbf; // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) {
            return 0;
        }
    }
    return length;
}

std::string escaped_name(const std::string& file) {
    if (file == "-") {
        return "standard input";
    }
    std::string shown;
    for (std::size_t at = 0; at < file.size();) {
        const auto byte = static_cast<unsigned char>(file[at]);
        if (byte >= 0x20 && byte < 0x7f) {
            shown += static_cast<char>(byte);
            ++at;
        } else if (const std::size_t length = byte >= 0x80 ? utf8_sequence(file, at) : 0) {
            shown.append(file, at, length);
            at += length;
        } else {
            constexpr std::string_view digits = "0123456789abcdef";
            switch (byte) {
            case '\n':
                shown += "\\n";
                break;
            case '\r':
                shown += "\\r";
                break;
            case '\t':
                shown += "\\t";
                break;
            default:
                shown += "\\x";
                shown += digits[byte >> 4U];
                shown += digits[byte & 0xfU];
            }
            ++at;
        }
    }
    return shown;
}

std::string shown_name(const std::string& file) {
    if (file == "-") {
        return escaped_name(file);
    }
    std::string shown(1, '\'');
    shown += escaped_name(file);
    shown += '\'';
    return shown;
}

namespace {

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

std::string read_input(const std::string& file) {
    std::unique_ptr<std::FILE, file_closer> owned;
    std::FILE* stream = stdin;
    if (file != "-") {
        owned.reset(std::fopen(file.c_str(), "rb"));
        if (!owned) {
            throw failure("cannot open " + shown_name(file) + ": " + std::strerror(errno));
        }
        stream = owned.get();
    }
    std::string bytes;
    constexpr std::size_t chunk = std::size_t{1} << 16U;
    for (;;) {
        const std::size_t had = bytes.size();
        bytes.resize(had + chunk);
        const std::size_t got = std::fread(&bytes[had], 1, chunk, stream);
        bytes.resize(had + got);
        if (got < chunk) {
            break;
        }
    }
    if (std::ferror(stream) != 0) {
        throw failure("cannot read " + shown_name(file) + ": " + std::strerror(errno));
    }
    return bytes;
}

key_lines read_keys(const std::vector<std::string>& files) {
    key_lines read;
    const std::vector<std::string> named = files.empty() ? std::vector<std::string>{"-"} : files;
    read.inputs.reserve(named.size()); // the keys point into these strings: they must not move
    for (const std::string& file : named) {
        read.inputs.push_back(read_input(file));
        read.names.push_back(file);
    }
    for (std::size_t input = 0; input < read.inputs.size(); ++input) {
        const std::string_view bytes = read.inputs[input];
        std::size_t line = 0;
        for (std::size_t start = 0; start < bytes.size();) {
            std::size_t end = bytes.find('\n', start);
            const std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
            end = end == std::string_view::npos ? bytes.size() : end;
            if (end > start && bytes[end - 1] == '\r') {
                --end;
            }
            ++line;
            if (end > start) {
                read.keys.push_back(bytes.substr(start, end - start));
                read.input_of.push_back(input);
                read.line_of.push_back(line);
            }
            start = next;
        }
        read.lines += line;
    }
    return read;
}

std::optional<double> chi_square_p_value(const LayoutStats& stats) {
    namespace policies = boost::math::policies;
    using quiet = policies::policy<policies::overflow_error<policies::ignore_error>,
                                   policies::underflow_error<policies::ignore_error>,
                                   policies::denorm_error<policies::ignore_error>>;
    if (!stats.has_test()) {
        return std::nullopt;
    }
    const boost::math::chi_squared_distribution<double, quiet> random_hash(
        static_cast<double>(stats.degrees_of_freedom));
    // Rounding can leave a perfect spread a hair below 0.
    return boost::math::cdf(boost::math::complement(random_hash, std::max(0.0, stats.chi_square)));
}

namespace {

template <typename K>
using hash_function = std::uint64_t (*)(K);

template <typename K>
hash_function<K> function_of(const hasher_info& info) {
    if constexpr (std::is_same_v<K, long long>) {
        return info.integer;
    } else {
        return info.text;
    }
}

// A table entry as a HashMap's hasher.
template <typename K>
struct table_hasher {
    hash_function<K> function;
    std::uint64_t operator()(const K& key) const { return function(key); }
};

// A key whose == counts, so that a replay counts the comparisons the map really makes.
template <typename K>
struct counted_key {
    K key;
    std::size_t* compares;

    friend bool operator==(const counted_key& stored, const counted_key& sought) {
        ++*sought.compares;
        return stored.key == sought.key;
    }
};

template <typename K>
struct counted_hasher {
    hash_function<K> function;
    std::uint64_t operator()(const counted_key<K>& key) const { return function(key.key); }
};

template <typename K>
replay_counts replay(const std::vector<K>& all, hash_function<K> function,
                     std::size_t bucket_count) {
    std::size_t compares = 0;
    HashMap<counted_key<K>, char, counted_hasher<K>> map(bucket_count, counted_hasher<K>{function});
    replay_counts counts;
    counts.operations = all.size();
    for (const K& key : all) {
        const std::size_t before = compares;
        const counted_key<K> sought{key, &compares};
        if (map.try_emplace(sought, '\0').second) {
            ++counts.inserts;
            counts.insert_compares += compares - before;
        } else {
            ++counts.lookups;
            counts.lookup_compares += compares - before;
        }
    }
    return counts;
}

// The keys, every line and the distinct ones in order of first appearance with the line each
// first appeared on, and the distinct keys' hashes under the good hash that found the
// duplicates, whatever the hasher under study: std::hash for strings, fmix64 for integers.
template <typename K>
struct keyed_input {
    std::vector<K> all;
    std::vector<std::pair<K, std::size_t>> distinct;
    std::vector<std::uint64_t> good_hashes;
    std::string_view good_hash; // its name in the table
};

// An open-addressing set of indexes into `distinct`, at most half full: no node per key, which
// a map of a million keys would spend more time allocating and releasing than hashing.
template <typename K>
keyed_input<K> deduplicate(std::vector<K> all, const std::vector<std::size_t>& lines) {
    keyed_input<K> keys;
    keys.good_hash = std::is_same_v<K, long long> ? "fmix64" : "std";
    const hash_function<K> good = function_of<K>(*find_hasher(
        keys.good_hash, std::is_same_v<K, long long> ? key_kind::integer : key_kind::text));
    std::size_t slots = 2;
    while (slots < 2 * all.size()) {
        slots *= 2;
    }
    const std::size_t mask = slots - 1;
    constexpr std::size_t vacant = 0;
    std::vector<std::size_t> slot(slots, vacant); // 1 + an index into keys.distinct
    for (std::size_t n = 0; n < all.size(); ++n) {
        const std::uint64_t hash = good(all[n]);
        std::size_t at = static_cast<std::size_t>(hash) & mask;
        for (;; at = (at + 1) & mask) {
            if (slot[at] == vacant) {
                keys.distinct.emplace_back(all[n], lines[n]);
                keys.good_hashes.push_back(hash);
                slot[at] = keys.distinct.size();
                break;
            }
            const std::size_t seen = slot[at] - 1;
            if (keys.good_hashes[seen] == hash && keys.distinct[seen].first == all[n]) {
                break;
            }
        }
    }
    keys.all = std::move(all);
    return keys;
}

long long parse_integer(const key_lines& read, std::size_t n) {
    constexpr std::size_t shown_bytes = 40;
    const std::string_view text = read.keys[n];
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        std::string shown;
        for (const char c : text.substr(0, shown_bytes)) { // what the line held, printable ASCII
            const auto byte = static_cast<unsigned char>(c);
            shown += byte >= 0x20 && byte < 0x7f ? c : '?';
        }
        throw failure(escaped_name(read.names[read.input_of[n]]) + ":" +
                      std::to_string(read.line_of[n]) + ": '" + shown +
                      (text.size() > shown_bytes ? "...'" : "'") +
                      (error == std::errc::result_out_of_range
                           ? " is out of the range of a signed 64-bit integer"
                           : " is not a signed 64-bit integer"));
    }
    return value;
}

std::ostringstream classic_stream() {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.exceptions(std::ios::badbit); // an allocation that fails must not pass for a short report
    return out;
}

using hashmap_detail::fixed; // the report's own formatting, in the classic locale
using hashmap_detail::general;

void write_replay(std::ostream& out, const replay_counts& counts, const LayoutStats& stats) {
    const auto each = [](std::size_t compares, std::size_t operations) {
        return operations == 0
                   ? std::string("-")
                   : fixed(static_cast<double>(compares) / static_cast<double>(operations), 3);
    };
    out << "replay: " << counts.operations << " key lines, each a try_emplace in input order\n"
        << "  " << counts.inserts
        << " first inserts: " << each(counts.insert_compares, counts.inserts)
        << " comparisons each\n"
        << "  " << counts.lookups
        << " repeated keys: " << each(counts.lookup_compares, counts.lookups)
        << " comparisons each (comparisons per hit: " << fixed(stats.mean_hit_compares, 3) << ")\n";
}

bool is_prime(std::size_t m) {
    if (m < 2) {
        return false;
    }
    for (std::size_t d = 2; d * d <= m; ++d) {
        if (m % d == 0) {
            return false;
        }
    }
    return true;
}

std::string count_marks(std::size_t m) {
    const bool power_of_two = m > 0 && (m & (m - 1)) == 0;
    return std::string(is_prime(m) ? "p" : "") + (power_of_two ? "^" : "");
}

std::string p_value_text(const LayoutStats& stats, bool brief) {
    if (!stats.p_value) {
        return "-";
    }
    if (*stats.p_value < smallest_p_value) {
        return brief ? "<1e-300" : "below 1e-300";
    }
    return general(*stats.p_value, brief ? 2 : 3);
}

// One row per report in 80 columns; every field after the first starts with a space, so that
// a figure wider than its column shifts the row but never runs into its neighbour.
void write_summary(std::ostream& out, const std::vector<report>& reports) {
    const auto field = [&out](int width, const std::string& text) {
        out << ' ' << std::setw(width) << text;
    };
    out << "\n== summary ==\n" << std::left << std::setw(9) << "hash" << std::right;
    field(9, "buckets");
    field(2, "");
    field(5, "load");
    field(9, "empty");
    field(7, "longest");
    field(8, "cmp/hit");
    field(7, "quality");
    field(7, "z");
    field(8, "p-value");
    out << "\n";
    for (const report& each : reports) {
        const LayoutStats& stats = each.stats;
        out << std::left << std::setw(9) << each.hash << std::right;
        field(9, std::to_string(stats.bucket_count));
        out << ' ' << std::left << std::setw(2) << count_marks(stats.bucket_count) << std::right;
        field(5, general(static_cast<double>(stats.load_factor), 2));
        field(9, std::to_string(stats.empty_buckets));
        field(7, std::to_string(stats.longest_chain));
        field(8, fixed(stats.mean_hit_compares, 3));
        field(7, fixed(stats.quality, 3));
        field(7, stats.quality_z ? fixed(*stats.quality_z, 1) : "-");
        field(8, p_value_text(stats, true));
        out << "\n";
    }
    out << "p: a prime bucket count, ^: a power of two; z: the quality's distance from a random\n"
           "hash's in standard deviations (above 0 worse); p-value: a random hash's chance of\n"
           "spreading at least this unevenly.\n";
}

nlohmann::ordered_json optional_number(const std::optional<double>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json report_json(const report& each) {
    const LayoutStats& stats = each.stats;
    nlohmann::ordered_json out;
    out["hash"] = each.hash;
    out["bucket_count"] = stats.bucket_count;
    out["entries"] = stats.size;
    out["load_factor"] = stats.load_factor;
    out["empty_buckets"] = stats.empty_buckets;
    out["expected_empty_buckets"] = stats.expected_empty_buckets;
    out["longest_chain"] = stats.longest_chain;
    out["mean_hit_compares"] = stats.mean_hit_compares;
    out["expected_hit_compares"] = stats.expected_hit_compares;
    out["quality"] = stats.quality;
    out["quality_sd"] = stats.quality_z ? nlohmann::ordered_json(stats.quality_sd) : nullptr;
    out["quality_z"] = optional_number(stats.quality_z);
    const bool test = stats.has_test();
    out["chi_square"] = test ? nlohmann::ordered_json(stats.chi_square) : nullptr;
    out["degrees_of_freedom"] = test ? nlohmann::ordered_json(stats.degrees_of_freedom) : nullptr;
    out["p_value"] = stats.p_value
                         ? nlohmann::ordered_json(std::max(*stats.p_value, smallest_p_value))
                         : nullptr;
    out["hash_collisions"] = stats.hash_collisions;
    out["expected_hash_collisions"] = stats.expected_hash_collisions;
    out["reachable_buckets"] = stats.reachable_buckets;
    out["hash_gcd"] = stats.hash_gcd;
    nlohmann::ordered_json lengths = nlohmann::ordered_json::array();
    for (std::size_t k = 0; k < stats.chain_length_counts.size(); ++k) {
        lengths.push_back({{"length", k},
                           {"buckets", stats.chain_length_counts[k]},
                           {"expected", stats.expected_chain_length_counts[k]}});
    }
    out["chain_lengths"] = std::move(lengths);
    if (each.replay) {
        out["replay"] = {{"operations", each.replay->operations},
                         {"inserts", each.replay->inserts},
                         {"lookups", each.replay->lookups},
                         {"insert_compares", each.replay->insert_compares},
                         {"lookup_compares", each.replay->lookup_compares}};
    }
    return out;
}

struct input_summary {
    std::vector<std::string> files;
    std::size_t lines = 0;
    std::size_t empty_lines = 0;
    std::size_t keys = 0;
    std::size_t distinct_keys = 0;
};

std::string make_json(const input_summary& input, const std::vector<report>& reports) {
    nlohmann::ordered_json document;
    document["format"] = "hashmap_spread/1";
    document["input"] = {{"files", input.files},
                         {"lines", input.lines},
                         {"empty_lines", input.empty_lines},
                         {"keys", input.keys},
                         {"distinct_keys", input.distinct_keys}};
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const report& each : reports) {
        all.push_back(report_json(each));
    }
    document["reports"] = std::move(all);
    // File names need not be UTF-8; JSON strings must be.
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string make_csv(const std::vector<report>& reports) {
    std::ostringstream out = classic_stream();
    out << std::setprecision(17);
    out << "hash,bucket_count,entries,length,buckets,expected\n";
    for (const report& each : reports) {
        const LayoutStats& stats = each.stats;
        for (std::size_t k = 0; k < stats.chain_length_counts.size(); ++k) {
            out << each.hash << "," << stats.bucket_count << "," << stats.size << "," << k << ","
                << stats.chain_length_counts[k] << "," << stats.expected_chain_length_counts[k]
                << "\n";
        }
    }
    return out.str();
}

// The hashers the options name, in order, or the key kind's default.
template <typename K>
std::vector<const hasher_info*> chosen_hashers(const options& chosen) {
    const key_kind kind = std::is_same_v<K, long long> ? key_kind::integer : key_kind::text;
    std::vector<const hasher_info*> hashers;
    for (const std::string& name : chosen.hashes) {
        hashers.push_back(find_hasher(name, kind));
    }
    if (hashers.empty()) {
        hashers.push_back(find_hasher("std", kind));
    }
    return hashers;
}

// The distinct keys' hashes under `info`, reusing those that found the duplicates if it is the
// same hasher.
template <typename K>
KeyHashes hashes_under(const hasher_info& info, const keyed_input<K>& keys) {
    if (info.name == keys.good_hash) {
        return KeyHashes(keys.good_hashes);
    }
    const hash_function<K> function = function_of<K>(info);
    std::vector<std::uint64_t> values;
    values.reserve(keys.distinct.size());
    for (const auto& entry : keys.distinct) {
        values.push_back(function(entry.first));
    }
    return KeyHashes(std::move(values));
}

// One report's text: the figures, the replay if made, and the dump of a map filled for it.
template <typename K>
void write_report(std::ostream& text, const report& each, const keyed_input<K>& keys,
                  hash_function<K> function, bool dump) {
    text << "\n== " << each.stats.bucket_count << " buckets ==\n";
    write_layout_report(text, each.stats);
    if (each.replay) {
        text << "\n";
        write_replay(text, *each.replay, each.stats);
    }
    if (dump) {
        HashMap<K, std::size_t, table_hasher<K>> map(each.stats.bucket_count,
                                                     table_hasher<K>{function});
        for (const auto& entry : keys.distinct) {
            map.insert(entry);
        }
        text << "\n";
        map.debug(text);
    }
}

// At most max_cells cells of consecutive buckets, each with its longest chain.
occupancy occupancy_of(const KeyHashes& hashes, std::size_t bucket_count) {
    occupancy cells;
    cells.buckets_per_cell = (bucket_count + max_cells - 1) / max_cells;
    const std::vector<std::size_t> lengths = hashes.chain_lengths(bucket_count);
    cells.longest.assign((bucket_count + cells.buckets_per_cell - 1) / cells.buckets_per_cell, 0);
    for (std::size_t index = 0; index < bucket_count; ++index) {
        std::size_t& longest = cells.longest[index / cells.buckets_per_cell];
        longest = std::max(longest, lengths[index]);
    }
    return cells;
}

std::string key_text(std::string_view key) {
    return std::string(key);
}
std::string key_text(long long key) {
    return std::to_string(key);
}

// The flipbook of a map under `info` with the first of `counts` buckets, filled with the
// distinct keys in order, then rehashed to each further count. Each insert's frame is the real
// map's layout; a rehash's frames follow the order the map relinks its nodes in (old buckets in
// increasing order, each chain from its head, each node pushed onto the front of its new chain),
// each new table's dump written by a map that received the moved nodes in that order, and the
// last must be the real map's layout after its rehash.
template <typename K>
flipbook make_flipbook(const keyed_input<K>& keys, const hasher_info& info,
                       const std::vector<std::size_t>& counts) {
    using map_type = HashMap<K, std::size_t, table_hasher<K>>;
    flipbook book;
    book.hash = std::string(info.name);
    const std::size_t n = keys.distinct.size();
    if (n > max_flipbook_keys) {
        book.absent = "The flipbook shows inputs of at most " + std::to_string(max_flipbook_keys) +
                      " distinct keys; this one has " + std::to_string(n) + ".";
        return book;
    }
    if (*std::max_element(counts.begin(), counts.end()) > max_flipbook_buckets) {
        book.absent = "The flipbook shows bucket counts of at most " +
                      std::to_string(max_flipbook_buckets) + ".";
        return book;
    }
    const table_hasher<K> hasher{function_of<K>(info)};
    std::map<K, std::size_t> id_of;
    for (const auto& [key, line] : keys.distinct) {
        id_of.emplace(key, book.keys.size());
        book.keys.push_back(key_text(key));
        book.values.push_back(std::to_string(line));
    }
    const auto chains_of = [&](const map_type& map) {
        std::vector<std::vector<std::size_t>> chains(map.bucket_count());
        for (const auto& entry : map) { // buckets in order, each chain from its head
            chains[map.bucket(entry.first)].push_back(id_of.at(entry.first));
        }
        return chains;
    };
    const auto dump_of = [](const map_type& map) {
        std::ostringstream out = classic_stream();
        map.debug(out);
        return out.str();
    };
    const auto map_of = [&](std::size_t bucket_count,
                            const std::vector<std::vector<std::size_t>>& chains) {
        map_type map(bucket_count, hasher); // each chain inserted tail first, so in its order
        for (const std::vector<std::size_t>& chain : chains) {
            for (auto id = chain.rbegin(); id != chain.rend(); ++id) {
                map.insert(keys.distinct[*id]);
            }
        }
        return map;
    };

    map_type map(counts.front(), hasher);
    flip_frame start;
    start.caption = "An empty map with " + std::to_string(counts.front()) + " buckets.";
    start.buckets = chains_of(map);
    start.text = dump_of(map);
    book.frames.push_back(std::move(start));
    for (std::size_t id = 0; id < n; ++id) {
        const std::uint64_t hash = hasher(keys.distinct[id].first);
        map.insert(keys.distinct[id]);
        flip_frame frame;
        frame.kind = flip_frame::step::insert;
        frame.marked = id;
        frame.to_bucket = static_cast<std::size_t>(hash % map.bucket_count());
        frame.caption = "Insert " + std::to_string(id + 1) + " of " + std::to_string(n) + ": " +
                        book.keys[id] + ", at the head of bucket " +
                        std::to_string(*frame.to_bucket) + " (hash " + std::to_string(hash) +
                        " % " + std::to_string(map.bucket_count()) + " = " +
                        std::to_string(*frame.to_bucket) + "); load factor " +
                        general(static_cast<double>(map.load_factor()), 2) + ".";
        frame.buckets = chains_of(map);
        frame.text = dump_of(map);
        book.frames.push_back(std::move(frame));
    }
    for (std::size_t step = 1; step < counts.size(); ++step) {
        const std::size_t count = counts[step];
        std::vector<std::vector<std::size_t>> left = chains_of(map);
        std::vector<std::vector<std::size_t>> fresh(count);
        map_type moved(count, hasher);
        std::size_t done = 0;
        for (std::size_t from = 0; from < left.size(); ++from) {
            while (!left[from].empty()) {
                const std::size_t id = left[from].front();
                left[from].erase(left[from].begin());
                const std::uint64_t hash = hasher(keys.distinct[id].first);
                const auto to = static_cast<std::size_t>(hash % count);
                fresh[to].insert(fresh[to].begin(), id);
                moved.insert(keys.distinct[id]);
                flip_frame frame;
                frame.kind = flip_frame::step::move;
                frame.marked = id;
                frame.from_bucket = from;
                frame.to_bucket = to;
                frame.caption = "Rehash to " + std::to_string(count) + " buckets, node " +
                                std::to_string(++done) + " of " + std::to_string(n) + ": " +
                                book.keys[id] + " moves from bucket " + std::to_string(from) +
                                " to the head of bucket " + std::to_string(to) + " (hash " +
                                std::to_string(hash) + " % " + std::to_string(count) + " = " +
                                std::to_string(to) + ").";
                frame.buckets = fresh;
                frame.old = left;
                frame.text = dump_of(moved);
                frame.old_text = dump_of(map_of(left.size(), left));
                book.frames.push_back(std::move(frame));
            }
        }
        map.rehash(count);
        if (dump_of(map) != dump_of(moved) || chains_of(map) != fresh) {
            throw failure("the flipbook's rehash to " + std::to_string(count) +
                          " buckets does not end in the map's own layout");
        }
    }
    return book;
}

// The SVG and the page, as the options ask.
template <typename K>
void draw(const options& chosen, const key_lines& read, const keyed_input<K>& keys,
          const std::vector<std::size_t>& counts, outputs& made) {
    std::string heading = "input: ";
    for (std::size_t file = 0; file < read.names.size(); ++file) {
        heading += (file == 0 ? "" : ", ") + escaped_name(read.names[file]);
    }
    heading += " (" + std::to_string(read.lines) + " lines, " +
               std::to_string(keys.distinct.size()) + " distinct keys)";
    if (chosen.svg) {
        made.svg = make_svg(heading, made.reports);
    }
    if (chosen.html) {
        made.html = make_html(heading, made.reports,
                              make_flipbook(keys, *chosen_hashers<K>(chosen).front(), counts));
    }
}

template <typename K>
void run_keys(const options& chosen, const key_lines& read, const keyed_input<K>& keys,
              outputs& made) {
    const std::size_t n = keys.distinct.size();
    const std::vector<std::size_t> counts =
        chosen.bucket_counts.empty() ? std::vector<std::size_t>{n} : chosen.bucket_counts;
    std::ostringstream text = classic_stream();
    text << "input: " << read.lines << " lines (" << read.lines - read.keys.size()
         << " empty, skipped), " << n << " distinct keys\n";
    for (const hasher_info* info : chosen_hashers<K>(chosen)) {
        const hash_function<K> function = function_of<K>(*info);
        if (!chosen.summary) {
            text << "\nhash: " << info->name << " (" << info->description << ")\n";
        }
        const KeyHashes hashes = hashes_under(*info, keys);
        for (const std::size_t count : counts) {
            report each{std::string(info->name), hashes.layout(count), std::nullopt, {}};
            each.stats.p_value = chi_square_p_value(each.stats);
            if (chosen.svg || chosen.html) {
                each.cells = occupancy_of(hashes, count);
            }
            if (chosen.replay) {
                each.replay = replay(keys.all, function, count);
            }
            if (!chosen.summary) {
                write_report(text, each, keys, function, chosen.dump);
            }
            made.reports.push_back(std::move(each));
        }
    }
    if (chosen.summary || made.reports.size() > 1) {
        write_summary(text, made.reports);
    }
    made.text = text.str();
    if (chosen.json) {
        const input_summary input{read.names, read.lines, read.lines - read.keys.size(),
                                  read.keys.size(), n};
        made.json = make_json(input, made.reports);
    }
    if (chosen.csv) {
        made.csv = make_csv(made.reports);
    }
    if (chosen.svg || chosen.html) {
        draw(chosen, read, keys, counts, made);
    }
}

} // namespace

outputs run(const options& chosen) {
    if (const std::string problem = check_options(chosen); !problem.empty()) {
        throw failure(problem);
    }
    const key_lines read = read_keys(chosen.files);
    if (read.keys.empty()) {
        throw failure("no keys in the input (every line was empty)");
    }
    outputs made;
    if (chosen.integers) {
        std::vector<long long> values;
        values.reserve(read.keys.size());
        for (std::size_t n = 0; n < read.keys.size(); ++n) {
            values.push_back(parse_integer(read, n));
        }
        run_keys(chosen, read, deduplicate(std::move(values), read.line_of), made);
    } else {
        run_keys(chosen, read, deduplicate(read.keys, read.line_of), made);
    }
    return made;
}

} // namespace spread
