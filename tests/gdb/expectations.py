# What the gdb test scripts share: running a command for its text, and comparing it, or the
# error it raises, with what is wanted. Mismatches are kept in `failures`, for the script to
# report at its end.
# SPDX-License-Identifier: MIT

import difflib

import gdb

failures = []


def shown(command):
    return gdb.execute(command, to_string=True)


def expect(command, wanted):
    try:
        got = shown(command)
    except gdb.error as error:
        got = "error: %s" % error
    if got == wanted:
        return
    if "\n" in wanted.rstrip("\n"):
        diff = difflib.unified_diff(wanted.splitlines(True), got.splitlines(True), "wanted", "got")
        failures.append("%s\n%s" % (command, "".join(diff)))
    else:
        failures.append("%s\n  wanted: %r\n  got:    %r" % (command, wanted, got))


def expect_error(command, wanted):
    try:
        got = "no error, but: %r" % shown(command)
    except gdb.error as error:
        got = str(error)
    if got != wanted:
        failures.append("%s\n  wanted the error: %r\n  got:    %r" % (command, wanted, got))


def finish(what, mode):
    """Ends gdb with status 1 after listing every mismatch, or says that `what` passed."""
    if failures:
        gdb.write("%d mismatches in %s mode:\n%s\n" % (len(failures), mode, "\n".join(failures)))
        gdb.execute("quit 1")
    gdb.write("all %s passed in %s mode\n" % (what, mode))
