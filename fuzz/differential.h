// A differential tester: turns bytes into calls on a HashMap and on a deliberately simple model
// of the layout it must have, and reports the first place where the two disagree.
// SPDX-License-Identifier: MIT
#ifndef HASHMAP_FUZZ_DIFFERENTIAL_H
#define HASHMAP_FUZZ_DIFFERENTIAL_H

#include <hashmap/hash_map.h>
#include <hashmap/transparent_string_hash.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace differential {

// Neighbouring keys share a bucket, and many buckets stay empty.
struct weak_hash {
    // The cast comes before the shift, so negative keys wrap to huge unsigned values and the shift
    // stays well defined. Keys 0 to 3 hash to 0 and 4 to 7 hash to 1; -4 to -1 hash to 2^62 - 1,
    // which in 12 buckets is bucket 3, shared with keys 12 to 15.
    std::uint64_t operator()(int key) const { return static_cast<std::uint64_t>(key) >> 2U; }
};

// Every key shares one chain.
struct constant_hash {
    // With n buckets the one chain sits in bucket 7 % n, so a rehash from 5 buckets to 4 moves it
    // from bucket 2 to bucket 3.
    std::uint64_t operator()(int /*key*/) const { return 7; }
};

// What a session leaves behind. The trace opens with a line naming the key type and hasher.
// Operations counts steps, including those that log nothing, so it can exceed the number of trace
// lines.
struct outcome {
    std::string failure; // empty when map and model agreed throughout
    std::vector<std::string> trace;
    std::size_t operations = 0;
};

// Reads the input a byte at a time; an exhausted input reads as zeros.
class byte_source {
public:
    // Keeps the pointer without copying, so the bytes must outlive this object. A null pointer is
    // fine with length 0, since next() then never reads through it.
    byte_source(const std::uint8_t* bytes, std::size_t length)
        : data(bytes)
        , size(length) {}

    bool exhausted() const { return position >= size; }
    // An operation that runs out of input halfway still completes, with zeros for its remaining
    // arguments. The position stops at the end, so exhausted() stays true from then on.
    unsigned next() { return exhausted() ? 0U : data[position++]; }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
};

// Strings of up to three letters over an alphabet of three, so that repeats are common.
inline std::string make_key(byte_source& in, std::string* /*tag*/) {
    static constexpr char alphabet[] = {'a', 'b', 'C'};
    std::string key;
    // Length 0 is allowed, so the empty string is a key too. That makes 1 + 3 + 9 + 27 = 40
    // possible keys.
    const unsigned length = in.next() % 4U;
    for (unsigned i = 0; i < length; ++i) {
        key += alphabet[in.next() % 3U];
    }
    return key;
}

// Yields keys from -8 to 31: byte 3 gives -5 and byte 45 gives 45 % 40 - 8 = -3. The pointer
// parameter is there for overload choice alone; callers pass a null K* and it is never read.
inline int make_key(byte_source& in, int* /*tag*/) {
    return static_cast<int>(in.next() % 40U) - 8;
}

inline std::string show(const std::string& key) {
    return '"' + key + '"';
}
inline std::string show(int key) {
    return std::to_string(key);
}
// The key without quotes, as the map's dump prints it. The quoted form from show() is for the
// trace, where an empty string key would otherwise be invisible.
inline std::string raw(const std::string& key) {
    return key;
}
inline std::string raw(int key) {
    return std::to_string(key);
}

// The layout a map must have: one vector per bucket, newest entry first. No buckets at all
// stands for a moved-from map.
template <typename K, typename H>
struct layout_model {
    std::vector<std::vector<std::pair<K, int>>> chains;
    H hash;

    explicit layout_model(std::size_t count)
        : chains(count) {}

    // The count must not be 0, or the modulo is undefined. Callers check for a model without
    // buckets first or, as in rehash(), pass the count of the new table.
    std::size_t bucket_of(const K& key, std::size_t count) const {
        return static_cast<std::size_t>(static_cast<std::uint64_t>(hash(key)) % count);
    }

    std::size_t size() const {
        // Counted afresh on each call, so there is no separate counter that could drift from the
        // chains.
        std::size_t total = 0;
        for (const auto& chain : chains) {
            total += chain.size();
        }
        return total;
    }

    // (bucket, position in chain) of key, or (npos, npos).
    std::pair<std::size_t, std::size_t> locate(const K& key) const {
        if (!chains.empty()) {
            const std::size_t bucket = bucket_of(key, chains.size());
            for (std::size_t at = 0; at < chains[bucket].size(); ++at) {
                if (chains[bucket][at].first == key) {
                    return {bucket, at};
                }
            }
        }
        return {std::string::npos, std::string::npos};
    }

    bool insert(const K& key, int value) {
        // A moved-from map regains the default number of buckets on its first insert. This has to
        // come before bucket_of(), which would otherwise divide by zero.
        if (chains.empty()) {
            chains.resize(HashMap<K, int, H>::default_bucket_count);
        }
        if (locate(key).first != std::string::npos) {
            return false;
        }
        auto& chain = chains[bucket_of(key, chains.size())];
        chain.insert(chain.begin(), {key, value});
        return true;
    }

    void rehash(std::size_t count) {
        // Old buckets are walked in ascending order, head to tail, and each entry goes to the
        // front of its new chain. Entries that stay together therefore swap order: a single chain
        // c, b, a becomes a, b, c even when the count does not change. The map must relink its
        // nodes in the same order for walks and dumps to match.
        std::vector<std::vector<std::pair<K, int>>> fresh(count);
        for (const auto& chain : chains) {
            for (const auto& entry : chain) {
                auto& target = fresh[bucket_of(entry.first, count)];
                target.insert(target.begin(), entry);
            }
        }
        chains = std::move(fresh);
    }

    std::vector<K> walk() const {
        std::vector<K> keys;
        for (const auto& chain : chains) {
            for (const auto& entry : chain) {
                keys.push_back(entry.first);
            }
        }
        return keys;
    }

    // The dump, rendered with printf-style formatting rather than streams.
    std::string render() const {
        const std::string rule = std::string(29, '-') + "\n";
        // Without buckets the load is reported as 0 instead of dividing by zero. Two significant
        // digits are kept: 7 entries in 3 buckets print as 2.3, and 6 in 3 as 2.
        const float load =
            chains.empty() ? 0.0F : static_cast<float>(size()) / static_cast<float>(chains.size());
        char number[64];
        std::snprintf(number, sizeof number, "%.2g", static_cast<double>(load));
        std::string text = rule + "Printing debug information for your HashMap implementation\n";
        text += "Size: " + std::to_string(size()) +
                "      Buckets: " + std::to_string(chains.size()) +
                "      (load factor: " + number + ") \n\n";
        for (std::size_t index = 0; index < chains.size(); ++index) {
            // The index is padded to three places, so bucket 0 holding b then a prints as "[  0]:
            // -> b:2 -> a:1 /" and an empty one as "[  0]: /".
            std::snprintf(number, sizeof number, "[%3zu]:", index);
            text += number;
            for (const auto& entry : chains[index]) {
                text += " -> " + raw(entry.first) + ":" + std::to_string(entry.second);
            }
            text += " /\n";
        }
        return text + rule;
    }
};

// Drives one map and one model through the same operations. Each step applies a change to both, or
// questions the map and takes the expected answer from the model. Steps that should leave the
// contents alone do not touch the model, so any damage they do shows up in a later comparison.
template <typename K, typename H>
class session {
    using map_type = HashMap<K, int, H>;

public:
    // The first byte read here sets 1 to 12 buckets. The model takes its count from the
    // constructed map, so both start with the same layout.
    session(byte_source& input, outcome& result)
        : in(input)
        , out(result)
        , map(1 + in.next() % 12U)
        , model(map.bucket_count()) {}

    void run() {
        // The loop ends because step() consumes at least one byte each time. It also stops after
        // the first failing step, since later mismatches would merely follow from that one. The
        // full walk and dump are compared at the end if nothing has failed by then.
        while (!in.exhausted() && out.failure.empty()) {
            step();
            ++out.operations;
            expect(map.size() == model.size(), "size() differs from the model");
            expect(map.bucket_count() == model.chains.size(), "bucket_count() differs");
        }
        if (out.failure.empty()) {
            check_walk();
            check_dump();
        }
    }

private:
    void log(const std::string& line) { out.trace.push_back(line); }

    void expect(bool holds, const std::string& what) {
        // Only the first failure is kept. A failed check does not leave the calling function, so
        // code after it still runs and must tolerate a map that gave a wrong answer.
        if (!holds && out.failure.empty()) {
            out.failure = what;
        }
    }

    template <typename Call>
    void expect_out_of_range(Call call, const char* message, const std::string& what) {
        // The message must match exactly. An exception of a type not derived from
        // std::out_of_range is not caught here and leaves the session.
        try {
            call();
            expect(false, what + ": no exception");
        } catch (const std::out_of_range& error) {
            expect(std::string(error.what()) == message,
                   what + ": message was \"" + error.what() + "\"");
        }
    }

    void step() {
        // The ranges weight the choice: of 16 values, 4 insert a single entry and 2 insert
        // several, so maps tend to fill up between clears.
        const unsigned op = in.next() % 16U;
        if (op <= 3) {
            insert(op);
        } else if (op <= 5) {
            insert_many(op);
        } else if (op == 6) {
            write_through_at();
        } else if (op == 7) {
            look_up();
        } else if (op == 8) {
            check_find_node();
        } else if (op == 9) {
            log("clear()");
            map.clear();
            // Clearing drops the entries but keeps the buckets, so the chains are emptied one by
            // one and their number stays as it was.
            for (auto& chain : model.chains) {
                chain.clear();
            }
        } else if (op == 10) {
            rehash();
        } else if (op == 11) {
            check_walk();
        } else if (op == 12) {
            check_dump();
        } else if (op == 13 || op == 14) {
            copy_or_move();
        } else {
            check_observers();
        }
    }

    // One entry, by one of the four single-entry forms; all must behave as the copying insert.
    void insert(unsigned form) {
        // The model inserts first, which gives the expected outcome before the map is called. For
        // string keys the bytes 0, 2, 0, 1, 5 are read as form 0, length 2, letters a and b, value
        // 5, logged as insert("ab", 5) -> added.
        K key = make_key(in, static_cast<K*>(nullptr));
        const int value = static_cast<int>(in.next());
        const bool expected = model.insert(key, value);
        static constexpr const char* names[] = {"insert", "insert(&&)", "try_emplace",
                                                "try_emplace(&&)"};
        log(std::string(names[form]) + "(" + show(key) + ", " + std::to_string(value) + ") -> " +
            (expected ? "added" : "kept"));
        // The last form may move from key, so the checks below use this copy.
        const K shown = key;
        std::pair<typename map_type::iterator, bool> result;
        if (form == 0) {
            result = map.insert({key, value});
        } else if (form == 1) {
            typename map_type::value_type entry{key, value};
            result = map.insert(std::move(entry));
            expect(result.second || entry.second == value, "insert(&&) moved from a duplicate");
        } else if (form == 2) {
            result = map.try_emplace(key, value);
        } else {
            result = map.try_emplace(std::move(key), value);
            expect(result.second || key == shown, "try_emplace(&&) moved from a duplicate key");
        }
        const auto [it, added] = result;
        expect(added == expected, "insert() reported the wrong outcome");
        const auto [bucket, at] = model.locate(shown);
        // The value is compared with the model's entry, not with the one just passed, because a
        // duplicate insert keeps the old value. The test against end() comes first so that an end
        // iterator is never dereferenced.
        expect(it != map.end() && it->first == shown &&
                   it->second == model.chains[bucket][at].second,
               "insert() returned an iterator to the wrong entry");
    }

    // Up to three entries at once, from a range or a list: as the same inserts one by one.
    void insert_many(unsigned form) {
        std::vector<std::pair<K, int>> entries;
        const unsigned count = in.next() % 4U;
        std::string shown;
        for (unsigned n = 0; n < count; ++n) {
            entries.emplace_back(make_key(in, static_cast<K*>(nullptr)),
                                 static_cast<int>(in.next()));
            shown += " " + show(entries.back().first) + ":" + std::to_string(entries.back().second);
        }
        log(std::string(form == 4 ? "insert(first, last)" : "insert({...})") + shown);
        // With no entries the model is not touched, so a moved-from map must still have no buckets
        // after an empty insert; run() compares the counts after the step.
        for (const auto& [key, value] : entries) {
            model.insert(key, value);
        }
        if (form == 4) {
            map.insert(entries.begin(), entries.end());
        } else if (count == 0) {
            map.insert({});
        } else {
            // The list form takes value_type itself; pad to three with repeats of the first.
            const auto& a = entries[0];
            // One entry gives the list a, a, a and two give a, b, a. The repeats come after the
            // first a and are rejected as duplicates, so the model needs no matching inserts.
            const auto& b = entries[count > 1 ? 1 : 0];
            const auto& c = entries[count > 2 ? 2 : 0];
            map.insert({{a.first, a.second}, {b.first, b.second}, {c.first, c.second}});
        }
    }

    void write_through_at() {
        const std::vector<K> keys = model.walk();
        if (keys.empty()) {
            return;
        }
        // Picked from the model's own keys, so at() must find it. The write goes through the
        // reference at() returns, and later lookups or dumps show whether it reached the stored
        // entry.
        const K& key = keys[in.next() % keys.size()];
        const int value = static_cast<int>(in.next());
        log("at(" + show(key) + ") = " + std::to_string(value));
        map.at(key) = value;
        const auto [bucket, at] = model.locate(key);
        model.chains[bucket][at].second = value;
    }

    void look_up() {
        const K key = make_key(in, static_cast<K*>(nullptr));
        log("at(" + show(key) + ")");
        const auto [bucket, at] = model.locate(key);
        if (bucket != std::string::npos) {
            expect(map.at(key) == model.chains[bucket][at].second, "at() gave the wrong value");
        } else {
            expect_out_of_range([&] { (void)map.at(key); }, "HashMap<K, M, H>::at: key not found",
                                "at() on a missing key");
        }
    }

    void check_find_node() {
        const K key = make_key(in, static_cast<K*>(nullptr));
        log("find_node(" + show(key) + ")");
        // The pair is the node before the match and the match itself. At a chain head there is no
        // node before it, so null is expected there; further down, the predecessor must link to
        // the match and hold the key one place earlier in the model.
        const auto [previous, found] = map.find_node(key);
        const auto [bucket, at] = model.locate(key);
        if (bucket == std::string::npos) {
            expect(previous == nullptr && found == nullptr, "find_node() miss is not (null, null)");
            return;
        }
        expect(found != nullptr && found->entry.first == key, "find_node() missed a stored key");
        if (at == 0) {
            expect(previous == nullptr, "find_node() at a chain head has a predecessor");
        } else {
            expect(previous != nullptr && previous->next == found &&
                       previous->entry.first == model.chains[bucket][at - 1].first,
                   "find_node() gave the wrong predecessor");
        }
    }

    void rehash() {
        const std::size_t count = in.next() % 14U;
        log("rehash(" + std::to_string(count) + ")");
        if (count == 0) {
            // The whole dump is compared before and after, so a refused rehash must leave the
            // size, buckets and chain order as they were. The model is not rehashed in this case.
            const std::string before = dump();
            expect_out_of_range([&] { map.rehash(0); },
                                "HashMap<K, M, H>::rehash: new_bucket_count must be positive.",
                                "rehash(0)");
            expect(dump() == before, "rehash(0) changed the map");
            return;
        }
        map.rehash(count);
        model.rehash(count);
    }

    void copy_or_move() {
        const unsigned kind = in.next() % 5U;
        if (kind == 0) {
            log("copy construct, go on with the copy");
            map_type copy(map);
            expect(dump() == model.render(), "copying changed the source");
            // The session continues on the copy while the model stays as it is, so a copy has to
            // reproduce the bucket count and chain order, not just the entries.
            map = std::move(copy);
        } else if (kind == 1) {
            log("copy assign over a map with other entries");
            // The target starts with 3 buckets and one entry of its own. Both must be gone after
            // the assignment, since the model knows nothing of them.
            map_type target(3);
            target.insert({make_key(in, static_cast<K*>(nullptr)), -1});
            target = map;
            map.clear(); // the copy must not share nodes with its source
            map = target;
        } else if (kind == 2) {
            log("move construct, go on with the moved-to map");
            map_type moved(std::move(map));
            expect(map.size() == 0 && map.bucket_count() == 0 && map.begin() == map.end(),
                   "a moved-from map is not empty with no buckets");
            map = std::move(moved);
        } else if (kind == 3) {
            log("move away, go on with the moved-from map");
            const map_type moved(std::move(map));
            // The entries go with the local map at the end of this block. Dropping all chains puts
            // the model in the moved-from state, and the following steps then exercise a map
            // without buckets until an insert or rehash gives it some.
            model.chains.clear();
        } else {
            log("self-assign by copy and by move");
            map_type& self = map;
            map = self;
            map = std::move(self);
        }
    }

    void check_observers() {
        const K key = make_key(in, static_cast<K*>(nullptr));
        log("find/contains(" + show(key) + ")");
        const bool stored = model.locate(key).first != std::string::npos;
        expect(map.contains(key) == stored, "contains() is wrong");
        expect((map.find(key) != map.end()) == stored, "find() is wrong");
        // Compiled only where the lookup argument type for std::string_view is std::string_view
        // itself. For int keys the branch is discarded, as building a view from an int would not
        // compile.
        if constexpr (std::is_same_v<typename hashmap_detail::key_arg_of<K, H>::template type<
                                         std::string_view>,
                                     std::string_view>) {
            const std::string_view view(key);
            expect(map.contains(view) == stored && map.count(view) == (stored ? 1U : 0U) &&
                       (map.find(view) != map.end()) == stored &&
                       (map.find_node(view).second != nullptr) == stored,
                   "a lookup by std::string_view disagrees");
        }
        check_equality();
        for (std::size_t index = 0; index < model.chains.size(); ++index) {
            expect(map.bucket_size(index) == model.chains[index].size(), "bucket_size() is wrong");
        }
    }

    // A copy with another bucket count and chain order equals the map; changing one mapped
    // value, or adding a key, makes it differ.
    void check_equality() {
        map_type other(map);
        other.rehash(1 + in.next() % 13U);
        expect(other == map && map == other && !(other != map), "an equal copy compares unequal");
        if (map.size() > 0) {
            // Flipping the lowest bit changes any value, 4 to 5 or 5 to 4, and cannot overflow.
            other.begin()->second ^= 1;
            expect(other != map && !(map == other), "a changed value compares equal");
        }
        const map_type before(map);
        const K key = make_key(in, static_cast<K*>(nullptr));
        if (model.locate(key).first == std::string::npos) {
            // Assigning again undoes the changed value and the rehash, so the extra key is the one
            // difference left to detect.
            other = map;
            other.insert({key, 0});
            expect(other != map, "a map with one more key compares equal");
        }
        expect(map == before, "comparing changed the map");
    }

    void check_walk() {
        std::vector<K> keys;
        for (const auto& entry : map) {
            keys.push_back(entry.first);
        }
        expect(keys == model.walk(), "walk order differs from the model");
    }

    std::string dump() const {
        std::ostringstream text;
        map.debug(text);
        return text.str();
    }

    void check_dump() {
        expect(dump() == model.render(),
               "dump differs from the model:\n" + dump() + "expected:\n" + model.render());
    }

    // Members are initialised in this order, and the order matters: the map's bucket count is read
    // from the input, and the model's is read from the map.
    byte_source& in;
    outcome& out;
    map_type map;
    layout_model<K, H> model;
};

// Runs one operation sequence; the first byte picks the key type and hasher.
inline outcome run(const std::uint8_t* data, std::size_t size) {
    outcome result;
    byte_source in(data, size);
    // The next byte goes to the session for its bucket count: bytes 1, 4 start int keys with the
    // weak hash in 5 buckets. Empty input reads as zeros, giving string keys in one bucket; no
    // step runs, but the empty walk and dump are still compared.
    switch (in.next() % 4U) {
    case 0:
        result.trace.emplace_back("std::string keys, std::hash");
        session<std::string, std::hash<std::string>>(in, result).run();
        break;
    case 3:
        result.trace.emplace_back("std::string keys, transparent_string_hash");
        session<std::string, transparent_string_hash>(in, result).run();
        break;
    case 1:
        result.trace.emplace_back("int keys, weak hash");
        session<int, weak_hash>(in, result).run();
        break;
    default:
        result.trace.emplace_back("int keys, constant hash");
        session<int, constant_hash>(in, result).run();
        break;
    }
    return result;
}

// The failure and the operations that led to it, one per line.
inline std::string describe(const outcome& result) {
    // Meant for an outcome whose failure is set, as the mismatch heading is written regardless.
    // The last operation listed is normally the one that failed, because steps log before they
    // call the map.
    std::string text = "mismatch: " + result.failure + "\noperations:\n";
    for (const std::string& line : result.trace) {
        text += "  " + line + "\n";
    }
    return text;
}

} // namespace differential

#endif // HASHMAP_FUZZ_DIFFERENTIAL_H
