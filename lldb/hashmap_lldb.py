# LLDB support for HashMap: summaries and children for the map, its iterators and its nodes, and
# the commands `hashmap-layout EXPR` and `hashmap-stats EXPR`, which print what the map's debug()
# and the library's write_layout_report(layout_stats(map)) write, byte for byte.
# SPDX-License-Identifier: MIT
#
# Load it with `command script import /some/prefix/share/hashmap/lldb/hashmap_lldb.py`, or put
# that line in ~/.lldbinit. hashmap_common.py must sit beside it (it is installed there).
#
# Everything here reads the process's memory through SBValue and SBProcess.ReadMemory: no
# expression is evaluated in the program, so a core file works as a live process does. The
# members it relies on are those gdb's script names; std::vector and std::string must be
# libstdc++'s (the default on Linux with both compilers), and other layouts are refused in one
# line.

import os
import re
import struct
import sys

import lldb

_HERE = os.path.dirname(os.path.abspath(__file__))
for _where in (_HERE, os.path.join(os.path.dirname(_HERE), "gdb")):  # installed, or the sources
    if os.path.exists(os.path.join(_where, "hashmap_common.py")) and _where not in sys.path:
        sys.path.insert(0, _where)
from hashmap_common import (  # noqa: E402
    LONGEST_STRING,
    MASK64,
    CorruptMap,
    CycleCheck,
    chain_heads,
    counted,
    float_text,
    hash_bytes,
    layout_text,
    single,
    stats_text,
)

_MAP = r"^HashMap<.+>$"
_ITERATOR = r"^HashMapIterator<.+>$"
_NODE = r"^HashMap<.+>::node$"
_STD_STRING = re.compile(r"^std::(__cxx11::)?basic_string<char, std::char_traits<char>, ")
_HEADS_PER_READ = 4096
_CHARACTERS = ("char", "signed char", "unsigned char")


def _fields(kind):
    kind = kind.GetCanonicalType()
    return {kind.GetFieldAtIndex(i).GetName(): kind.GetFieldAtIndex(i)
            for i in range(kind.GetNumberOfFields())}


# LLDB 14 types the result of an expression (`p`, `expression`) with a copy of the program's
# type made for the expression; for g++'s description of class templates the copy may lack
# members, or hold members whose own types lack theirs (a std::string without its length),
# depending on what was shown before. `frame variable` shows the program's own types, and the
# formatters read an expression's result through the program's type of the same name.
_PROGRAM_TYPES = {}  # (module path, UUID) -> {name: type}, for the names that start "HashMap"


def _program_type(target, name):
    """The program's own description of the type called `name`, or None."""
    found = target.FindFirstType(name)
    if found.IsValid() and found.GetNumberOfFields() > 0:
        return found
    # LLDB names g++'s class templates after their template arguments, not as the debug
    # information does, so a lookup by name misses those; all of a module's types are listed
    # once instead.
    for module in target.module_iter():
        key = (str(module.GetFileSpec()), module.GetUUIDString())
        if key not in _PROGRAM_TYPES:
            listed = module.GetTypes(lldb.eTypeClassClass | lldb.eTypeClassStruct)
            named = {}
            for index in range(listed.GetSize()):
                kind = listed.GetTypeAtIndex(index)
                if kind.GetName().startswith("HashMap") and kind.GetNumberOfFields() > 0:
                    named.setdefault(kind.GetName(), kind)
            _PROGRAM_TYPES[key] = named
        if name in _PROGRAM_TYPES[key]:
            return _PROGRAM_TYPES[key][name]
    return None


def _described(value):
    """`value` without its synthetic children, typed as the program describes its type."""
    raw = value.GetNonSyntheticValue()
    pointer = raw.GetType().IsPointerType() and raw.GetValueAsUnsigned() != 0
    if pointer or raw.GetType().IsReferenceType():  # a summary is asked of these too
        raw = raw.Dereference().GetNonSyntheticValue()
    kind = _program_type(raw.GetTarget(), raw.GetType().GetUnqualifiedType().GetName()) or \
        _program_type(raw.GetTarget(), raw.GetType().GetCanonicalType().GetUnqualifiedType()
                      .GetName())
    if kind is None or kind == raw.GetType().GetUnqualifiedType():
        return raw
    address = raw.GetLoadAddress()
    if address == lldb.LLDB_INVALID_ADDRESS:
        # A result held by LLDB alone, as on a core file: a value made from its bytes reads
        # its members wrongly in LLDB 14, so it is read as it is.
        return raw
    return raw.CreateValueFromAddress(raw.GetName(), address, kind).GetNonSyntheticValue()


def _member(value, name):
    found = value.GetNonSyntheticValue().GetChildMemberWithName(name)
    if not found.IsValid():
        raise CorruptMap("%s has no member %s" % (value.GetTypeName(), name))
    return found


class _Map:
    """What a map's memory says, read without running the program."""

    def __init__(self, value):
        self.value = _described(value)
        self.process = self.value.GetProcess()
        self.size = _member(self.value, "element_count").GetValueAsUnsigned()
        impl = _member(self.value, "buckets").GetNonSyntheticValue().GetChildMemberWithName(
            "_M_impl")
        if not impl.IsValid():
            raise CorruptMap("the bucket table is a std::vector of a standard library other than "
                             "libstdc++, whose layout this script does not know")
        start = impl.GetChildMemberWithName("_M_start")
        finish = impl.GetChildMemberWithName("_M_finish").GetValueAsUnsigned()
        self.start = start.GetValueAsUnsigned()
        self.pointer_size = start.GetType().GetByteSize()
        if finish < self.start:
            raise CorruptMap("the bucket table is not valid (is the map constructed yet?)")
        self.count = (finish - self.start) // self.pointer_size
        self.node_type = start.GetType().GetPointeeType().GetPointeeType()
        node = _fields(self.node_type)
        self.next_offset = node["next"].GetOffsetInBytes()
        self.entry_offset = node["entry"].GetOffsetInBytes()
        self.entry_type = node["entry"].GetType()
        pair = _fields(self.entry_type)
        self.key, self.mapped = pair["first"], pair["second"]
        little = self.process.GetByteOrder() == lldb.eByteOrderLittle
        self.order = "<" if little else ">"
        self.pointer = struct.Struct(self.order + {4: "I", 8: "Q"}[self.pointer_size])

    def read(self, address, length):
        error = lldb.SBError()
        data = self.process.ReadMemory(address, length, error) if length else b""
        if error.Fail():
            raise CorruptMap("Cannot access memory at address 0x%x" % address)
        return data

    def walk(self, stop_at_size=False):
        """(bucket index, node address, node bytes) in walk order, bounded by the size and by
        each chain's cycle check."""
        node_size = self.node_type.GetByteSize()
        walked = 0
        for first in range(0, self.count, _HEADS_PER_READ):
            if stop_at_size and walked >= self.size:
                return
            taken = min(_HEADS_PER_READ, self.count - first)
            heads = self.read(self.start + first * self.pointer_size, taken * self.pointer_size)
            for offset, at in enumerate(chain_heads(self.pointer, heads)):
                index = first + offset
                cycle = CycleCheck(at, index)
                while at != 0:
                    walked += 1
                    if walked > self.size:
                        raise CorruptMap("the chains hold more than the map's %s: the map is "
                                         "corrupt" % counted(self.size, "entry", "entries"))
                    block = self.read(at, node_size)
                    yield index, at, block
                    if stop_at_size and walked == self.size:
                        return
                    (at,) = self.pointer.unpack_from(block, self.next_offset)
                    cycle.step(at)

    def entry_at(self, address, name):
        return self.value.CreateValueFromAddress(name, address + self.entry_offset,
                                                 self.entry_type)

    # The bytes `out << x` writes for a key or mapped value, decoded from its node's bytes.
    def text_of(self, member, block, address):
        kind = member.GetType().GetCanonicalType()
        offset = self.entry_offset + member.GetOffsetInBytes()
        size = kind.GetByteSize()
        name = kind.GetUnqualifiedType().GetName()
        if _STD_STRING.match(name):
            return self.string_at(kind, offset, block, address)
        basic = kind.GetBasicType()
        raw = block[offset : offset + size]
        if basic == lldb.eBasicTypeBool:
            return b"1" if any(raw) else b"0"
        if name in _CHARACTERS:
            return raw
        if kind.GetTypeFlags() & lldb.eTypeIsFloat:
            if size in (4, 8):
                return float_text(struct.unpack(self.order + ("f" if size == 4 else "d"), raw)[0])
            return float_text(_extended(raw))
        if kind.GetTypeFlags() & lldb.eTypeIsInteger or kind.GetTypeFlags() & lldb.eTypeIsEnumeration:
            signed = bool(kind.GetTypeFlags() & lldb.eTypeIsSigned)
            return b"%d" % int.from_bytes(raw, "little" if self.order == "<" else "big",
                                          signed=signed)
        shown = self.value.CreateValueFromAddress("x", address + offset, member.GetType())
        return (shown.GetSummary() or shown.GetValue() or "").encode()

    def string_at(self, kind, offset, block, address):
        fields = _fields(kind)
        data_offset = offset + fields["_M_dataplus"].GetOffsetInBytes()
        length_offset = offset + fields["_M_string_length"].GetOffsetInBytes()
        union = [f for f in fields.values()
                 if f.GetType().GetCanonicalType().GetTypeClass() == lldb.eTypeClassUnion]
        local_offset = offset + union[0].GetOffsetInBytes()
        local_capacity = _fields(union[0].GetType())["_M_local_buf"].GetType().GetByteSize() - 1
        (data,) = self.pointer.unpack_from(block, data_offset)
        (length,) = self.pointer.unpack_from(block, length_offset)
        if data == address + local_offset:
            capacity = local_capacity
        else:
            (capacity,) = self.pointer.unpack_from(block, local_offset)
        if length > capacity or length > LONGEST_STRING:
            return b"<invalid std::string: length %d, capacity %d>" % (length, capacity)
        inside = data - address
        if 0 <= inside and inside + length <= len(block):
            return block[inside : inside + length]
        return self.read(data, length)

    def key_hash(self, block, address):
        """The key's std::hash value, for integer and std::string keys."""
        kind = self.key.GetType().GetCanonicalType()
        text = self.text_of(self.key, block, address)
        if _STD_STRING.match(kind.GetUnqualifiedType().GetName()):
            return hash_bytes(text)
        if kind.GetUnqualifiedType().GetName() in _CHARACTERS or \
                kind.GetBasicType() == lldb.eBasicTypeBool:
            offset = self.entry_offset + self.key.GetOffsetInBytes()
            signed = kind.GetTypeFlags() & lldb.eTypeIsSigned
            return int.from_bytes(block[offset : offset + 1], "little", signed=bool(signed)) & MASK64
        return int(text) & MASK64

    def hashable(self):
        hasher = self.value.GetType().GetCanonicalType().GetTemplateArgumentType(2)
        kind = self.key.GetType().GetCanonicalType()
        integer = kind.GetTypeFlags() & lldb.eTypeIsInteger
        return (hasher.GetName().startswith("std::hash<")
                and (integer or _STD_STRING.match(kind.GetUnqualifiedType().GetName())))


def _extended(raw):
    """An x87 80-bit long double (in 16 bytes) as a Python float."""
    mantissa = int.from_bytes(raw[0:8], "little")
    exponent_sign = int.from_bytes(raw[8:10], "little")
    sign = -1.0 if exponent_sign & 0x8000 else 1.0
    exponent = exponent_sign & 0x7FFF
    if exponent == 0x7FFF:
        return sign * float("inf") if mantissa << 1 == 0 else float("nan") * sign
    if exponent == 0 and mantissa == 0:
        return sign * 0.0
    return sign * mantissa * 2.0 ** (exponent - 16383 - 63)


def map_summary(value, internal_dict):
    try:
        found = _Map(value)
        return "HashMap with %s in %s" % (counted(found.size, "entry", "entries"),
                                          counted(found.count, "bucket", "buckets"))
    except (CorruptMap, KeyError, struct.error) as error:
        return "<error reading variable: %s>" % error


def iterator_summary(value, internal_dict):
    raw = _described(value)
    if raw.GetChildMemberWithName("bucket_table").GetValueAsUnsigned() == 0:
        return "singular HashMapIterator"
    if raw.GetChildMemberWithName("current").GetValueAsUnsigned() == 0:
        return "HashMapIterator at the end"
    return "HashMapIterator in bucket %d" % raw.GetChildMemberWithName(
        "bucket_index").GetValueAsUnsigned()


def node_summary(value, internal_dict):
    successor = _described(value).GetChildMemberWithName("next").GetValueAsUnsigned()
    if successor == 0:
        return "HashMap node, last in its chain"
    return "HashMap node, followed by 0x%x" % successor


class MapChildren:
    """The entries, in walk order, read as they are asked for: a million entries open at once."""

    def __init__(self, value, internal_dict):
        self.value = value
        self.update()

    def update(self):
        self.found = None
        self.addresses = []
        self.walk = None
        self.error = None
        try:
            self.found = _Map(self.value)
            self.walk = self.found.walk(stop_at_size=True)
        except (CorruptMap, KeyError, struct.error) as error:
            self.error = str(error)
        return False

    def read_up_to(self, count):
        while self.walk is not None and len(self.addresses) < count:
            try:
                self.addresses.append(next(self.walk)[1])
            except StopIteration:
                self.walk = None
            except (CorruptMap, struct.error) as error:
                self.walk, self.error = None, str(error)

    def num_children(self, max_count=None):
        if self.found is None:
            return 0
        wanted = self.found.size if max_count is None else min(self.found.size, max_count)
        self.read_up_to(wanted)
        return len(self.addresses) + (1 if self.error and self.walk is None else 0)

    def get_child_at_index(self, index):
        self.read_up_to(index + 1)
        if index < len(self.addresses):
            return self.found.entry_at(self.addresses[index], "[%d]" % index)
        if self.error:
            # A char array made from the message's bytes: nothing is evaluated in the program.
            text = "<error reading variable: %s>" % self.error
            process = self.value.GetProcess()
            data = lldb.SBData.CreateDataFromCString(process.GetByteOrder(),
                                                     process.GetAddressByteSize(), text)
            kind = self.value.GetTarget().GetBasicType(lldb.eBasicTypeChar).GetArrayType(
                len(text))
            return self.value.CreateValueFromData("[error]", data, kind)
        return None

    def get_child_index(self, name):
        match = re.match(r"^\[(\d+)\]$", name)
        return int(match.group(1)) if match else -1

    def has_children(self):
        return True


class _SingleEntry:
    """The one entry an iterator designates or a node holds."""

    def __init__(self, value, internal_dict):
        self.value = value
        self.update()

    def entry(self):
        return None

    def update(self):
        self.child = self.entry()
        return False

    def num_children(self, max_count=None):
        return 1 if self.child is not None and self.child.IsValid() else 0

    def get_child_at_index(self, index):
        return self.child if index == 0 else None

    def get_child_index(self, name):
        return 0 if name == "[0]" else -1

    def has_children(self):
        return True


class IteratorChildren(_SingleEntry):
    def entry(self):
        raw = _described(self.value)
        current = raw.GetChildMemberWithName("current")
        if raw.GetChildMemberWithName("bucket_table").GetValueAsUnsigned() == 0 or \
                current.GetValueAsUnsigned() == 0:
            return None
        entry = current.Dereference().GetNonSyntheticValue().GetChildMemberWithName("entry")
        return entry.CreateValueFromAddress("[0]", entry.GetLoadAddress(), entry.GetType())


class NodeChildren(_SingleEntry):
    def entry(self):
        entry = _described(self.value).GetChildMemberWithName("entry")
        return entry.CreateValueFromAddress("[0]", entry.GetLoadAddress(), entry.GetType())


def _map_of(debugger, expression, command):
    """The HashMap that `expression` (a variable path: a map, or a pointer or reference to one)
    names in the selected frame, read without evaluating anything in the program."""
    if not expression:
        raise CorruptMap("usage: %s EXPR, where EXPR is a HashMap" % command)
    frame = debugger.GetSelectedTarget().GetProcess().GetSelectedThread().GetSelectedFrame()
    value = frame.GetValueForVariablePath(expression)
    if not value.IsValid() or value.GetError().Fail():
        raise CorruptMap("%s: no variable %s here" % (command, expression))
    kind = value.GetType().GetCanonicalType()
    if kind.IsPointerType() or kind.IsReferenceType():
        if kind.IsPointerType() and value.GetValueAsUnsigned() == 0:
            raise CorruptMap("%s: %s is a null pointer" % (command, expression))
        value = value.Dereference()
    name = value.GetType().GetCanonicalType().GetUnqualifiedType().GetName()
    if not re.match(_MAP, name):
        raise CorruptMap("%s: %s is not a HashMap: its type is %s"
                         % (command, expression, value.GetTypeName()))
    return _Map(value)


def _run(command, debugger, expression, result, make):
    try:
        text = make(_map_of(debugger, expression.strip(), command))
        result.write(text.decode("utf-8", "backslashreplace").replace("\0", "\\x00"))
    except Exception as error:  # pylint: disable=broad-except
        message = str(error)
        if not message.startswith(command + ": ") and not message.startswith("usage: "):
            message = command + ": " + message
        result.SetError(message)


def layout_command(debugger, expression, result, internal_dict):
    """Print a HashMap's bucket layout, as its debug() member writes it. Usage: hashmap-layout
    EXPR, EXPR a variable path naming a HashMap or a pointer or reference to one."""
    _run("hashmap-layout", debugger, expression, result, lambda found: layout_text(
        found.size, found.count,
        ((index, found.text_of(found.key, block, address),
          found.text_of(found.mapped, block, address))
         for index, address, block in found.walk())))


def stats_command(debugger, expression, result, internal_dict):
    """Print a HashMap's layout report, as write_layout_report(out, layout_stats(map)) writes
    it, for maps hashed by std::hash of an integer or of std::string. Usage: hashmap-stats
    EXPR."""

    def report(found):
        if found.size and not found.hashable():
            raise CorruptMap("the map's hasher or keys are not std::hash of an integer or of "
                             "std::string, whose hashes this script can compute")
        lengths = [0] * found.count
        hashes = []
        for index, address, block in found.walk():
            lengths[index] += 1
            hashes.append(found.key_hash(block, address))
        return stats_text(found.size, found.count, lengths, hashes)

    _run("hashmap-stats", debugger, expression, result, report)


def __lldb_init_module(debugger, internal_dict):
    module = __name__
    for command in (
        "type summary add -w hashmap -e -F %s.map_summary -x '%s'" % (module, _MAP),
        "type synthetic add -w hashmap -l %s.MapChildren -x '%s'" % (module, _MAP),
        "type summary add -w hashmap -e -F %s.iterator_summary -x '%s'" % (module, _ITERATOR),
        "type synthetic add -w hashmap -l %s.IteratorChildren -x '%s'" % (module, _ITERATOR),
        "type summary add -w hashmap -e -F %s.node_summary -x '%s'" % (module, _NODE),
        "type synthetic add -w hashmap -l %s.NodeChildren -x '%s'" % (module, _NODE),
        "type category enable hashmap",
        "command script add -f %s.layout_command hashmap-layout" % module,
        "command script add -f %s.stats_command hashmap-stats" % module,
    ):
        debugger.HandleCommand(command)
