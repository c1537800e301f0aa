# What the debugger scripts for HashMap share, whatever the debugger: the text of the layout as
# debug() writes it, the text of the layout report as write_layout_report(layout_stats(map))
# writes it, libstdc++'s string hash, and the check that stops a walk round a cyclic chain.
# Nothing here reads memory: each debugger's script reads the map and hands over what it read.
# SPDX-License-Identifier: MIT
#
# gdb's script is embedded in programs with this file's text in front of it (gdb/embed.py);
# sourced by hand, and in LLDB, it is imported from the directory of the script.

import fractions
import math
import struct


class CorruptMap(ValueError):
    """A map whose chains cannot be what a HashMap's are."""


class CycleCheck:
    """Brent's method along one chain: `step(address)` after each node, which raises CorruptMap
    once the chain has come back to a node it passed, whatever the map's size says, at a cost
    of a few more steps than the cycle and no memory."""

    def __init__(self, head, index):
        self.marked, self.steps, self.span, self.index = head, 0, 1, index

    def step(self, address):
        self.steps += 1
        if address == self.marked:
            raise CorruptMap("the chain of bucket %d runs in a cycle: the map is corrupt"
                             % self.index)
        if self.steps == self.span:
            self.marked, self.steps, self.span = address, 0, self.span * 2


def chain_heads(pointer, data):
    """The chain heads held in `data`, the bytes of consecutive slots of a bucket table, as
    addresses: every script reads heads through here. `pointer` is a struct.Struct that
    decodes one of the program's pointers."""
    for (head,) in pointer.iter_unpack(data):
        yield head


def counted(count, singular, plural):
    return "%d %s" % (count, singular if count == 1 else plural)



MASK64 = (1 << 64) - 1


def hash_bytes(data, seed=0xC70F6907):
    """libstdc++'s std::hash<std::string> on 64-bit targets (std::_Hash_bytes, MurmurHash64A
    with its seed): the value the map's default hasher gives a string key."""
    mul = (0xC6A4A793 << 32) + 0x5BD1E995

    def shift_mix(v):
        return v ^ (v >> 47)

    length = len(data)
    aligned = length & ~7
    hash_value = (seed ^ (length * mul)) & MASK64
    for at in range(0, aligned, 8):
        word = int.from_bytes(data[at : at + 8], "little")
        hash_value ^= (shift_mix((word * mul) & MASK64) * mul) & MASK64
        hash_value = (hash_value * mul) & MASK64
    if length & 7:
        hash_value ^= int.from_bytes(data[aligned:], "little")
        hash_value = (hash_value * mul) & MASK64
    hash_value = (shift_mix(hash_value) * mul) & MASK64
    return shift_mix(hash_value)



def float_text(number):
    # The stream prints with %g at precision 6, as Python's % operator does, but for the sign
    # of a NaN, which the C library shows and Python drops.
    if math.isnan(number):
        return b"-nan" if math.copysign(1.0, number) < 0 else b"nan"
    return b"%g" % number



LONGEST_STRING = 1 << 26



def single(number):
    """`number` rounded to single precision."""
    return struct.unpack("f", struct.pack("f", number))[0]



SUMMED_TERMS = 64
MAX_ROWS = 24


def expected_buckets_with(k, n, m):
    if k > n:
        return 0.0
    if m == 1:
        return 1.0 if k == n else 0.0
    log_choose = 0.0
    if k <= SUMMED_TERMS:
        for i in range(k):
            log_choose += math.log(float(n - i) / float(i + 1))
    else:
        log_choose = math.lgamma(n + 1.0) - math.lgamma(k + 1.0) - math.lgamma(n - k + 1.0)
    return m * math.exp(log_choose - k * math.log(m) + (n - k) * math.log1p(-1.0 / m))


def likeliest_length(n, m):
    return n if m == 1 else (n + 1) // m


def expected_between(first, last, n, m):
    negligible = 1e-18
    last = min(last, n)
    if first > last:
        return 0.0
    mode = likeliest_length(n, m)
    total = 0.0
    for k in range(max(first, mode), last + 1):
        term = expected_buckets_with(k, n, m)
        total += term
        if term <= negligible * total or term == 0:
            break
    if first < mode:
        for k in range(min(last, mode - 1), first - 1, -1):
            term = expected_buckets_with(k, n, m)
            total += term
            if term <= negligible * total or term == 0:
                break
    return total


def histogram_rows(counts, n, m):
    """(first, last, tail, buckets, expected) rows, as histogram_rows() chooses them."""
    rows = []
    if m == 0:
        return rows

    def add_row(first, last, tail=False):
        observed = sum(counts[first : min(last, len(counts) - 1) + 1])
        rows.append((first, last, tail, observed, expected_between(first, last, n, m)))

    core_first = core_last = likeliest_length(n, m)
    while core_first > 0 and expected_buckets_with(core_first - 1, n, m) >= 0.5:
        core_first -= 1
    while core_last < n and expected_buckets_with(core_last + 1, n, m) >= 0.5:
        core_last += 1
    likely = lambda k: core_first <= k <= core_last  # noqa: E731
    points = sorted([k for k, c in enumerate(counts) if c > 0 and not likely(k)]
                    + list(range(core_first, core_last + 1)))
    highest = points[-1]
    if highest + 1 + (1 if highest < n else 0) <= MAX_ROWS:
        for k in range(highest + 1):
            add_row(k, k)
    else:
        crossing = lambda i: likely(points[i]) != likely(points[i + 1])  # noqa: E731
        crossing_gap = lambda i: crossing(i) and points[i + 1] > points[i] + 1  # noqa: E731
        gaps = sum(1 for i in range(len(points) - 1) if crossing_gap(i))
        budget = MAX_ROWS - (1 if highest < n else 0) - gaps
        weight = [((counts[k] if k < len(counts) else 0) + expected_buckets_with(k, n, m)) / m
                  for k in points]

        def group_ends(target):
            ends, held = [], 0.0
            for i in range(len(points)):
                held += weight[i]
                if held >= target or i + 1 == len(points) or crossing(i):
                    ends.append(i)
                    held = 0.0
            return ends

        low, high = 0.0, sum_in_order(weight) + 1
        for _ in range(64):
            middle = (low + high) / 2
            if len(group_ends(middle)) <= budget:
                high = middle
            else:
                low = middle
        ends = group_ends(high)
        spare = budget - len(ends)
        width, own = [], []
        for g in range(len(ends)):
            first_point = points[0 if g == 0 else ends[g - 1] + 1]
            width.append(first_point - (0 if g == 0 else points[ends[g - 1]] + 1))
            own.append(g > 0 and crossing_gap(ends[g - 1]))
        for g in sorted(range(len(ends)), key=lambda g: (-width[g], g)):
            if spare == 0 or width[g] == 0:
                break
            if not own[g]:
                own[g] = True
                spare -= 1
        start = 0
        for g in range(len(ends)):
            first_point = points[0 if g == 0 else ends[g - 1] + 1]
            if own[g]:
                add_row(start, first_point - 1)
                start = first_point
            add_row(start, points[ends[g]])
            start = points[ends[g]] + 1
    if highest < n:
        add_row(highest + 1, n, True)
    return rows


def sum_in_order(values):
    """A sum in the order std::accumulate takes, so that the rounding is the C++ code's."""
    total = 0.0
    for value in values:
        total += value
    return total



def round_half_away(value):
    """std::lround: halves away from zero."""
    return math.floor(value + 0.5) if value >= 0 else math.ceil(value - 0.5)




def layout_text(size, count, entries):
    """The bytes debug() writes for a map of `size` entries in `count` buckets, given its
    entries in walk order as (bucket index, key bytes, mapped bytes)."""
    # The map divides in single precision. The quotient of two floats, taken in double precision
    # and then rounded to single, is the correctly rounded single-precision quotient.
    load_factor = single(single(size) / single(count)) if count != 0 else 0.0
    rule = b"-" * 29 + b"\n"
    out = [
        rule,
        b"Printing debug information for your HashMap implementation\n",
        b"Size: %d%15s%d%20s%s) \n\n"
        % (size, b"Buckets: ", count, b"(load factor: ", b"%.2g" % load_factor),
    ]
    # The walk visits buckets in increasing order, so each line is written as the walk reaches
    # it, with the empty buckets before it.
    current = None
    done = 0  # buckets whose line has been written in full
    for index, key, mapped in entries:
        if index != current:
            if current is not None:
                out.append(b" /\n")
            out.extend(b"[%3d]: /\n" % empty for empty in range(done, index))
            out.append(b"[%3d]:" % index)
            current, done = index, index + 1
        out.append(b" -> " + key + b":" + mapped)
    if current is not None:
        out.append(b" /\n")
    out.extend(b"[%3d]: /\n" % empty for empty in range(done, count))
    out.append(rule)
    return b"".join(out)


def stats_text(n, m, lengths, hashes):
    """What write_layout_report(out, layout_stats(map)) writes for a map of `n` entries in `m`
    buckets, given each bucket's chain length and each key's hash: the same figures, computed
    in the same order with the same double-precision operations, and the same rows."""
    counts = [0] * ((max(lengths) + 1) if m else 0)
    for length in lengths:
        counts[length] += 1
    load = single(single(n) / single(m)) if m else 0.0
    empty = counts[0] if m else 0
    longest = len(counts) - 1 if m else 0
    expected_empty = expected_buckets_with(0, n, m) if m else 0.0
    mean_hit = expected_hit = quality = quality_sd = chi_square = 0.0
    z = None
    if m and n:
        compares = sum(c * k * (k + 1) // 2 for k, c in enumerate(counts))
        squares = sum(c * k * k for k, c in enumerate(counts))
        mean_hit = compares / n
        expected_hit = 1 + (n - 1.0) / (2.0 * m)
        quality = mean_hit / expected_hit
        if m > 1:
            chi_square = float(fractions.Fraction(m * squares, n) - n)
        if n > 1 and m > 1:
            quality_sd = math.sqrt(2 * (m - 1.0) * (1 - 1.0 / n)) / (n + 2.0 * m - 1)
            z = (quality - 1) / quality_sd
    out = ["entries: %d\n" % n, "buckets: %d (load factor: %s)\n" % (m, "%.2g" % load),
           "empty buckets: %d (random hash: %.1f)\n" % (empty, expected_empty),
           "longest chain: %d\n" % longest,
           "comparisons per hit: %.3f (random hash: %.3f)\n" % (mean_hit, expected_hit),
           "quality: %.3f" % quality]
    if n == 0:
        out.append(" (no keys)\n")
    elif z is None:
        out.append(" (the same for every hash with %s)\n" % ("one key" if n == 1 else "one bucket"))
    else:
        out.append(" (random hash: 1.000 +/- %s; %.1f %s)\n"
                   % ("%.2g" % quality_sd, abs(z), "sd worse" if z > 0 else "sd better"))
    if n > 0 and m > 1:
        out.append("chi-square: %.1f on %d degrees of freedom\n" % (chi_square, m - 1))
    else:
        out.append("chi-square: no test (it needs a key and two buckets)\n")
    if n > 0:
        distinct = sorted(set(hashes))
        collisions = n - len(distinct)
        nd = float(n)
        expected = math.ldexp(nd * (nd - 1), -65) - math.ldexp(nd * (nd - 1) * (nd - 2) / 6, -128)
        out.append("full-hash collisions: %d (random hash: %s)\n" % (collisions, "%.2g" % expected))
        gcd = 0
        for value in distinct[1:]:
            if gcd == 1:
                break
            gcd = math.gcd(gcd, value - distinct[0])
        if gcd == 0:
            out.append("reachable buckets: 1 of %d (every key has the same hash)\n" % m)
        else:
            residues = m // math.gcd(m, gcd)
            steps = (distinct[-1] - distinct[0]) // gcd
            reachable = steps + 1 if steps < residues else residues
            line = "reachable buckets: at most %d of %d" % (reachable, m)
            if gcd > 1:
                line += " (the hashes differ by multiples of %d)" % gcd
            out.append(line + "\n")
    rows = histogram_rows(counts, n, m)
    if rows:
        labels = ["%d+" % first if tail else ("%d" % first if first == last else
                                                 "%d-%d" % (first, last))
                  for first, last, tail, _, _ in rows]
        label_width = max([5] + [len(label) for label in labels])
        bar_width = min(40, 80 - label_width - 27)
        widest = 0.0
        for _, _, _, observed, expected_count in rows:
            widest = max(widest, float(observed), expected_count)

        def columns(count):
            return 0 if widest <= 0 else int(round_half_away(count / widest * bar_width))

        out.append("\nchain length: buckets (random hash)   # observed, | random hash\n")
        for label, (_, _, _, observed, expected_count) in zip(labels, rows):
            filled, marker = columns(float(observed)), columns(expected_count)
            bar = [" "] * max(filled, marker + 1)
            bar[:filled] = "#" * filled
            bar[marker] = "|"
            out.append("%*s: %10d (%10s) %s\n" % (label_width, label, observed,
                                                   "%.1f" % expected_count,
                                                   "".join(bar).rstrip(" ")))
    return "".join(out).encode()


