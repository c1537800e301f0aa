# Runs inside gdb on gdb_subject, whose maps it corrupts on purpose, and checks that gdb
# survives and says what is wrong in one line: a key's length of 2^40 or 2^63, chains that run
# in a cycle while the size says there are 2^60 entries, a head that points nowhere, a size
# below the chains' length, a bucket table that ends before it begins. Set by the test, in the
# environment:
#   HASHMAP_GDB_MODE   live: run to stop_here, corrupt the maps, check, and save a core file;
#                      core: check the core file gdb was started on, corrupt as it was saved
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
    expect_error,
    expect_method_error,
    failures,
    finish,
    shown,
)

mode = os.environ["HASHMAP_GDB_MODE"]
gdb.execute("set pagination off")
gdb.execute("set width 0")
if mode == "live":
    pathlib.Path(os.environ["HASHMAP_GDB_DUMPS"]).mkdir(parents=True, exist_ok=True)
    gdb.execute("break stop_here")
    gdb.execute("run")
    gdb.execute("up")
    for command in (
        "set var long_key.buckets[0]->entry.first._M_string_length = 1ULL << 40",
        "set var huge_key.buckets[0]->entry.first._M_string_length = 1ULL << 63",
        "set var cycle.buckets[1]->next = cycle.buckets[1]",
        "set var cycle.element_count = 1ULL << 60",
        "set var loop_back.buckets[0]->next->next->next = loop_back.buckets[0]",
        "set var loop_back.element_count = 1ULL << 60",
        "set var unreadable.buckets._M_impl._M_start[0] = (HashMap<int, int, std::hash<int> >::node *) 8",
        "set var undercount.element_count = 1",
        "set var bad_table.buckets._M_impl._M_finish = bad_table.buckets._M_impl._M_start - 1",
        "set var overlong_key.buckets[0]->entry.first._M_string_length = 16",
    ):
        gdb.execute(command)
else:
    gdb.execute("frame function main")

rule = "-----------------------------\n"
heading = "Printing debug information for your HashMap implementation\n"
expect("hashmap-layout long_key",
       rule + heading + "Size: 1      Buckets: 1      (load factor: 1) \n\n"
       "[  0]: -> <invalid std::string: length 1099511627776, capacity 15>:2019 /\n" + rule)
expect("hashmap-layout huge_key",
       rule + heading + "Size: 1      Buckets: 1      (load factor: 1) \n\n"
       "[  0]: -> <invalid std::string: length 9223372036854775808, capacity 39>:2020 /\n" + rule)
expect_error("hashmap-layout cycle",
             "hashmap-layout: the chain of bucket 1 runs in a cycle: the map is corrupt")
expect_error("hashmap-layout loop_back",
             "hashmap-layout: the chain of bucket 0 runs in a cycle: the map is corrupt")
expect_error("hashmap-layout unreadable", "hashmap-layout: Cannot access memory at address 0x8")
expect_error("hashmap-layout undercount",
             "hashmap-layout: the chains hold more than the map's 1 entry: the map is corrupt")
expect("hashmap-layout overlong_key",
       rule + heading + "Size: 1      Buckets: 1      (load factor: 1) \n\n"
       "[  0]: -> <invalid std::string: length 16, capacity 15>:2019 /\n" + rule)
expect_error("hashmap-layout bad_table",
             "hashmap-layout: the bucket table is not valid (is the map constructed yet?)")

# The printers end the entries with one marked in place of what could not be read, its key
# and value written as they are, not as strings of the program.
gdb.execute("set print elements unlimited")
cycle_error = "the chain of bucket 1 runs in a cycle: the map is corrupt"
expect("output cycle", 'HashMap with 1152921504606846976 entries in 2 buckets = {[0] = 0, '
       '[1] = 1, [[error]] = <error reading variable: %s>}' % cycle_error)
expect("output loop_back", 'HashMap with 1152921504606846976 entries in 1 bucket = {[3] = 3, '
       '[2] = 2, [1] = 1, [3] = 3, [2] = 2, [1] = 1, [[error]] = <error reading variable: '
       'the chain of bucket 0 runs in a cycle: the map is corrupt>}')
expect("output unreadable", 'HashMap with 1 entry in 1 bucket = {[[error]] = '
       '<error reading variable: Cannot access memory at address 0x8>}')
expect("output undercount", "HashMap with 1 entry in 1 bucket = {[3] = 3}")
expect("output bad_table",
       "<error reading variable: the bucket table is not valid (is the map constructed yet?)>")
gdb.execute("set print elements 200")
if not shown("output long_key").startswith("HashMap with 1 entry in 1 bucket = {["):
    failures.append("output long_key: " + shown("output long_key")[:200])

# The methods answered from memory walk a chain as the layout does: a cycle, a chain longer
# than size() and a key that is not a valid string end in one line, past the words gdb puts
# before any method's error; what lies before the corruption is still found.
cycle_0 = "the chain of bucket 0 runs in a cycle: the map is corrupt"
cycle_1 = "the chain of bucket 1 runs in a cycle: the map is corrupt"
beyond = "the chain of bucket 0 holds more than the map's 1 entry: the map is corrupt"


def key_error(name, length, capacity):
    address = int(gdb.parse_and_eval("&%s.buckets[0]->entry.first" % name))
    return "the std::string at 0x%x is not valid: length %d, capacity %d" % (address, length,
                                                                            capacity)


for expression, wanted in (("cycle.bucket_size(0)", "1"), ("cycle.contains(0)", "true"),
                           ("cycle.count(1)", "1"), ("cycle.at(1)", "1"),
                           ("loop_back.contains(3)", "true"), ("loop_back.count(1)", "1"),
                           ("undercount.contains(3)", "true"),
                           ("long_key.bucket_size(0)", "1"), ("overlong_key.bucket_size(0)", "1"),
                           ("long_key.bucket(\"Jorl\")", "0")):
    expect("output " + expression, wanted)
for expression, message in (
        ("cycle.bucket_size(1)", cycle_1), ("cycle.contains(3)", cycle_1),
        ("cycle.count(5)", cycle_1), ("cycle.at(3)", cycle_1),
        ("loop_back.bucket_size(0)", cycle_0), ("loop_back.contains(4)", cycle_0),
        ("loop_back.count(4)", cycle_0),
        ("undercount.bucket_size(0)", beyond), ("undercount.contains(2)", beyond),
        ("undercount.count(4)", beyond), ("undercount.find(1)", beyond),
        ("unreadable.bucket_size(0)", "Cannot access memory at address 0x8"),
        ("unreadable.contains(1)", "Cannot access memory at address 0x8"),
        ("unreadable.count(1)", "Cannot access memory at address 0x8"),
        ('long_key.contains("Jorl")', key_error("long_key", 1 << 40, 15)),
        ('long_key.count("Jorl")', key_error("long_key", 1 << 40, 15)),
        ('huge_key.contains("Jorl")', key_error("huge_key", 1 << 63, 39)),
        ('overlong_key.contains("Jorl")', key_error("overlong_key", 16, 15)),
        ('overlong_key.count("Jorl")', key_error("overlong_key", 16, 15)),
        ('overlong_key.at("Jorl")', key_error("overlong_key", 16, 15)),
        ("bad_table.bucket_size(0)",
         "the bucket table is not valid (is the map constructed yet?)"),
        ("bad_table.contains(0)", "the bucket table is not valid (is the map constructed yet?)")):
    expect_method_error("output " + expression, message)

if mode == "live":
    gdb.execute("gcore " + os.environ["HASHMAP_GDB_CORE"], to_string=True)
    gdb.execute("kill")

finish("corruption checks", mode)
