# Runs inside gdb on gdb_subject and checks what `print` and `hashmap-layout` show, on the live
# process or on a core file of it. Set by the test, in the environment:
#   HASHMAP_GDB_MODE   live: run to stop_here, check, then save a core file and kill the process;
#                      core: check the core file gdb was started on;
#                      sourced: as live, on a build without the embedded script, which is first
#                      shown to be absent and then loaded by hand from HASHMAP_GDB_SCRIPT
#   HASHMAP_GDB_DUMPS  the directory the subject writes its debug() dumps to
#   HASHMAP_GDB_CORE   where live mode saves the core file
# Exits gdb with status 1 after listing every mismatch.
# SPDX-License-Identifier: MIT

import os
import pathlib

import sys

import gdb

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from expectations import (  # noqa: E402
    expect,
    expect_declined,
    expect_error,
    expect_method_error,
    failures,
    finish,
    shown,
)

mode = os.environ["HASHMAP_GDB_MODE"]
dumps = pathlib.Path(os.environ["HASHMAP_GDB_DUMPS"])
def expect_layout(expression, dump):
    """hashmap-layout prints, byte for byte, what the subject's debug() wrote."""
    wanted = (dumps / (dump + ".txt")).read_bytes().decode("utf-8")
    expect("hashmap-layout " + expression, wanted)


if mode != "core":
    dumps.mkdir(parents=True, exist_ok=True)
gdb.execute("set pagination off")
gdb.execute("set width 0")
if mode == "sourced":
    gdb.execute("break stop_here")
    gdb.execute("run")
    gdb.execute("up")
    if "element_count = 6" not in shown("output years"):
        failures.append("without the embedded script, years already prints as: " +
                        shown("output years"))
    gdb.execute("source " + os.environ["HASHMAP_GDB_SCRIPT"])
elif mode == "live":
    gdb.execute("break stop_here")
    gdb.execute("run")
    gdb.execute("up")
    loaded = shown("info auto-load python-scripts")
    if "Yes     gdb.inlined-script.hashmap" not in loaded:
        failures.append("the embedded script was not loaded:\n" + loaded)
else:
    gdb.execute("frame function main")

# The map, in walk order, with gdb's own printers for the keys and values. std::hash is the
# identity for integers and characters, so their layouts are known: 'Z' is 90, in bucket 0 of 3.
years = ('HashMap with 6 entries in 5 buckets = {["Treman"] = 2021, ["Rombek"] = 2020, '
         '["Jorl"] = 2019, ["Belvo"] = 2019, ["Wendolo"] = 2021, ["Kavud"] = 2020}')
expect("output years", years)
expect("output years_reference", years)
expect("output *years_pointer", years)
expect("output flags", "HashMap with 3 entries in 3 buckets = "
       "{[90 'Z'] = false, [97 'a'] = true, [32 ' '] = true}")
expect("output lists", 'HashMap with 2 entries in 2 buckets = '
       '{["none"] = std::vector of length 0, capacity 0, '
       '["primes"] = std::vector of length 3, capacity 3 = {2, 3, 5}}')
expect("output empty", "HashMap with 0 entries in 3 buckets")
expect("output moved_from", "HashMap with 0 entries in 0 buckets")
expect("output taken", "HashMap with 1 entry in 4 buckets = {[1] = 1}")
# gdb counts a key and a value as one element each, as for the standard library's maps.
gdb.execute("set print elements 8")
expect("output years", 'HashMap with 6 entries in 5 buckets = '
       '{["Treman"] = 2021, ["Rombek"] = 2020, ["Jorl"] = 2019, ["Belvo"] = 2019...}')
gdb.execute("set print elements 200")

# Iterators and nodes.
expect("output at_entry", 'HashMapIterator in bucket 1 = {["Belvo"] = 2019}')
expect("output read_only", 'HashMapIterator in bucket 0 = {["Treman"] = 2021}')
expect("output at_end", "HashMapIterator at the end")
expect("output singular", "singular HashMapIterator")
expect("output *last_in_chain", 'HashMap node, last in its chain = {["Belvo"] = 2019}')
successor = int(gdb.parse_and_eval("with_successor->next"))
expect("output *with_successor",
       'HashMap node, followed by 0x%x = {["Rombek"] = 2020}' % successor)

# The layout, byte for byte as debug() wrote it.
for name in ("years", "fractions", "flags", "extremes", "wider", "words", "empty", "moved_from",
             "many"):
    expect_layout(name, name)
expect_layout("years_pointer", "years")
expect_layout("years_reference", "years")
expect("hashmap-layout lists",
       "-----------------------------\n"
       "Printing debug information for your HashMap implementation\n"
       "Size: 2      Buckets: 2      (load factor: 1) \n\n"
       "[  0]: -> none:std::vector of length 0, capacity 0"
       " -> primes:std::vector of length 3, capacity 3 = {2, 3, 5} /\n"
       "[  1]: /\n"
       "-----------------------------\n")
expect("hashmap-layout raw",
       "-----------------------------\n"
       "Printing debug information for your HashMap implementation\n"
       "Size: 1      Buckets: 1      (load factor: 1) \n\n"
       "[  0]: -> nul\\x00:\\xff /\n"
       "-----------------------------\n")
expect_error("hashmap-layout", "usage: hashmap-layout EXPR, where EXPR is a HashMap")
expect_error("hashmap-layout at_end.bucket_index",
             "hashmap-layout: at_end.bucket_index is not a HashMap: its type is std::size_t")
null_map = "(HashMap<int, int, std::hash<int> > *) 0"
expect_error("hashmap-layout " + null_map, "hashmap-layout: %s is a null pointer" % null_map)
expect_error("hashmap-stats null_map", "hashmap-stats: null_map is a null pointer")
expect_error("hashmap-layout no_such_map",
             'hashmap-layout: No symbol "no_such_map" in current context.')

# The layout report, byte for byte as the program's write_layout_report(layout_stats(map)).
for name in ("years", "fractions", "flags", "extremes", "wider", "words", "empty", "moved_from",
             "many", "piled", "collided", "halves", "grouped", "high_chars"):
    wanted = (dumps / (name + ".stats.txt")).read_bytes().decode("utf-8")
    expect("hashmap-stats " + name, wanted)
# The fixtures are what they are named after, in the program's own report: a full-hash
# collision, bars of exactly half a column, a grouped histogram with a tail row, a char key
# whose hash is negative.
for name, line in (("collided", "full-hash collisions: 1 ("),
                   ("halves", "    2:          1 (       1.7) ### |\n"),
                   ("halves", "    3:          3 (       0.3) #|######\n"),
                   ("grouped", " 4-29: "), ("grouped", "  31+: "),
                   ("high_chars", "multiples of %d)" % (2**64 - 225))):
    if line not in (dumps / (name + ".stats.txt")).read_text():
        failures.append("the program's report of %s has no %r" % (name, line))
expect_error("hashmap-stats at_end.bucket_index",
             "hashmap-stats: at_end.bucket_index is not a HashMap: its type is std::size_t")
expect_error("hashmap-stats", "usage: hashmap-stats EXPR, where EXPR is a HashMap")

# Methods answered from memory, with no member of these types in the program to call.
for expression, wanted in (("plain.size()", "3"), ("plain.empty()", "false"),
                           ("empty.empty()", "true"), ("plain.bucket_count()", "7"),
                           ("plain.load_factor()", "0.428571433"), ("years.load_factor()", "1.20000005"),
                           ("plain.bucket_size(3)", "2"), ("plain.bucket_size(6)", "1"),
                           ("plain.contains(10)", "true"), ("plain.contains(11)", "false"),
                           ("plain.count(-3)", "1"), ("plain.count(4)", "0"),
                           ("names.contains(sought_name)", "true"),
                           ("names.contains(missing_name)", "false"),
                           ('names.count("a name too long for the string itself")', "1"),
                           ('names.contains("Jorl")', "true"), ('names.contains("Jor")', "false"),
                           ("years.contains(sought_name)", "true"), ("moved_from.size()", "0"),
                           ("moved_from.contains(1)", "false"), ("taken.contains(1)", "true")):
    expect("output " + expression, wanted)
expect_method_error("output plain.bucket_size(7)",
                    "HashMap<K, M, H>::bucket_size: index must be below bucket_count().")
expect_method_error("output plain.bucket_size(plain.bucket_count())",
                    "HashMap<K, M, H>::bucket_size: index must be below bucket_count().")

# at, find and bucket, for the same keys.
for expression, wanted in (
        ('years.at("Jorl")', "2019"), ("years.at(sought_name)", "2019"),
        ("years_reference.at(missing_name)", "2020"), ('names.at("Belvo")', "1"),
        ("plain.at(-3)", "-3"), ("plain.at(17)", "17"), ("flags.at('a')", "true"),
        ("flags.at(90)", "false"), ("taken.at(1)", "1"),
        ('years.find("Jorl")', 'HashMapIterator in bucket 1 = {["Jorl"] = 2019}'),
        ('years.find("Treman")', 'HashMapIterator in bucket 0 = {["Treman"] = 2021}'),
        ("years_pointer->find(missing_name)", 'HashMapIterator in bucket 1 = {["Rombek"] = 2020}'),
        ("years.find(stranger)", "HashMapIterator at the end"),
        ("plain.find(10)", "HashMapIterator in bucket 3 = {[10] = 10}"),
        ("plain.find(3)", "HashMapIterator at the end"),
        ("moved_from.find(1)", "HashMapIterator at the end"),
        ('years.bucket("Kavud")', "3"), ('years.bucket("Wendolo")', "2"),
        ("years.bucket(stranger)", shown("output stranger_bucket")),
        ("plain.bucket(17)", "3"), ("plain.bucket(-3)", str((2**64 - 3) % 7)),
        ("many.bucket(14096)", "4096"), ("flags.bucket('a')", "1")):
    expect("output " + expression, wanted)
expect_method_error('output years.at("Nobody")', "HashMap<K, M, H>::at: key not found")
expect_method_error("output plain.at(3)", "HashMap<K, M, H>::at: key not found")
expect_method_error("output moved_from.at(1)", "HashMap<K, M, H>::at: key not found")
expect_method_error("output moved_from.bucket(1)",
                    "HashMap<K, M, H>::bucket: the map has no buckets.")
expect_method_error("output names.contains(0)",
                    "basic_string: construction from null is not valid")

# A key of another type: gdb itself finds no method that takes it, as the compiler would not.
def type_of(name):
    return str(gdb.parse_and_eval(name).type.strip_typedefs().unqualified())


for name, call in (("names", "contains(2019)"), ("names", "count(7)"), ("years", "at(2019)"),
                   ("years", "find(plain)"), ("years", "bucket(2019)"),
                   ("plain", 'contains("x")'), ("plain", 'at("x")'), ("plain", "find(years)"),
                   ("plain", 'bucket("x")')):
    expect_declined("output %s.%s" % (name, call),
                    "%s::%s" % (type_of(name), call[: call.index("(")]))

if mode in ("live", "sourced"):
    if mode == "live":
        gdb.execute("gcore " + os.environ["HASHMAP_GDB_CORE"], to_string=True)
    gdb.execute("kill")

finish("checks", mode)
