// SPDX-License-Identifier: MIT
#include "user_hashers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <unordered_map>
#include <utility>
#if defined(__GLIBC__)
#include <link.h>
#endif

namespace spread {

namespace {

using bytes_function = std::uint64_t (*)(const void* key, std::size_t length);

// One opened function with everything its two rows refer to. load_one settles the strings first
// and fills the rows last, so a string changed afterwards would no longer match the rows that show
// it.
struct library_hasher {
    std::string name;
    std::string description;
    std::string path;
    std::string definition;
    bytes_function function = nullptr;
    std::array<hasher_info, 2> rows{}; // as text and as integer hasher
};

// The run's own hashers: the table's rows point into these strings, which stay put.
struct registry {
    // Held by pointer because growing the vector would move the entries, and a short string keeps
    // its characters inside itself, so the rows would be left pointing at old storage. An entry's
    // index here is its slot number.
    std::vector<std::unique_ptr<library_hasher>> libraries;
    bool values = false;
    std::array<hasher_info, 2> value_rows{};
    // The keys are views into the bytes held by key_lines, so those inputs must outlive every
    // lookup.
    std::unordered_map<std::string_view, std::uint64_t> text_values;
    std::unordered_map<long long, std::uint64_t> integer_values;
    // Parallel to read.keys by index: take_hash_values fills it and take_integer_values reads it.
    std::vector<std::uint64_t> line_hashes; // for each key line, under --hash-values
};

registry& the_registry() {
    static registry run; // one run at a time, in one thread
    return run;
}

// What a crash handler may read of the library functions: the slot of the one now running (or
// -1), and each slot's words for it, made when the library is opened.
constexpr std::size_t crash_words = 512;
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): a handler's only way in
volatile std::sig_atomic_t running_slot = -1;
// Fixed storage, so that a handler reads the words without allocating. The last byte of each slot
// stays zero, which ends the text even when it was cut.
std::array<std::array<char, crash_words>, max_library_hashers> crash_names{};
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// Plain function pointers, as the table's rows hold, one pair per library slot.
template <std::size_t Slot>
std::uint64_t library_text(std::string_view key) {
    // Marked just before the call and cleared just after, so that a signal raised inside the
    // library's function finds its slot and one raised elsewhere finds -1. Being volatile, both
    // stores are really made.
    running_slot = Slot;
    const std::uint64_t hash = the_registry().libraries[Slot]->function(key.data(), key.size());
    running_slot = -1;
    return hash;
}
template <std::size_t Slot>
std::uint64_t library_integer(long long key) {
    // Spelled out byte by byte so that the hash does not depend on the machine's byte order: key 1
    // is passed as 01 followed by seven zero bytes. Done before the slot is marked, as this is not
    // the library's code.
    const std::array<unsigned char, 8> bytes = little_endian(key);
    running_slot = Slot;
    const std::uint64_t hash = the_registry().libraries[Slot]->function(bytes.data(), bytes.size());
    running_slot = -1;
    return hash;
}

// Expands the slot numbers into one pair of functions each. A plain function pointer carries no
// state, so the slot has to be part of the function itself.
template <std::size_t... Slot>
constexpr std::array<std::pair<std::uint64_t (*)(std::string_view), std::uint64_t (*)(long long)>,
                     sizeof...(Slot)>
slot_functions(std::index_sequence<Slot...> /*slots*/) {
    return {{{&library_text<Slot>, &library_integer<Slot>}...}};
}
// Built at compile time, with its length taken from max_library_hashers; raising that constant
// grows this table and crash_names together.
constexpr auto slots = slot_functions(std::make_index_sequence<max_library_hashers>());

// Serves what take_hash_values stored for text keys. A key that was not in the input throws rather
// than getting an invented hash.
std::uint64_t values_text(std::string_view key) {
    const auto found = the_registry().text_values.find(key);
    if (found == the_registry().text_values.end()) {
        throw failure("--hash-values: no hash was given for a key");
    }
    return found->second;
}
// Finds a key only after take_integer_values has run: with integer keys, take_hash_values leaves
// both lookup tables unfilled.
std::uint64_t values_integer(long long key) {
    const auto found = the_registry().integer_values.find(key);
    if (found == the_registry().integer_values.end()) {
        throw failure("--hash-values: no hash was given for a key");
    }
    return found->second;
}

// The ranges are written out so that the locale has no say. A name that passes is plain printable
// ASCII, which is why later messages show it unescaped.
bool is_name(std::string_view name) {
    return !name.empty() && name.size() <= 32 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '.';
    });
}

// Both kinds are searched because a library hasher becomes a row of each, so a clash in either one
// matters.
bool taken(std::string_view name) {
    return find_hasher(name, key_kind::text) != nullptr ||
           find_hasher(name, key_kind::integer) != nullptr;
}

// "keys.txt:4", as line errors begin.
std::string line_name(const key_lines& read, std::size_t n) {
    return escaped_name(read.names[read.input_of[n]]) + ":" + std::to_string(read.line_of[n]);
}

// Line ends become spaces first; otherwise the escaping would show them as \n in the middle of the
// system's message.
std::string one_line(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return escaped_name(text);
}

// Splitting at the first '=' and the last ':' lets a path hold either character:
// "mine=./a:b.so:my_hash" has the path "./a:b.so". None of the three parts may be empty; in
// "mine=:f" the colon at 5 is not beyond 4 + 1, so it is refused.
bool well_formed(std::string_view entry) {
    const std::size_t equals = entry.find('=');
    const std::size_t colon = entry.rfind(':');
    return equals != 0 && equals != std::string_view::npos && colon != std::string_view::npos &&
           colon > equals + 1 && colon + 1 != entry.size();
}

// Opens one NAME=PATH:SYMBOL into `entry`, for library slot `slot`; "" or why it cannot.
std::string load_one(const std::string& given, std::size_t slot, library_hasher& entry) {
    const std::size_t equals = given.find('=');
    const std::size_t colon = given.rfind(':');
    // Must come before the substr calls below, which rely on both separators having been found.
    if (!well_formed(given)) {
        return "--hash-library: '" + escaped_name(given) + "' is not NAME=PATH:SYMBOL";
    }
    entry.name = given.substr(0, equals);
    entry.path = given.substr(equals + 1, colon - equals - 1);
    const std::string symbol = given.substr(colon + 1);
    if (!is_name(entry.name)) {
        return "--hash-library: '" + escaped_name(entry.name) +
               "' is not a name (letters, digits, '_', '-' and '.', at most 32)";
    }
    // The name "values" is reserved even in a run that does not use --hash-values.
    if (taken(entry.name) || entry.name == values_hasher) {
        return "--hash-library: '" + entry.name + "' is already a hasher's name";
    }
    // A path without a slash would make dlopen search the library path: only the file
    // named on the command line is opened, so such a path is taken from this folder.
    const std::string opened =
        entry.path.find('/') == std::string::npos ? "./" + entry.path : entry.path;
    dlerror();
    // RTLD_NOW resolves the object's functions here, so a missing one is reported as a failed open
    // and not met in the middle of hashing. RTLD_LOCAL keeps its symbols from serving other
    // objects, so two libraries may both export the same name.
    void* handle = dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        return "--hash-library: cannot open " + shown_name(entry.path) + ": " +
               one_line(reason == nullptr ? "unknown reason" : reason);
    }
    // Clears any older message, so that an error seen after dlsym belongs to dlsym.
    dlerror();
    void* found = dlsym(handle, symbol.c_str());
    if (found == nullptr || dlerror() != nullptr) {
        return "--hash-library: " + shown_name(entry.path) + " has no symbol '" +
               escaped_name(symbol) + "'";
    }
#if defined(__GLIBC__)
    // Calling data would crash, or worse run it: refused where the object's own symbol table says
    // it is an object, not code.
    Dl_info where{};
    void* symbol_entry = nullptr;
    // The lookup finds the nearest symbol at or below an address, so its entry counts only if it
    // starts exactly at `found`. Without such an entry nothing is known against the symbol, and
    // loading goes on.
    if (dladdr1(found, &where, &symbol_entry, RTLD_DL_SYMENT) != 0 && symbol_entry != nullptr &&
        where.dli_saddr == found) {
        const unsigned type = ELF64_ST_TYPE(static_cast<const ElfW(Sym)*>(symbol_entry)->st_info);
        // Refuses the known data types instead of demanding a function type, since code written in
        // assembly may carry no type at all.
        if (type == STT_OBJECT || type == STT_TLS || type == STT_COMMON) {
            return "--hash-library: '" + escaped_name(symbol) + "' of " + shown_name(entry.path) +
                   " is data, not a function";
        }
    }
#endif
    static_assert(sizeof(found) == sizeof(entry.function), "a function pointer as dlsym");
    std::memcpy(&entry.function, &found, sizeof(found)); // what POSIX guarantees dlsym gives
    entry.description =
        "uint64_t " + escaped_name(symbol) + "(const void*, size_t) of " + escaped_name(entry.path);
    const std::string crash_name = "hasher '" + entry.name + "' (" + escaped_name(symbol) + " of " +
                                   shown_name(entry.path) + ")";
    // Prepared now because a signal handler cannot build strings. string::copy adds no terminator,
    // so the zero fill and the limit of 511 bytes provide it.
    std::array<char, crash_words>& words = crash_names.at(slot);
    words.fill('\0');
    crash_name.copy(words.data(), words.size() - 1);
    entry.definition = escaped_name(symbol) +
                       "(key, length): the key's bytes, or an integer key's 8 bytes least "
                       "significant first";
    // Each row gets just one of the two function pointers, the other being null. They are tied to
    // `slot`, so the caller has to store this entry at that index of the registry.
    for (const key_kind kind : {key_kind::text, key_kind::integer}) {
        hasher_info& row = entry.rows.at(kind == key_kind::text ? 0 : 1);
        row.name = entry.name;
        row.kind = kind;
        row.description = entry.description;
        row.library = entry.path;
        row.version = "";
        row.definition = entry.definition;
        row.package = "";
        row.text = kind == key_kind::text ? slots.at(slot).first : nullptr;
        row.integer = kind == key_kind::integer ? slots.at(slot).second : nullptr;
    }
    return "";
}

} // namespace

// Stops at the first entry that fails, leaving those before it registered. Clearing the list ends
// the life of the rows handed out by user_hashers for an earlier call.
std::string load_hash_libraries(const std::vector<std::string>& entries) {
    registry& run = the_registry();
    run.libraries.clear(); // the objects stay open: unloading code that may run again gains nothing
    if (entries.size() > max_library_hashers) {
        return "--hash-library: at most " + std::to_string(max_library_hashers) +
               " libraries in one run";
    }
    for (const std::string& given : entries) {
        auto entry = std::make_unique<library_hasher>();
        // The size before the push is the index the entry will get, which is the slot its
        // functions use to find it.
        if (std::string problem = load_one(given, run.libraries.size(), *entry); !problem.empty()) {
            return problem;
        }
        run.libraries.push_back(std::move(entry));
    }
    return "";
}

// Applies load_one's tests of form and name and touches no file: "mine=./my.so:f" gives "mine",
// "values=./my.so:f" gives "". The result is a view into `entry`.
std::string_view library_hasher_name(std::string_view entry) {
    if (!well_formed(entry)) {
        return "";
    }
    const std::string_view name = entry.substr(0, entry.find('='));
    return is_name(name) && !taken(name) && name != values_hasher ? name : "";
}

const char* running_library_hasher() {
    // Read once, so that the value checked is the value used as index.
    const std::sig_atomic_t slot = running_slot;
    if (slot < 0 || static_cast<std::size_t>(slot) >= max_library_hashers) {
        return nullptr;
    }
    // Checked above, not by at(), whose throw a signal handler could not take.
    return crash_names[static_cast<std::size_t>(slot)].data(); // NOLINT(*-constant-array-index)
}

// Forgets the hashes of an earlier input whether turning on or off, so it has to run before
// take_hash_values. The rows are filled either way; the flag decides whether user_hashers lists
// them.
void enable_hash_values(bool enabled) {
    registry& run = the_registry();
    run.values = enabled;
    run.text_values.clear();
    run.integer_values.clear();
    run.line_hashes.clear();
    for (const key_kind kind : {key_kind::text, key_kind::integer}) {
        hasher_info& row = run.value_rows.at(kind == key_kind::text ? 0 : 1);
        row.name = values_hasher;
        row.kind = kind;
        row.description = "the hashes given in the input, KEY<TAB>HASH";
        row.library = "the input";
        row.version = "";
        row.definition = "each key's hash as its line gives it after the last tab";
        row.package = "";
        row.text = kind == key_kind::text ? &values_text : nullptr;
        row.integer = kind == key_kind::integer ? &values_integer : nullptr;
    }
}

// The pointers lead into the registry: those to library rows last until the next
// load_hash_libraries.
std::vector<const hasher_info*> user_hashers(key_kind kind) {
    const registry& run = the_registry();
    std::vector<const hasher_info*> rows;
    for (const auto& entry : run.libraries) {
        rows.push_back(&entry->rows.at(kind == key_kind::text ? 0 : 1));
    }
    if (run.values) {
        rows.push_back(&run.value_rows.at(kind == key_kind::text ? 0 : 1));
    }
    return rows;
}

const hasher_info* find_user_hasher(std::string_view name, key_kind kind) {
    for (const hasher_info* row : user_hashers(kind)) {
        if (row->name == name) {
            return row;
        }
    }
    return nullptr;
}

// Trims blanks, takes off one prefix, reads the magnitude and only then judges the range. " 0xff "
// gives 255, while "", "-" and "+5" are not numbers.
word64 parse_word64(std::string_view text) {
    constexpr std::string_view blanks = " \t";
    const std::size_t first = text.find_first_not_of(blanks);
    const std::string_view number =
        first == std::string_view::npos
            ? std::string_view()
            : text.substr(first, text.find_last_not_of(blanks) - first + 1);
    // A bare "0x" is not taken as hexadecimal; read as decimal, it stops at the x and is refused.
    // "-0x1" fails the same way after its minus.
    const bool hex =
        number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X');
    const bool negative = !hex && !number.empty() && number[0] == '-';
    const std::string_view digits = number.substr(hex ? 2 : negative ? 1 : 0);
    std::uint64_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
    word64 parsed;
    // Leftover characters are judged before the range, so a very long run of digits ending in a
    // letter is not a number rather than too large.
    if (digits.empty() || end != digits.data() + digits.size() ||
        (error != std::errc() && error != std::errc::result_out_of_range)) {
        return parsed;
    }
    constexpr std::uint64_t most_negative = std::uint64_t{1} << 63U;
    // The magnitude of a negative number may reach 2^63 itself: -9223372036854775808 is accepted,
    // and one lower is too large.
    if (error == std::errc::result_out_of_range || (negative && value > most_negative)) {
        parsed.read = word64::outcome::too_large;
        return parsed;
    }
    parsed.read = word64::outcome::number;
    // For -1, ~1 + 1 is 2^64 - 1; for -0 the sum wraps round to 0.
    parsed.value = negative ? ~value + 1 : value; // two's complement, as Python and Java print it
    return parsed;
}

// Using the last tab lets a key contain tabs: a, tab, b, tab, 7 gives the key "a<TAB>b" and the
// hash 7. A line that starts with its only tab has an empty key, which is accepted.
hash_value_line split_hash_value(std::string_view line) {
    constexpr std::size_t shown_bytes = 40;
    hash_value_line split;
    const std::size_t tab = line.rfind('\t');
    if (tab == std::string_view::npos) {
        split.problem = "no tab between the key and its hash";
        return split;
    }
    split.key = line.substr(0, tab);
    const std::string_view number = line.substr(tab + 1);
    std::string shown;
    for (const char c : number.substr(0, shown_bytes)) { // printable ASCII only: it is shown
        const auto byte = static_cast<unsigned char>(c);
        shown += byte >= 0x20 && byte < 0x7f ? c : '?';
    }
    shown = "'" + shown + (number.size() > shown_bytes ? "...'" : "'");
    const word64 parsed = parse_word64(number);
    if (parsed.read == word64::outcome::not_a_number) {
        split.problem = shown + " is not a hash (decimal, or hexadecimal after 0x)";
        return split;
    }
    if (parsed.read == word64::outcome::too_large) {
        split.problem = shown + " does not fit in 64 bits";
        return split;
    }
    split.hash = parsed.value;
    return split;
}

// Shortens read.keys in place, so it may run only once on the same lines: a second pass would look
// for a hash inside the keys. If it throws, the lines before the bad one are already split.
void take_hash_values(key_lines& read, bool integers) {
    registry& run = the_registry();
    run.line_hashes.clear();
    run.line_hashes.reserve(read.keys.size());
    std::unordered_map<std::string_view, std::size_t> first_line; // key line of each key
    for (std::size_t n = 0; n < read.keys.size(); ++n) {
        const hash_value_line split = split_hash_value(read.keys[n]);
        const std::string where = line_name(read, n);
        if (!split.problem.empty()) {
            throw failure(where + ": " + split.problem);
        }
        read.keys[n] = split.key;
        run.line_hashes.push_back(split.hash);
        if (integers) {
            continue; // compared once parsed, as "01" and "1" are one key
        }
        // emplace keeps the first line of a key, so every repeat is compared with that one and the
        // message names it. A key repeated with the same hash is accepted.
        const auto [seen, fresh] = first_line.emplace(split.key, n);
        if (!fresh && run.line_hashes[seen->second] != split.hash) {
            throw failure(where + ": the key of " + line_name(read, seen->second) +
                          " again, with another hash");
        }
        // A repeated key changes nothing here. This table is emptied by enable_hash_values, not by
        // this function.
        run.text_values.emplace(split.key, split.hash);
    }
}

// Needs take_hash_values to have run on the same `read`, with keys[n] parsed from line n, since
// hashes are matched by index. Lines with the keys "01" and "1" and the hashes 7 and 8 both parse
// to 1, so the second throws.
void take_integer_values(const std::vector<long long>& keys, const key_lines& read) {
    registry& run = the_registry();
    std::unordered_map<long long, std::size_t> first_line;
    for (std::size_t n = 0; n < keys.size(); ++n) {
        const auto [seen, fresh] = first_line.emplace(keys[n], n);
        if (!fresh && run.line_hashes[seen->second] != run.line_hashes[n]) {
            throw failure(line_name(read, n) + ": the key of " + line_name(read, seen->second) +
                          " again, with another hash");
        }
        run.integer_values.emplace(keys[n], run.line_hashes[n]);
    }
}

} // namespace spread
