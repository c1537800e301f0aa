#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks hashmap_spread(1) against the program it documents.

    check_man.py PAGE PROGRAM

PAGE (hashmap_spread.1, or .1.gz as installed) must lint clean under mandoc -T lint and
groff -ww (each that is installed), hold its sections in a manual's order, list every option of
PROGRAM's --help under OPTIONS and every hasher of --list-hashers under HASHERS, and show the
examples. Exits 77 (skipped) if neither mandoc nor groff is installed."""

import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "HASHERS", "EXIT STATUS", "FILES",
            "EXAMPLES", "SEE ALSO"]


def run(command):
    done = subprocess.run(command, capture_output=True, text=True, check=False)
    return done.returncode, done.stdout, done.stderr


def sections_of(rendered):
    """The rendered page's sections: heading -> text."""
    found = {}
    order = []
    current = None
    for line in rendered.split("\n"):
        if re.match(r"^[A-Z][A-Z ]+$", line):
            current = line
            order.append(line)
            found[current] = ""
        elif current:
            found[current] += line + "\n"
    return order, found


def check(page, program):
    problems = []
    linters = []
    if shutil.which("mandoc"):
        linters.append(["mandoc", "-T", "lint", "-W", "warning", page])
    if shutil.which("groff"):
        linters.append(["groff", "-man", "-ww", "-z", page])
    if not linters:
        print("neither mandoc nor groff is installed: skipped")
        sys.exit(77)
    for linter in linters:
        status, out, err = run(linter)
        if status != 0 or out or err:
            problems.append("%s says (status %d): %s" % (linter[0], status, (out + err).strip()))

    if shutil.which("mandoc"):
        _, rendered, _ = run(["mandoc", "-T", "ascii", "-O", "width=100", page])
    else:
        _, rendered, _ = run(["groff", "-man", "-Tascii", "-P", "-cbou", "-rLL=100n", page])
    rendered = re.sub(r".\x08", "", rendered)
    order, text = sections_of(rendered)
    if [name for name in order if name in SECTIONS] != SECTIONS:
        problems.append("sections %s, wanted %s in this order" % (order, SECTIONS))

    _, help_text, _ = run([program, "--help"])
    options = re.findall(r"^ {1,4}(?:-\w,)?(--[\w-]+)", help_text, re.M)
    if len(options) < 10:
        problems.append("--help lists only %s" % options)
    for option in options:
        if not re.search(r"^ +(-\w, )?%s( [A-Z]+)?( +\S.*)?$" % re.escape(option), text.get("OPTIONS", ""),
                         re.M):
            problems.append("OPTIONS has no entry for " + option)
    for kind in ([], ["--int"]):
        _, names, _ = run([program, *kind, "--list-hashers"])
        for name in names.split():
            if not re.search(r"^ +%s( |$)" % re.escape(name), text.get("HASHERS", ""), re.M):
                problems.append("HASHERS has no entry for %s %s" % (" ".join(kind), name))
    for example in ["--time --hash", "--reduce high", "--hash-library mine="]:
        if example not in text.get("EXAMPLES", ""):
            problems.append("EXAMPLES has no " + example)
    if not text.get("NAME", "").strip().startswith("hashmap_spread - "):
        problems.append("NAME is " + text.get("NAME", "").strip())
    return problems


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    page, program = argv[1], argv[2]
    with tempfile.TemporaryDirectory() as work:
        if page.endswith(".gz"):
            plain = os.path.join(work, os.path.basename(page)[:-3])
            with gzip.open(page, "rb") as packed, open(plain, "wb") as out:
                out.write(packed.read())
            page = plain
        problems = check(page, program)
    for problem in problems:
        print("man page: " + problem)
    if problems:
        return 1
    print("the manual page is lint-clean and complete")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
