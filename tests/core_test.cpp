// Construction, lookup, insertion, clearing, copies and moves.
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>

#include "test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using test_support::counted;
using test_support::dump;
using test_support::expect_invariants;
using test_support::fragile_hash;
using test_support::fragile_key;
using test_support::identity_hash;
using test_support::one_bucket_hash;
using test_support::walk;
using testing::ElementsAre;
using testing::StrEq;
using testing::ThrowsMessage;

using test_support::int_map;
using node_pair = std::pair<int_map::node*, int_map::node*>;
// Checks the map through its public interface and through its layout: find_node exposes the nodes,
// while dump and walk show the order of the chains. Most tests use small bucket counts and hashers
// that make collisions predictable, so the expected chains can be worked out by hand. The counters
// in counted and fragile_key are static and shared by all tests, so a test sets them just before
// the step it measures and disarms copies_left afterwards. The last test runs random operations
// against std::unordered_map. The pair below is what find_node gives for a miss.
const node_pair no_match{nullptr, nullptr};

TEST(Core, DefaultMapIsEmptyWithTenBuckets) {
    const HashMap<std::string, int> map;
    EXPECT_EQ(map.size(), 0U);
    EXPECT_EQ(map.bucket_count(), 10U);
    EXPECT_EQ(map.load_factor(), 0.0F);
    EXPECT_EQ(map.begin(), map.end());
}

TEST(Core, ConstructorTakesBucketCountAndHasher) {
    const int_map map(7, identity_hash());
    EXPECT_EQ(map.bucket_count(), 7U);
    EXPECT_EQ(map.size(), 0U);
    // The lambda puts the construction inside the matcher, which checks the type of the exception
    // and its exact message.
    EXPECT_THAT([] { int_map(0, identity_hash()); },
                ThrowsMessage<std::out_of_range>(
                    StrEq("HashMap<K, M, H>::HashMap: bucket_count must be positive.")));
}

TEST(Core, InsertAddsAtChainHeadAndKeepsFirstValueOfDuplicate) {
    int_map map(5);
    const auto [first, added] = map.insert({3, 30});
    EXPECT_TRUE(added);
    EXPECT_EQ(first->first, 3);
    EXPECT_TRUE(map.insert({8, 80}).second); // same bucket as 3, so it becomes the head

    const auto [again, added_again] = map.insert({3, 99});
    EXPECT_FALSE(added_again);
    // For a duplicate, insert returns the position of the stored entry, not of a new one.
    EXPECT_EQ(again, first);
    EXPECT_EQ(map.at(3), 30);
    EXPECT_EQ(map.size(), 2U);
    // 3 and 8 both leave 3 when divided by 5, and the later one stands first.
    EXPECT_THAT(walk(map), ElementsAre(8, 3));
}

TEST(Core, FindNodeReturnsPredecessorAndMatch) {
    int_map map(5);
    map.insert({3, 30});
    map.insert({8, 80});
    map.insert({13, 130}); // chain of bucket 3: 13 -> 8 -> 3

    const auto [before_head, head] = map.find_node(13);
    // The head has no predecessor, which is how a caller tells that the bucket itself points to
    // the match.
    EXPECT_EQ(before_head, nullptr);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->entry.first, 13);

    const auto [before_tail, tail] = map.find_node(3);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail->entry.first, 3);
    EXPECT_EQ(before_tail->entry.first, 8);
    EXPECT_EQ(before_tail->next, tail);

    // A miss on a non-empty chain still gives two nulls.
    EXPECT_EQ(map.find_node(18), no_match);
    // Bucket 4 is empty, whereas 18 above falls into bucket 3 and is compared with all three nodes
    // before it misses.
    EXPECT_EQ(map.find_node(4), no_match);
}

TEST(Core, AtReturnsWritableReferenceAndThrowsOnMiss) {
    HashMap<std::string, int> map;
    map.insert({"Jorl", 2019});
    map.at("Jorl") = 1999;
    EXPECT_EQ(map.at("Jorl"), 1999);

    // Calls the const overload of at, which must find and throw just as the other one does.
    const auto& view = map;
    EXPECT_EQ(view.at("Jorl"), 1999);
    // Near misses in case and in a trailing space, and the empty string: keys match only when
    // equal in full.
    for (const char* missing : {"jorl", "JORL", "", "Jorl "}) {
        SCOPED_TRACE(missing);
        EXPECT_THAT([&] { map.at(missing); },
                    ThrowsMessage<std::out_of_range>(StrEq("HashMap<K, M, H>::at: key not found")));
        EXPECT_THAT([&] { view.at(missing); },
                    ThrowsMessage<std::out_of_range>(StrEq("HashMap<K, M, H>::at: key not found")));
    }
    // A failed at must not add the key, as operator[] of the standard maps would.
    EXPECT_EQ(map.size(), 1U);
}

TEST(Core, KeysDifferingOnlyInCaseAreDistinct) {
    HashMap<std::string, int> map;
    EXPECT_TRUE(map.insert({"Kavud", 1}).second);
    EXPECT_TRUE(map.insert({"kavud", 2}).second);
    EXPECT_EQ(map.size(), 2U);
    EXPECT_EQ(map.at("Kavud"), 1);
    EXPECT_EQ(map.at("kavud"), 2);
}

TEST(Core, ClearKeepsBucketsAndMapCanBeRefilled) {
    int_map map(4);
    // Nine keys in four buckets give chains of two or three nodes, so clear has to free more than
    // the heads.
    for (int key = 0; key < 9; ++key) {
        map.insert({key, key});
    }
    map.clear();
    EXPECT_EQ(map.size(), 0U);
    EXPECT_EQ(map.bucket_count(), 4U);
    // With no entries the result is the bucket count, one past the last index.
    EXPECT_EQ(map.first_not_empty_bucket(), 4U);
    EXPECT_EQ(map.begin(), map.end());
    // Equal to the dump of a new map, so no bucket still shows an old node.
    EXPECT_EQ(dump(map), dump(int_map(4)));

    EXPECT_TRUE(map.insert({5, 50}).second);
    EXPECT_EQ(map.at(5), 50);
    expect_invariants(map);
}

TEST(Core, InsertCopiesTheEntryOnce) {
    HashMap<int, counted, identity_hash> map(3);
    const std::pair<const int, counted> entry{1, counted(10)};
    // Reset only now, because building the entry may itself copy the value.
    counted::copies = 0;
    map.insert(entry);
    EXPECT_EQ(counted::copies, 1);
    map.insert(entry); // duplicate: nothing is copied
    EXPECT_EQ(counted::copies, 1);
}

TEST(Core, FailedInsertChangesNothing) {
    HashMap<fragile_key, int, fragile_hash> map(3);
    map.insert({fragile_key(1), 1});
    map.insert({fragile_key(4), 4});
    const std::string before = dump(map);

    const std::pair<const fragile_key, int> entry{fragile_key(7), 7};
    // With 0 copies left the next one throws, which hits the insert while it copies the entry. The
    // entry is built first so that its own copies do not fail.
    fragile_key::copies_left = 0;
    EXPECT_THROW(map.insert(entry), std::runtime_error);
    // Disarmed before the checks, so that nothing they copy can throw.
    fragile_key::copies_left = -1;

    EXPECT_EQ(map.size(), 2U);
    EXPECT_EQ(dump(map), before);
    EXPECT_EQ(map.find_node(fragile_key(7)).second, nullptr);
}

// A copy keeps every chain's order, which re-inserting would reverse.
TEST(Core, CopyIsDeepWithTheSameLayout) {
    // One bucket holds everything, so inserting 1 to 4 gives the chain 4, 3, 2, 1, and any change
    // of order shows in the dump.
    HashMap<int, int, one_bucket_hash> original(3);
    for (int key = 1; key <= 4; ++key) {
        original.insert({key, key * 10});
    }
    HashMap<int, int, one_bucket_hash> copy(original);
    EXPECT_EQ(dump(copy), dump(original));
    // Different addresses for the same key: the copy has nodes of its own.
    EXPECT_NE(copy.find_node(2).second, original.find_node(2).second);

    copy.at(2) = -1;
    EXPECT_EQ(original.at(2), 20);

    // Starts with another bucket count and an entry of its own, and the assignment must replace
    // both.
    HashMap<int, int, one_bucket_hash> assigned(7);
    assigned.insert({9, 9});
    assigned = original;
    EXPECT_EQ(dump(assigned), dump(original));

    // Self-assignment through a reference, which compilers do not warn about. An assignment that
    // freed its nodes before copying would lose them here.
    auto& self = assigned;
    assigned = self;
    EXPECT_EQ(dump(assigned), dump(original));
}

// A hasher with state: a default-constructed one has salt 0, so a copy that built its own hasher
// instead of copying the source's would put keys elsewhere.
struct salted_hash {
    std::uint64_t salt = 0;
    std::uint64_t operator()(int key) const { return static_cast<std::uint64_t>(key) + salt; }
};

TEST(Core, CopiesKeepTheSourcesHasherState) {
    using salted_map = HashMap<int, int, salted_hash>;
    salted_map source(7, salted_hash{3});
    source.insert({1, 1});
    const salted_map constructed(source);
    // Its hasher has salt 0 until the assignment brings over the source's 3.
    salted_map assigned(7);
    assigned = source;
    // The cast gives both pointers one type, which a braced list in a range-for needs.
    for (const salted_map* copy : {&constructed, static_cast<const salted_map*>(&assigned)}) {
        salted_map grown(*copy);
        grown.insert({2, 2});
        // 2 + 3 is 5, and 5 modulo 7 is bucket 5; with salt 0 the key would be in bucket 2.
        EXPECT_EQ(grown.bucket(2), 5U);
        EXPECT_EQ(grown.bucket_size(5), 1U);
        expect_invariants(grown);
    }
}

TEST(Core, FailedCopyLeavesTargetAndSourceUnchanged) {
    HashMap<fragile_key, int, fragile_hash> source(2);
    for (int id = 0; id < 5; ++id) {
        source.insert({fragile_key(id), id});
    }
    HashMap<fragile_key, int, fragile_hash> target(3);
    target.insert({fragile_key(9), 9});
    const std::string source_dump = dump(source);
    const std::string target_dump = dump(target);

    // The source has five keys, so budgets 0 to 4 make the first to the fifth key copy fail, each
    // after a different amount of work to undo.
    for (int budget = 0; budget < 5; ++budget) {
        SCOPED_TRACE(budget);
        fragile_key::copies_left = budget;
        // The extra parentheses keep the template's commas from splitting the macro's arguments,
        // and make this an expression and not a declaration of a variable named source.
        EXPECT_THROW((HashMap<fragile_key, int, fragile_hash>(source)), std::runtime_error);
        // The construction above has used up the budget, so it is set again for the assignment.
        fragile_key::copies_left = budget;
        EXPECT_THROW(target = source, std::runtime_error);
        fragile_key::copies_left = -1;
        EXPECT_EQ(dump(source), source_dump);
        EXPECT_EQ(dump(target), target_dump);
    }
}

TEST(Core, MoveTakesNodesOverWithoutCopying) {
    // Checked at compile time: std::vector, for one, moves copyable elements on growth only if
    // their move constructor cannot throw.
    static_assert(std::is_nothrow_move_constructible_v<HashMap<std::string, int>>);
    static_assert(std::is_nothrow_move_assignable_v<HashMap<std::string, int>>);

    HashMap<int, counted, identity_hash> source(4);
    source.insert({1, counted(1)});
    source.insert({5, counted(5)});
    // If this address is found again after each move, the node itself changed hands and was not
    // rebuilt.
    const auto* node = source.find_node(5).second;
    const std::string before = dump(source);

    counted::copies = 0;
    HashMap<int, counted, identity_hash> moved(std::move(source));
    EXPECT_EQ(counted::copies, 0);
    EXPECT_EQ(moved.find_node(5).second, node);
    EXPECT_EQ(dump(moved), before);

    HashMap<int, counted, identity_hash> assigned(2);
    assigned.insert({7, counted(7)});
    counted::copies = 0;
    assigned = std::move(moved);
    EXPECT_EQ(counted::copies, 0);
    EXPECT_EQ(assigned.find_node(5).second, node);
    EXPECT_EQ(dump(assigned), before);
}

TEST(Core, MoveAssignmentReleasesTheTargetsEntriesAndEmptiesTheSource) {
    {
        // The maps live in an inner block, so their destructors have run before the last check
        // counts what is left.
        HashMap<fragile_key, int, fragile_hash> source(4);
        source.insert({fragile_key(1), 1});
        source.insert({fragile_key(2), 2});
        HashMap<fragile_key, int, fragile_hash> target(3);
        for (int id = 10; id < 13; ++id) {
            target.insert({fragile_key(id), id});
        }
        // Two keys in the source and three in the target; temporaries are gone by now.
        ASSERT_EQ(fragile_key::live, 5);

        target = std::move(source);
        // The target's three keys must be destroyed during the assignment. A plain swap would park
        // them in the source and leave five alive.
        EXPECT_EQ(fragile_key::live, 2);
        EXPECT_EQ(source.size(), 0U); // NOLINT(bugprone-use-after-move)
        // A moved-from map has no buckets at all, a state the constructor refuses to create.
        EXPECT_EQ(source.bucket_count(), 0U);
        EXPECT_EQ(source.begin(), source.end());
        EXPECT_EQ(target.size(), 2U);
        EXPECT_EQ(target.bucket_count(), 4U);
        EXPECT_EQ(target.at(fragile_key(2)), 2);
    }
    EXPECT_EQ(fragile_key::live, 0);
}

// A moved-from map is empty with no buckets, and every member still works on it.
TEST(Core, MovedFromMapIsUsable) {
    int_map source(4);
    source.insert({1, 1});
    int_map target(std::move(source));

    const int_map& view = source; // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(view.size(), 0U);
    EXPECT_EQ(view.bucket_count(), 0U);
    // Size over bucket count would be 0 / 0 here, and the resulting NaN would not equal 0.
    EXPECT_EQ(view.load_factor(), 0.0F);
    EXPECT_EQ(view.begin(), view.end());
    EXPECT_EQ(view.first_not_empty_bucket(), 0U);
    // A lookup must notice that there are no buckets before it reduces a hash modulo their number.
    EXPECT_EQ(view.find_node(1), no_match);
    EXPECT_THROW((void)view.at(1), std::out_of_range);
    EXPECT_EQ(dump(view), "-----------------------------\n"
                          "Printing debug information for your HashMap implementation\n"
                          "Size: 0      Buckets: 0      (load factor: 0) \n\n"
                          "-----------------------------\n");
    source.clear();

    EXPECT_TRUE(source.insert({3, 30}).second);
    // The first insert after a move gives the map its default number of buckets again.
    EXPECT_EQ(source.bucket_count(), int_map::default_bucket_count);
    expect_invariants(source);

    // Empties target in its turn, to try rehash as the first operation on a map without buckets.
    int_map rehashed(std::move(target));
    target.rehash(2); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(target.bucket_count(), 2U);
    EXPECT_TRUE(target.insert({1, 1}).second);
    expect_invariants(target);

    int_map assigned(std::move(rehashed));
    // Copy assignment into a moved-from map must build its buckets from nothing.
    rehashed = assigned; // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(dump(rehashed), dump(assigned));
}

// Every operation applied to both containers must agree, with the invariants holding after each.
TEST(Core, RandomOperationsAgreeWithUnorderedMap) {
    // A fixed seed repeats the same operations in every run, so a step number in a failure can be
    // reproduced.
    std::mt19937_64 random(20261222);
    HashMap<int, int, identity_hash> map(3);
    std::unordered_map<int, int> model;
    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE(step);
        // Only 64 different keys, so duplicates and successful lookups come up often.
        const int key = static_cast<int>(random() % 64);
        // Of 20 draws on average one clears, two rehash, three use at and fourteen insert, so the
        // map fills up between clears.
        switch (random() % 20) {
        case 0:
            map.clear();
            model.clear();
            break;
        case 1:
        case 2:
            // The 1 keeps the bucket count positive: it ranges from 1 to 17, both growing and
            // shrinking the map.
            map.rehash(1 + random() % 17);
            break;
        case 3:
        case 4:
        case 5: {
            const bool stored = model.count(key) == 1;
            if (stored) {
                map.at(key) += 1;
                model.at(key) += 1;
            } else {
                EXPECT_THROW(map.at(key), std::out_of_range);
            }
            break;
        }
        default: {
            const int value = static_cast<int>(random() % 1000);
            const auto [it, added] = map.insert({key, value});
            const auto [expected, expected_added] = model.insert({key, value});
            EXPECT_EQ(added, expected_added);
            EXPECT_EQ(it->first, key);
            // For a key already stored, both containers keep the old value, so the comparison is
            // with the model's entry and not with the value just drawn.
            EXPECT_EQ(it->second, expected->second);
            break;
        }
        }
        ASSERT_EQ(map.size(), model.size());
        // The sizes are equal, so finding each of the model's keys in the map also shows that the
        // map has no others.
        for (const auto& [stored_key, stored_value] : model) {
            ASSERT_EQ(map.at(stored_key), stored_value);
        }
        expect_invariants(map);
        // A fatal failure inside a helper returns only from that helper, so the loop has to stop
        // by itself or every later step could report it again.
        if (HasFatalFailure()) {
            return;
        }
    }
}

} // namespace
