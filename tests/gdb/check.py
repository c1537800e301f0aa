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
from expectations import expect, expect_error, failures, finish, shown  # noqa: E402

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
expect_error("hashmap-layout no_such_map",
             'hashmap-layout: No symbol "no_such_map" in current context.')

# The layout report, byte for byte as the program's write_layout_report(layout_stats(map)).
for name in ("years", "fractions", "flags", "extremes", "wider", "words", "empty", "moved_from",
             "many", "piled"):
    wanted = (dumps / (name + ".stats.txt")).read_bytes().decode("utf-8")
    expect("hashmap-stats " + name, wanted)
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
try:
    shown("output plain.bucket_size(7)")
    failures.append("plain.bucket_size(7) gave no error")
except gdb.error as error:
    if "HashMap<K, M, H>::bucket_size: index must be below bucket_count()." not in str(error) and \
            "Error while executing Python code." not in str(error):
        failures.append("plain.bucket_size(7) failed otherwise: %s" % error)

if mode in ("live", "sourced"):
    if mode == "live":
        gdb.execute("gcore " + os.environ["HASHMAP_GDB_CORE"], to_string=True)
    gdb.execute("kill")

finish("checks", mode)
