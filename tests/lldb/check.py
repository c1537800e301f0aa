# Runs inside LLDB (`command script import` it after the HashMap script) on gdb_subject, live or
# from a core file, and checks summaries and children through the SB API and the two commands
# byte for byte against what the subject's debug() and write_layout_report() wrote. Set by the
# test, in the environment:
#   HASHMAP_LLDB_MODE     live: launch to stop_here; core: load HASHMAP_LLDB_CORE; corrupt:
#                         load the core of the maps gdb's corruption test overwrote
#   HASHMAP_LLDB_SUBJECT  the program; HASHMAP_LLDB_DUMPS the directory of its dumps
# Prints "all lldb checks passed in MODE mode", or every mismatch.
# SPDX-License-Identifier: MIT

import os
import pathlib

import lldb

failures = []


def expect(what, got, wanted):
    if got != wanted:
        failures.append("%s\n  wanted: %r\n  got:    %r" % (what, wanted, got))


def run(debugger, command):
    result = lldb.SBCommandReturnObject()
    debugger.GetCommandInterpreter().HandleCommand(command, result)
    return result.GetOutput(), result.GetError()


def shown(value):
    """A key or value as a test compares it: a libstdc++ string by its bytes (LLDB 14 has no
    summary for the type name g++ gives a pair's string member), anything else as LLDB shows
    it."""
    raw = value.GetNonSyntheticValue()
    pointer = raw.GetChildMemberWithName("_M_dataplus").GetChildMemberWithName("_M_p")
    if pointer.IsValid():
        length = raw.GetChildMemberWithName("_M_string_length").GetValueAsUnsigned()
        error = lldb.SBError()
        data = value.GetProcess().ReadMemory(pointer.GetValueAsUnsigned(), length, error) \
            if length else b""
        return '"%s"' % data.decode()
    return value.GetSummary() or value.GetValue()


def entries(value):
    listed = []
    for index in range(value.GetNumChildren()):
        child = value.GetChildAtIndex(index)
        listed.append((child.GetName(), shown(child.GetChildMemberWithName("first")),
                       shown(child.GetChildMemberWithName("second"))))
    return listed


def printed(debugger, command):
    """What `command` prints of a value from its summary on, without the type and the name or
    $N that LLDB writes before it. Run in the selected frame: a command run from a script that
    is being imported would otherwise run in the context of the import."""
    frame = debugger.GetSelectedTarget().GetProcess().GetSelectedThread().GetSelectedFrame()
    result = lldb.SBCommandReturnObject()
    debugger.GetCommandInterpreter().HandleCommand(command, lldb.SBExecutionContext(frame),
                                                   result)
    out, err = result.GetOutput(), result.GetError()
    return out.split(" = ", 1)[1] if " = " in out else "no value: %r %r" % (out, err)


def expression_checks(debugger):
    """`p` and `expression` show what `frame variable` shows, whatever was shown before: LLDB
    14 types an expression's result with a copy of the program's type, which on a g++ build
    may lack members once other types have been shown."""
    for name in ("flags", "years", "at_entry"):
        run(debugger, "frame variable " + name)
    for expression, variable in (
            ("years", "years"), ("flags", "flags"), ("*years_pointer", "*years_pointer"),
            ("years_reference", "years"), ("years_pointer", "years_pointer"),
            ("at_entry", "at_entry"), ("read_only", "read_only"), ("at_end", "at_end"),
            ("singular", "singular"), ("*last_in_chain", "*last_in_chain"),
            ("*with_successor", "*with_successor"), ("taken", "taken"), ("words", "words"),
            ("&flags", "&flags")):
        wanted = printed(debugger, "frame variable " + variable)
        for command in ("p ", "expression -- "):
            expect(command + expression, printed(debugger, command + expression), wanted)
    for expression, summary in (("years", "HashMap with 6 entries in 5 buckets {"),
                                ("at_entry", "HashMapIterator in bucket 1 {"),
                                ("*last_in_chain", "HashMap node, last in its chain {")):
        expect("p %s begins with its summary" % expression,
               printed(debugger, "p " + expression).startswith(summary), True)


def checks(debugger, mode, dumps):
    frame = debugger.GetSelectedTarget().GetProcess().GetSelectedThread().GetSelectedFrame()
    if frame.GetFunctionName() != "main":
        frame = debugger.GetSelectedTarget().GetProcess().GetSelectedThread().GetFrameAtIndex(1)
        debugger.GetSelectedTarget().GetProcess().GetSelectedThread().SetSelectedFrame(1)
    years = frame.FindVariable("years")
    if not years.IsValid():
        failures.append("no variable years in frame %s, process state %s" % (
            frame.GetFunctionName(), debugger.GetSelectedTarget().GetProcess().GetState()))
        return
    expect("years' summary", years.GetSummary(), "HashMap with 6 entries in 5 buckets")
    expect("years' children", entries(years), [
        ("[0]", '"Treman"', "2021"), ("[1]", '"Rombek"', "2020"), ("[2]", '"Jorl"', "2019"),
        ("[3]", '"Belvo"', "2019"), ("[4]", '"Wendolo"', "2021"), ("[5]", '"Kavud"', "2020")])
    expect("flags", entries(frame.FindVariable("flags")),
           [("[0]", "'Z'", "false"), ("[1]", "'a'", "true"), ("[2]", "' '", "true")])
    lists = frame.FindVariable("lists")
    expect("lists", [name for name, _, _ in entries(lists)], ["[0]", "[1]"])
    expect("lists' first key", entries(lists)[0][1], '"none"')
    fractions = frame.FindVariable("fractions")
    expect("fractions' summary", fractions.GetSummary(), "HashMap with 123 entries in 200 buckets")
    expect("fractions' children", fractions.GetNumChildren(), 123)
    for name, summary in (("empty", "HashMap with 0 entries in 3 buckets"),
                          ("moved_from", "HashMap with 0 entries in 0 buckets"),
                          ("taken", "HashMap with 1 entry in 4 buckets")):
        expect(name, frame.FindVariable(name).GetSummary(), summary)
    expect("empty's children", frame.FindVariable("empty").GetNumChildren(), 0)
    million = frame.FindVariable("million")
    expect("a page of million", [million.GetChildAtIndex(n).GetChildMemberWithName("second")
                                 .GetValue() for n in (0, 1, 999)], ["0", "1", "999"])

    for name, summary, children in (
            ("at_entry", "HashMapIterator in bucket 1", [("[0]", '"Belvo"', "2019")]),
            ("read_only", "HashMapIterator in bucket 0", [("[0]", '"Treman"', "2021")]),
            ("at_end", "HashMapIterator at the end", []),
            ("singular", "singular HashMapIterator", [])):
        value = frame.FindVariable(name)
        expect(name, value.GetSummary(), summary)
        expect(name + "'s children", entries(value), children)
    node = frame.FindVariable("last_in_chain").Dereference()
    expect("a node", node.GetSummary(), "HashMap node, last in its chain")
    expect("a node's entry", entries(node), [("[0]", '"Belvo"', "2019")])

    for name in ("years", "fractions", "flags", "extremes", "wider", "words", "empty",
                 "moved_from", "many"):
        out, err = run(debugger, "hashmap-layout " + name)
        expect("hashmap-layout " + name + err, out, (dumps / (name + ".txt")).read_text())
    for name in ("years", "fractions", "flags", "extremes", "wider", "words", "empty",
                 "moved_from", "many", "piled", "collided", "halves", "grouped", "high_chars"):
        out, err = run(debugger, "hashmap-stats " + name)
        expect("hashmap-stats " + name + err, out, (dumps / (name + ".stats.txt")).read_text())
    for command, wanted in (
            ("hashmap-layout at_end", "hashmap-layout: at_end is not a HashMap"),
            ("hashmap-layout no_such_map", "hashmap-layout: no variable no_such_map here"),
            ("hashmap-layout", "usage: hashmap-layout EXPR, where EXPR is a HashMap"),
            ("hashmap-layout null_map", "hashmap-layout: null_map is a null pointer"),
            ("hashmap-stats null_map", "hashmap-stats: null_map is a null pointer"),
            ("hashmap-stats *null_map", "hashmap-stats: no variable *null_map here")):
        out, err = run(debugger, command)
        expect(command, err.startswith("error: " + wanted), True)
        expect(command + " writes nothing", out, "")
    if mode == "live":
        # On a core file LLDB 14 keeps an expression's result as a copy of its bytes, whose
        # members it reads wrongly for some types with either compiler: there, `frame
        # variable` is the command that shows a map, as docs/debugging.md says.
        expression_checks(debugger)
    out, err = run(debugger, "hashmap-layout *years_pointer")
    expect("hashmap-layout *years_pointer", out, (dumps / "years.txt").read_text())
    out, err = run(debugger, "hashmap-layout years_reference")
    expect("hashmap-layout years_reference", out, (dumps / "years.txt").read_text())


def corrupt_checks(debugger):
    """The maps gdb's corruption test overwrote, from the core of that process."""
    thread = debugger.GetSelectedTarget().GetProcess().GetSelectedThread()
    thread.SetSelectedFrame(1)
    frame = thread.GetSelectedFrame()
    rule = "-" * 29 + "\n"
    heading = "Printing debug information for your HashMap implementation\n"
    out, err = run(debugger, "hashmap-layout overlong_key")
    expect("overlong_key", out, rule + heading + "Size: 1      Buckets: 1      (load factor: 1) "
           "\n\n[  0]: -> <invalid std::string: length 16, capacity 15>:2019 /\n" + rule)
    out, err = run(debugger, "hashmap-layout long_key")
    expect("long_key", out, rule + heading + "Size: 1      Buckets: 1      (load factor: 1) \n\n"
           "[  0]: -> <invalid std::string: length 1099511627776, capacity 15>:2019 /\n" + rule)
    for name, wanted in (
            ("cycle", "the chain of bucket 1 runs in a cycle: the map is corrupt"),
            ("loop_back", "the chain of bucket 0 runs in a cycle: the map is corrupt"),
            ("unreadable", "Cannot access memory at address 0x8"),
            ("undercount", "the chains hold more than the map's 1 entry: the map is corrupt"),
            ("bad_table", "the bucket table is not valid (is the map constructed yet?)")):
        out, err = run(debugger, "hashmap-layout " + name)
        expect("hashmap-layout " + name, (out, err.strip()), ("", "error: hashmap-layout: " + wanted))
    cycle = frame.FindVariable("cycle")
    expect("cycle's summary", cycle.GetSummary(),
           "HashMap with 1152921504606846976 entries in 2 buckets")
    names = [cycle.GetChildAtIndex(n).GetName() for n in range(cycle.GetNumChildren(100))]
    expect("cycle's children end with the error", names, ["[0]", "[1]", "[error]"])
    expect("the error child", cycle.GetChildAtIndex(2).GetSummary(),
           '"<error reading variable: the chain of bucket 1 runs in a cycle: the map is corrupt>"')
    expect("undercount's children", frame.FindVariable("undercount").GetNumChildren(), 1)
    expect("bad_table", frame.FindVariable("bad_table").GetSummary(),
           "<error reading variable: the bucket table is not valid (is the map constructed yet?)>")


def __lldb_init_module(debugger, internal_dict):
    mode = os.environ["HASHMAP_LLDB_MODE"]
    subject = os.environ["HASHMAP_LLDB_SUBJECT"]
    dumps = pathlib.Path(os.environ["HASHMAP_LLDB_DUMPS"])
    debugger.SetAsync(False)
    target = debugger.CreateTarget(subject)
    if mode == "live":
        dumps.mkdir(parents=True, exist_ok=True)
        target.BreakpointCreateByName("stop_here")
        process = target.LaunchSimple([str(dumps)], None, os.getcwd())
    else:
        process = target.LoadCore(os.environ["HASHMAP_LLDB_CORE"])
    debugger.SetSelectedTarget(target)
    if not process.IsValid():
        failures.append("no process in %s mode" % mode)
    try:
        if mode == "corrupt":
            corrupt_checks(debugger)
        else:
            checks(debugger, mode, dumps)
    except Exception as error:  # pylint: disable=broad-except
        failures.append("the checks stopped: %r" % error)
    if mode == "live":
        run(debugger, "process kill")
    if failures:
        print("%d mismatches in %s mode:\n%s" % (len(failures), mode, "\n".join(failures)))
    else:
        print("all lldb checks passed in %s mode" % mode)
