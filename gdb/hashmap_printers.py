# gdb support for HashMap: pretty-printers for the map, its iterators and its nodes, and the
# command `hashmap-layout EXPR`, which prints the bucket layout as the map's debug() writes it.
# SPDX-License-Identifier: MIT
#
# gdb loads this file by itself from the `.debug_gdb_scripts` section that the library's headers
# put into every program built from them (see include/hashmap/gdb_printers.h, generated from this
# file by gdb/embed.py); it can also be loaded by hand with `source hashmap_printers.py`.
#
# Everything here reads the inferior's memory and nothing else: no function of the program is
# called, so the printers and the command work the same on a core file as on a live process. They
# rely on these members by name: HashMap's `element_count` and `buckets` (a std::vector of node
# pointers), the node's `entry` and `next`, and the iterator's `bucket_table`, `current` and
# `bucket_index`.

import math
import re
import struct

import gdb
import gdb.printing
import gdb.types

# Bucket heads are read from the inferior this many at a time, so that a large table costs a few
# memory reads rather than one per bucket, and a walk that stops early reads little of it.
_HEADS_PER_READ = 4096


def _counted(count, singular, plural):
    return "%d %s" % (count, singular if count == 1 else plural)


def _bucket_table(buckets):
    """The address of the first head, the type of a head (node*) and the number of buckets of
    a std::vector<node*>. A moved-from map's vector is empty."""
    impl = buckets["_M_impl"]
    start = impl["_M_start"]
    count = int(impl["_M_finish"] - start)
    if count < 0:
        raise gdb.GdbError("the bucket table is not valid (is the map constructed yet?)")
    return int(start), start.type.strip_typedefs().target(), count


def _pointer_format(pointer_type):
    """A struct format that decodes the inferior's pointers."""
    codes = {4: "I", 8: "Q"}
    size = pointer_type.sizeof
    if size not in codes:
        raise gdb.GdbError("pointers of %d bytes are not supported" % size)
    probe = gdb.Value(b"\x01" + b"\x00" * 3, gdb.lookup_type("unsigned int"))
    order = "<" if int(probe) == 1 else ">"
    return order + codes[size]


def _bucket_heads(buckets):
    """Yields (index, head address) for every non-empty bucket, lowest index first."""
    start, node_pointer, count = _bucket_table(buckets)
    if count == 0:
        return
    size = node_pointer.sizeof
    decode = struct.Struct(_pointer_format(node_pointer))
    inferior = gdb.selected_inferior()
    for first in range(0, count, _HEADS_PER_READ):
        taken = min(_HEADS_PER_READ, count - first)
        block = inferior.read_memory(start + first * size, taken * size).tobytes()
        for offset, (head,) in enumerate(decode.iter_unpack(block)):
            if head != 0:
                yield first + offset, head


def _walk(map_value):
    """Yields (bucket index, node value) in the map's walk order: buckets by increasing index,
    each chain from its head. Stops with an error past the map's size, so that a corrupt chain
    (a cycle, say) cannot keep gdb busy for ever."""
    buckets = map_value["buckets"]
    limit = int(map_value["element_count"])
    _, node_pointer, _ = _bucket_table(buckets)
    walked = 0
    for index, head in _bucket_heads(buckets):
        at = gdb.Value(head).cast(node_pointer)
        while int(at) != 0:
            walked += 1
            if walked > limit:
                raise gdb.GdbError(
                    "the chains hold more than the map's %d entries: the map is corrupt" % limit
                )
            node = at.dereference()
            yield index, node
            at = node["next"]


class HashMapPrinter:
    """HashMap<K, M, H>: its size and bucket count, then its entries in walk order."""

    def __init__(self, value):
        self.value = value

    def to_string(self):
        _, _, count = _bucket_table(self.value["buckets"])
        return "HashMap with %s in %s" % (
            _counted(int(self.value["element_count"]), "entry", "entries"),
            _counted(count, "bucket", "buckets"),
        )

    def children(self):
        for _, node in _walk(self.value):
            entry = node["entry"]
            yield "key", entry["first"]
            yield "value", entry["second"]

    def display_hint(self):
        return "map"


class HashMapIteratorPrinter:
    """HashMapIterator<Map, ReadOnly>: the entry it designates, the end position or singular."""

    def __init__(self, value):
        self.value = value

    def to_string(self):
        if int(self.value["bucket_table"]) == 0:
            return "singular HashMapIterator"
        if int(self.value["current"]) == 0:
            return "HashMapIterator at the end"
        return "HashMapIterator in bucket %d" % int(self.value["bucket_index"])

    def children(self):
        if int(self.value["bucket_table"]) != 0 and int(self.value["current"]) != 0:
            entry = self.value["current"].dereference()["entry"]
            yield "key", entry["first"]
            yield "value", entry["second"]

    def display_hint(self):
        return "map"


class HashMapNodePrinter:
    """HashMap<K, M, H>::node: its entry, and whether another node follows it on its chain."""

    def __init__(self, value):
        self.value = value

    def to_string(self):
        successor = int(self.value["next"])
        if successor == 0:
            return "HashMap node, last in its chain"
        return "HashMap node, followed by 0x%x" % successor

    def children(self):
        entry = self.value["entry"]
        yield "key", entry["first"]
        yield "value", entry["second"]

    def display_hint(self):
        return "map"


def build_pretty_printer():
    printer = gdb.printing.RegexpCollectionPrettyPrinter("hashmap")
    printer.add_printer("HashMap", r"^HashMap<.*>$", HashMapPrinter)
    printer.add_printer("HashMapIterator", r"^HashMapIterator<.*>$", HashMapIteratorPrinter)
    printer.add_printer("HashMap::node", r"^HashMap<.*>::node$", HashMapNodePrinter)
    return printer


# The layout, as debug() writes it to a stream in its freshly initialised format.

_STD_STRING = re.compile(r"^std::(__cxx11::)?basic_string<char, std::char_traits<char>, ")
_CHARACTERS = ("char", "signed char", "unsigned char")


def _string_bytes(value):
    """The bytes of a libstdc++ std::string, or None for a string of another layout."""
    fields = {field.name for field in value.type.strip_typedefs().fields()}
    if "_M_string_length" not in fields or "_M_dataplus" not in fields:
        return None
    length = int(value["_M_string_length"])
    if length == 0:
        return b""
    data = int(value["_M_dataplus"]["_M_p"])
    return gdb.selected_inferior().read_memory(data, length).tobytes()


def _float_text(number):
    # The stream prints with %g at precision 6, as Python's % operator does, but for the sign
    # of a NaN, which the C library shows and Python drops.
    if math.isnan(number):
        return "-nan" if math.copysign(1.0, number) < 0 else "nan"
    return "%g" % number


def _streamed(value):
    """The bytes `out << value` writes: exact for std::string and arithmetic types, and for any
    other type what gdb prints for it."""
    kind = value.type.strip_typedefs()
    if kind.code == gdb.TYPE_CODE_STRUCT and _STD_STRING.match(kind.tag or ""):
        text = _string_bytes(value)
        if text is not None:
            return text
    elif kind.code == gdb.TYPE_CODE_BOOL:
        return b"1" if bool(value) else b"0"
    elif kind.code == gdb.TYPE_CODE_INT:
        if kind.unqualified().name in _CHARACTERS:
            return bytes([int(value) & 0xFF])
        return b"%d" % int(value)
    elif kind.code == gdb.TYPE_CODE_CHAR:
        # char16_t, char32_t and the like reach the stream as integers.
        return b"%d" % int(value)
    elif kind.code == gdb.TYPE_CODE_FLT:
        return _float_text(float(value)).encode()
    return value.format_string(pretty_structs=False, pretty_arrays=False).encode()


def _single(number):
    """`number` rounded to single precision."""
    return struct.unpack("f", struct.pack("f", number))[0]


def layout_bytes(map_value):
    """The bytes map.debug(out) writes, read from the inferior's memory."""
    size = int(map_value["element_count"])
    _, _, count = _bucket_table(map_value["buckets"])
    # The map divides in single precision. The quotient of two floats, taken in double precision
    # and then rounded to single, is the correctly rounded single-precision quotient.
    load_factor = _single(_single(size) / _single(count)) if count != 0 else 0.0
    rule = b"-" * 29 + b"\n"
    out = [
        rule,
        b"Printing debug information for your HashMap implementation\n",
        b"Size: %d%15s%d%20s%s) \n\n" % (size, b"Buckets: ", count, b"(load factor: ",
                                       (b"%.2g" % load_factor)),
    ]
    chains = {}
    for index, node in _walk(map_value):
        entry = node["entry"]
        chains.setdefault(index, []).append(
            b" -> " + _streamed(entry["first"]) + b":" + _streamed(entry["second"])
        )
    for index in range(count):
        out.append(b"[%3d]:" % index + b"".join(chains.get(index, ())) + b" /\n")
    out.append(rule)
    return b"".join(out)


def _as_map(value, expression):
    """`value`, or what it points or refers to, if that is a HashMap."""
    kind = value.type.strip_typedefs()
    if kind.code in (gdb.TYPE_CODE_PTR, gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
        if kind.code == gdb.TYPE_CODE_PTR and int(value) == 0:
            raise gdb.GdbError("hashmap-layout: %s is a null pointer" % expression)
        value = value.referenced_value()
    tag = gdb.types.get_basic_type(value.type).tag or ""
    if not re.match(r"^HashMap<.*>$", tag):
        raise gdb.GdbError(
            "hashmap-layout: %s is not a HashMap: its type is %s" % (expression, value.type)
        )
    return value


class HashMapLayoutCommand(gdb.Command):
    """Print a HashMap's bucket layout, as its debug() member writes it.

Usage: hashmap-layout EXPR

EXPR is a HashMap, or a pointer or reference to one. The text is read from memory, without
calling any function of the program, so this also works on a core file. Keys and values that
are std::string or arithmetic types appear as the map prints them; others as gdb prints them.
NUL bytes and bytes that are not UTF-8 are shown as \\xNN escapes."""

    def __init__(self):
        super().__init__("hashmap-layout", gdb.COMMAND_DATA, gdb.COMPLETE_EXPRESSION)

    def invoke(self, argument, from_tty):
        expression = argument.strip()
        if not expression:
            raise gdb.GdbError("usage: hashmap-layout EXPR, where EXPR is a HashMap")
        try:
            value = _as_map(gdb.parse_and_eval(expression), expression)
            text = layout_bytes(value)
        except gdb.error as error:
            # An unknown name or unreadable memory: gdb's own message, without a traceback.
            raise gdb.GdbError("hashmap-layout: %s" % error) from None
        # gdb.write takes text without NULs: the one departure from the map's own bytes.
        gdb.write(text.decode("utf-8", "backslashreplace").replace("\0", "\\x00"))


gdb.printing.register_pretty_printer(gdb.current_objfile(), build_pretty_printer(), replace=True)
HashMapLayoutCommand()
