// The program the gdb tests debug: it builds maps of several kinds, writes what each one's debug()
// prints to DIR/<name>.txt, and then calls stop_here() with all of them alive in main's frame.
// SPDX-License-Identifier: MIT
#include <hashmap/hash_map.h>
#include <hashmap/layout_stats.h>

#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

// Where the tests stop; it does nothing but give the debugger a frame above main's.
[[gnu::noinline]] void stop_here() {
    static volatile int calls = 0;
    calls = calls + 1;
}

// DIR/<name>.txt gets the map's dump, DIR/<name>.stats.txt its layout report.
template <typename Map>
bool write_dump(const std::string& directory, const char* name, const Map& map) {
    std::ofstream out(directory + "/" + name + ".txt", std::ios::binary);
    map.debug(out);
    std::ofstream stats(directory + "/" + name + ".stats.txt", std::ios::binary);
    write_layout_report(stats, layout_stats(map));
    return static_cast<bool>(out.flush()) && static_cast<bool>(stats.flush());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: gdb_subject DIR\n";
        return 2;
    }
    const std::string directory = argv[1];

    // The lecturer table after its rehash to 5 buckets.
    HashMap<std::string, int> years;
    years.insert({"Jorl", 2019});
    years.insert({"Belvo", 2019});
    years.insert({"Rombek", 2020});
    years.insert({"Kavud", 2020});
    years.insert({"Wendolo", 2021});
    years.insert({"Treman", 2021});
    years.rehash(5);

    // 123 entries in 200 buckets: a load factor of 0.615, which is 0.62 in single precision and
    // 0.61 in double.
    HashMap<int, double> fractions(200);
    for (int i = -61; i < 61; ++i) {
        fractions.insert({i * 37, i / 7.0});
    }
    fractions.insert({1000, 1e6 / 3});

    HashMap<char, bool> flags(3);
    flags.insert({'a', true});
    flags.insert({'Z', false});
    flags.insert({' ', true});

    HashMap<unsigned long long, float> extremes(4);
    extremes.insert({0, 0.5F});
    extremes.insert({std::numeric_limits<unsigned long long>::max(), -0.0F});
    extremes.insert({42, std::numeric_limits<float>::infinity()});
    extremes.insert({7, -std::numeric_limits<float>::quiet_NaN()});
    extremes.insert({1, 1e-7F});

    HashMap<short, long double> wider(2);
    wider.insert({-3, 2.5L});
    wider.insert({7, 1e100L});
    wider.insert({12, -1.0L / 3});

    HashMap<std::string, std::string> words(4);
    words.insert({"", "empty key"});
    words.insert({"a:b", "colon, in a string too long to be stored in the std::string itself"});
    words.insert({"Zo\xc3\xab", "UTF-8"});
    words.insert({"two words", ""});
    words.insert({"quote\"", "back\\slash"});

    // Bytes that gdb cannot write as they are.
    HashMap<std::string, char> raw(1);
    raw.insert({std::string("nul\0", 4), '\xff'});

    // No debug() for these: a std::vector has no operator<<.
    HashMap<std::string, std::vector<int>> lists(2);
    lists.try_emplace("primes", std::vector<int>{2, 3, 5});
    lists.try_emplace("none");

    // More buckets than hashmap-layout reads in one block, with entries in the later blocks.
    HashMap<int, int> many(10'000);
    for (const int key : {0, 4095, 4096, 5000, 9999, 14096}) {
        many.insert({key, key / 2});
    }

    // One chain of 200 among 16 buckets: the report's histogram groups its rows.
    HashMap<int, int> piled(16);
    for (int key = 0; key < 200 * 16; key += 16) {
        piled.insert({key, key});
    }

    // Three keys, two of them with one std::hash value (libstdc++'s, whose mixing step can be
    // inverted): the report counts a full-hash collision.
    HashMap<std::string, int> collided(8);
    for (const char* key : {"pggCwE21nXzXGodE", "Gy764fBp8CTw8g9c", "Jorl"}) {
        collided.insert({key, 1});
    }

    // 16 empty buckets, the widest row, beside rows of 1 and 3 buckets, whose bars come to 2.5
    // and 7.5 columns of 40: halves, which the report rounds away from zero.
    HashMap<int, int> halves(20);
    for (const int key : {0, 20, 40, 1, 21, 41, 2, 22, 42, 3, 23}) {
        halves.insert({key, key});
    }

    // A chain of 30 beside 10 of one in 64 buckets: more lengths than rows, so the histogram
    // groups them, and a tail row past the longest chain.
    HashMap<int, int> grouped(64);
    for (int key = 0; key < 30 * 64; key += 64) {
        grouped.insert({key, key});
    }
    for (int key = 1; key <= 10; ++key) {
        grouped.insert({key, key});
    }

    // A byte of 0x80, negative as a char, so that its std::hash is a negative number's: the
    // hashes differ by 2^64 - 225, not by 31.
    HashMap<char, int> high_chars(5);
    for (const char key : {'\x80', 'a'}) {
        high_chars.insert({key, key});
    }
    [[maybe_unused]] const HashMap<int, int>* const null_map = nullptr;

    // Maps the corruption tests overwrite through gdb: a key's length, chains turned into
    // cycles, a head that points nowhere, a size below the chains' length.
    HashMap<std::string, int> long_key(1);
    long_key.insert({"Jorl", 2019});
    HashMap<std::string, int> huge_key(1);
    huge_key.insert({"a key too long to be kept in the string", 2020});
    HashMap<int, int> cycle(2);
    cycle.insert({0, 0});
    cycle.insert({1, 1});
    HashMap<int, int> loop_back(1);
    for (const int key : {1, 2, 3}) {
        loop_back.insert({key, key});
    }
    HashMap<int, int> unreadable(1);
    unreadable.insert({1, 1});
    HashMap<int, int> undercount(1);
    for (const int key : {1, 2, 3}) {
        undercount.insert({key, key});
    }
    HashMap<int, int> bad_table(2);
    HashMap<std::string, int> overlong_key(1);
    overlong_key.insert({"Jorl", 2019});

    // A million entries, keys 0 to 999,999 in buckets of their own: an IDE lists a page.
    HashMap<int, int> million(1'000'000);
    for (int key = 0; key < 1'000'000; ++key) {
        million.insert({key, key});
    }

    // Maps whose members but the constructor and insert are never called, so that the program
    // has no size(), contains() or bucket_size() of their types for gdb to fall back on.
    HashMap<long long, short> plain(7);
    for (const long long key : {-3LL, 10LL, 17LL}) {
        plain.insert({key, static_cast<short>(key)});
    }
    HashMap<std::string, long> names(4);
    for (const char* name : {"Jorl", "Belvo", "a name too long for the string itself"}) {
        names.insert({name, 1});
    }
    [[maybe_unused]] const std::string sought_name = "Belvo";
    [[maybe_unused]] const std::string missing_name = "Rombek";
    // Where a key that is not stored would go, as the map itself says.
    [[maybe_unused]] const std::string stranger = "Nobody";
    [[maybe_unused]] const std::size_t stranger_bucket = years.bucket(stranger);

    HashMap<int, int> empty(3);
    HashMap<int, int> moved_from(4);
    moved_from.insert({1, 1});
    HashMap<int, int> taken(std::move(moved_from));

    [[maybe_unused]] const auto at_entry = years.find("Belvo");
    [[maybe_unused]] const auto at_end = years.end();
    [[maybe_unused]] const HashMap<std::string, int>::const_iterator read_only =
        years.find("Treman");
    [[maybe_unused]] const HashMap<std::string, int>::iterator singular;
    [[maybe_unused]] const auto* const with_successor = years.find_node("Rombek").second;
    [[maybe_unused]] const auto* const last_in_chain = years.find_node("Belvo").second;
    [[maybe_unused]] const HashMap<std::string, int>& years_reference = years;
    [[maybe_unused]] const HashMap<std::string, int>* const years_pointer = &years;

    const bool written =
        write_dump(directory, "years", years) && write_dump(directory, "fractions", fractions) &&
        write_dump(directory, "flags", flags) && write_dump(directory, "extremes", extremes) &&
        write_dump(directory, "wider", wider) && write_dump(directory, "words", words) &&
        write_dump(directory, "empty", empty) && write_dump(directory, "moved_from", moved_from) &&
        write_dump(directory, "many", many) && write_dump(directory, "piled", piled) &&
        write_dump(directory, "collided", collided) && write_dump(directory, "halves", halves) &&
        write_dump(directory, "grouped", grouped) &&
        write_dump(directory, "high_chars", high_chars);
    if (!written) {
        std::cerr << "gdb_subject: cannot write the dumps to " << directory << '\n';
        return 1;
    }
    stop_here();
    return 0;
}
