// The insert forms beyond a copy: moving a pair in, building the mapped value in place, lists and
// ranges, and the constructors that take them.
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>

#include "test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <istream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using test_support::dump;
using test_support::expect_invariants;
using test_support::identity_hash;
using test_support::instrumented;
using test_support::instrumented_hash;
using test_support::pinned;
using test_support::walk;
using testing::ElementsAre;
using testing::StrEq;
using testing::ThrowsMessage;

using test_support::int_map;
using value_map = HashMap<int, instrumented, identity_hash>;
using key_map = HashMap<instrumented, int, instrumented_hash>;

// Each case builds its argument first and then calls reset_counts(), so the counters show only
// what the map did. A new entry costs exactly one move of the mapped value, straight into its
// node, and a duplicate costs nothing. The key is a plain int and never shows up in the counters.
TEST(InsertForms, MovingInsertMovesANewEntryAndLeavesADuplicateUntouched) {
    value_map map(4);
    value_map::value_type fresh{1, instrumented(10)};
    instrumented::reset_counts();
    const auto [added_at, added] = map.insert(std::move(fresh));
    EXPECT_TRUE(added);
    EXPECT_EQ(added_at->second.id, 10);
    EXPECT_EQ(instrumented::moves, 1);
    EXPECT_EQ(instrumented::copies, 0);

    value_map::value_type duplicate{1, instrumented(20)};
    instrumented::reset_counts();
    const auto [stored_at, inserted] = map.insert(std::move(duplicate));
    EXPECT_FALSE(inserted);
    // The refused insert returns an iterator to the entry already stored, and added_at is still
    // usable for the comparison.
    EXPECT_EQ(stored_at, added_at);
    EXPECT_EQ(stored_at->second.id, 10);
    EXPECT_EQ(duplicate.second.id, 20); // NOLINT(bugprone-use-after-move): not moved from
    // A sum of 0 shows that the key is looked up before any node is built. Building the node first
    // would already have moved the 20 out of duplicate, even if the node were then thrown away.
    EXPECT_EQ(instrumented::moves + instrumented::copies + instrumented::constructions, 0);

    // A std::unique_ptr cannot be copied, so this part compiles only if the moving insert needs no
    // copy. It is also null once moved from, which makes a wrongly consumed argument visible.
    HashMap<std::string, std::unique_ptr<int>> owners;
    EXPECT_TRUE(owners.insert({"a", std::make_unique<int>(1)}).second);
    HashMap<std::string, std::unique_ptr<int>>::value_type again{"a", std::make_unique<int>(2)};
    EXPECT_FALSE(owners.insert(std::move(again)).second);
    // ASSERT rather than EXPECT, because the next check dereferences the pointer.
    ASSERT_NE(again.second, nullptr); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(*again.second, 2);
    EXPECT_EQ(*owners.at("a"), 1);
}

TEST(InsertForms, TryEmplaceBuildsInPlaceOnlyWhenTheKeyIsAbsent) {
    value_map map(4);
    instrumented::reset_counts();
    // The int 10 travels as it is to the node, where the one counted construction turns it into
    // the mapped value. Making an instrumented beforehand would add a move or a copy.
    EXPECT_TRUE(map.try_emplace(1, 10).second);
    EXPECT_EQ(instrumented::constructions, 1);
    EXPECT_EQ(instrumented::moves + instrumented::copies, 0);

    instrumented::reset_counts();
    const auto [stored_at, added] = map.try_emplace(1, 20);
    EXPECT_FALSE(added);
    EXPECT_EQ(stored_at->second.id, 10);
    EXPECT_EQ(instrumented::constructions + instrumented::moves + instrumented::copies, 0);

    // Keys: the rvalue form moves the key in, the lvalue form copies it; neither on a duplicate.
    key_map keys(3);
    // In key_map the key is the instrumented part and the mapped value an int, so from here on the
    // counters measure the handling of keys alone.
    instrumented moving(5);
    instrumented::reset_counts();
    EXPECT_TRUE(keys.try_emplace(std::move(moving), 50).second);
    EXPECT_EQ(instrumented::moves, 1);
    EXPECT_EQ(instrumented::copies, 0);
    instrumented copied(6);
    instrumented::reset_counts();
    EXPECT_TRUE(keys.try_emplace(copied, 60).second);
    EXPECT_EQ(instrumented::copies, 1);
    EXPECT_EQ(instrumented::moves, 0);
    instrumented present(5);
    instrumented::reset_counts();
    EXPECT_FALSE(keys.try_emplace(std::move(present), 0).second);
    EXPECT_EQ(present.id, 5); // NOLINT(bugprone-use-after-move): not moved from
    EXPECT_EQ(instrumented::moves + instrumented::copies, 0);
    EXPECT_EQ(keys.at(instrumented(5)), 50);

    // Arguments are forwarded untouched on a duplicate, and non-movable types can be stored.
    HashMap<std::string, std::unique_ptr<int>> owners;
    auto first = std::make_unique<int>(1);
    EXPECT_TRUE(owners.try_emplace("a", std::move(first)).second);
    auto second = std::make_unique<int>(2);
    EXPECT_FALSE(owners.try_emplace("a", std::move(second)).second);
    EXPECT_NE(second, nullptr); // NOLINT(bugprone-use-after-move)
    HashMap<int, pinned, identity_hash> fixed(2);
    fixed.try_emplace(3, 30);
    EXPECT_EQ(fixed.at(3).value, 30);
}

// Every insert form puts a new entry where insert(const value_type&) does: at its chain's head.
TEST(InsertForms, EveryFormGivesTheLayoutOfCopyingInserts) {
    // This map is the reference for the layout. The key 3 comes twice, so six inserts leave five
    // entries. Under a hash that returns the key, 0, 3 and 6 would share one of the 3 buckets and
    // 1 and 4 another, giving chains whose order depends on the order of insertion.
    int_map copied(3);
    for (int key : {0, 3, 1, 6, 3, 4}) {
        copied.insert({key, key * 10});
    }
    int_map moved(3);
    int_map emplaced(3);
    for (int key : {0, 3, 1, 6, 3, 4}) {
        moved.insert(int_map::value_type{key, key * 10});
        emplaced.try_emplace(key, key * 10);
    }
    // The second 3 carries -1 instead of 30, so a range or list form that overwrote the stored
    // value would differ from the reference dump.
    const std::vector<std::pair<int, int>> pairs{{0, 0},  {3, 30}, {1, 10},
                                                 {6, 60}, {3, -1}, {4, 40}};
    int_map ranged(3);
    ranged.insert(pairs.begin(), pairs.end());
    int_map listed(3);
    listed.insert({{0, 0}, {3, 30}, {1, 10}, {6, 60}, {3, -1}, {4, 40}});
    const int_map constructed(pairs.begin(), pairs.end(), 3);
    const int_map from_list({{0, 0}, {3, 30}, {1, 10}, {6, 60}, {3, -1}, {4, 40}}, 3);
    // The list holds pointers because an initializer_list of maps would hold copies, and the
    // checks would then run on those.
    for (const int_map* map : std::initializer_list<const int_map*>{
             &moved, &emplaced, &ranged, &listed, &constructed, &from_list}) {
        EXPECT_EQ(dump(*map), dump(copied));
        expect_invariants(*map);
    }
    EXPECT_EQ(listed.at(3), 30); // the later duplicate was ignored
}

TEST(InsertForms, RangeInsertMovesOnlyTheElementsWhoseKeyWasAbsent) {
    HashMap<std::string, std::unique_ptr<int>> owners;
    owners.try_emplace("kept", std::make_unique<int>(0));
    std::vector<std::pair<std::string, std::unique_ptr<int>>> source;
    source.emplace_back("kept", std::make_unique<int>(1));
    source.emplace_back("new", std::make_unique<int>(2));
    // The elements are pairs with a non-const key, a different type from value_type. Converting
    // one to a value_type before looking up its key would empty source[0].second although "kept"
    // is refused, so the key has to be checked first.
    owners.insert(std::make_move_iterator(source.begin()), std::make_move_iterator(source.end()));
    EXPECT_EQ(*owners.at("kept"), 0);
    EXPECT_EQ(*owners.at("new"), 2);
    ASSERT_NE(source[0].second, nullptr);
    EXPECT_EQ(*source[0].second, 1);
    EXPECT_EQ(source[1].second, nullptr);

    // Elements of other pair types are converted to a value_type.
    const std::vector<std::pair<const char*, long>> other{{"x", 1}, {"y", 2}};
    const HashMap<std::string, int> converted(other.begin(), other.end());
    EXPECT_EQ(converted.at("y"), 2);
}

// What each spelling constructs: the list and range constructors must leave the older ones alone.
TEST(InsertForms, ConstructorSpellingsKeepTheirMeaning) {
    const HashMap<int, int> parenthesised(64);
    // Braces prefer a list constructor when one fits. 64 does not convert to an entry, so the
    // bucket count constructor is chosen.
    const HashMap<int, int> braced{64};
    const HashMap<int, int> empty_braces{};
    // The 64 buckets and the one entry make both effects of the assignment from {} visible: the
    // bucket count falls to the default 10 and the size to 0.
    HashMap<int, int> assigned(64);
    assigned.insert({1, 1});
    assigned = {};
    const HashMap<std::string, int> years = {{"Jorl", 2019}, {"Belvo", 2019}};
    const HashMap<std::string, int> sized({{"Jorl", 2019}}, 3);
    struct spelling {
        const char* name;
        std::size_t buckets;
        std::size_t size;
        std::size_t expected_buckets;
        std::size_t expected_size;
    };
    for (const spelling& c :
         {spelling{"m(64)", parenthesised.bucket_count(), parenthesised.size(), 64, 0},
          spelling{"m{64}", braced.bucket_count(), braced.size(), 64, 0},
          spelling{"m{}", empty_braces.bucket_count(), empty_braces.size(), 10, 0},
          spelling{"m = {}", assigned.bucket_count(), assigned.size(), 10, 0},
          spelling{"= {{...}, {...}}", years.bucket_count(), years.size(), 10, 2},
          spelling{"({{...}}, 3)", sized.bucket_count(), sized.size(), 3, 1}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.buckets, c.expected_buckets);
        EXPECT_EQ(c.size, c.expected_size);
    }
    const std::vector<std::pair<int, int>> none;
    // The unary plus turns each captureless lambda into a plain function pointer. Without it the
    // two would have different types, and the braced list would have no common element type to
    // loop over.
    for (const auto& construct : {+[] {
                                      HashMap<int, int>({{1, 1}}, 0);
                                  },
                                  +[] {
                                      const std::vector<std::pair<int, int>> pairs{{1, 1}};
                                      HashMap<int, int>(pairs.begin(), pairs.end(), 0);
                                  }}) {
        EXPECT_THAT(construct, ThrowsMessage<std::out_of_range>(StrEq(
                                   "HashMap<K, M, H>::HashMap: bucket_count must be positive.")));
    }
}

// Moving from source leaves it with 0 buckets, so each form has to allocate a table before it can
// pick a bucket for its key. The new table has the default number of buckets, not the 4 that
// source began with.
TEST(InsertForms, NewFormsGiveAMovedFromMapItsDefaultBuckets) {
    struct form {
        const char* name;
        void (*insert)(int_map& map);
    };
    const form forms[] = {
        {"insert(value_type&&)",
         [](int_map& map) {
             map.insert(int_map::value_type{7, 70});
         }},
        {"try_emplace(K&&)", [](int_map& map) { map.try_emplace(7, 70); }},
        {"try_emplace(const K&)",
         [](int_map& map) {
             const int key = 7;
             map.try_emplace(key, 70);
         }},
        {"insert({entries})",
         [](int_map& map) {
             map.insert({{7, 70}});
         }},
    };
    for (const form& f : forms) {
        SCOPED_TRACE(f.name);
        int_map source(4);
        source.insert({1, 1});
        const int_map target(std::move(source));
        int_map& map = source; // NOLINT(bugprone-use-after-move)
        f.insert(map);
        EXPECT_EQ(map.bucket_count(), int_map::default_bucket_count);
        // Key 1 left with target, so 7 is the only key here.
        EXPECT_THAT(walk(map), ElementsAre(7));
        EXPECT_EQ(map.at(7), 70);
    }
}

// A move_iterator over value_types moves each new entry's mapped value, and copies none.
TEST(InsertForms, RangeInsertThroughMoveIteratorsMovesValueTypes) {
    value_map map(4);
    std::vector<value_map::value_type> source;
    source.emplace_back(1, instrumented(10));
    source.emplace_back(2, instrumented(20));
    // Reset after the vector is filled, since creating the elements, and relocating them as it
    // grows, runs counted operations too. The two moves left to count are one for each new entry.
    instrumented::reset_counts();
    map.insert(std::make_move_iterator(source.begin()), std::make_move_iterator(source.end()));
    EXPECT_EQ(instrumented::copies, 0);
    EXPECT_EQ(instrumented::moves, 2);
    EXPECT_EQ(map.at(2).id, 20);
}

// One entry per line, read through an istream_iterator: a single-pass range.
struct year_line {
    std::string name;
    int year = 0;
    // The elements are not pairs at all, so the range forms have to accept whatever converts to
    // the map's value_type.
    operator std::pair<const std::string, int>() const { return {name, year}; } // NOLINT
    // When a read fails at the end of the input, the istream_iterator becomes equal to a
    // default-constructed one, which is how the range ends.
    friend std::istream& operator>>(std::istream& in, year_line& line) {
        return in >> line.name >> line.year;
    }
};

// Reading uses up the stream, so a range form that first walked the elements to count them would
// have nothing left to insert. Of the three lines in the first stream, "Jorl 1999" is a duplicate,
// which leaves two entries and 2019 for Jorl.
TEST(InsertForms, RangesMayBeSinglePass) {
    std::istringstream first("Jorl 2019\nBelvo 2019\nJorl 1999\n");
    const HashMap<std::string, int> constructed(std::istream_iterator<year_line>(first),
                                                std::istream_iterator<year_line>(), 3);
    EXPECT_EQ(constructed.size(), 2U);
    EXPECT_EQ(constructed.at("Jorl"), 2019);

    std::istringstream second("Rombek 2020\n");
    HashMap<std::string, int> inserted(3);
    inserted.insert(std::istream_iterator<year_line>(second), std::istream_iterator<year_line>());
    EXPECT_EQ(inserted.at("Rombek"), 2020);
}

} // namespace
