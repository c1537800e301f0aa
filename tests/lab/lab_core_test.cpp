// The lab's core, natively: its std hash against the native std::hash, and its model, moves,
// rehash halves and undo against the real map.
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>

#include "lab_core.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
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

std::string dump_of(const HashMap<std::string, std::uint64_t>& map) {
    std::ostringstream out;
    map.debug(out);
    return out.str();
}

// The same operations on the lab and on a native HashMap under std::hash: every dump equal, the
// model equal to the map, each rehash's halves ending in the map's own layout.
TEST(LabCore, FollowsTheRealMapThroughInsertsRehashesAndUndo) {
    std::mt19937 random(7);
    lab::Lab mine;
    ASSERT_EQ(mine.reset(7), "");
    HashMap<std::string, std::uint64_t> native(7);
    // The empty map's dump comes first, so the dump after operation op sits at index op + 1.
    std::vector<std::string> dumps = {dump_of(native)};
    std::uint64_t number = 0;
    for (int op = 0; op < 400; ++op) {
        if (random() % 25 == 0) {
            const std::size_t count = 1 + random() % 40;
            const std::string before = mine.dump();
            mine.rehash(count);
            native.rehash(count);
            // With 0 nodes moved the old half is still the whole table; with all of them moved the
            // new half must be the finished one.
            EXPECT_EQ(mine.rehash_old_dump(0), before);
            EXPECT_EQ(mine.rehash_new_dump(native.size()), dump_of(native));
        } else {
            std::string key = "k"; // not "k" + ..., which g++ 12 -O3 warns of wrongly (-Wrestrict)
            key += std::to_string(random() % 150);
            mine.insert(key);
            // The number goes up for a refused repeat too, so a value is the number of the insert
            // and not of the entry.
            native.insert({key, ++number});
        }
        dumps.push_back(dump_of(native));
        ASSERT_EQ(mine.dump(), dumps.back()) << "after operation " << op;
        ASSERT_TRUE(mine.consistent()) << "after operation " << op;
    }
    // A refused insert pushed a dump of its own as well, so it must count as one step for undo.
    for (int back = 0; back < 60; ++back) {
        dumps.pop_back();
        mine.undo();
        ASSERT_EQ(mine.dump(), dumps.back()) << "after undoing " << back + 1;
        ASSERT_TRUE(mine.consistent());
    }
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
    // rehash and insert wrap the error in JSON, while reset and set_kind return a bare text that
    // is empty on success.
    EXPECT_EQ(mine.rehash(0), "{\"error\":\"the bucket count must be from 1 to 100000, not 0\"}");
    EXPECT_EQ(mine.set_hasher("fmix64"),
              "'fmix64' is not a hasher of text (std, fnv1a, length, bytesum)");
    ASSERT_EQ(mine.set_kind("int"), "");
    // 2^63 is one above the largest signed 64-bit value, and the line feed in the last int case
    // appears as a question mark in the message.
    for (const refusal& each : std::vector<refusal>{
             {"int", "1.5", "'1.5' is not a signed 64-bit integer"},
             {"int", "+1", "'+1' is not a signed 64-bit integer"},
             {"int", "9223372036854775808",
              "'9223372036854775808' is out of the range of a "
              "signed 64-bit integer"},
             {"int", "1\n", "'1?' is not a signed 64-bit integer"},
             {"text", "", "a key cannot be empty"},
         }) {
        ASSERT_EQ(mine.set_kind(each.kind), "");
        EXPECT_EQ(mine.insert(each.key), "{\"error\":\"" + each.error + "\"}") << each.key;
    }
}

} // namespace
