// SPDX-License-Identifier: MIT
#include "spread.h"

#include <hashmap/hash_map.h>
#include <hashmap/layout_stats.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace spread {

std::uint64_t fnv1a_hash::operator()(std::string_view key) const noexcept {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : key) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::uint64_t bytesum_hash::operator()(std::string_view key) const noexcept {
    std::uint64_t sum = 0;
    for (const char c : key) {
        sum += static_cast<unsigned char>(c);
    }
    return sum;
}

namespace {

std::string shown_name(const std::string& file) {
    return file == "-" ? "standard input" : "'" + file + "'";
}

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
        read.names.push_back(file == "-" ? "standard input" : file);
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

namespace {

// The distinct keys in order of first appearance, each with the line it first appeared on.
template <typename K>
struct distinct_keys {
    std::vector<std::pair<K, std::size_t>> entries;
};

template <typename K, typename H>
void report(const distinct_keys<K>& keys, std::size_t bucket_count, bool dump, std::ostream& out) {
    HashMap<K, std::size_t, H> map(bucket_count);
    for (const auto& entry : keys.entries) {
        map.insert(entry);
    }
    out << "\n== " << bucket_count << " buckets ==\n";
    write_layout_report(out, layout_stats(map));
    if (dump) {
        out << "\n";
        map.debug(out);
    }
}

template <typename K, typename H>
void report_all(const distinct_keys<K>& keys, const options& chosen, std::ostream& out) {
    if (chosen.bucket_counts.empty()) {
        report<K, H>(keys, keys.entries.size(), chosen.dump, out);
    }
    for (const std::size_t count : chosen.bucket_counts) {
        report<K, H>(keys, count, chosen.dump, out);
    }
}

// Keeps the first appearance of each key, with a map sized for them all.
template <typename K>
distinct_keys<K> deduplicate(const std::vector<K>& all, const std::vector<std::size_t>& lines) {
    using hasher = std::conditional_t<std::is_same_v<K, long long>, std::hash<long long>,
                                      std::hash<std::string_view>>;
    HashMap<K, char, hasher> seen(std::max<std::size_t>(all.size(), 1));
    distinct_keys<K> keys;
    for (std::size_t n = 0; n < all.size(); ++n) {
        if (seen.try_emplace(all[n], 0).second) {
            keys.entries.emplace_back(all[n], lines[n]);
        }
    }
    return keys;
}

long long parse_integer(const key_lines& read, std::size_t n) {
    const std::string_view text = read.keys[n];
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        std::string shown;
        for (const char c : text.substr(0, 40)) { // what the line held, as printable ASCII
            const auto byte = static_cast<unsigned char>(c);
            shown += byte >= 0x20 && byte < 0x7f ? c : '?';
        }
        throw failure(read.names[read.input_of[n]] + ":" + std::to_string(read.line_of[n]) + ": '" +
                      shown + (text.size() > 40 ? "...'" : "'") +
                      (error == std::errc::result_out_of_range
                           ? " is out of the range of a signed 64-bit integer"
                           : " is not a signed 64-bit integer"));
    }
    return value;
}

} // namespace

void run(const options& chosen, std::ostream& out) {
    const key_lines read = read_keys(chosen.files);
    if (read.keys.empty()) {
        throw failure("no keys in the input (every line was empty)");
    }
    const std::size_t empty = read.lines - read.keys.size();
    if (chosen.integers) {
        std::vector<long long> values;
        values.reserve(read.keys.size());
        for (std::size_t n = 0; n < read.keys.size(); ++n) {
            values.push_back(parse_integer(read, n));
        }
        const auto keys = deduplicate(values, read.line_of);
        out << "input: " << read.lines << " lines (" << empty << " empty, skipped), "
            << keys.entries.size() << " distinct keys\nhash: std::hash<long long>\n";
        report_all<long long, std::hash<long long>>(keys, chosen, out);
        return;
    }
    const auto keys = deduplicate(read.keys, read.line_of);
    out << "input: " << read.lines << " lines (" << empty << " empty, skipped), "
        << keys.entries.size() << " distinct keys\nhash: " << chosen.hash << "\n";
    if (chosen.hash == "fnv1a") {
        report_all<std::string_view, fnv1a_hash>(keys, chosen, out);
    } else if (chosen.hash == "length") {
        report_all<std::string_view, length_hash>(keys, chosen, out);
    } else if (chosen.hash == "bytesum") {
        report_all<std::string_view, bytesum_hash>(keys, chosen, out);
    } else {
        report_all<std::string_view, std::hash<std::string_view>>(keys, chosen, out);
    }
}

} // namespace spread
