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
#include <tuple>
#include <utility>
#include <vector>

namespace {

using test_support::dump;
using test_support::fragile_hash;
using test_support::fragile_key;
using test_support::instrumented;
using test_support::instrumented_hash;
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

// Runs `operation` with its k-th fault point armed, for k = 0, 1, ... until it succeeds, and
// calls `unchanged` after each Failure it throws. Returns how many fault points there were.
template <typename Failure, typename Arm, typename Disarm, typename Operation, typename Check>
long sweep(const char* what, Arm arm, Disarm disarm, Operation operation, Check unchanged) {
    for (long k = 0; k < 100000; ++k) {
        SCOPED_TRACE(what + std::to_string(k) + " fails");
        arm(k);
        try {
            operation();
            disarm();
            return k;
        } catch (const Failure&) {
            disarm();
        }
        unchanged();
    }
    ADD_FAILURE() << "the operation never succeeded";
    return -1;
}

// The k-th allocation fails.
template <typename Operation, typename Check>
long sweep_allocations(Operation operation, Check unchanged) {
    return sweep<std::bad_alloc>(
        "allocation ", [](long k) { allocation_counter::fail_after(k); },
        [] { allocation_counter::disarm(); }, operation, unchanged);
}

// The k-th of a budget of operations throws std::runtime_error, such as the copies of a
// fragile_key or the constructions, copies and moves of an instrumented.
template <typename Operation, typename Check>
long sweep_budget(int& budget, Operation operation, Check unchanged) {
    return sweep<std::runtime_error>(
        "operation ", [&budget](long k) { budget = static_cast<int>(k); },
        [&budget] { budget = -1; }, operation, unchanged);
}

template <typename Operation, typename Check>
long sweep_copies(Operation operation, Check unchanged) {
    return sweep_budget(fragile_key::copies_left, operation, unchanged);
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

// Each insert form, into a filled map and into a moved-from one, with the k-th allocation failing:
// the node, and the key's and value's buffers where the form copies them.
TEST(Fault, EveryInsertFormSurvivesEveryFailedAllocation) {
    struct form {
        const char* name;
        void (*insert)(string_map& map, string_map::value_type& entry);
        long allocations; // after the moved-from map's table
    };
    const form forms[] = {
        {"insert(const value_type&)",
         [](string_map& map, string_map::value_type& entry) { map.insert(std::as_const(entry)); },
         3},
        {"insert(value_type&&)",
         [](string_map& map, string_map::value_type& entry) { map.insert(std::move(entry)); }, 2},
        {"try_emplace(const K&, copy)",
         [](string_map& map, string_map::value_type& entry) {
             map.try_emplace(entry.first, std::as_const(entry.second));
         },
         3},
        {"try_emplace(K&&, moved)",
         [](string_map& map, string_map::value_type& entry) {
             std::string key = entry.first; // outside the node: its allocation is counted too
             map.try_emplace(std::move(key), std::move(entry.second));
         },
         2},
        {"insert(first, last)",
         [](string_map& map, string_map::value_type& entry) { map.insert(&entry, &entry + 1); }, 3},
    };
    for (const form& f : forms) {
        SCOPED_TRACE(f.name);
        for (const bool moved_from : {false, true}) {
            SCOPED_TRACE(moved_from ? "moved-from map" : "filled map");
            string_map map = filled_strings(3, 7);
            const string_map taken(moved_from ? std::move(map) : string_map(1));
            const snapshot before(map);
            std::vector<string_map::value_type> entries;
            for (int k = 0; k < 20; ++k) {
                entries.emplace_back(long_text(100), long_text(200));
            }
            std::size_t attempt = 0;
            const long points = sweep_allocations([&] { f.insert(map, entries.at(attempt++)); },
                                                  [&] { before.expect_same_as(map); });
            EXPECT_EQ(points, f.allocations + (moved_from ? 1 : 0));
            EXPECT_EQ(map.at(long_text(100)), long_text(200));
        }
    }
}

// The k-th construction, copy or move of a key or a mapped value throws.
TEST(Fault, EveryInsertFormSurvivesAThrowingConstructionCopyOrMove) {
    {
        HashMap<instrumented, instrumented, instrumented_hash> map(3);
        for (int id = 0; id < 5; ++id) {
            map.try_emplace(instrumented(id), id);
        }
        const std::string before = dump(map);
        const auto unchanged = [&] { EXPECT_EQ(dump(map), before); };
        using entry_type = std::pair<const instrumented, instrumented>;
        using instrumented_map = HashMap<instrumented, instrumented, instrumented_hash>;
        struct form {
            const char* name;
            void (*insert)(instrumented_map& map, entry_type& entry, instrumented& key, int id);
        };
        const form forms[] = {
            {"insert(value_type&&), which copies the key and moves the value",
             [](instrumented_map& into, entry_type& entry, instrumented& /*key*/, int /*id*/) {
                 into.insert(std::move(entry));
             }},
            {"try_emplace(K&&, id), which moves the key and builds the value",
             [](instrumented_map& into, entry_type& /*entry*/, instrumented& key, int id) {
                 into.try_emplace(std::move(key), id);
             }},
            {"insert(const value_type&), which copies both",
             [](instrumented_map& into, entry_type& entry, instrumented& /*key*/, int /*id*/) {
                 into.insert(std::as_const(entry));
             }},
        };
        int id = 20;
        for (const form& f : forms) {
            SCOPED_TRACE(f.name);
            ++id;
            const long points = sweep_budget(
                instrumented::operations_left,
                [&] {
                    // The arguments are made with the budget put aside: only the map's work counts.
                    const int armed = instrumented::operations_left;
                    instrumented::operations_left = -1;
                    entry_type entry{std::piecewise_construct, std::forward_as_tuple(id),
                                     std::forward_as_tuple(id)};
                    instrumented key(id);
                    instrumented::operations_left = armed;
                    f.insert(map, entry, key, id);
                },
                unchanged);
            EXPECT_EQ(points, 2);
            EXPECT_EQ(map.at(instrumented(id)).id, id);
            map.clear();
            for (int k = 0; k < 5; ++k) {
                map.try_emplace(instrumented(k), k);
            }
        }
    }
    EXPECT_EQ(instrumented::live, 0);
}

// A range insert keeps what it inserted before an element failed, and nothing else changes.
TEST(Fault, RangeInsertKeepsTheEntriesBeforeAFailure) {
    const std::vector<std::pair<std::string, std::string>> extra{
        {long_text(50), "a"}, {long_text(51), "b"}, {long_text(52), "c"}};
    for (long k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        string_map map = filled_strings(4, 5);
        const string_map before(map);
        allocation_counter::fail_after(k);
        try {
            map.insert(extra.begin(), extra.end());
        } catch (const std::bad_alloc&) {
        }
        allocation_counter::disarm();
        // Each element costs two allocations: the node and the key (the value is short).
        const std::size_t kept = static_cast<std::size_t>(k / 2);
        EXPECT_EQ(map.size(), before.size() + kept);
        for (std::size_t n = 0; n < extra.size(); ++n) {
            EXPECT_EQ(map.contains(extra[n].first), n < kept);
        }
        for (const auto& entry : before) {
            EXPECT_EQ(map.at(entry.first), entry.second);
        }
    }
}

} // namespace
