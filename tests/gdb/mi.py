#!/usr/bin/env python3
# Drives gdb through its machine interface, as IDEs do (-var-create, -var-list-children), on
# gdb_subject stopped in stop_here, and checks that maps and iterators show their entries as
# children with the right names and values, a page at a time for a map of a million entries.
#   mi.py GDB SUBJECT DUMPS_DIR
# Prints every mismatch and exits 1 if there was one.
# SPDX-License-Identifier: MIT

import os
import re
import subprocess
import sys

failures = []


class MachineInterface:
    def __init__(self, gdb, subject, dumps):
        safe = os.path.dirname(os.path.abspath(subject))
        self.gdb = subprocess.Popen(
            [gdb, "--interpreter=mi3", "-nx", "-q", "-iex", "add-auto-load-safe-path " + safe,
             "--args", subject, dumps],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def send(self, command, until="^"):
        """The records gdb answers `command` with, up to the first that starts with `until`."""
        self.gdb.stdin.write(command + "\n")
        self.gdb.stdin.flush()
        records = []
        while True:
            line = self.gdb.stdout.readline()
            if not line:
                raise RuntimeError("gdb ended during %r" % command)
            records.append(line.rstrip("\n"))
            if line.startswith(until):
                return records

    def result(self, command):
        return self.send(command)[-1]

    def close(self):
        self.gdb.stdin.write("-gdb-exit\n")
        self.gdb.stdin.flush()
        self.gdb.wait(timeout=60)


def children(record):
    """(name, exp, value) of each child in a -var-list-children result."""
    return re.findall(r'child=\{name="([^"]*)",exp="([^"]*)",numchild="\d+",value="((?:[^"\\]|\\.)*)"',
                      record)


def expect(what, got, wanted):
    if got != wanted:
        failures.append("%s\n  wanted: %r\n  got:    %r" % (what, wanted, got))


def main():
    gdb, subject, dumps = sys.argv[1:4]
    os.makedirs(dumps, exist_ok=True)
    mi = MachineInterface(gdb, subject, dumps)
    mi.result("-break-insert stop_here")
    mi.send("-exec-run", until="*stopped")
    mi.result("-stack-select-frame 1")
    mi.result("-enable-pretty-printing")

    created = mi.result("-var-create years * years")
    expect("-var-create years", 'displayhint="map"' in created and 'dynamic="1"' in created, True)
    listed = mi.result("-var-list-children --all-values years")
    expect("the children of years", children(listed), [
        ("years.[0]", "[0]", '\\"Treman\\"'), ("years.[1]", "[1]", "2021"),
        ("years.[2]", "[2]", '\\"Rombek\\"'), ("years.[3]", "[3]", "2020"),
        ("years.[4]", "[4]", '\\"Jorl\\"'), ("years.[5]", "[5]", "2019"),
        ("years.[6]", "[6]", '\\"Belvo\\"'), ("years.[7]", "[7]", "2019"),
        ("years.[8]", "[8]", '\\"Wendolo\\"'), ("years.[9]", "[9]", "2021"),
        ("years.[10]", "[10]", '\\"Kavud\\"'), ("years.[11]", "[11]", "2020")])

    mi.result("-var-create at_entry * at_entry")
    listed = mi.result("-var-list-children --all-values at_entry")
    expect("the children of at_entry", children(listed),
           [("at_entry.[0]", "[0]", '\\"Belvo\\"'), ("at_entry.[1]", "[1]", "2019")])
    mi.result("-var-create at_end * at_end")
    expect("the children of at_end", children(mi.result("-var-list-children --all-values at_end")),
           [])

    # A million entries: the first page only, and the interface says there are more.
    mi.result("-var-create million * million")
    listed = mi.result("-var-list-children --all-values million 0 10")
    expect("the first page of million",
           [(name, value) for name, _, value in children(listed)],
           [("million.[%d]" % n, str(n // 2)) for n in range(10)])
    expect("million has more", 'has_more="1"' in listed, True)
    listed = mi.result("-var-list-children --all-values million 1000 1004")
    expect("a later page of million", [value for _, _, value in children(listed)],
           ["500", "500", "501", "501"])
    mi.close()

    if failures:
        print("%d mismatches:\n%s" % (len(failures), "\n".join(failures)))
        return 1
    print("all machine interface checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
