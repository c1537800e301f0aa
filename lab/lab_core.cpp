// SPDX-License-Identifier: MIT
#include "lab_core.h"

#include "p_value.h"

#include <algorithm>
#include <charconv>
#include <iomanip>
#include <locale>
#include <optional>
#include <sstream>
#include <system_error>

namespace lab {

namespace {

std::uint64_t std_text(std::string_view key) {
    return std_string_hash(key);
}
std::uint64_t std_integer(long long key) {
    return static_cast<std::uint64_t>(key);
}

// A JSON string of raw bytes: only the quote, the backslash and control bytes are escaped, so
// that bytes which are not UTF-8 reach the page's decoder as they are.
void append_json(std::string& out, std::string_view text) {
    constexpr std::string_view digits = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            out += "\\u00";
            out += digits[byte >> 4U];
            out += digits[byte & 15U];
        } else {
            out += c;
        }
    }
    out += '"';
}

std::string json_string(std::string_view text) {
    std::string out;
    append_json(out, text);
    return out;
}

std::string error(std::string_view message) {
    return R"({"error":)" + json_string(message) + "}";
}

std::string number(std::uint64_t value) {
    return std::to_string(value);
}

} // namespace

const std::vector<spread::hasher_info>& hashers() {
    static const std::vector<spread::hasher_info> table = [] {
        const spread::hasher_info& fnv1a = *spread::find_hasher("fnv1a", spread::key_kind::text);
        std::vector<spread::hasher_info> entries;
        for (const spread::hasher_info& row : spread::hashers()) {
            if (row.name == "std" || row.library == fnv1a.library) {
                entries.push_back(row);
            }
        }
        for (spread::hasher_info& entry : entries) {
            if (entry.name == "std") {
                if (entry.kind == spread::key_kind::text) {
                    entry.text = std_text;
                } else {
                    entry.integer = std_integer;
                }
            }
        }
        return entries;
    }();
    return table;
}

namespace {

const spread::hasher_info* hasher_named(std::string_view name, spread::key_kind kind) {
    for (const spread::hasher_info& row : hashers()) {
        if (row.kind == kind && row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

// hash % count, which is below count and so fits a size_t.
std::size_t bucket_in(std::uint64_t hash, std::size_t count) {
    return static_cast<std::size_t>(hash % count);
}

std::string check_count(std::uint64_t count) {
    if (count == 0 || count > max_buckets) {
        return "the bucket count must be from 1 to " + std::to_string(max_buckets) + ", not " +
               std::to_string(count);
    }
    return "";
}

} // namespace

Lab::Lab()
    : chosen(hasher_named("std", spread::key_kind::text))
    , text(text_map::default_bucket_count, text_hasher{chosen->text})
    , integer(integer_map::default_bucket_count, integer_hasher{std_integer}) {
    rebuild();
}

std::string Lab::reset(std::uint64_t count) {
    std::string problem = check_count(count);
    if (!problem.empty()) {
        return problem;
    }
    base_count = static_cast<std::size_t>(count);
    base.clear();
    log.clear();
    next_value = 1;
    rebuild();
    return "";
}

std::string Lab::set_kind(std::string_view kind) {
    if (kind != "text" && kind != "int") {
        return "the kind of keys is 'text' or 'int', not '" + std::string(kind) + "'";
    }
    integers = kind == "int";
    chosen = hasher_named("std", integers ? spread::key_kind::integer : spread::key_kind::text);
    return reset(bucket_count());
}

std::string Lab::set_hasher(std::string_view name) {
    const spread::hasher_info* found =
        hasher_named(name, integers ? spread::key_kind::integer : spread::key_kind::text);
    if (found == nullptr) {
        std::string names;
        for (const spread::hasher_info& row : hashers()) {
            if (row.kind == chosen->kind) {
                names += (names.empty() ? "" : ", ") + std::string(row.name);
            }
        }
        return "'" + std::string(name) + "' is not a hasher of " +
               (integers ? "integers" : "text") + " (" + names + ")";
    }
    // The keys in the order they were inserted: their numbers say it.
    std::vector<entry> kept = entries;
    std::sort(kept.begin(), kept.end(),
              [](const entry& a, const entry& b) { return a.value < b.value; });
    chosen = found;
    base_count = bucket_count();
    base = std::move(kept);
    log.clear();
    rebuild();
    return "";
}

std::string Lab::describe() {
    std::string out = R"({"hashers":[)";
    bool first = true;
    for (const spread::hasher_info& row : hashers()) {
        out += first ? "" : ",";
        first = false;
        out += R"({"name":)" + json_string(row.name) + R"(,"kind":")" +
               (row.kind == spread::key_kind::text ? "text" : "int") + R"(","description":)" +
               json_string(row.description) + "}";
    }
    out += R"(],"max_keys":)" + number(max_keys) + R"(,"max_buckets":)" + number(max_buckets) + "}";
    return out;
}

std::string Lab::parse(std::string_view key, entry& into) const {
    if (!integers) {
        if (key.empty()) {
            return "a key cannot be empty";
        }
        into.text = std::string(key);
        into.hash = chosen->text(key);
        return "";
    }
    constexpr std::size_t shown_bytes = 40;
    long long value = 0;
    const auto [end, failure] = std::from_chars(key.data(), key.data() + key.size(), value);
    if (failure != std::errc() || end != key.data() + key.size()) {
        std::string shown;
        for (const char c : key.substr(0, shown_bytes)) {
            const auto byte = static_cast<unsigned char>(c);
            shown += byte >= 0x20 && byte < 0x7f ? c : '?';
        }
        return "'" + shown + (key.size() > shown_bytes ? "...'" : "'") +
               (failure == std::errc::result_out_of_range
                    ? " is out of the range of a signed 64-bit integer"
                    : " is not a signed 64-bit integer");
    }
    into.integer = value;
    into.text = std::to_string(value);
    into.hash = chosen->integer(value);
    return "";
}

std::size_t Lab::size() const {
    return integers ? integer.size() : text.size();
}

std::size_t Lab::bucket_count() const {
    return integers ? integer.bucket_count() : text.bucket_count();
}

void Lab::rebuild() {
    text = text_map(base_count, text_hasher{integers ? std_text : chosen->text});
    integer = integer_map(base_count, integer_hasher{integers ? chosen->integer : std_integer});
    entries.clear();
    model.assign(base_count, {});
    rehash_order.clear();
    for (const entry& kept : base) {
        apply_insert(kept);
    }
    for (const operation& done : log) {
        if (done.rehash) {
            apply_rehash(done.count);
        } else {
            entry key;
            parse(done.key, key);
            key.value = done.value;
            apply_insert(key);
        }
    }
}

bool Lab::apply_insert(const entry& key) {
    const bool added = integers ? integer.insert({key.integer, key.value}).second
                                : text.insert({key.text, key.value}).second;
    if (added) {
        std::vector<std::size_t>& chain = model[bucket_in(key.hash, model.size())];
        chain.insert(chain.begin(), entries.size());
        entries.push_back(key);
    }
    return added;
}

void Lab::apply_rehash(std::size_t count) {
    // The order the map relinks its nodes in: old buckets in increasing order, each chain from
    // its head; each node goes to the front of its new chain.
    rehash_from = model.size();
    rehash_to = count;
    rehash_order.clear();
    std::vector<std::vector<std::size_t>> fresh(count);
    for (const std::vector<std::size_t>& chain : model) {
        for (const std::size_t id : chain) {
            rehash_order.push_back(id);
            std::vector<std::size_t>& to = fresh[bucket_in(entries[id].hash, count)];
            to.insert(to.begin(), id);
        }
    }
    model = std::move(fresh);
    if (integers) {
        integer.rehash(count);
    } else {
        text.rehash(count);
    }
}

std::string Lab::plan_insert(std::string_view key) const {
    entry parsed;
    const std::string problem = parse(key, parsed);
    if (!problem.empty()) {
        return error(problem);
    }
    const std::size_t bucket = bucket_in(parsed.hash, model.size());
    std::string out = R"({"key":)" + json_string(parsed.text) + R"(,"hash":")" +
                      number(parsed.hash) + R"(","bucket":)" + number(bucket) + R"(,"value":)" +
                      number(next_value) + R"(,"chain":[)";
    bool found = false;
    for (const std::size_t id : model[bucket]) {
        out += out.back() == '[' ? "" : ",";
        append_json(out, entries[id].text);
        if (entries[id].text == parsed.text) {
            found = true;
            break;
        }
    }
    if (!found && size() >= max_keys) {
        return error("the lab holds at most " + std::to_string(max_keys) + " keys");
    }
    return out + R"(],"found":)" + (found ? "true" : "false") + "}";
}

std::string Lab::insert(std::string_view key) {
    entry parsed;
    const std::string problem = parse(key, parsed);
    if (!problem.empty()) {
        return error(problem);
    }
    const std::size_t bucket = bucket_in(parsed.hash, model.size());
    const bool stored =
        std::any_of(model[bucket].begin(), model[bucket].end(),
                    [&](std::size_t id) { return entries[id].text == parsed.text; });
    if (!stored && size() >= max_keys) {
        return error("the lab holds at most " + std::to_string(max_keys) + " keys");
    }
    parsed.value = next_value++;
    log.push_back({false, std::string(key), parsed.value, 0});
    const bool added = apply_insert(parsed);
    return std::string(R"({"added":)") + (added ? "true" : "false") + R"(,"bucket":)" +
           number(bucket) + R"(,"value":)" + number(parsed.value) + "}";
}

std::string Lab::find(std::string_view key) const {
    entry parsed;
    const std::string problem = parse(key, parsed);
    if (!problem.empty()) {
        return error(problem);
    }
    const std::size_t bucket = bucket_in(parsed.hash, model.size());
    std::string out =
        R"({"hash":")" + number(parsed.hash) + R"(","bucket":)" + number(bucket) + R"(,"chain":[)";
    std::size_t comparisons = 0;
    for (const std::size_t id : model[bucket]) {
        out += comparisons == 0 ? "" : ",";
        append_json(out, entries[id].text);
        ++comparisons;
        if (entries[id].text == parsed.text) {
            break;
        }
    }
    const bool found = integers ? integer.contains(parsed.integer) : text.contains(parsed.text);
    return out + R"(],"comparisons":)" + number(comparisons) + R"(,"found":)" +
           (found ? "true" : "false") + "}";
}

std::string Lab::rehash(std::uint64_t count) {
    const std::string problem = check_count(count);
    if (!problem.empty()) {
        return error(problem);
    }
    log.push_back({true, "", 0, static_cast<std::size_t>(count)});
    apply_rehash(static_cast<std::size_t>(count));
    std::string out =
        R"({"from":)" + number(rehash_from) + R"(,"to":)" + number(rehash_to) + R"(,"moves":[)";
    bool first = true;
    for (const std::size_t id : rehash_order) {
        out += first ? R"({"key":)" : R"(,{"key":)";
        first = false;
        append_json(out, entries[id].text);
        out += R"(,"value":)" + number(entries[id].value) + R"(,"from":)" +
               number(bucket_in(entries[id].hash, rehash_from)) + R"(,"to":)" +
               number(bucket_in(entries[id].hash, rehash_to)) + R"(,"hash":")" +
               number(entries[id].hash) + R"("})";
    }
    return out + "]}";
}

template <typename Map>
std::string Lab::dump_of(const Map& map) const {
    std::ostringstream out;
    map.debug(out);
    return out.str();
}

std::string Lab::dump_of_entries(std::size_t count, const std::vector<std::size_t>& ids) const {
    if (integers) {
        integer_map map(count, integer.hash_function());
        for (const std::size_t id : ids) {
            map.insert({entries[id].integer, entries[id].value});
        }
        return dump_of(map);
    }
    text_map map(count, text.hash_function());
    for (const std::size_t id : ids) {
        map.insert({entries[id].text, entries[id].value});
    }
    return dump_of(map);
}

std::string Lab::rehash_old_dump(std::size_t moved) const {
    if (rehash_from == 0) {
        return "";
    }
    moved = std::min(moved, rehash_order.size());
    // Inserted tail first, each old chain keeps its order.
    return dump_of_entries(
        rehash_from,
        std::vector<std::size_t>(rehash_order.rbegin(),
                                 rehash_order.rend() - static_cast<std::ptrdiff_t>(moved)));
}

std::string Lab::rehash_new_dump(std::size_t moved) const {
    if (rehash_from == 0) {
        return "";
    }
    moved = std::min(moved, rehash_order.size());
    // Inserted in relinking order, each node at the head, as rehash pushes it.
    return dump_of_entries(
        rehash_to,
        std::vector<std::size_t>(rehash_order.begin(),
                                 rehash_order.begin() + static_cast<std::ptrdiff_t>(moved)));
}

std::string Lab::undo() {
    if (log.empty()) {
        return R"({"undone":""})";
    }
    const operation last = log.back();
    log.pop_back();
    if (!last.rehash) {
        next_value = last.value;
    }
    rebuild();
    if (last.rehash) {
        return R"({"undone":"rehash","count":)" + number(last.count) + "}";
    }
    return R"({"undone":"insert","key":)" + json_string(last.key) + "}";
}

std::string Lab::dump() const {
    return integers ? dump_of(integer) : dump_of(text);
}

std::string Lab::report() const {
    LayoutStats stats = integers ? layout_stats(integer) : layout_stats(text);
    stats.p_value = spread::chi_square_p_value(stats);
    std::ostringstream out;
    write_layout_report(out, stats);
    return out.str();
}

std::string Lab::state() const {
    LayoutStats stats;
    stats.size = size();
    stats.bucket_count = bucket_count();
    const float load = stats.bucket_count == 0 ? 0.0F
                                               : static_cast<float>(stats.size) /
                                                     static_cast<float>(stats.bucket_count);
    std::ostringstream load_text;
    load_text.imbue(std::locale::classic());
    load_text << std::setprecision(2) << static_cast<double>(load);
    return std::string(R"({"kind":")") + (integers ? "int" : "text") + R"(","hasher":)" +
           json_string(chosen->name) + R"(,"size":)" + number(size()) + R"(,"buckets":)" +
           number(bucket_count()) + R"(,"load_factor":)" + json_string(load_text.str()) +
           R"(,"ops":)" + number(log.size()) + R"(,"next_value":)" + number(next_value) + "}";
}

std::string Lab::lengths() const {
    std::string out = "[";
    for (const std::vector<std::size_t>& chain : model) {
        out += out.size() == 1 ? "" : ",";
        out += number(chain.size());
    }
    return out + "]";
}

std::string Lab::chains(std::size_t first, std::size_t count, std::size_t most) const {
    std::string out = "[";
    const std::size_t last = std::min(model.size(), first + count);
    for (std::size_t index = first; index < last; ++index) {
        out += out.size() == 1 ? "" : ",";
        out += R"({"index":)" + number(index) + R"(,"length":)" + number(model[index].size()) +
               R"(,"keys":[)";
        const std::size_t shown = std::min(most, model[index].size());
        for (std::size_t i = 0; i < shown; ++i) {
            const entry& at = entries[model[index][i]];
            out += i == 0 ? "" : ",";
            append_json(out, at.text + ":" + number(at.value));
        }
        out += "]}";
    }
    return out + "]";
}

bool Lab::consistent() const {
    std::vector<std::vector<std::string>> walked(bucket_count());
    const auto walk = [&](const auto& map) {
        for (const auto& [key, value] : map) {
            std::ostringstream shown;
            shown << key << ":" << value;
            walked[map.bucket(key)].push_back(shown.str());
        }
    };
    if (integers) {
        walk(integer);
    } else {
        walk(text);
    }
    if (walked.size() != model.size()) {
        return false;
    }
    for (std::size_t index = 0; index < model.size(); ++index) {
        if (walked[index].size() != model[index].size()) {
            return false;
        }
        for (std::size_t i = 0; i < model[index].size(); ++i) {
            const entry& at = entries[model[index][i]];
            if (walked[index][i] != at.text + ":" + number(at.value)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace lab
