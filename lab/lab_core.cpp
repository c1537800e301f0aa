// SPDX-License-Identifier: MIT
#include "lab_core.h"

#include "input.h"
#include "p_value.h"

#include <algorithm>
#include <charconv>
#include <iomanip>
#include <locale>
#include <optional>
#include <sstream>
#include <system_error>
#include <type_traits>
#include <utility>

namespace lab {

namespace {

// Runs one hash map at a time, with text or integer keys, and answers questions about its buckets
// as JSON or plain text. The flag integers picks which of the two maps is in use. Changes are
// written to a log on top of a starting set, base and base_count, and rebuild() replays both from
// empty maps, which is how undo and a change of hasher work. Queries read a cached walk of the
// chains, which a change must mark stale through changed(). A rehash also records its nodes in
// relinking order, so that the old and new tables can be shown after any number of moves.
std::uint64_t std_text(std::string_view key) {
    return std_string_hash(key);
}
std::uint64_t std_integer(long long key) {
    // The cast wraps modulo 2^64, so -1 hashes to 18446744073709551615 and keys from 0 up hash to
    // themselves.
    return static_cast<std::uint64_t>(key);
}

// A JSON string of a key's bytes: the quote, the backslash and control bytes escaped, valid
// UTF-8 as it is, and every other byte as the lone surrogate U+DC80 + (byte - 0x80).
void append_json(std::string& out, std::string_view text) {
    constexpr std::string_view digits = "0123456789abcdef";
    out += '"';
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text[0]);
        const std::size_t length = byte < 0x80 ? 1 : spread::utf8_sequence(text, 0);
        if (length == 0) {
            out += "\\udc";
            out += digits[byte >> 4U];
            out += digits[byte & 15U];
            text.remove_prefix(1);
            continue;
        }
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += text[0];
        } else if (byte < 0x20 || byte == 0x7f) {
            out += "\\u00";
            out += digits[byte >> 4U];
            out += digits[byte & 15U];
        } else {
            out += text.substr(0, length);
        }
        text.remove_prefix(length);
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

// The table is built once, on the first call, and lives until the program ends, so pointers to its
// rows, such as chosen, stay valid.
const std::vector<spread::hasher_info>& hashers() {
    static const std::vector<spread::hasher_info> table = [] {
        const spread::hasher_info& fnv1a = *spread::find_hasher("fnv1a", spread::key_kind::text);
        std::vector<spread::hasher_info> entries;
        for (const spread::hasher_info& row : spread::hashers()) {
            // Rows are copied, so that the std entries can be changed below without touching the
            // library's own table. Kept are the std rows and those from the same library as fnv1a.
            if (row.name == "std" || row.library == fnv1a.library) {
                entries.push_back(row);
            }
        }
        // The std rows get the functions defined above in place of their own, which leaves name
        // and description as they were.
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

// The kind has to match as well as the name, because std is listed for both text and integers.
// Returns null when no row fits.
const spread::hasher_info* hasher_named(std::string_view name, spread::key_kind kind) {
    for (const spread::hasher_info& row : hashers()) {
        if (row.kind == kind && row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

// Returns an empty string for a valid count and the message otherwise. Zero is refused here too,
// which lets rehash_from == 0 mean that there is no rehash to replay.
std::string check_count(std::uint64_t count) {
    if (count == 0 || count > max_buckets) {
        return "the bucket count must be from 1 to " + std::to_string(max_buckets) + ", not " +
               std::to_string(count);
    }
    return "";
}

} // namespace

// Members are initialised in the order they are declared, so chosen must be declared before text,
// whose hasher reads chosen->text. The call to rebuild() then replaces both maps with ones of
// base_count buckets.
Lab::Lab()
    : chosen(hasher_named("std", spread::key_kind::text))
    , text(text_map::default_bucket_count, text_hasher{chosen->text})
    , integer(integer_map::default_bucket_count, integer_hasher{std_integer}) {
    rebuild();
}

// Success is an empty string and a failure is the bare message, not the JSON object that error()
// makes. The count is checked before anything is changed, so a refused count leaves the entries
// and the log as they were.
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
    // The flag is switched before bucket_count() is called, so the count is read from the map of
    // the new kind. When the kind really changes, that map has stood empty since the last
    // rebuild(), and growth or rehashes of the other map do not carry over.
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
    // Entries and bucket count must be taken from the current map before rebuild() replaces it.
    // They become the new starting point, and with the log cleared undo cannot go back past the
    // change of hasher. next_value is left alone, so later inserts are still numbered above the
    // kept entries.
    base = in_order();
    base_count = bucket_count();
    chosen = found;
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

// Fills into and returns an empty string, or returns the message. The value field is not set here;
// callers that store the key set it themselves.
std::string Lab::parse(std::string_view key, node_view& into) const {
    if (!integers) {
        if (key.empty()) {
            return "a key cannot be empty";
        }
        into.text = std::string(key);
        return "";
    }
    constexpr std::size_t shown_bytes = 40;
    long long value = 0;
    const auto [end, failure] = std::from_chars(key.data(), key.data() + key.size(), value);
    // from_chars stops at the first character it cannot use, so the end is compared as well: "12x"
    // yields 12 but is refused. An empty key, a leading space or a leading + fails too.
    if (failure != std::errc() || end != key.data() + key.size()) {
        std::string shown;
        // Bytes outside printable ASCII are shown as one question mark each, so the cut at 40
        // bytes cannot leave half a UTF-8 sequence in the message.
        for (const char c : key.substr(0, shown_bytes)) {
            const auto byte = static_cast<unsigned char>(c);
            shown += byte >= 0x20 && byte < 0x7f ? c : '?';
        }
        return "'" + shown + (key.size() > shown_bytes ? "...'" : "'") +
               (failure == std::errc::result_out_of_range
                    ? " is out of the range of a signed 64-bit integer (from -2^63 to 2^63 - 1)"
                    : " is not a signed 64-bit integer (digits, with a - in front for a "
                      "negative one)");
    }
    into.integer = value;
    // The text is written back from the number, so "007" becomes "7" and "-0" becomes "0".
    // layout() spells its keys the same way, which is why find and plan_insert can compare text
    // for integers as well.
    into.text = std::to_string(value);
    return "";
}

std::uint64_t Lab::hash_of(const node_view& key) const {
    return integers ? integer.hash_function()(key.integer) : text.hash_function()(key.text);
}

std::size_t Lab::bucket_of(const node_view& key) const {
    return integers ? integer.bucket(key.integer) : text.bucket(key.text);
}

std::size_t Lab::size() const {
    return integers ? integer.size() : text.size();
}

std::size_t Lab::bucket_count() const {
    return integers ? integer.bucket_count() : text.bucket_count();
}

// Must be called whenever a map is changed, or layout() goes on returning the old chains.
void Lab::changed() {
    walked_current = false;
}

// Returns a reference to a cache that is refilled on the first call after changed(). Copy what
// must outlive the next change, as the refill overwrites it.
const std::vector<std::vector<Lab::node_view>>& Lab::layout() const {
    if (walked_current) {
        return walked;
    }
    walked.assign(bucket_count(), {});
    // The walk visits each chain from its head, so each bucket's nodes come in chain order.
    if (integers) {
        for (const auto& [key, value] : integer) {
            walked[integer.bucket(key)].push_back({std::to_string(key), key, value});
        }
    } else {
        for (const auto& [key, value] : text) {
            walked[text.bucket(key)].push_back({key, 0, value});
        }
    }
    walked_current = true;
    return walked;
}

// The stored entries in the order they were inserted: their numbers say it.
std::vector<Lab::node_view> Lab::in_order() const {
    std::vector<node_view> all;
    for (const std::vector<node_view>& chain : layout()) {
        all.insert(all.end(), chain.begin(), chain.end());
    }
    std::sort(all.begin(), all.end(),
              [](const node_view& a, const node_view& b) { return a.value < b.value; });
    return all;
}

// Starts again from empty maps, inserts base, then repeats the log in order. Replaying, rather
// than erasing a key, brings back the bucket count and the order within chains as well. next_value
// is not touched, since the entries carry their own numbers.
void Lab::rebuild() {
    // chosen belongs to the kind in use, so the map of the other kind gets the plain std function
    // instead. That map stays empty.
    text = text_map(base_count, text_hasher{integers ? std_text : chosen->text});
    integer = integer_map(base_count, integer_hasher{integers ? chosen->integer : std_integer});
    changed();
    for (const node_view& kept : base) {
        apply_insert(kept);
    }
    for (const operation& done : log) {
        if (done.rehash) {
            apply_rehash(done.count);
        } else {
            node_view key;
            // The result is not checked: a key is logged only after it has parsed, and a change of
            // kind clears the log.
            parse(done.key, key);
            key.value = done.value;
            apply_insert(key);
        }
    }
    // Replaying a logged rehash fills these fields again, so they are cleared last. After a
    // rebuild there is no rehash to step through.
    rehash_from = 0;
    rehash_to = 0;
    rehash_order.clear();
}

bool Lab::apply_insert(const node_view& key) {
    changed();
    return integers ? integer.insert({key.integer, key.value}).second
                    : text.insert({key.text, key.value}).second;
}

void Lab::apply_rehash(std::size_t count) {
    // The order the map relinks its nodes in is its walk: old buckets in increasing order, each
    // chain from its head.
    rehash_from = bucket_count();
    // The nodes must be copied before the map is rehashed, because the old chains are gone
    // afterwards. rehash_origin runs parallel to rehash_order: chains [a, b], [], [c] give the
    // order a, b, c and the origins 0, 0, 2.
    rehash_to = count;
    rehash_order.clear();
    rehash_origin.clear();
    const std::vector<std::vector<node_view>>& chains = layout();
    for (std::size_t index = 0; index < chains.size(); ++index) {
        rehash_order.insert(rehash_order.end(), chains[index].begin(), chains[index].end());
        rehash_origin.insert(rehash_origin.end(), chains[index].size(), index);
    }
    changed();
    if (integers) {
        integer.rehash(count);
    } else {
        text.rehash(count);
    }
}

// Tells what insert would do without changing the map: the keys it would be compared with, up to
// and including an equal one, and the number it would get.
std::string Lab::plan_insert(std::string_view key) const {
    node_view parsed;
    const std::string problem = parse(key, parsed);
    if (!problem.empty()) {
        return error(problem);
    }
    const std::size_t bucket = bucket_of(parsed);
    // The hash is sent as a string because a JavaScript number holds whole numbers exactly only up
    // to 2^53. find and rehash do the same.
    std::string out = R"({"key":)" + json_string(parsed.text) + R"(,"hash":")" +
                      number(hash_of(parsed)) + R"(","bucket":)" + number(bucket) + R"(,"value":)" +
                      number(next_value) + R"(,"chain":[)";
    bool found = false;
    for (const node_view& at : layout()[bucket]) {
        // Right after the opening bracket no comma is due. Later the text ends in the closing
        // quote of a key, so a bracket inside a key cannot mislead this test.
        out += out.back() == '[' ? "" : ",";
        append_json(out, at.text);
        if (at.text == parsed.text) {
            found = true;
            break;
        }
    }
    // The limit is checked after the walk because a key already stored adds nothing and is
    // accepted even when the lab is full.
    if (!found && size() >= max_keys) {
        return error("the lab holds at most " + std::to_string(max_keys) + " keys");
    }
    return out + R"(],"found":)" + (found ? "true" : "false") + "}";
}

std::string Lab::insert(std::string_view key) {
    node_view parsed;
    const std::string problem = parse(key, parsed);
    if (!problem.empty()) {
        return error(problem);
    }
    const bool stored = integers ? integer.contains(parsed.integer) : text.contains(parsed.text);
    if (!stored && size() >= max_keys) {
        return error("the lab holds at most " + std::to_string(max_keys) + " keys");
    }
    // The recorded rehash describes the table before this insert, so its replay ends here.
    rehash_from = 0;
    rehash_order.clear();
    // A duplicate uses up a number and a log entry too: inserting a, a, b hands out 1, 2 and 3.
    // Undo can therefore take back each accepted insert in the same way.
    parsed.value = next_value++;
    log.push_back({false, std::string(key), parsed.value, 0});
    const bool added = apply_insert(parsed);
    // The bucket is worked out after the insert, so it fits the table as the insert left it.
    return std::string(R"({"added":)") + (added ? "true" : "false") + R"(,"bucket":)" +
           number(bucket_of(parsed)) + R"(,"value":)" + number(parsed.value) + "}";
}

// Lists the keys compared, from the head of the chain to the match. For the chain c, b, a, looking
// for b gives two comparisons and the keys c and b; a missing key costs the whole chain, and an
// empty bucket costs none.
std::string Lab::find(std::string_view key) const {
    node_view parsed;
    const std::string problem = parse(key, parsed);
    if (!problem.empty()) {
        return error(problem);
    }
    const std::size_t bucket = bucket_of(parsed);
    std::string out = R"({"key":)" + json_string(parsed.text) + R"(,"hash":")" +
                      number(hash_of(parsed)) + R"(","bucket":)" + number(bucket) + R"(,"chain":[)";
    std::size_t comparisons = 0;
    const node_view* found = nullptr;
    for (const node_view& at : layout()[bucket]) {
        out += comparisons == 0 ? "" : ",";
        append_json(out, at.text);
        ++comparisons;
        if (at.text == parsed.text) {
            found = &at;
            break;
        }
    }
    out += R"(],"comparisons":)" + number(comparisons);
    if (found == nullptr) {
        return out + R"(,"found":false})";
    }
    return out + R"(,"found":true,"value":)" + number(found->value) + "}";
}

std::string Lab::rehash(std::uint64_t count) {
    const std::string problem = check_count(count);
    if (!problem.empty()) {
        return error(problem);
    }
    // The rehash is logged so that a later rebuild() repeats it at the same point between the
    // inserts.
    log.push_back({true, "", 0, static_cast<std::size_t>(count)});
    apply_rehash(static_cast<std::size_t>(count));
    std::string out =
        R"({"from":)" + number(rehash_from) + R"(,"to":)" + number(rehash_to) + R"(,"moves":[)";
    bool first = true;
    for (std::size_t i = 0; i < rehash_order.size(); ++i) {
        const node_view& node = rehash_order[i];
        const std::uint64_t hash = hash_of(node);
        out += first ? R"({"key":)" : R"(,{"key":)";
        first = false;
        append_json(out, node.text);
        // By now the map has its new buckets, so bucket_of gives the destination, while the source
        // has to come from rehash_origin.
        out += R"(,"value":)" + number(node.value) + R"(,"from":)" + number(rehash_origin[i]) +
               R"(,"to":)" + number(bucket_of(node)) + R"(,"hash":")" + number(hash) + R"("})";
    }
    return out + "]}";
}

template <typename Map>
std::string Lab::dump_of(const Map& map) const {
    std::ostringstream out;
    map.debug(out);
    return out.str();
}

template <typename Map>
std::string Lab::parts_of(const Map& map) const {
    const std::string whole = dump_of(map);
    constexpr std::size_t rule = 30;                   // the closing rule, its newline included
    // The search stops at the newline before the first bucket line, and adding 1 keeps that
    // newline in the heading.
    const std::size_t heading = whole.find("\n[") + 1; // the heading holds no key
    std::string out = R"({"head":)" + json_string(whole.substr(0, heading)) + R"(,"buckets":[)";
    std::vector<std::vector<std::pair<std::string, std::uint64_t>>> chains(map.bucket_count());
    for (const auto& [key, value] : map) {
        std::ostringstream shown;
        // Writing through a stream serves both key types, so integers also reach the page as
        // strings.
        shown << key;
        chains[map.bucket(key)].emplace_back(shown.str(), value);
    }
    for (std::size_t index = 0; index < chains.size(); ++index) {
        // Each bucket is one flat array in which keys and values alternate, such as ["a",1,"b",2],
        // and an empty bucket is [].
        out += index == 0 ? "[" : ",[";
        for (std::size_t i = 0; i < chains[index].size(); ++i) {
            out += i == 0 ? "" : ",";
            append_json(out, chains[index][i].first);
            out += ','; // not "," + ..., which g++ 12 -O3 warns of wrongly (-Wrestrict)
            out += number(chains[index][i].second);
        }
        out += "]";
    }
    // This relies on the dump ending in exactly that many bytes of rule, so the constant must
    // change together with what debug() prints.
    return out + R"(],"foot":)" + json_string(whole.substr(whole.size() - rule)) + "}";
}

template <typename Map>
Map Lab::half(std::size_t count, const std::vector<std::size_t>& order) const {
    Map map(count, [this] {
        // The choice is made at compile time because each map type takes its own hasher and key
        // type; the branch for the other type is not instantiated.
        if constexpr (std::is_same_v<Map, integer_map>) {
            return integer.hash_function();
        } else {
            return text.hash_function();
        }
    }());
    for (const std::size_t i : order) {
        if constexpr (std::is_same_v<Map, integer_map>) {
            map.insert({rehash_order[i].integer, rehash_order[i].value});
        } else {
            map.insert({rehash_order[i].text, rehash_order[i].value});
        }
    }
    return map;
}

// The nodes not moved after `moved`, inserted tail first so that each old chain keeps its order.
std::vector<std::size_t> Lab::old_half(std::size_t moved) const {
    std::vector<std::size_t> order;
    // The index is compared before it is lowered, so it runs from the last node down to moved and
    // never wraps below 0. With 5 nodes and moved = 2 it gives 4, 3, 2; with moved at 5 or more it
    // gives nothing.
    for (std::size_t i = rehash_order.size(); i-- > std::min(moved, rehash_order.size());) {
        order.push_back(i);
    }
    return order;
}

// The nodes moved so far, in relinking order, each at the head as rehash pushes it.
std::vector<std::size_t> Lab::new_half(std::size_t moved) const {
    // A step past the end counts as all nodes moved, as in old_half, so for the same moved the two
    // halves together hold each node once.
    std::vector<std::size_t> order(std::min(moved, rehash_order.size()));
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    return order;
}

// Gives an empty string when there is no rehash to replay, where the parts versions give a JSON
// error. The old half has rehash_from buckets and the new half rehash_to.
std::string Lab::rehash_old_dump(std::size_t moved) const {
    if (rehash_from == 0) {
        return "";
    }
    return integers ? dump_of(half<integer_map>(rehash_from, old_half(moved)))
                    : dump_of(half<text_map>(rehash_from, old_half(moved)));
}

std::string Lab::rehash_new_dump(std::size_t moved) const {
    if (rehash_from == 0) {
        return "";
    }
    return integers ? dump_of(half<integer_map>(rehash_to, new_half(moved)))
                    : dump_of(half<text_map>(rehash_to, new_half(moved)));
}

std::string Lab::rehash_old_parts(std::size_t moved) const {
    if (rehash_from == 0) {
        return error("no rehash to replay");
    }
    return integers ? parts_of(half<integer_map>(rehash_from, old_half(moved)))
                    : parts_of(half<text_map>(rehash_from, old_half(moved)));
}

std::string Lab::rehash_new_parts(std::size_t moved) const {
    if (rehash_from == 0) {
        return error("no rehash to replay");
    }
    return integers ? parts_of(half<integer_map>(rehash_to, new_half(moved)))
                    : parts_of(half<text_map>(rehash_to, new_half(moved)));
}

std::string Lab::undo() {
    if (log.empty()) {
        return R"({"undone":""})";
    }
    // The entry is copied because pop_back destroys it and its fields are still needed for the
    // answer.
    const operation last = log.back();
    log.pop_back();
    if (!last.rehash) {
        // Giving the number back lets the next insert reuse it. A rehash took no number, so
        // next_value stays as it is.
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

std::string Lab::dump_parts() const {
    return integers ? parts_of(integer) : parts_of(text);
}

std::string Lab::report() const {
    LayoutStats stats = integers ? layout_stats(integer) : layout_stats(text);
    // The p-value is filled in separately and must be set before the report is written from these
    // stats.
    stats.p_value = spread::chi_square_p_value(stats);
    std::ostringstream out;
    write_layout_report(out, stats);
    return out.str();
}

std::string Lab::state() const {
    const float load = integers ? integer.load_factor() : text.load_factor();
    std::ostringstream load_text;
    // The classic locale keeps the decimal separator a point whatever the global locale is. A
    // precision of 2 without fixed means two significant digits, not two decimals: 2/3 is shown as
    // 0.67 and 4/3 as 1.3.
    load_text.imbue(std::locale::classic());
    load_text << std::setprecision(2) << static_cast<double>(load);
    return std::string(R"({"kind":")") + (integers ? "int" : "text") + R"(","hasher":)" +
           json_string(chosen->name) + R"(,"size":)" + number(size()) + R"(,"buckets":)" +
           number(bucket_count()) + R"(,"load_factor":)" + json_string(load_text.str()) +
           R"(,"ops":)" + number(log.size()) + R"(,"next_value":)" + number(next_value) + "}";
}

std::string Lab::lengths() const {
    std::string out = "[";
    for (const std::vector<node_view>& chain : layout()) {
        // A size of 1 means that only the opening bracket has been written, so the first entry
        // gets no comma.
        out += out.size() == 1 ? "" : ",";
        out += number(chain.size());
    }
    return out + "]";
}

std::string Lab::chains(std::size_t first, std::size_t count, std::size_t most) const {
    const std::vector<std::vector<node_view>>& all = layout();
    std::string out = "[";
    // count is cut to the number of buckets before it is added, so a huge count cannot overflow
    // the sum. With 8 buckets, first = 6 and count = 4 the sum 10 is cut to 8, and buckets 6 and 7
    // are listed. A first past the end gives an empty list.
    const std::size_t last = std::min(all.size(), first + std::min(count, all.size()));
    for (std::size_t index = first; index < last; ++index) {
        out += out.size() == 1 ? "" : ",";
        out += R"({"index":)" + number(index) + R"(,"length":)" + number(all[index].size()) +
               R"(,"nodes":[)";
        // At most this many nodes are listed, while length above still gives the whole chain: 5
        // nodes with most = 3 give length 5 and three keys.
        const std::size_t shown = std::min(most, all[index].size());
        for (std::size_t i = 0; i < shown; ++i) {
            out += i == 0 ? "" : ",";
            append_json(out, all[index][i].text);
            out += ',';
            out += number(all[index][i].value);
        }
        out += "]}";
    }
    return out + "]";
}

} // namespace lab
