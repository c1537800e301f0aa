#!/usr/bin/env python3
"""hashmap_spread --time's hit and miss figures beside hashmap_time_bench's on the same keys,
the two run in turn RUNS times (one after the other, so that the machine's state falls on both
alike): per hasher the absolute figures, and the ratios to the first hasher, with how far
--time's lie from the benchmark's.

With --fresh-orders the benchmark looks its keys up in a new order on every pass (as --time's
order is never repeated thousands of times); without it, in one order repeated.

Usage: time_compare.py SPREAD BENCH KEYS [--int] [--fresh-orders] [--runs=3]
"""
import json
import subprocess
import sys

TEXT_HASHERS = ["std", "fnv1a", "xxh3", "xxh64"]
INTEGER_HASHERS = ["std", "fmix64", "xxh3"]


def tool(spread, keys, integers, hashers):
    arguments = [spread, "--summary", "--time", "--hash", ",".join(hashers), keys]
    if integers:
        arguments.insert(1, "--int")
    out = subprocess.run(arguments, check=True, capture_output=True, text=True).stdout
    table = out.split("== time ==", 1)[1]
    figures = {}
    for line in table.splitlines():
        words = line.split()
        if words and words[0] in hashers and len(line) > 10 + 3 * 17:
            cells = [line[10 + k * 17:10 + (k + 1) * 17].split() for k in range(4)]
            figures[words[0]] = {"hit": float(cells[2][0]), "miss": float(cells[3][0])}
    return figures


def bench(program, keys, integers, fresh):
    arguments = [program, "--keys=" + keys, "--benchmark_format=json",
                 "--benchmark_min_time=0.5"]
    if integers:
        arguments.append("--int")
    if fresh:
        arguments.append("--fresh-orders")
    out = subprocess.run(arguments, check=True, capture_output=True, text=True).stdout
    figures = {}
    for each in json.loads(out)["benchmarks"]:
        kind, hash_name = each["name"].split("/")
        figures.setdefault(hash_name, {})[kind] = each["ns_per_lookup"] * 1e9
    return figures


def main():
    spread, program, keys = sys.argv[1:4]
    integers = "--int" in sys.argv[4:]
    fresh = "--fresh-orders" in sys.argv[4:]
    runs = next((int(a.split("=")[1]) for a in sys.argv[4:] if a.startswith("--runs=")), 3)
    hashers = INTEGER_HASHERS if integers else TEXT_HASHERS
    print(f"{keys}: {'--int, ' if integers else ''}{'--fresh-orders, ' if fresh else ''}"
          f"{runs} runs of each, in turn")
    print(f"{'run':>3} {'hash':8} {'kind':4} {'--time':>8} {'bench':>8} {'abs':>7} "
          f"{'ratio':>6} {'bench':>6} {'ratio':>7}")
    worst_ratio = worst_absolute = 0.0
    for run in range(1, runs + 1):
        timed = tool(spread, keys, integers, hashers)
        measured = bench(program, keys, integers, fresh)
        for kind in ("hit", "miss"):
            for hash_name in hashers:
                t, b = timed[hash_name][kind], measured[hash_name][kind]
                tr = t / timed[hashers[0]][kind]
                br = b / measured[hashers[0]][kind]
                absolute = t / b - 1
                ratio = tr / br - 1
                if hash_name != hashers[0]:
                    worst_ratio = max(worst_ratio, abs(ratio))
                if kind == "hit":
                    worst_absolute = max(worst_absolute, abs(absolute))
                print(f"{run:>3} {hash_name:8} {kind:4} {t:8.1f} {b:8.1f} {100 * absolute:+6.1f}% "
                      f"{tr:6.2f} {br:6.2f} {100 * ratio:+6.1f}%")
    print(f"largest difference of a ratio: {100 * worst_ratio:.1f} %; "
          f"of an absolute hit figure: {100 * worst_absolute:.1f} %")


main()
