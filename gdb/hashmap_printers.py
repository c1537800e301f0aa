# gdb support for HashMap: pretty-printers for the map, its iterators and its nodes, and the
# command `hashmap-layout EXPR`, which prints the bucket layout as the map's debug() writes it.
# SPDX-License-Identifier: MIT
#
# gdb loads this file by itself from the `.debug_gdb_scripts` section that the library's headers
# put into every program built from them (see include/hashmap/detail/gdb_printers.h, generated from this
# file by gdb/embed.py); it can also be loaded by hand with `source hashmap_printers.py`.
#
# Everything here reads the inferior's memory and nothing else: no function of the program is
# called, so the printers and the command work the same on a core file as on a live process. They
# rely on these members by name: HashMap's `element_count` and `buckets` (a std::vector of node
# pointers), the node's `entry` and `next`, and the iterator's `bucket_table`, `current` and
# `bucket_index`; and on the internals of libstdc++, GCC's standard library and the default of
# both GCC and clang on Linux: std::vector's `_M_impl._M_start` and `_M_finish`, std::string's
# `_M_dataplus._M_p`, `_M_string_length` and `_M_local_buf`. Under another standard library they
# stop with one message that says so.

import re
import struct

import gdb
import gdb.printing
import gdb.types
import gdb.xmethod

# What the scripts of both debuggers share. Embedded in a program, its text comes first in the
# section (see gdb/embed.py); sourced from a file, it is the module beside this one.
if "layout_text" not in globals():
    import os
    import sys

    # This file's own name: __file__ may be the outer script's when one script sources another.
    sys.path.insert(0, os.path.dirname(os.path.abspath(sys._getframe().f_code.co_filename)))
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

# Bucket heads are read from the inferior this many at a time, so that a large table costs a few
# memory reads rather than one per bucket, and a walk that stops early reads little of it.
_HEADS_PER_READ = 4096


def _bucket_table(buckets):
    """The address of the first head, the type of a head (node*) and the number of buckets of
    a std::vector<node*>. A moved-from map's vector is empty."""
    try:
        impl = buckets["_M_impl"]
        start = impl["_M_start"]
        finish = impl["_M_finish"]
    except gdb.error:
        raise gdb.GdbError(
            "the bucket table is a std::vector of a standard library other than libstdc++, "
            "whose layout this script does not know"
        ) from None
    count = int(finish - start)
    if count < 0:
        raise gdb.GdbError("the bucket table is not valid (is the map constructed yet?)")
    return int(start), start.type.strip_typedefs().target(), count


def _byte_order():
    """"<" or ">": how the inferior orders the bytes of a number."""
    probe = gdb.Value(b"\x01" + b"\x00" * 3, gdb.lookup_type("unsigned int"))
    return "<" if int(probe) == 1 else ">"


def _pointer_struct(pointer_type, order):
    """A struct that decodes one of the inferior's pointers."""
    codes = {4: "I", 8: "Q"}
    if pointer_type.sizeof not in codes:
        raise gdb.GdbError("pointers of %d bytes are not supported" % pointer_type.sizeof)
    return struct.Struct(order + codes[pointer_type.sizeof])


class _Memory:
    """Reads the inferior's memory a block at a time and keeps the blocks it read, so that nodes
    allocated side by side, as a map's nodes mostly are, cost one read between them. Blocks are
    small, so that a walk that jumps about the heap reads little it does not use, and up to 64
    MiB of them are kept, which holds the nodes of a few million entries."""

    _PAGE = 1024
    _PAGES_KEPT = 65536

    def __init__(self):
        self.inferior = gdb.selected_inferior()
        self.pages = {}

    def read(self, address, length):
        page = address - address % self._PAGE
        if address + length > page + self._PAGE:
            return self.inferior.read_memory(address, length).tobytes()
        block = self.pages.get(page)
        if block is None:
            if len(self.pages) >= self._PAGES_KEPT:
                self.pages.clear()
            try:
                block = self.inferior.read_memory(page, self._PAGE).tobytes()
            except gdb.MemoryError:
                # Part of the block is unreadable: read just what was asked, so that an error
                # names its address.
                return self.inferior.read_memory(address, length).tobytes()
            self.pages[page] = block
        start = address - page
        return block[start : start + length]


def _fields(kind):
    return {field.name: field for field in kind.strip_typedefs().fields()}


def _walk(map_value, stop_at_size=False):
    """Yields (bucket index, node address, node bytes) in the map's walk order: buckets by
    increasing index, each chain from its head. Each node is read from memory once. With
    `stop_at_size`, stops once it has found the map's size() entries. Raises CorruptMap past the
    map's size, or when a chain runs in a cycle (Brent's method, which needs no memory, finds
    one whatever the size says), so that corrupt memory cannot keep gdb busy for ever."""
    start, node_pointer, count = _bucket_table(map_value["buckets"])
    limit = int(map_value["element_count"])
    node_size = node_pointer.target().sizeof
    pointer = _pointer_struct(node_pointer, _byte_order())
    next_offset = _fields(node_pointer.target())["next"].bitpos // 8
    inferior = gdb.selected_inferior()
    memory = _Memory()
    walked = 0
    for first in range(0, count, _HEADS_PER_READ):
        if stop_at_size and walked >= limit:
            return
        taken = min(_HEADS_PER_READ, count - first)
        heads = inferior.read_memory(start + first * pointer.size, taken * pointer.size)
        for offset, at in enumerate(chain_heads(pointer, heads.tobytes())):
            index = first + offset
            cycle = CycleCheck(at, index)
            while at != 0:
                walked += 1
                if walked > limit:
                    raise CorruptMap(
                        "the chains hold more than the map's %s: the map is corrupt"
                        % counted(limit, "entry", "entries")
                    )
                block = memory.read(at, node_size)
                yield index, at, block
                if stop_at_size and walked == limit:
                    return
                (at,) = pointer.unpack_from(block, next_offset)
                cycle.step(at)


def _entries(map_value):
    """Yields the entry (a std::pair value) of every node, in walk order, up to size()."""
    node_pointer = _bucket_table(map_value["buckets"])[1]
    for _, address, _ in _walk(map_value, stop_at_size=True):
        yield gdb.Value(address).cast(node_pointer).dereference()["entry"]


def _error_text(error):
    """An error as gdb shows a value it cannot read, in place of the value."""
    return "<error reading variable: %s>" % error


def _errors_as_children(children):
    """`children`, then, should reading them fail, one marked entry that says why, as the last
    child, instead of an exception that would end the printing with a traceback line."""
    try:
        yield from children
    except (gdb.error, gdb.GdbError, ValueError, OverflowError, struct.error) as error:
        yield "[error]", "[error]"
        yield "[error reason]", _error_text(error)


def _key_and_value(entry, position=0):
    """The children gdb's map hint expects for the `position`-th std::pair entry: its key, then
    its value. Their names are unique, as the machine interface (which IDEs drive) names a
    child's variable object after them."""
    yield "[%d]" % (2 * position), entry["first"]
    yield "[%d]" % (2 * position + 1), entry["second"]


class _EntryPrinter:
    """What the three printers share: the value printed, and children shown as a map."""

    def __init__(self, value):
        self.value = value

    def display_hint(self):
        return "map"


class HashMapPrinter(_EntryPrinter):
    """HashMap<K, M, H>: its size and bucket count, then its entries in walk order."""

    def to_string(self):
        try:
            _, _, count = _bucket_table(self.value["buckets"])
            return "HashMap with %s in %s" % (
                counted(int(self.value["element_count"]), "entry", "entries"),
                counted(count, "bucket", "buckets"),
            )
        except (gdb.error, gdb.GdbError) as error:
            return _error_text(error)

    def children(self):
        try:
            _bucket_table(self.value["buckets"])
        except (gdb.error, gdb.GdbError):
            return iter(())  # to_string says why
        return _errors_as_children(
            child
            for position, entry in enumerate(_entries(self.value))
            for child in _key_and_value(entry, position)
        )


class HashMapIteratorPrinter(_EntryPrinter):
    """HashMapIterator<Map, ReadOnly>: the entry it designates, the end position or singular."""

    def to_string(self):
        try:
            if int(self.value["bucket_table"]) == 0:
                return "singular HashMapIterator"
            if int(self.value["current"]) == 0:
                return "HashMapIterator at the end"
            return "HashMapIterator in bucket %d" % int(self.value["bucket_index"])
        except gdb.error as error:
            return _error_text(error)

    def children(self):
        def designated():
            if int(self.value["bucket_table"]) != 0 and int(self.value["current"]) != 0:
                yield from _key_and_value(self.value["current"].dereference()["entry"])

        return _errors_as_children(designated())


class HashMapNodePrinter(_EntryPrinter):
    """HashMap<K, M, H>::node: its entry, and whether another node follows it on its chain."""

    def to_string(self):
        try:
            successor = int(self.value["next"])
        except gdb.error as error:
            return _error_text(error)
        if successor == 0:
            return "HashMap node, last in its chain"
        return "HashMap node, followed by 0x%x" % successor

    def children(self):
        return _errors_as_children(_key_and_value(self.value["entry"]))


# Methods gdb can call on a map without running the program (xmethods): what `p map.size()` asks
# for works on a core file and in a program where the member was never instantiated.

def _is_std_string(kind):
    return bool(_STD_STRING.match(kind.strip_typedefs().tag or ""))


def _string_bytes(value):
    """The bytes of a libstdc++ std::string value, refused as the layout shows them invalid:
    longer than its capacity or than LONGEST_STRING."""
    length = int(value["_M_string_length"])
    data = int(value["_M_dataplus"]["_M_p"])
    where = "" if value.address is None else " at 0x%x" % int(value.address)
    if value.address is None:
        capacity = None  # a copy, whose short form's bytes are no longer where it points
    elif data == int(value["_M_local_buf"].address):
        capacity = value["_M_local_buf"].type.sizeof - 1
    else:
        capacity = int(value["_M_allocated_capacity"])
    if length > LONGEST_STRING or (capacity is not None and length > capacity):
        raise CorruptMap("the std::string%s is not valid: length %d%s" % (
            where, length, "" if capacity is None else ", capacity %d" % capacity))
    return gdb.selected_inferior().read_memory(data, length).tobytes() if length else b""


def _argument_bytes(value):
    """The bytes of a string argument: a std::string, or a NUL-terminated char pointer or
    array."""
    kind = value.type.strip_typedefs()
    if kind.code == gdb.TYPE_CODE_REF:
        value, kind = value.referenced_value(), kind.target().strip_typedefs()
    if _is_std_string(kind):
        return _string_bytes(value)
    if kind.code != gdb.TYPE_CODE_ARRAY:
        value = value.cast(gdb.lookup_type("char").const().pointer())  # 0 converts, as in C++
        if int(value) == 0:
            raise gdb.GdbError("basic_string: construction from null is not valid")
    return value.string(encoding="latin-1").encode("latin-1")


class _MapMethod(gdb.xmethod.XMethodWorker):
    def __init__(self, function, result, argument=None):
        super().__init__()
        self.function = function
        self.result = result
        self.argument = argument

    def get_arg_types(self):
        return self.argument

    def get_result_type(self, *args):
        return self.result

    def __call__(self, this, *args):
        if len(args) < (0 if self.argument is None else 1):
            raise gdb.GdbError("Too few arguments in function call.")  # gdb's own words
        try:
            return self.function(
                this.dereference() if this.type.code == gdb.TYPE_CODE_PTR else this, *args)
        except (gdb.error, CorruptMap, OverflowError, struct.error) as error:
            # One line, whatever failed: gdb shows it after the words it puts before any
            # method's error.
            raise gdb.GdbError(str(error)) from None


def _chain_keys(map_value, index):
    """The node addresses and bytes of chain `index`, bounded as the walk is: by the map's size
    and by the chain's cycle check."""
    start, node_pointer, _ = _bucket_table(map_value["buckets"])
    pointer = _pointer_struct(node_pointer, _byte_order())
    slot = gdb.selected_inferior().read_memory(start + index * pointer.size, pointer.size)
    head = next(chain_heads(pointer, slot.tobytes()))
    next_offset = _fields(node_pointer.target())["next"].bitpos // 8
    limit = int(map_value["element_count"])
    memory = _Memory()
    at, seen, cycle = head, 0, CycleCheck(head, index)
    while at != 0:
        seen += 1
        if seen > limit:
            raise CorruptMap("the chain of bucket %d holds more than the map's %s: the map is "
                             "corrupt" % (index, counted(limit, "entry", "entries")))
        block = memory.read(at, node_pointer.target().sizeof)
        yield at, block
        (at,) = pointer.unpack_from(block, next_offset)
        cycle.step(at)


class HashMapMethods(gdb.xmethod.XMethodMatcher):
    """size(), empty(), bucket_count(), load_factor() and bucket_size(i) of any HashMap, and
    contains(key), count(key), at(key), find(key) and bucket(key) where the map hashes with
    std::hash and its keys are integers or std::string, whose hash this script computes as
    libstdc++ does."""

    def __init__(self):
        super().__init__("HashMap")

    def match(self, class_type, method_name):
        kind = class_type.strip_typedefs().unqualified()
        if not re.match(r"^HashMap<.*>$", kind.tag or ""):
            return None
        size_type = gdb.lookup_type("unsigned long")
        bool_type = gdb.lookup_type("bool")
        simple = {
            "size": (lambda this: this["element_count"].cast(size_type), size_type),
            "empty": (lambda this: gdb.Value(int(this["element_count"]) == 0).cast(bool_type),
                      bool_type),
            "bucket_count": (lambda this: gdb.Value(_bucket_table(this["buckets"])[2]).cast(
                size_type), size_type),
            "load_factor": (self.load_factor, gdb.lookup_type("float")),
        }
        if method_name in simple:
            function, result = simple[method_name]
            return _MapMethod(function, result)
        if method_name == "bucket_size":
            return _MapMethod(self.bucket_size, size_type, size_type)
        if method_name in _LOOKUPS:
            return self.lookup_workers(kind, method_name)
        return None

    @staticmethod
    def load_factor(this):
        size = int(this["element_count"])
        count = _bucket_table(this["buckets"])[2]
        ratio = single(single(size) / single(count)) if count else 0.0
        return gdb.Value(ratio).cast(gdb.lookup_type("float"))

    @staticmethod
    def bucket_size(this, index):
        count = _bucket_table(this["buckets"])[2]
        if int(index) >= count:
            raise gdb.GdbError("HashMap<K, M, H>::bucket_size: index must be below bucket_count().")
        length = sum(1 for _ in _chain_keys(this, int(index)))
        return gdb.Value(length).cast(gdb.lookup_type("unsigned long"))

    @staticmethod
    def lookup_workers(kind, method_name):
        """The workers of a lookup, or None where the hash cannot be computed here. Their
        argument types are the key type by value, and for std::string keys a char pointer
        too, so that gdb itself declines a key of another type: a const reference would take
        any literal."""
        key_type, hasher = kind.template_argument(0), kind.template_argument(2)
        if not re.match(r"^std::hash<", hasher.strip_typedefs().tag or ""):
            return None  # only std::hash can be reproduced here
        key = key_type.strip_typedefs()
        if key.code in (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_CHAR, gdb.TYPE_CODE_BOOL):
            def probe(sought):
                wanted = int(sought.cast(key))  # as the call converts it to K
                return wanted & MASK64, lambda stored: int(stored) == wanted
            arguments = [key]
        elif _is_std_string(key):
            def probe(sought):
                wanted = _argument_bytes(sought)
                return hash_bytes(wanted), lambda stored: _string_bytes(stored) == wanted
            arguments = [key, gdb.lookup_type("char").const().pointer()]
        else:
            return None
        answer, result = _LOOKUPS[method_name](kind)
        if answer is None:
            return None

        def lookup(this, sought):
            hash_value, matches = probe(sought)
            return answer(this, hash_value, matches, key)

        return [_MapMethod(lookup, result, argument) for argument in arguments]


def _locate(this, hash_value, matches, key_type):
    """(bucket index, address of the node holding the key with `hash_value`) as the map's own
    search finds them, comparing each key on the chain by `matches`; the address is None on a
    miss, and the index too in a map without buckets."""
    _, node_pointer, count = _bucket_table(this["buckets"])
    if count == 0:
        return None, None
    index = hash_value % count
    entry = _fields(node_pointer.target())["entry"]
    offset = entry.bitpos // 8 + _fields(entry.type)["first"].bitpos // 8
    for address, _ in _chain_keys(this, index):
        if matches(gdb.Value(address + offset).cast(key_type.pointer()).dereference()):
            return index, address
    return index, None


def _presence(cast_to):
    def answer(this, hash_value, matches, key_type):
        found = _locate(this, hash_value, matches, key_type)[1] is not None
        return gdb.Value(1 if found else 0).cast(cast_to)
    return answer, cast_to


def _mapped(kind):
    """at(key): the mapped value in the program's memory, or the map's own error."""
    mapped_type = kind.template_argument(1)

    def answer(this, hash_value, matches, key_type):
        address = _locate(this, hash_value, matches, key_type)[1]
        if address is None:
            raise gdb.GdbError("HashMap<K, M, H>::at: key not found")
        node_pointer = _bucket_table(this["buckets"])[1]
        return gdb.Value(address).cast(node_pointer).dereference()["entry"]["second"]

    return answer, mapped_type


def _iterator(kind):
    """find(key): an iterator as the map's find() builds it, at the entry or at end()."""
    try:
        iterator_type = gdb.lookup_type(str(kind) + "::iterator")
    except gdb.error:
        iterator_type = None
    if iterator_type is None or iterator_type.strip_typedefs().sizeof == 0:
        return None, None

    def answer(this, hash_value, matches, key_type):
        index, address = _locate(this, hash_value, matches, key_type)
        start, node_pointer, count = _bucket_table(this["buckets"])
        pointer = _pointer_struct(node_pointer, _byte_order())
        fields = _fields(iterator_type)
        data = bytearray(iterator_type.strip_typedefs().sizeof)
        table = this["buckets"].address
        for name, number in (("bucket_table", 0 if table is None else int(table)),
                             ("current", address or 0),
                             ("bucket_index", count if address is None else index)):
            at = fields[name].bitpos // 8
            data[at : at + pointer.size] = pointer.pack(number)
        return gdb.Value(bytes(data), iterator_type)

    return answer, iterator_type


def _bucket(kind):
    """bucket(key): the index of the key's chain, which needs no walk."""
    size_type = gdb.lookup_type("unsigned long")

    def answer(this, hash_value, matches, key_type):
        count = _bucket_table(this["buckets"])[2]
        if count == 0:
            raise gdb.GdbError("HashMap<K, M, H>::bucket: the map has no buckets.")
        return gdb.Value(hash_value % count).cast(size_type)

    return answer, size_type


_LOOKUPS = {
    "contains": lambda kind: _presence(gdb.lookup_type("bool")),
    "count": lambda kind: _presence(gdb.lookup_type("unsigned long")),
    "at": _mapped,
    "find": _iterator,
    "bucket": _bucket,
}


def build_pretty_printer():
    printer = gdb.printing.RegexpCollectionPrettyPrinter("hashmap")
    printer.add_printer("HashMap", r"^HashMap<.*>$", HashMapPrinter)
    printer.add_printer("HashMapIterator", r"^HashMapIterator<.*>$", HashMapIteratorPrinter)
    printer.add_printer("HashMap::node", r"^HashMap<.*>::node$", HashMapNodePrinter)
    return printer


# The layout, as debug() writes it to a stream in its freshly initialised format. Keys and mapped
# values are decoded from the bytes of their node, which is read once, so that a layout of a
# million entries takes seconds, not minutes; a type that is neither std::string nor arithmetic
# is printed by gdb from its address.

_STD_STRING = re.compile(r"^std::(__cxx11::)?basic_string<char, std::char_traits<char>, ")
_CHARACTERS = ("char", "signed char", "unsigned char")
_INTEGERS = {1: "b", 2: "h", 4: "i", 8: "q"}  # struct codes by size; upper case for unsigned


# A string's bytes are read only up to this length: a longer one, or one longer than the
# capacity its string records, shows as invalid in its entry, so that a corrupt length cannot
# make gdb read (and die on) terabytes.
def _string_reader(kind, offset, pointer):
    """A reader for a libstdc++ std::string at `offset` in a node, or None for another layout.
    A short string keeps its bytes in the string itself, a long one on the heap with its
    capacity where the short one's bytes would be."""
    fields = _fields(kind)
    if "_M_string_length" not in fields or "_M_dataplus" not in fields:
        return None
    data_offset = offset + fields["_M_dataplus"].bitpos // 8
    data_offset += _fields(fields["_M_dataplus"].type)["_M_p"].bitpos // 8
    length_offset = offset + fields["_M_string_length"].bitpos // 8
    unions = [
        field
        for field in kind.fields()
        if field.type.strip_typedefs().code == gdb.TYPE_CODE_UNION
        and "_M_local_buf" in _fields(field.type)
    ]
    if not unions:
        return None
    local_offset = offset + unions[0].bitpos // 8
    local_capacity = _fields(unions[0].type)["_M_local_buf"].type.sizeof - 1
    inferior = gdb.selected_inferior()

    def read(block, address):
        (data,) = pointer.unpack_from(block, data_offset)
        (length,) = pointer.unpack_from(block, length_offset)  # a size_t, as wide as a pointer
        if data == address + local_offset:
            capacity = local_capacity  # a short string, stored in the node
        else:
            (capacity,) = pointer.unpack_from(block, local_offset)
        if length > capacity or length > LONGEST_STRING:
            return b"<invalid std::string: length %d, capacity %d>" % (length, capacity)
        inside = data - address
        if 0 <= inside and inside + length <= len(block):
            return block[inside : inside + length]
        return inferior.read_memory(data, length).tobytes() if length else b""

    return read


def _reader(field, base, pointer, order):
    """A function of (node bytes, node address) that gives the bytes `out << x` writes for the
    member `field` of the entry at offset `base` in a node: exact for std::string and arithmetic
    types, and for any other type what gdb prints for it."""
    kind = field.type.strip_typedefs()
    offset = base + field.bitpos // 8
    end = offset + kind.sizeof
    if kind.code == gdb.TYPE_CODE_STRUCT and _STD_STRING.match(kind.tag or ""):
        read = _string_reader(kind, offset, pointer)
        if read is not None:
            return read
    elif kind.code == gdb.TYPE_CODE_BOOL:
        return lambda block, address: b"1" if any(block[offset:end]) else b"0"
    elif kind.code == gdb.TYPE_CODE_INT and kind.unqualified().name in _CHARACTERS:
        return lambda block, address: block[offset:end]
    elif kind.code in (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_CHAR) and kind.sizeof in _INTEGERS:
        # char16_t, char32_t and the like reach the stream as integers, as other integers do.
        code = _INTEGERS[kind.sizeof]
        number = struct.Struct(order + (code if kind.is_signed else code.upper()))
        return lambda block, address: b"%d" % number.unpack_from(block, offset)[0]
    elif kind.code == gdb.TYPE_CODE_FLT and kind.sizeof in (4, 8):
        number = struct.Struct(order + ("f" if kind.sizeof == 4 else "d"))
        return lambda block, address: float_text(number.unpack_from(block, offset)[0])

    field_pointer = field.type.pointer()

    def read(block, address):
        value = gdb.Value(address + offset).cast(field_pointer).dereference()
        if kind.code == gdb.TYPE_CODE_FLT:
            return float_text(float(value))
        return value.format_string(pretty_structs=False, pretty_arrays=False).encode()

    return read


def layout_bytes(map_value):
    """The bytes map.debug(out) writes, read from the inferior's memory."""
    _, node_pointer, count = _bucket_table(map_value["buckets"])
    order = _byte_order()
    pointer = _pointer_struct(node_pointer, order)
    entry = _fields(node_pointer.target())["entry"]
    pair = _fields(entry.type)
    key = _reader(pair["first"], entry.bitpos // 8, pointer, order)
    mapped = _reader(pair["second"], entry.bitpos // 8, pointer, order)
    return layout_text(int(map_value["element_count"]), count,
                       ((index, key(block, address), mapped(block, address))
                        for index, address, block in _walk(map_value)))


def _as_map(value, expression, command="hashmap-layout"):
    """`value`, or what it points or refers to, if that is a HashMap."""
    kind = value.type.strip_typedefs()
    if kind.code in (gdb.TYPE_CODE_PTR, gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
        if kind.code == gdb.TYPE_CODE_PTR and int(value) == 0:
            raise gdb.GdbError("%s: %s is a null pointer" % (command, expression))
        value = value.referenced_value()
    tag = gdb.types.get_basic_type(value.type).tag or ""
    if not re.match(r"^HashMap<.*>$", tag):
        raise gdb.GdbError(
            "%s: %s is not a HashMap: its type is %s" % (command, expression, value.type)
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
        except Exception as error:  # pylint: disable=broad-except
            # An unknown name, unreadable memory or a corrupt map: one line, no traceback.
            message = str(error)
            if not message.startswith("hashmap-layout: "):
                message = "hashmap-layout: " + message
            raise gdb.GdbError(message) from None
        # gdb.write takes text without NULs: the one departure from the map's own bytes.
        gdb.write(text.decode("utf-8", "backslashreplace").replace("\0", "\\x00"))


# The layout statistics (see stats_text). The hash figures need each key's hash, which this
# script can compute for std::hash of integers and of std::string and for no other hasher.

def _key_hashes(map_value, command):
    """The hash of every key, in walk order, as the map's std::hash gives them."""
    kind = map_value.type.strip_typedefs()
    key_type, hasher = kind.template_argument(0).strip_typedefs(), kind.template_argument(2)
    if not re.match(r"^std::hash<", hasher.strip_typedefs().tag or ""):
        raise gdb.GdbError("%s: the map's hasher is %s, whose hashes this script cannot compute"
                           % (command, hasher))
    if key_type.code in (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_CHAR, gdb.TYPE_CODE_BOOL):
        return [int(entry["first"]) & MASK64 for entry in _entries(map_value)]
    if _is_std_string(key_type):
        return [hash_bytes(_string_bytes(entry["first"])) for entry in _entries(map_value)]
    raise gdb.GdbError("%s: the map's keys are %s, whose std::hash this script cannot compute"
                       % (command, key_type))


def stats_bytes(map_value, command="hashmap-stats"):
    """What write_layout_report(out, layout_stats(map)) writes."""
    n = int(map_value["element_count"])
    m = _bucket_table(map_value["buckets"])[2]
    lengths = [0] * m
    for index, _, _ in _walk(map_value):
        lengths[index] += 1
    return stats_text(n, m, lengths, _key_hashes(map_value, command) if n else [])


class HashMapStatsCommand(gdb.Command):
    """Print a HashMap's layout statistics, as write_layout_report(out, layout_stats(map)) writes
them.

Usage: hashmap-stats EXPR

EXPR is a HashMap, or a pointer or reference to one, whose hasher is std::hash of an integer
type or of std::string. Read from memory, without calling any function of the program, so this
also works on a core file. The p-value and the verdict need a chi-square distribution, which
the library leaves to its caller, and are not shown, as in the library's own report."""

    def __init__(self):
        super().__init__("hashmap-stats", gdb.COMMAND_DATA, gdb.COMPLETE_EXPRESSION)

    def invoke(self, argument, from_tty):
        expression = argument.strip()
        if not expression:
            raise gdb.GdbError("usage: hashmap-stats EXPR, where EXPR is a HashMap")
        try:
            text = stats_bytes(_as_map(gdb.parse_and_eval(expression), expression,
                                       "hashmap-stats"))
        except Exception as error:  # pylint: disable=broad-except
            message = str(error)
            if not message.startswith("hashmap-stats: "):
                message = "hashmap-stats: " + message
            raise gdb.GdbError(message) from None
        gdb.write(text.decode())


gdb.printing.register_pretty_printer(gdb.current_objfile(), build_pretty_printer(), replace=True)
gdb.xmethod.register_xmethod_matcher(gdb.current_objfile(), HashMapMethods(), replace=True)
HashMapLayoutCommand()
HashMapStatsCommand()
