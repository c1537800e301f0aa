// The lab's core, natively: its std hash against the native std::hash, and what it draws, finds,
// moves and undoes against a native map, a hasher changed on a full map included.
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>

#include "lab_core.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks the lab's code against the native library: its string hash and hasher table by direct
// comparison, and its model by running the same operations on a lab and on a HashMap and comparing
// their text dumps. The list of dumps, one per operation, then serves as the expected history when
// operations are undone. The last test covers refused input, which the lab answers with an error
// text or a JSON object holding one. The random generators have fixed seeds, so a failure repeats.
TEST(LabStdStringHash, EqualsTheNativeHashForEveryLengthAndByte) {
    static_assert(sizeof(std::size_t) == 8, "the reproduction is of the 64-bit hash");
    std::mt19937_64 random(26);
    std::vector<std::string> keys = {"",
                                     "a",
                                     "Jorl",
                                     "Belvo",
                                     std::string(1, '\0'),
                                     std::string("\xff\xfe\x80", 3),
                                     "exactly8",
                                     "exactly16bytes!!"};
    // 81 lengths with 50 samples each; the range holds each remainder modulo 8 at least ten times,
    // so keys that do not fill whole 8-byte words are well covered.
    for (std::size_t length = 0; length <= 80; ++length) {
        for (int sample = 0; sample < 50; ++sample) {
            std::string key(length, '\0');
            for (char& c : key) {
                c = static_cast<char>(random() & 0xffU); // every byte value, high bit included
            }
            keys.push_back(key);
        }
    }
    for (int n = 0; n < 20000; ++n) {
        keys.push_back("key" + std::to_string(n));
    }
    for (const std::string& key : keys) {
        ASSERT_EQ(lab::std_string_hash(key), std::hash<std::string>()(key))
            << "key of length " << key.size();
    }
}

TEST(LabHashers, GiveWhatTheNativeTableGives) {
    for (const spread::hasher_info& mine : lab::hashers()) {
        const spread::hasher_info* native = spread::find_hasher(mine.name, mine.kind);
        ASSERT_NE(native, nullptr) << mine.name;
        for (const char* key : {"", "Jorl", "a longer key than eight bytes", "\x01\xff"}) {
            if (mine.kind == spread::key_kind::text) {
                EXPECT_EQ(mine.text(key), native->text(key)) << mine.name << " " << key;
            }
        }
        // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through double
        // would show. The lowest value is written as a difference because its magnitude does not
        // fit a long long.
        for (const long long key :
             {0LL, 1LL, -1LL, 8LL, 9007199254740993LL, -9223372036854775807LL - 1}) {
            if (mine.kind == spread::key_kind::integer) {
                EXPECT_EQ(mine.integer(key), native->integer(key)) << mine.name << " " << key;
            }
        }
    }
}

template <typename Map>
std::string dump_of(const Map& map) {
    std::ostringstream out;
    map.debug(out);
    return out.str();
}

// The dump written again from dump_parts(), as the page writes it.
std::string from_parts(const std::string& parts) {
    const nlohmann::json json = nlohmann::json::parse(parts);
    std::string out = json["head"];
    std::size_t index = 0;
    for (const nlohmann::json& chain : json["buckets"]) {
        std::ostringstream line;
        line << "[" << std::setw(3) << index++ << "]:";
        for (std::size_t i = 0; i < chain.size(); i += 2) {
            line << " -> " << chain[i].get<std::string>() << ":"
                 << chain[i + 1].get<std::uint64_t>();
        }
        out += line.str() + " /\n";
    }
    return out + json["foot"].get<std::string>();
}

// [[key, ...] for each bucket] from chains(), as the page draws them.
std::vector<std::vector<std::string>> drawn(const lab::Lab& mine, std::size_t buckets) {
    std::vector<std::vector<std::string>> out;
    for (const nlohmann::json& row : nlohmann::json::parse(mine.chains(0, buckets, 1000))) {
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < row["nodes"].size(); i += 2) {
            keys.push_back(row["nodes"][i].get<std::string>() + ":" +
                           std::to_string(row["nodes"][i + 1].get<std::uint64_t>()));
        }
        EXPECT_EQ(keys.size(), row["length"].get<std::size_t>());
        out.push_back(keys);
    }
    return out;
}

template <typename Map>
std::vector<std::vector<std::string>> chains_of(const Map& map) {
    std::vector<std::vector<std::string>> out(map.bucket_count());
    for (const auto& [key, value] : map) {
        std::ostringstream shown;
        shown << key << ":" << value;
        out[map.bucket(key)].push_back(shown.str());
    }
    return out;
}

// The same operations on the lab and on a native HashMap under std::hash: every dump equal, the
// drawn chains equal to the map's, each rehash's halves ending in the map's own layout, and an
// undone insert's number given to the next insert.
TEST(LabCore, FollowsTheRealMapThroughInsertsRehashesAndUndo) {
    std::mt19937 random(7);
    lab::Lab mine;
    ASSERT_EQ(mine.reset(7), "");
    HashMap<std::string, std::uint64_t> native(7);
    std::vector<std::string> dumps = {dump_of(native)};
    std::uint64_t number = 0;
    for (int op = 0; op < 400; ++op) {
        if (random() % 25 == 0) {
            const std::size_t count = 1 + random() % 40;
            const std::string before = mine.dump();
            mine.rehash(count);
            native.rehash(count);
            EXPECT_EQ(mine.rehash_old_dump(0), before);
            EXPECT_EQ(mine.rehash_new_dump(native.size()), dump_of(native));
            EXPECT_EQ(from_parts(mine.rehash_old_parts(1)), mine.rehash_old_dump(1));
            EXPECT_EQ(from_parts(mine.rehash_new_parts(1)), mine.rehash_new_dump(1));
        } else {
            std::string key = "k"; // not "k" + ..., which g++ 12 -O3 warns of wrongly (-Wrestrict)
            key += std::to_string(random() % 150);
            mine.insert(key);
            native.insert({key, ++number});
        }
        dumps.push_back(dump_of(native));
        ASSERT_EQ(mine.dump(), dumps.back()) << "after operation " << op;
        ASSERT_EQ(from_parts(mine.dump_parts()), dumps.back()) << "after operation " << op;
        ASSERT_EQ(drawn(mine, native.bucket_count()), chains_of(native))
            << "after operation " << op;
    }
    for (int back = 0; back < 60; ++back) {
        dumps.pop_back();
        mine.undo();
        ASSERT_EQ(mine.dump(), dumps.back()) << "after undoing " << back + 1;
    }
    // The number of an undone insert is the next insert's: the map holds what a native map
    // given the inserts not undone holds.
    ASSERT_EQ(mine.reset(3), "");
    mine.insert("a");
    mine.insert("b");
    mine.rehash(2);
    mine.undo();
    mine.undo();
    mine.insert("c");
    HashMap<std::string, std::uint64_t> two(3);
    two.insert({"a", 1});
    two.insert({"c", 2});
    EXPECT_EQ(mine.dump(), dump_of(two));
}

// A hasher chosen on a full map: the keys go in again in their order under it, and everything
// the lab answers (the chains drawn, each key's bucket and hash, find's comparisons, a rehash's
// moves) is the native map's under that hasher, for both kinds of keys.
TEST(LabCore, AnswersForTheHasherNowChosen) {
    struct case_ {
        std::string kind;
        std::string first;
        std::string then;
        std::vector<std::string> keys;
    };
    for (const case_& each : std::vector<case_>{
             {"text",
              "std",
              "bytesum",
              {"Alice", "Bob", "Carol", "Dave", "Eve", "Ivan", "Mallory"}},
             {"text", "length", "fnv1a", {"Alice", "Bob", "Carol", "Dave", "Eve", "Ivan", "Alice"}},
             {"int", "std", "fibonacci", {"1", "2", "3", "-1", "64", "128", "7"}},
             {"int", "fmix64", "std", {"10", "20", "30", "40", "5"}},
         }) {
        SCOPED_TRACE(each.kind + ": " + each.first + " then " + each.then);
        const bool integers = each.kind == "int";
        const spread::key_kind kind = integers ? spread::key_kind::integer : spread::key_kind::text;
        lab::Lab mine;
        ASSERT_EQ(mine.set_kind(each.kind), "");
        ASSERT_EQ(mine.set_hasher(each.first), "");
        ASSERT_EQ(mine.reset(6), "");
        for (const std::string& key : each.keys) {
            mine.insert(key);
        }
        mine.rehash(5); // a layout of its own, which the new hasher replaces
        ASSERT_EQ(mine.set_hasher(each.then), "");

        const spread::hasher_info* then = spread::find_hasher(each.then, kind);
        ASSERT_NE(then, nullptr);
        const auto hash = [&](const std::string& key) {
            return integers ? then->integer(std::stoll(key)) : then->text(key);
        };
        // The native map: the distinct keys in their order, numbered by their insert.
        std::vector<std::vector<std::string>> native(5);
        for (std::size_t i = 0; i < each.keys.size(); ++i) {
            const std::string& key = each.keys[i];
            if (std::find(each.keys.begin(), each.keys.begin() + static_cast<std::ptrdiff_t>(i),
                          key) != each.keys.begin() + static_cast<std::ptrdiff_t>(i)) {
                continue;
            }
            auto& chain = native[hash(key) % 5];
            chain.insert(chain.begin(), key + ":" + std::to_string(i + 1));
        }
        ASSERT_EQ(drawn(mine, 5), native);
        ASSERT_EQ(from_parts(mine.dump_parts()), mine.dump());
        for (const std::string& key : each.keys) {
            const nlohmann::json found = nlohmann::json::parse(mine.find(key));
            const std::size_t bucket = hash(key) % 5;
            EXPECT_EQ(found["bucket"], bucket) << key;
            EXPECT_EQ(found["hash"], std::to_string(hash(key))) << key;
            const auto& chain = native[bucket];
            const auto at = std::find_if(chain.begin(), chain.end(), [&](const std::string& node) {
                return node.substr(0, node.rfind(':')) == key;
            });
            EXPECT_EQ(found["comparisons"], at - chain.begin() + 1) << key;
            EXPECT_EQ(found["found"], true);
            const nlohmann::json plan = nlohmann::json::parse(mine.plan_insert(key));
            EXPECT_EQ(plan["bucket"], bucket);
            EXPECT_EQ(plan["chain"].size(), static_cast<std::size_t>(at - chain.begin() + 1));
        }
        const std::string absent = integers ? "999" : "Zed";
        const nlohmann::json missing = nlohmann::json::parse(mine.find(absent));
        EXPECT_EQ(missing["comparisons"], native[hash(absent) % 5].size());
        EXPECT_EQ(missing["found"], false);
        // The moves: the walk of this layout, each to its bucket among 3 under the new hasher.
        const nlohmann::json moves = nlohmann::json::parse(mine.rehash(3))["moves"];
        std::size_t i = 0;
        for (std::size_t bucket = 0; bucket < native.size(); ++bucket) {
            for (const std::string& node : native[bucket]) {
                const std::string key = node.substr(0, node.rfind(':'));
                ASSERT_LT(i, moves.size());
                EXPECT_EQ(moves[i]["key"], key);
                EXPECT_EQ(moves[i]["from"], bucket);
                EXPECT_EQ(moves[i]["to"], hash(key) % 3);
                ++i;
            }
        }
        EXPECT_EQ(i, moves.size());
    }
}

// Bytes that are not UTF-8 reach the page as lone surrogates, one for each byte, and valid UTF-8
// as it is, so that two keys that differ in such bytes look different.
TEST(LabCore, MarksEachByteThatIsNotUtf8) {
    lab::Lab mine;
    ASSERT_EQ(mine.reset(1), "");
    for (const std::string& key :
         {std::string("\xff x"), std::string("\xfe x"), std::string("caf\xc3\xa9"),
          std::string("caf\xc3"), std::string("\xed\xa0\x80"), std::string("\xf0\x9f\x98\x80"),
          std::string("\xc0\xaf"),
          std::string("\xe2\x80\xae"
                      "abc")}) {
        mine.insert(key);
    }
    EXPECT_EQ(mine.chains(0, 1, 100),
              "[{\"index\":0,\"length\":8,\"nodes\":[\"\xe2\x80\xae"
              "abc\",8,"
              "\"\\udcc0\\udcaf\",7,\"\xf0\x9f\x98\x80\",6,\"\\udced\\udca0\\udc80\",5,"
              "\"caf\\udcc3\",4,\"caf\xc3\xa9\",3,\"\\udcfe x\",2,\"\\udcff x\",1]}]");
}

TEST(LabCore, RefusesWhatTheMapCannotTake) {
    lab::Lab mine;
    struct refusal {
        std::string kind;
        std::string key;
        std::string error;
    };
    EXPECT_EQ(mine.reset(0), "the bucket count must be from 1 to 100000, not 0");
    EXPECT_EQ(mine.reset(100001), "the bucket count must be from 1 to 100000, not 100001");
    EXPECT_EQ(mine.rehash(0), "{\"error\":\"the bucket count must be from 1 to 100000, not 0\"}");
    EXPECT_EQ(mine.set_hasher("fmix64"),
              "'fmix64' is not a hasher of text (std, fnv1a, length, bytesum)");
    ASSERT_EQ(mine.set_kind("int"), "");
    const std::string digits = " (digits, with a - in front for a negative one)";
    for (const refusal& each : std::vector<refusal>{
             {"int", "1.5", "'1.5' is not a signed 64-bit integer" + digits},
             {"int", "+1", "'+1' is not a signed 64-bit integer" + digits},
             {"int", "9223372036854775808",
              "'9223372036854775808' is out of the range of a signed 64-bit integer (from "
              "-2^63 to 2^63 - 1)"},
             {"int", "1\n", "'1?' is not a signed 64-bit integer" + digits},
             {"text", "", "a key cannot be empty"},
         }) {
        ASSERT_EQ(mine.set_kind(each.kind), "");
        EXPECT_EQ(mine.insert(each.key), "{\"error\":\"" + each.error + "\"}") << each.key;
    }
}

} // namespace
