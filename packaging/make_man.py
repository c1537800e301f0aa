#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes hashmap_spread(1) from the program's own --help, by help2man, so that the manual page
lists the options and hashers of the very program it is installed with.

    make_man.py PROGRAM INCLUDE OUTPUT

help2man reads GNU-style help; this script shows it the program's help with the few changes
that map it onto a manual's sections, and adds nothing of its own words:
  - "-h,--help" is written "-h, --help", and an option whose value's name fills its column gets
    the two spaces before its description that help2man needs to tell them apart;
  - the paragraphs after the options go to the section they belong to: "Hashers of ..." to
    HASHERS, "Exit status: ..." to EXIT STATUS, a paragraph about an option or a value's name
    (it starts with "--" or a capitalised word such as LIST) to OPTIONS, any other to
    DESCRIPTION;
  - --version gives its first line only, the program's name and version;
  - in the page, each hasher's one-line description is kept on a line of its own.
INCLUDE (help2man's include file) gives NAME, FILES, EXAMPLES and SEE ALSO. OUTPUT is written
with the date as YYYY-MM-DD (SOURCE_DATE_EPOCH's, if set), and OUTPUT.gz beside it, compressed
as Debian installs manual pages."""

import datetime
import gzip
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

OPTION = re.compile(r"^ {1,4}(-\w,)?(--[\w-]+)( [A-Z][A-Z_]*)?(?: +(\S.*))?$")
DESCRIPTION_COLUMN = 24


def option_line(line):
    """An option's line as help2man parses it, or the line unchanged if it is none."""
    match = OPTION.match(line)
    if not match:
        return line
    short, name, value, description = match.groups()
    tag = "  " + (short + " " if short else "") + name + (value or "")
    if description is None:
        return tag
    return tag + " " * max(2, DESCRIPTION_COLUMN - len(tag)) + description


def section_of(paragraph):
    """The manual's section for a paragraph of the help after the options."""
    first = paragraph.split(None, 1)[0] if paragraph.strip() else ""
    if paragraph.startswith("Hashers of "):
        return "Hashers"
    if paragraph.startswith("Exit status:"):
        return "Exit status"
    if first.startswith("--") or first.startswith("Positionals:") or \
            (first.isupper() and len(first) > 1):
        return "Options"
    return "Description"


def for_help2man(help_text):
    """The help, rearranged for help2man as the module's docstring says."""
    paragraphs = re.split(r"\n\s*\n", help_text.strip("\n"))
    out = []
    section = "Description"
    options_seen = False
    for paragraph in paragraphs:
        lines = [option_line(line) for line in paragraph.split("\n")]
        paragraph = "\n".join(lines)
        if paragraph.startswith("Options:"):
            options_seen = True
            section = "Options"
        elif paragraph.startswith("Usage:"):
            pass
        elif paragraph.startswith("Positionals:"):
            out.append("Options:")
            section = "Options"
        elif options_seen:
            wanted = section_of(paragraph)
            if wanted == "Exit status":
                paragraph = paragraph[len("Exit status:"):].strip()
            if wanted != section:
                # help2man's own heading for OPTIONS, its *Name* form for any other section
                out.append("Options:" if wanted == "Options" else "*" + wanted + "*")
                section = wanted
        out.append(paragraph)
        out.append("")
    return "\n".join(out)


def filter_main(program, argument):
    """Run as the program help2man reads: the program's answer, rearranged."""
    answer = subprocess.run([program, argument], check=True, capture_output=True, text=True)
    if argument == "--version":
        sys.stdout.write(answer.stdout.split("\n", 1)[0] + "\n")
    else:
        sys.stdout.write(for_help2man(answer.stdout))
    return 0


def hasher_rows(page):
    """Each hasher's description on a line of its own above its definition, which help2man
    runs together into one paragraph."""
    lines = page.split("\n")
    out = []
    in_hashers = False
    for index, line in enumerate(lines):
        if line.startswith(".SH"):
            in_hashers = line == ".SH HASHERS"
        out.append(line)
        if in_hashers and index >= 2 and lines[index - 2] == ".TP" and \
                index + 1 < len(lines) and not lines[index + 1].startswith("."):
            out.append(".br")
    return "\n".join(out)


def page_date():
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    when = datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc) if epoch \
        else datetime.datetime.now(datetime.timezone.utc)
    return when.strftime("%Y-%m-%d")


def main(argv):
    if len(argv) == 4 and argv[1] == "--filter":
        return filter_main(argv[2], argv[3])
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    program, include, output = (os.path.abspath(path) for path in argv[1:])
    help2man = shutil.which("help2man")
    if help2man is None:
        sys.stderr.write("make_man.py: help2man not found (apt-get install help2man)\n")
        return 1
    with tempfile.TemporaryDirectory() as work:
        # help2man runs its program through the shell, unquoted: a name without spaces, run
        # from its own folder, which runs this script on the real program.
        name = os.path.basename(program)
        wrapper = os.path.join(work, name)
        with open(wrapper, "w", encoding="utf-8") as script:
            script.write("#!/bin/sh\nexec %s %s --filter %s \"$1\"\n" %
                         (shlex.quote(sys.executable), shlex.quote(os.path.abspath(__file__)),
                          shlex.quote(program)))
        os.chmod(wrapper, 0o755)
        page = subprocess.run([help2man, "--no-info", "--section=1", "--include=" + include,
                               "--no-discard-stderr", "./" + name],
                              cwd=work, check=True, capture_output=True, text=True).stdout
    page = hasher_rows(page)
    # The .TH line's date as both mandoc and groff read it.
    page = re.sub(r'^(\.TH \S+ "1" )"[^"]*"', r'\1"%s"' % page_date(), page, count=1,
                  flags=re.M)
    with open(output, "w", encoding="utf-8") as out:
        out.write(page)
    with open(output + ".gz", "wb") as raw, \
            gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as out:
        out.write(page.encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
