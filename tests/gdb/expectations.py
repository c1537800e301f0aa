# What the gdb test scripts share: running a command for its text, and comparing it, or the
# error it raises, with what is wanted. Mismatches are kept in `failures`, for the script to
# report at its end.
# SPDX-License-Identifier: MIT

import difflib
import os
import tempfile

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


def failure(command):
    """(what gdb wrote, the error it raised) when `command` fails; the error is None if it did
    not. gdb writes the report of a method that fails in Python before its own error, which
    gdb.execute does not hand back, so the output goes through a log file."""
    handle, log = tempfile.mkstemp(prefix="hashmap_gdb_")
    os.close(handle)
    for setting in ("file " + log, "overwrite on", "redirect on", "enabled on"):
        gdb.execute("set logging " + setting)
    raised = None
    try:
        gdb.execute(command)
    except gdb.error as error:
        raised = str(error)
    finally:
        gdb.execute("set logging enabled off")
    with open(log, encoding="utf-8") as text:
        written = text.read()
    os.unlink(log)
    return written, raised


def expect_method_error(command, message):
    """`command` fails in a method answered from memory with `message`, and with nothing but
    the words gdb puts around any such method's error."""
    got = failure(command)
    wanted = ("Python Exception <class 'gdb.GdbError'>: %s\n" % message,
              "Error while executing Python code.")
    if got != wanted:
        failures.append("%s\n  wanted: %r\n  got:    %r" % (command, wanted, got))


def expect_declined(command, method):
    """gdb itself refuses `command`, whose argument no overload of `method` takes, in its own
    one line, with no report from Python."""
    got = failure(command)
    wanted = ("", "Cannot resolve method %s to any overloaded instance" % method)
    if got != wanted:
        failures.append("%s\n  wanted: %r\n  got:    %r" % (command, wanted, got))


def finish(what, mode):
    """Ends gdb with status 1 after listing every mismatch, or says that `what` passed."""
    if failures:
        gdb.write("%d mismatches in %s mode:\n%s\n" % (len(failures), mode, "\n".join(failures)))
        gdb.execute("quit 1")
    gdb.write("all %s passed in %s mode\n" % (what, mode))
