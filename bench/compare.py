#!/usr/bin/env python3
"""Runs hashmap_bench with every benchmark in a process of its own, so that no contender inherits
a heap that another one just shaped, in a fresh random order for each repetition, and prints the
medians of all samples as HashMap / peer ratios in a Markdown table.

    bench/compare.py build/release/bench/hashmap_bench [--repetitions 5] [--inner 3]
        [--baseline OTHER_BUILD/hashmap_bench] [-- flags]

With --baseline, the other binary's HashMap benchmarks run in the same shuffled rounds, and a
column gives HashMap over its earlier self: before and after from one run.
"""
import argparse
import datetime
import json
import platform
import random
import re
import statistics
import subprocess
import sys
from collections import defaultdict

HASHMAP = "HashMap"
PEERS = ["std::unordered_map", "boost::unordered_map", "absl::node_hash_map"]
OPERATIONS = ["insert", "hit", "miss", "walk", "destroy", "rehash_double", "rehash_half"]
BEFORE = "HashMap before"


def run_one(binary, name, min_time, inner, extra):
    """The times of `inner` repetitions of one benchmark, all in one fresh process."""
    # The extra flags go first, so that a --benchmark_filter among them only narrows the list.
    command = [binary] + extra + [f"--benchmark_filter=^{re.escape(name)}$",
                                  "--benchmark_format=json", f"--benchmark_min_time={min_time}",
                                  f"--benchmark_repetitions={inner}"]
    result = json.loads(subprocess.run(command, check=True, capture_output=True, text=True).stdout)
    runs = [b for b in result["benchmarks"] if b.get("run_type") == "iteration"]
    for run in runs:
        if run.get("error_occurred"):
            sys.exit(f"{name}: {run.get('error_message')}")
    return [run["real_time"] for run in runs], runs[-1].get("bytes_per_entry")


def cpu_model():
    try:
        with open("/proc/cpuinfo", encoding="ascii", errors="replace") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary")
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--inner", type=int, default=3,
                        help="repetitions inside each process (same contender, same heap)")
    parser.add_argument("--min-time", type=float, default=0.05)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--baseline", help="an earlier build of hashmap_bench")
    argv = sys.argv[1:]
    extra = argv[argv.index("--") + 1:] if "--" in argv else []
    args = parser.parse_args(argv[:argv.index("--")] if "--" in argv else argv)
    args.extra = extra

    names = subprocess.run([args.binary, "--benchmark_list_tests=true"] + args.extra, check=True,
                           capture_output=True, text=True).stdout.split()
    # (binary, benchmark, the name its samples are kept under)
    runs = [(args.binary, name, name) for name in names]
    if args.baseline:
        runs += [(args.baseline, name, name.replace(f"/{HASHMAP}/", f"/{BEFORE}/"))
                 for name in names if f"/{HASHMAP}/" in name and not name.startswith("default")]
    times = defaultdict(list)
    bytes_per_entry = {}
    shuffle = random.Random(args.seed)
    for repetition in range(args.repetitions):
        order = runs[:]
        shuffle.shuffle(order)
        for done, (binary, name, kept) in enumerate(order, 1):
            if sys.stderr.isatty():
                print(f"\rrepetition {repetition + 1}/{args.repetitions}: {done}/{len(order)}",
                      end="", file=sys.stderr, flush=True)
            elapsed, per_entry = run_one(binary, name, args.min_time, args.inner, args.extra)
            times[kept].extend(elapsed)
            if per_entry is not None:
                bytes_per_entry[kept] = per_entry
    print(file=sys.stderr)

    # name = operation/key/n/contender/<argument>/manual_time
    cells = defaultdict(dict)
    memory = defaultdict(dict)
    for name, samples in times.items():
        operation, key, n, contender = name.split("/")[:4]
        cells[(operation, key, int(n))][contender] = statistics.median(samples)
        if name in bytes_per_entry:
            memory[(key, int(n))][contender] = bytes_per_entry[name]
    peers = [p for p in [BEFORE] + PEERS if any(p in row for row in cells.values())]

    print(f"Run on {datetime.date.today()}, {cpu_model()}, {platform.system()} "
          f"{platform.release()}: {args.repetitions} rounds in random order, each benchmark in "
          f"a process of its own with {args.inner} repetitions of at least {args.min_time} s; "
          f"medians of the {args.repetitions * args.inner} samples.\n")
    print("| operation | keys | N | HashMap µs | " + " | ".join(f"/ {p}" for p in peers) + " |")
    print("|---|---|--:|--:|" + "--:|" * len(peers))
    for operation in OPERATIONS:
        for (op, key, n) in sorted(k for k in cells if k[0] == operation):
            row = cells[(op, key, n)]
            ratios = [f"{row[HASHMAP] / row[p]:.2f}" if p in row else "–" for p in peers]
            print(f"| {op} | {key} | {n:,} | {row[HASHMAP]:.1f} | " + " | ".join(ratios) + " |")

    print("\nBytes allocated per entry (malloc_usable_size of every live block, after sizing and "
          "filling):\n")
    contenders = [HASHMAP] + peers
    print("| keys | N | " + " | ".join(contenders) + " |")
    print("|---|--:|" + "--:|" * len(contenders))
    for (key, n) in sorted(memory):
        row = memory[(key, n)]
        print(f"| {key} | {n:,} | " + " | ".join(f"{row.get(c, float('nan')):.1f}"
                                                 for c in contenders) + " |")

    defaults = sorted(k for k in cells if k[0] == "default")
    if defaults:
        print("\nDefault use (no sizing: HashMap keeps 10 buckets, std::unordered_map grows), "
              "insert then look up every key:\n")
        print("| N string keys | HashMap µs | std::unordered_map µs | HashMap / std |")
        print("|--:|--:|--:|--:|")
        for key in defaults:
            row = cells[key]
            std = row["std::unordered_map"]
            print(f"| {key[2]:,} | {row[HASHMAP]:.0f} | {std:.0f} | {row[HASHMAP] / std:.1f} |")


if __name__ == "__main__":
    main()
