#!/usr/bin/env python3
"""hashmap_spread on a terminal, driven through pseudo-terminals: its progress line on standard
error (drawn in place and erased, and absent when standard error is not a terminal), its one
line when it reads keys from a terminal, and the keys it escapes for a terminal; and a run
interrupted as Ctrl-C would, which must leave its exports' targets as they were.

Usage: spread_terminal.py PROGRAM LIBRARY (the tests' --hash-library object)
"""
import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import time

PROGRAM = sys.argv[1]
LIBRARY = sys.argv[2]
FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)


def run(arguments, terminal=(), typed=b"", stdin=b"", delay=None):
    """Runs the program with the streams named in `terminal` ("stdin", "stdout", "stderr") on
    one pseudo-terminal and the others on files; returns (exit status, what the terminal
    showed, stdout file, stderr file)."""
    master, slave = os.openpty()
    env = dict(os.environ)
    env.pop("HASHMAP_SPREAD_PROGRESS_AFTER", None)
    if delay is not None:
        env["HASHMAP_SPREAD_PROGRESS_AFTER"] = delay
    with tempfile.TemporaryFile() as given, tempfile.TemporaryFile() as out, \
            tempfile.TemporaryFile() as err:
        given.write(stdin)
        given.seek(0)
        child = subprocess.Popen(
            [PROGRAM] + arguments,
            stdin=slave if "stdin" in terminal else given,
            stdout=slave if "stdout" in terminal else out,
            stderr=slave if "stderr" in terminal else err,
            env=env, start_new_session=True)
        os.close(slave)
        shown = b""
        while True:
            # Keys are typed once the program has had its say, or has waited ten seconds.
            ready, _, _ = select.select([master], [], [], 10 if typed else 60)
            if typed and (not ready or b"\n" in shown):
                os.write(master, typed)
                typed = b""
                continue
            if not ready:
                child.kill()
                FAILURES.append(f"{arguments}: no end within a minute")
                break
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the last end of the terminal closed
                break
            if not chunk:
                break
            shown += chunk
            if typed and b"\n" in shown:
                os.write(master, typed)
                typed = b""
        status = child.wait()
        os.close(master)
        out.seek(0)
        err.seek(0)
        return status, shown, out.read(), err.read()


def main():
    with tempfile.TemporaryDirectory() as folder:
        numbers = os.path.join(folder, "numbers.txt")
        with open(numbers, "w") as keys:
            keys.write("".join(f"{n}\n" for n in range(300)))
        hostile = os.path.join(folder, "hostile.txt")
        with open(hostile, "wb") as keys:
            keys.write(b"a\x1b[31mb\x07\nplain\nc1\xc2\x9b2J\xc2\x85end\n")

        # Progress, drawn at once (no delay) and erased at the end.
        work = ["--int", "--replay", "--buckets", "1..40", numbers]
        status, shown, out, err = run(work, terminal=("stderr",), delay="0")
        check(status == 0, f"progress run: exit {status}")
        check(b"\r\x1b[Khashmap_spread: replay 1/40 (std, 1 bucket): 0%\r" in shown,
              f"progress: no first frame in {shown[:200]!r}")
        check(shown.endswith(b"\r\x1b[K"), f"progress: not erased at the end: {shown[-80:]!r}")
        check(out.startswith(b"input: 300 lines") and b"\x1b" not in out,
              "progress: the report is not the report alone")
        # Standard error not a terminal: nothing at all.
        status, shown, out, err = run(work, terminal=("stdout",), delay="0")
        check(status == 0 and err == b"", f"no terminal: standard error holds {err[:200]!r}")
        # --time says which round and hasher it is at.
        status, shown, out, err = run(["--int", "--time", "--time-rounds", "2", "--hash",
                                       "std,fmix64", numbers], terminal=("stderr",), delay="0")
        check(status == 0, f"timing progress: exit {status}")
        check(b"\r\x1b[Khashmap_spread: timing warm-up 1/1 (the loop alone): 0%" in shown,
              f"timing progress: no frame naming the round and hasher in {shown[:300]!r}")
        check(shown.endswith(b"\r\x1b[K"), f"timing progress: not erased: {shown[-80:]!r}")
        # One long step: a hasher at 2 ms a key over 1,000 keys (2 s) shows how far it is, in a
        # share that grows, before the reports begin; the reading had its line first.
        thousand = os.path.join(folder, "thousand.txt")
        with open(thousand, "w") as keys:
            keys.write("".join(f"key {n}\n" for n in range(1000)))
        status, shown, out, err = run(["--hash-library", f"slow={LIBRARY}:test_slow", thousand,
                                       "--summary"], terminal=("stderr",), delay="0")
        check(status == 0, f"slow hasher: exit {status}")
        check(b"\r\x1b[Khashmap_spread: reading '" + thousand.encode() + b"': " in shown,
              f"slow hasher: no line for the reading in {shown[:300]!r}")
        shares = [int(share) for share in re.findall(
            rb"\r\x1b\[Khashmap_spread: hashing the keys \(slow\): (\d+)%, [^\r]* left, ", shown)]
        check(any(0 < share < 100 for share in shares) and shares == sorted(shares),
              f"slow hasher: the hashing's shares {shares} in {shown[:600]!r}")
        check(shown.endswith(b"\r\x1b[K"), f"slow hasher: not erased: {shown[-80:]!r}")
        # One long turn (a hasher that puts every key in one chain) moves on within the turn.
        chained = os.path.join(folder, "chained.txt")
        with open(chained, "w") as keys:
            keys.write("".join(f"k{n:05}\n" for n in range(8000)))
        status, shown, out, err = run(["--time", "--time-rounds", "1", "--time-warmup", "0",
                                       "--hash", "length", "--summary", chained],
                                      terminal=("stderr",), delay="0")
        turn = b"hashmap_spread: timing round 1/1 (length): "
        shares = {frame.split(b"%")[0] for frame in shown.split(b"\r\x1b[K")
                  if frame.startswith(turn) for frame in [frame[len(turn):]]}
        check(status == 0 and len(shares) >= 3,
              f"one long turn: progress {sorted(shares)} in {shown[:300]!r}")
        # Work that ends before the delay shows nothing.
        status, shown, out, err = run(work, terminal=("stderr",), delay="60")
        check(shown == b"", f"short work: the terminal shows {shown[:200]!r}")

        # Keys typed at a terminal: one line says so; none when a file is named.
        status, shown, out, err = run([], terminal=("stdin", "stderr"), typed=b"Jorl\nBelvo\n\x04")
        check(status == 0, f"typed keys: exit {status}, {shown!r}")
        check(shown.startswith(b"hashmap_spread: reading keys from the terminal, one per line, "
                               b"until end of input (Ctrl-D)\r\n"),
              f"typed keys: no line first: {shown[:200]!r}")
        check(shown.count(b"hashmap_spread:") == 1, f"typed keys: {shown!r}")
        check(out.startswith(b"input: 2 lines (0 empty, skipped), 2 distinct keys\n"),
              f"typed keys: {out[:100]!r}")
        status, shown, out, err = run([numbers, "--int"], terminal=("stdin", "stderr"))
        check(status == 0 and shown == b"", f"a file named: the terminal shows {shown!r}")

        # Control bytes in keys reach a terminal escaped, and a file as they are.
        status, shown, out, err = run([hostile, "--dump"], terminal=("stdout",))
        check(status == 0, f"hostile keys: exit {status}")
        check(b"\x1b" not in shown and b"\x07" not in shown,
              f"hostile keys: raw control bytes on the terminal: {shown!r}")
        check(b"a\\x1b[31mb\\x07:1" in shown, f"hostile keys: not escaped: {shown!r}")
        # The C1 controls too, which are valid UTF-8: CSI (U+009B) and NEL (U+0085).
        check(b"\xc2\x9b" not in shown and b"\xc2\x85" not in shown,
              f"hostile keys: raw C1 controls on the terminal: {shown!r}")
        check(b"c1\\xc2\\x9b2J\\xc2\\x85end:3" in shown, f"hostile keys: C1 not escaped: {shown!r}")
        status, shown, out, err = run([hostile, "--dump"])
        check(b"a\x1b[31mb\x07:1" in out and b"c1\xc2\x9b2J\xc2\x85end:3" in out,
              f"hostile keys redirected: {out!r}")

        # Interrupted mid-run: the target as it was, and no temporary file beside it.
        slow = os.path.join(folder, "slow.txt")
        with open(slow, "w") as keys:
            keys.write("".join(f"/usr/share/doc/p{n:05}/f.txt\n" for n in range(30000)))
        target = os.path.join(folder, "old.json")
        with open(target, "w") as old:
            old.write("old JSON\n")
        before = sorted(os.listdir(folder))
        child = subprocess.Popen([PROGRAM, slow, "--hash", "length", "--replay", "--buckets",
                                  "1..50", "--export-json", target],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(3000):  # until the export is staged, or 30 seconds
            if len(os.listdir(folder)) > len(before) or child.poll() is not None:
                break
            time.sleep(0.01)
        child.send_signal(signal.SIGINT)
        status = child.wait()
        check(status == -signal.SIGINT, f"interrupted: exit {status}")
        with open(target) as old:
            check(old.read() == "old JSON\n", "interrupted: the target changed")
        check(sorted(os.listdir(folder)) == before,
              f"interrupted: {sorted(os.listdir(folder))} left beside {before}")

    for failure in FAILURES:
        print("FAIL:", failure)
    if FAILURES:
        sys.exit(1)
    print("all terminal checks passed")


main()
