#!/usr/bin/env python3
"""Runs hashmap_remainder_bench with its benchmarks interleaved in random order and prints, for
each bucket count, the median time of a lookup that divides and of one that takes the
division-free remainder, and their ratio: the sweep that places the map's crossover.

    bench/remainder_sweep.py build/release/bench/hashmap_remainder_bench [--repetitions 9]
        [-- flags]
"""
import argparse
import json
import statistics
import subprocess
import sys
from collections import defaultdict


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary")
    parser.add_argument("--repetitions", type=int, default=9)
    parser.add_argument("--min-time", type=float, default=0.05)
    argv = sys.argv[1:]
    extra = argv[argv.index("--") + 1:] if "--" in argv else []
    args = parser.parse_args(argv[:argv.index("--")] if "--" in argv else argv)
    command = [args.binary] + extra + ["--benchmark_format=json",
                                       f"--benchmark_min_time={args.min_time}",
                                       f"--benchmark_repetitions={args.repetitions}",
                                       "--benchmark_enable_random_interleaving=true"]
    result = json.loads(subprocess.run(command, check=True, capture_output=True,
                                       text=True).stdout)
    samples = defaultdict(list)
    for run in result["benchmarks"]:
        if run.get("run_type") != "iteration":
            continue
        if run.get("error_occurred"):
            sys.exit(f"{run['name']}: {run.get('error_message')}")
        operation, _, count, way = run["name"].split("/")[:4]
        samples[(operation, int(count), way)].append(run["real_time"] * 1000 / int(count))
    print("| lookup | buckets (= keys) | divide ns | remainder ns | remainder / divide |")
    print("|---|--:|--:|--:|--:|")
    for (operation, count) in sorted({(o, c) for (o, c, _) in samples}):
        divide = statistics.median(samples[(operation, count, "divide")])
        remainder = statistics.median(samples[(operation, count, "remainder")])
        print(f"| {operation} | 2^{count.bit_length() - 1} | {divide:.2f} | {remainder:.2f} | "
              f"{remainder / divide:.2f} |")


if __name__ == "__main__":
    main()
