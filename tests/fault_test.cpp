// Failure injection: the k-th allocation or the k-th copy of a key fails, swept over every k that
// an operation reaches. After each failure the map is exactly as before and nothing leaks (the
// sanitizer build's LeakSanitizer reports any node left behind).
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>

#include "allocation_counter.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using test_support::dump;
using test_support::fragile_hash;
using test_support::fragile_key;
using test_support::walk;

using string_map = HashMap<std::string, std::string>;
using fragile_map = HashMap<fragile_key, std::string, fragile_hash>;

// Long enough that every key and value owns a heap buffer, so each entry costs three allocations.
std::string long_text(int n) {
    return "a string beyond the small buffer #" + std::to_string(n);
}

string_map filled_strings(std::size_t buckets, int entries) {
    string_map map(buckets);
    for (int n = 0; n < entries; ++n) {
        map.insert({long_text(n), long_text(-n)});
    }
    return map;
}

// Runs `operation` with the k-th allocation failing, for k = 0, 1, ... until it succeeds, and
// calls `unchanged` after each failure. Returns how many fault points there were.
template <typename Operation, typename Check>
long sweep_allocations(Operation operation, Check unchanged) {
    for (long k = 0; k < 100000; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
        allocation_counter::fail_after(k);
        try {
            operation();
            allocation_counter::disarm();
            return k;
        } catch (const std::bad_alloc&) {
            allocation_counter::disarm();
        }
        unchanged();
    }
    ADD_FAILURE() << "the operation never succeeded";
    return -1;
}

// The same over the k-th copy of a fragile_key.
template <typename Operation, typename Check>
long sweep_copies(Operation operation, Check unchanged) {
    for (long k = 0; k < 100000; ++k) {
        SCOPED_TRACE("copy " + std::to_string(k) + " fails");
        fragile_key::copies_left = static_cast<int>(k);
        try {
            operation();
            fragile_key::copies_left = -1;
            return k;
        } catch (const std::runtime_error&) {
            fragile_key::copies_left = -1;
        }
        unchanged();
    }
    ADD_FAILURE() << "the operation never succeeded";
    return -1;
}

// Captures a map's observable state, to compare after a failure.
template <typename Map>
struct snapshot {
    explicit snapshot(const Map& map)
        : size(map.size())
        , keys(walk(map))
        , text(dump(map)) {}
    std::size_t size;
    std::vector<typename Map::key_type> keys;
    std::string text;

    void expect_same_as(const Map& map) const {
        EXPECT_EQ(map.size(), size);
        EXPECT_EQ(walk(map), keys);
        EXPECT_EQ(dump(map), text);
    }
};

TEST(Fault, InsertSurvivesEveryFailedAllocation) {
    string_map map = filled_strings(3, 7);
    const snapshot before(map);
    const string_map::value_type entry{long_text(100), long_text(200)};
    const long points =
        sweep_allocations([&] { map.insert(entry); }, [&] { before.expect_same_as(map); });
    EXPECT_EQ(points, 3); // the node, the key's buffer, the value's buffer
    EXPECT_EQ(map.size(), 8U);
}

TEST(Fault, InsertIntoMovedFromMapSurvivesEveryFailedAllocation) {
    string_map source = filled_strings(2, 2);
    const string_map target(std::move(source));
    const string_map::value_type entry{long_text(1), long_text(2)};
    const long points = sweep_allocations([&] { source.insert(entry); },
                                          [&] {
                                              EXPECT_EQ(source.bucket_count(),
                                                        0U); // NOLINT(bugprone-use-after-move)
                                              EXPECT_EQ(source.size(), 0U);
                                          });
    EXPECT_EQ(points, 4); // the table, then the node and its two buffers
    EXPECT_EQ(source.bucket_count(), string_map::default_bucket_count);
}

TEST(Fault, RehashSurvivesAFailedTableAllocation) {
    string_map map = filled_strings(4, 9);
    const snapshot before(map);
    EXPECT_EQ(sweep_allocations([&] { map.rehash(11); }, [&] { before.expect_same_as(map); }), 1);
    EXPECT_EQ(map.bucket_count(), 11U);
}

TEST(Fault, CopyConstructionSurvivesEveryFailedAllocation) {
    const string_map source = filled_strings(5, 12);
    const snapshot before(source);
    const long points = sweep_allocations([&] { const string_map copy(source); },
                                          [&] { before.expect_same_as(source); });
    EXPECT_EQ(points, 1 + 3 * 12);
}

TEST(Fault, CopyAssignmentSurvivesEveryFailedAllocation) {
    const string_map source = filled_strings(5, 12);
    string_map target = filled_strings(2, 3);
    const snapshot source_before(source);
    const snapshot target_before(target);
    const long points = sweep_allocations([&] { target = source; },
                                          [&] {
                                              source_before.expect_same_as(source);
                                              target_before.expect_same_as(target);
                                          });
    EXPECT_EQ(points, 1 + 3 * 12);
    EXPECT_EQ(dump(target), dump(source));
}

TEST(Fault, FailedKeyCopiesChangeNothingAndEveryKeyIsDestroyed) {
    {
        fragile_map source(4);
        for (int id = 0; id < 10; ++id) {
            source.insert({fragile_key(id), long_text(id)});
        }
        fragile_map target(3);
        target.insert({fragile_key(50), "fifty"});
        const std::string source_before = dump(source);
        const std::string target_before = dump(target);
        const auto unchanged = [&] {
            EXPECT_EQ(dump(source), source_before);
            EXPECT_EQ(dump(target), target_before);
        };

        EXPECT_EQ(sweep_copies([&] { const fragile_map copy(source); }, unchanged), 10);
        const auto copy_then_assign = [&] {
            const fragile_map copy(source); // ten copies here, ten more into target
            target = copy;
        };
        EXPECT_EQ(sweep_copies(copy_then_assign, unchanged), 20);
        EXPECT_EQ(
            sweep_copies([&] { target = source; }, [&] { EXPECT_EQ(dump(source), source_before); }),
            10);
        const fragile_map::value_type entry{fragile_key(77), "new"};
        EXPECT_EQ(sweep_copies([&] { source.insert(entry); },
                               [&] { EXPECT_EQ(dump(source), source_before); }),
                  1);
        source.rehash(2);
        EXPECT_EQ(source.size(), 11U);
    }
    EXPECT_EQ(fragile_key::live, 0);
}

} // namespace
