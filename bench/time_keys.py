#!/usr/bin/env python3
"""Key sets for checking hashmap_spread --time against bench/time_bench.cpp, the same bytes on
every run (a fixed seed): file paths, identifiers as headers declare them, and the addresses of
a process's mapped pages. Each key appears once, in an order unrelated to its value.

Usage: time_keys.py DIR   (writes DIR/paths.txt, DIR/identifiers.txt, DIR/pages.txt)
"""
import os
import random
import sys

WORDS = ("lib share include src doc man local bin etc usr opt var cache config python3 dist "
         "packages site node modules test tests data core util common net http json xml io "
         "fs sys os time math crypto image audio video font locale zoneinfo icons themes "
         "applications mime perl5 gtk qt boost absl linux asm bits ext debug build release "
         "x86_64 gnu kernel drivers firmware").split()
EXTENSIONS = (".h", ".hpp", ".c", ".cpp", ".py", ".txt", ".gz", ".json", ".so", ".png", ".html",
              ".md", ".xml", ".conf", "")
PREFIXES = ("", "", "k", "m_", "g_", "HASHMAP_", "std_", "__", "is_", "get_", "set_", "make_")
PARTS = ("size", "count", "buffer", "index", "node", "bucket", "hash", "key", "value", "map",
         "list", "iter", "begin", "end", "next", "prev", "first", "last", "alloc", "free", "lock",
         "state", "flag", "mode", "type", "name", "path", "file", "error", "result", "init",
         "read", "write", "open", "close", "find", "insert", "erase", "clear", "rehash")


def paths(random_state, count):
    seen = set()
    while len(seen) < count:
        depth = random_state.randint(2, 7)
        folders = [random_state.choice(WORDS) for _ in range(depth)]
        name = random_state.choice(WORDS) + random_state.choice(("", "_", "-")) + \
            random_state.choice(PARTS) + (str(random_state.randint(0, 99))
                                          if random_state.random() < 0.3 else "")
        seen.add("/" + "/".join(folders) + "/" + name + random_state.choice(EXTENSIONS))
    return seen


def identifiers(random_state, count):
    seen = set()
    while len(seen) < count:
        parts = [random_state.choice(PARTS) for _ in range(random_state.randint(1, 4))]
        if random_state.random() < 0.4:
            word = parts[0] + "".join(part.capitalize() for part in parts[1:])
        else:
            word = "_".join(parts)
        if random_state.random() < 0.2:
            word = word.upper()
        seen.add(random_state.choice(PREFIXES) + word +
                 (str(random_state.randint(0, 64)) if random_state.random() < 0.15 else ""))
    return seen


def pages(random_state, count):
    """Pages of 4096 bytes in a few mappings, as /proc/PID/maps shows them: the program low,
    its heap, the libraries and the stack near the top of the lower half."""
    regions = [0x555555554000, 0x555555a00000, 0x7f0000000000, 0x7f8000000000, 0x7ffd00000000]
    seen = set()
    while len(seen) < count:
        base = random_state.choice(regions)
        run = random_state.randint(1, 400)
        start = base + 4096 * random_state.randint(0, 1 << 20)
        for page in range(run):
            seen.add(start + 4096 * page)
    return seen


def write(path, keys, random_state, text):
    keys = sorted(keys)
    random_state.shuffle(keys)
    with open(path, "w") as out:
        out.write("".join(text(key) + "\n" for key in keys))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    random_state = random.Random(20250104)
    write(os.path.join(folder, "paths.txt"), paths(random_state, 200000), random_state, str)
    write(os.path.join(folder, "identifiers.txt"), identifiers(random_state, 100000),
          random_state, str)
    write(os.path.join(folder, "pages.txt"), pages(random_state, 200000), random_state, hex)


main()
