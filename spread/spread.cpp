// SPDX-License-Identifier: MIT
#include "spread.h"

#include <hashmap/layout_stats.h>

#include "export_csv.h"
#include "export_json.h"
#include "pictures.h"
#include "summary.h"

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

namespace spread {

std::string check_options(const options& chosen) {
    const key_kind kind = chosen.integers ? key_kind::integer : key_kind::text;
    for (const std::string& name : chosen.hashes) {
        const hasher_info* info = find_hasher(name, kind);
        if (info == nullptr) {
            std::string problem = "--hash: '";
            problem += name;
            problem += chosen.integers ? "' is not a hasher of integers ("
                                       : "' is not a hasher of strings (";
            return problem + hasher_names(kind) + ")";
        }
        if (!info->built()) {
            return "--hash: '" + name + "' was not built: install " + std::string(info->package) +
                   " and build again";
        }
    }
    return "";
}

namespace {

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
