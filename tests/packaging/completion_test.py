#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Asks hashmap_spread's bash completion for the completions of partial command lines, in a
bash that has loaded bash-completion, as a user's TAB would.

    completion_test.py PROGRAM COMPLETION   sources the file COMPLETION
    completion_test.py PROGRAM --installed DATADIR
                                            lets bash-completion find it under DATADIR, as
                                            it does on the first TAB (DATADIR/bash-completion/
                                            completions/hashmap_spread)

The line is split into words as readline splits it (COMP_WORDBREAKS), and the completion
function registered for hashmap_spread (complete -p) is called as bash calls it. Exits 77
(skipped) without bash-completion."""

import os
import re
import shlex
import subprocess
import sys
import tempfile

BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"
WORDBREAKS = "\"'><=;|&(:"


def readline_words(line):
    """COMP_WORDS and COMP_CWORD for the cursor at the end of `line`."""
    words = []
    current = ""
    for char in line:
        if char == " ":
            if current:
                words.append(current)
            current = ""
        elif char in WORDBREAKS:
            if current and current[-1] not in WORDBREAKS:
                words.append(current)
                current = ""
            current += char
        else:
            if current and current[-1] in WORDBREAKS:
                words.append(current)
                current = ""
            current += char
    words.append(current)  # the word being completed, "" after a space
    return words, len(words) - 1


def completions(program, load, line, folder):
    words, cword = readline_words(line)
    words[0] = program
    script = """
source %(bash_completion)s || exit 3
%(load)s
registered=$(complete -p hashmap_spread) || exit 4
function=$(sed -n 's/.*-F \\([^ ]*\\).*/\\1/p' <<<"$registered")
COMP_WORDS=(%(words)s)
COMP_CWORD=%(cword)d
COMP_LINE=%(line)s
COMP_POINT=${#COMP_LINE}
COMP_TYPE=9
"$function" hashmap_spread "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%%s\\n' "${COMPREPLY[@]}"
""" % {"bash_completion": shlex.quote(BASH_COMPLETION), "load": load,
       "words": " ".join(shlex.quote(word) for word in words), "cword": cword,
       "line": shlex.quote(program + line[len("hashmap_spread"):])}
    done = subprocess.run(["bash", "--norc", "--noprofile", "-c", script], cwd=folder,
                          capture_output=True, text=True, check=False)
    if done.returncode != 0:
        raise RuntimeError("bash failed (%d) on %r: %s" % (done.returncode, line, done.stderr))
    return sorted(filter(None, done.stdout.split("\n")))


def main(argv):
    if len(argv) == 3:
        load = "source %s || exit 5" % shlex.quote(os.path.abspath(argv[2]))
    elif len(argv) == 4 and argv[2] == "--installed":
        load = ("XDG_DATA_DIRS=%s __load_completion hashmap_spread || exit 5" %
                shlex.quote(os.path.abspath(argv[3])))
    else:
        sys.stderr.write(__doc__)
        return 2
    if not os.path.exists(BASH_COMPLETION):
        print("bash-completion is not installed: skipped")
        return 77
    program = os.path.abspath(argv[1])

    def listed(*arguments):
        out = subprocess.run([program, *arguments, "--list-hashers"], capture_output=True,
                             text=True, check=True).stdout
        return out.split()

    help_text = subprocess.run([program, "--help"], capture_output=True, text=True,
                               check=True).stdout
    options = sorted(re.findall(r"^ {1,4}(?:-\w,)?(--[\w-]+)", help_text, re.M))
    text = listed()
    integer = listed("--int")

    # (line, what must be offered exactly); the folder holds keys.txt, kinds/, my_hash.so
    cases = [
        ("hashmap_spread --", options),
        ("hashmap_spread --ha", [o for o in options if o.startswith("--ha")]),
        ("hashmap_spread --hash f", [n for n in text if n.startswith("f")]),
        ("hashmap_spread --hash ", text),
        ("hashmap_spread --int --hash ", integer),
        ("hashmap_spread --int --hash=fi", [n for n in integer if n.startswith("fi")]),
        ("hashmap_spread --hash std,fn", ["std,fnv1a"]),
        ("hashmap_spread --hash=xxh3,std,l", ["xxh3,std,length"]),
        ("hashmap_spread --hash-library mine=./my_hash.so:h --hash mi", ["mine"]),
        ("hashmap_spread --hash-library=mine=./my_hash.so:h --int --hash m", ["mine"]),
        ("hashmap_spread --hash-values --hash v", ["values"]),
        ("hashmap_spread --reduce ", ["high", "mask", "mod"]),
        ("hashmap_spread --reduce=m", ["mask", "mod"]),
        ("hashmap_spread --hash-library mine=./my", ["./my_hash.so"]),
        ("hashmap_spread --export-json k", ["keys.txt", "kinds"]),
        ("hashmap_spread --export-html=ki", ["kinds"]),
        ("hashmap_spread --buckets ", []),
        ("hashmap_spread --summary k", ["keys.txt", "kinds"]),
        ("hashmap_spread keys.txt --int --du", ["--dump"]),
    ]
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for name in ("keys.txt", "my_hash.so", "other"):
            with open(os.path.join(folder, name), "w", encoding="ascii") as out:
                out.write("a\n")
        os.mkdir(os.path.join(folder, "kinds"))
        for line, wanted in cases:
            got = completions(program, load, line, folder)
            if got != sorted(wanted):
                failures += 1
                print("FAILED %r: offered %s, wanted %s" % (line, got, sorted(wanted)))
            else:
                print("ok %r: %s" % (line, " ".join(got)))
    # The words --reduce takes are the ones the program names when it refuses another.
    refused = subprocess.run([program, "--reduce", "x"], input="", capture_output=True,
                             text=True, check=False).stderr
    if refused.strip() != "hashmap_spread: --reduce: 'x' is not mod, mask or high":
        failures += 1
        print("FAILED: --reduce's words changed: %s" % refused.strip())
    print("%d passed, %d failed" % (len(cases) + 1 - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
