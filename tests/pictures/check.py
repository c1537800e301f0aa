#!/usr/bin/env python3
# Checks hashmap_spread's pictures the way a user sees them: the SVG with a real XML parser
# (xmllint) and a real renderer (rsvg-convert), the page in a real browser (headless Chromium),
# reading each frame's dump out of the rendered DOM and comparing it byte for byte with what a
# real map's debug() printed at that point (flipbook_dumps), and a screenshot that is not blank.
#   check.py svg  SPREAD WORK XMLLINT RSVG
#   check.py page SPREAD WORK CHROMIUM DUMPS
# Prints every mismatch and exits 1 if there was one.
# SPDX-License-Identifier: MIT

import html
import json
import os
import pathlib
import re
import struct
import subprocess
import sys
import tempfile
import zlib

failures = []

LECTURERS = "Jorl\nBelvo\nRombek\nKavud\nWendolo\nTreman\n"
HOSTILE_KEY = "</script><img src=x onerror=alert(1)>"


def fail(message):
    failures.append(message)


def spread(program, arguments, keys_file):
    result = subprocess.run([program, keys_file] + arguments, capture_output=True)
    if result.returncode != 0:
        fail("hashmap_spread %s: status %d: %s" % (" ".join(arguments), result.returncode,
                                                  result.stderr.decode(errors="replace")))
    return result


def check_svg(program, work, xmllint, rsvg):
    cases = {
        "lecturers, two reports": (LECTURERS, ["--buckets", "10,5"], "lecturers.txt"),
        "one bucket": (LECTURERS, ["--buckets", "1"], "one.txt"),
        "a million buckets": ("".join("key%d\n" % n for n in range(2000)),
                              ["--buckets", "1000000"], "many.txt"),
        "hostile bytes in keys and the file's name": (
            HOSTILE_KEY + "\n\x01\x7f\xff\xfe&amp;\n'\"<>\n", ["--buckets", "3,4"],
            "odd <&'\"> \x1b name.txt"),
        "several hashers over a sweep": (LECTURERS * 3 + "x\ny\n",
                                         ["--hash", "std,length", "--buckets", "1..6"],
                                         "sweep.txt"),
    }
    for name, (keys, arguments, file_name) in cases.items():
        keys_file = work / file_name
        keys_file.write_bytes(keys.encode("latin-1"))
        svg = work / "picture.svg"
        if spread(program, arguments + ["--export-svg", str(svg)], str(keys_file)).returncode:
            continue
        text = svg.read_bytes()
        size = len(text)
        if size > 3 * 1024 * 1024:
            fail("%s: the SVG takes %d bytes" % (name, size))
        outside_namespace = re.sub(rb"""xmlns=["']http://www.w3.org/2000/svg["']""", b"", text)
        for forbidden in (b"<script", b"href", b"url(", b"@import", b"<image", b"http:",
                          b"https:"):
            if forbidden in outside_namespace:
                fail("%s: the SVG holds %r" % (name, forbidden))
        parsed = subprocess.run([xmllint, "--noout", str(svg)], capture_output=True)
        if parsed.returncode != 0:
            fail("%s: xmllint refuses the SVG: %s" % (name, parsed.stderr.decode()))
        png = work / "picture.png"
        rendered = subprocess.run([rsvg, str(svg), "-o", str(png)], capture_output=True)
        if rendered.returncode != 0 or not png.exists():
            fail("%s: rsvg-convert cannot render it: %s" % (name, rendered.stderr.decode()))
        elif not varied(png.read_bytes()):
            fail("%s: the rendered SVG is blank" % name)
        if "odd" in file_name and b"odd &lt;&amp;&#39;&quot;&gt;" not in text:
            fail("%s: the file's name is not escaped in the SVG" % name)
        counts = arguments[arguments.index("--buckets") + 1]
        if (b"<g id='sweep'" in text) != ("," in counts or ".." in counts):
            fail("%s: a sweep chart where there is no sweep, or none where there is one" % name)
        print("svg: %s: %d bytes" % (name, size))
    check_sweep_chart(program, work)
    check_histogram_rows(program, work)
    check_cost_chart(program, work)
    check_dense_sweep(program, work)


def run_svg(program, work, keys, arguments):
    """The SVG and the JSON export of one run, as text and as the parsed document."""
    keys_file = work / "keys.txt"
    keys_file.write_text(keys)
    svg, json_file = work / "run.svg", work / "run.json"
    if spread(program, arguments + ["--export-svg", str(svg), "--export-json", str(json_file)],
              str(keys_file)).returncode:
        return None, None
    return svg.read_text(), json.loads(json_file.read_text())


def panels(svg):
    """Each report's panel, in order: the text of its group."""
    return re.split(r"<g transform='translate\(0 [0-9.]+\)'>", svg)[1:]


def bars(panel):
    """The histogram's bars: label, buckets, width and height."""
    found = re.findall(r"<rect x='[0-9.]+' y='[0-9.]+' width='([0-9.]+)' height='([0-9.]+)' "
                       r"class='bar'><title>([^:]+): ([0-9]+) buckets", panel)
    return [(label, int(buckets), float(width), float(height))
            for width, height, label, buckets in found]


def axis_top(panel):
    match = re.search(r"y='112' class='small' text-anchor='end'>([^<]*)<", panel)
    return match.group(1) if match else None


def check_sweep_chart(program, work):
    """Per hasher, a mark per bucket count whose height orders the qualities, whose place orders
    the counts and whose class is the verdict the p-value gives; a random hash's band around 1."""
    keys = "".join("%s%d\n" % (word, n) for n in range(12) for word in ("ab", "xyz"))
    svg, document = run_svg(program, work, keys, ["--hash", "std,length", "--buckets", "7,1..5"])
    if svg is None:
        return
    chart = svg[svg.find("<g id='sweep'"):svg.find("</g>\n<g transform=")]
    marks = re.findall(r"<g class='mark (\w+)' transform='translate\(([0-9.]+) ([0-9.]+)\)'>"
                       r"<title>([^,]+), ([0-9]+) buckets", chart)
    by_report = {(r["hash"], r["bucket_count"]): r for r in document["reports"]}
    if len(marks) != len(by_report) or len(by_report) != 12:
        fail("sweep chart: %d marks for %d reports" % (len(marks), len(by_report)))
    points = []
    for verdict, x, y, hash_name, count in marks:
        each = by_report.get((hash_name, int(count)))
        if each is None:
            fail("sweep chart: a mark for %s at %s buckets, which no report has" % (hash_name, count))
            continue
        p = each["p_value"]
        wanted = ("none" if p is None else "less" if p < 0.01 else "more" if p > 0.99
                  else "even")
        if verdict != wanted:
            fail("sweep chart: %s at %s buckets is marked %s, its p-value %s says %s"
                 % (hash_name, count, verdict, p, wanted))
        points.append((each["quality"], int(count), float(x), float(y)))
    if {v for v, *_ in marks} != {"less", "more", "even", "none"}:
        fail("sweep chart: the case should hold a verdict of each kind: %s" % marks)
    for qa, ca, xa, ya in points:
        for qb, cb, xb, yb in points:
            if qa > qb * 1.001 and not ya < yb:
                fail("sweep chart: quality %g drawn at or below %g" % (qa, qb))
            if ca > cb and not xa > xb:
                fail("sweep chart: %d buckets drawn left of %d" % (ca, cb))
    band = re.search(r"<path d='([^']*)' class='band'/>", chart)
    one = re.search(r"<line x1='[0-9.]+' y1='([0-9.]+)'[^>]*class='one'/>", chart)
    if not band or not one:
        fail("sweep chart: no band or no line at 1")
        return
    corners = [float(v) for v in re.findall(r"[ML] [0-9.]+ ([0-9.]+)", band.group(1))]
    counts = sorted({c for _, c, _, _ in points})
    sds = {r["bucket_count"]: r["quality_sd"] or 0 for r in document["reports"]}
    if len(corners) != 2 * len(counts):
        fail("sweep chart: the band has %d corners for %d bucket counts" % (len(corners),
                                                                          len(counts)))
        return
    y_one = float(one.group(1))
    for count, upper, lower in zip(counts, corners, reversed(corners[len(counts):])):
        if sds[count] > 0 and not upper < y_one < lower:
            fail("sweep chart: at %d buckets the band does not hold 1" % count)


def check_cost_chart(program, work):
    """Under --time, a point per hasher at its quality for the timed bucket count and its median
    hit time from the timing table, placed in the order of both, its whisker around it; none
    without --time."""
    keys_file = work / "timed.txt"
    keys_file.write_text(LECTURERS)
    svg, json_file = work / "timed.svg", work / "timed.json"
    result = spread(program, ["--hash", "std,length,fnv1a", "--buckets", "10,5", "--time",
                              "--time-rounds", "3", "--export-svg", str(svg), "--export-json",
                              str(json_file)], str(keys_file))
    if result.returncode:
        return
    text, document = svg.read_text(), json.loads(json_file.read_text())
    table = result.stdout.decode().split("== time ==", 1)[-1]
    hit = {}
    for line in table.splitlines():
        words = line.split()
        if words and words[0] in ("std", "length", "fnv1a"):  # the hash, then cells of 17
            hit[words[0]] = line[10 + 2 * 17:10 + 3 * 17].split()[0]
    quality = {r["hash"]: r["quality"] for r in document["reports"] if r["bucket_count"] == 10}
    points = re.findall(r"<g class='cost'><title>([^:]+): quality ([0-9.]+), ([0-9.]+) ns per "
                        r"lookup \(rounds from ([0-9.]+) to ([0-9.]+)\)</title><line "
                        r"class='whisker' x1='([0-9.]+)' y1='([0-9.]+)' x2='[0-9.]+' "
                        r"y2='([0-9.]+)'[^>]*/><g class='marker shape[0-9]' "
                        r"transform='translate\(([0-9.]+) ([0-9.]+)\)'", text)
    if sorted(p[0] for p in points) != sorted(quality) or len(hit) != 3:
        fail("cost chart: points for %s, timed %s" % ([p[0] for p in points], hit))
        return
    for name, q, ns, low, high, _, y_low, y_high, _, cy in points:
        if ns != hit[name] or abs(float(q) - quality[name]) > 5e-4:
            fail("cost chart: %s at quality %s and %s ns, the run says %s and %s"
                 % (name, q, ns, quality[name], hit[name]))
        if not float(y_high) <= float(cy) <= float(y_low) or not float(low) <= float(ns) <= float(
                high):
            fail("cost chart: %s's whisker does not hold its median" % name)
    for a in points:
        for b in points:
            if float(a[1]) > float(b[1]) + 1e-3 and not float(a[8]) > float(b[8]):
                fail("cost chart: quality %s drawn left of %s" % (a[1], b[1]))
            if float(a[2]) > float(b[2]) * 1.01 and not float(a[9]) < float(b[9]):
                fail("cost chart: %s ns drawn below %s ns" % (a[2], b[2]))
    if "<g class='cost'>" in svg_without_time(program, work, keys_file):
        fail("cost chart: drawn without --time")


def svg_without_time(program, work, keys_file):
    svg = work / "untimed.svg"
    if spread(program, ["--buckets", "10,5", "--export-svg", str(svg)], str(keys_file)).returncode:
        return ""
    return svg.read_text()


def check_dense_sweep(program, work):
    """Past 100 bucket counts the rings of as even as a random hash are left out, and every other
    verdict is still marked."""
    keys = "".join("%d\n" % n for n in range(60))
    svg, document = run_svg(program, work, keys, ["--hash", "fnv1a", "--buckets", "1..150"])
    if svg is None:
        return
    marks = re.findall(r"<g class='mark (\w+)'", svg)
    wanted = sorted("none" if p is None else "less" if p < 0.01 else "more"
                    for p in (r["p_value"] for r in document["reports"])
                    if p is None or p < 0.01 or p > 0.99)
    if sorted(marks) != wanted or not wanted or "left out past 100" not in svg:
        fail("dense sweep: marks %s, verdicts %s" % (sorted(marks), wanted))


def check_histogram_rows(program, work):
    """Panels of one run whose rows hold one length each share them, and their height where the
    bucket count is the same; rows of several lengths are as wide as the lengths they hold and
    as high as their buckets per length."""
    keys = "".join("w%d\n" % n for n in range(30))
    svg, _ = run_svg(program, work, keys, ["--hash", "std,length", "--buckets", "3,30,60"])
    if svg is not None:
        drawn = panels(svg)
        labels = [[b[0] for b in bars(panel)] for panel in drawn]
        if len(drawn) != 6 or any(each != labels[0] for each in labels):
            fail("histograms of one run do not share their rows: %s" % labels)
        for same in ((0, 3), (1, 4), (2, 5)):
            tops = [axis_top(drawn[i]) for i in same]
            if tops[0] is None or tops[0] != tops[1]:
                fail("histograms of one bucket count do not share their height: %s" % tops)
    keys = "".join("key%d\n" % n for n in range(20000))
    svg, _ = run_svg(program, work, keys, ["--buckets", "100"])
    if svg is None:
        return
    rows = []
    for label, buckets, width, height in bars(panels(svg)[0]):
        if label.endswith("+"):
            continue
        first, _, last = label.partition("-")
        rows.append((int(last or first) - int(first) + 1, buckets, width, height))
    if not any(r[0] > 1 and r[1] > 0 for r in rows) or not any(r[0] == 1 for r in rows):
        fail("the dense case should have rows of one length and of several with buckets: %s"
             % rows)
    per_length = [height / (buckets / lengths) for lengths, buckets, _, height in rows
                  if height >= 10]
    if len(per_length) < 3 or max(per_length) > min(per_length) * 1.02:
        fail("bars are not as high as their buckets per length: %s" % rows)
    for lengths_a, _, width_a, _ in rows:
        for lengths_b, _, width_b, _ in rows:
            if lengths_a > lengths_b and (width_a < width_b - 0.2 or
                                          (lengths_b == 1 and width_a <= width_b)):
                fail("a row of %d lengths is drawn narrower than one of %d" % (lengths_a,
                                                                               lengths_b))


def varied(png):
    """Whether a PNG holds more than a handful of distinct byte values once inflated: a blank
    picture is one colour."""
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        return False
    at, data = 8, b""
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at : at + 8])
        if kind == b"IDAT":
            data += png[at + 8 : at + 8 + length]
        at += 12 + length
    pixels = zlib.decompress(data)
    return len(set(pixels)) > 16


class Browser:
    def __init__(self, chromium, work):
        self.chromium = chromium
        self.profile = tempfile.mkdtemp(prefix="chromium-", dir=work)
        self.flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                      "--disable-background-networking", "--disable-component-update",
                      "--disable-sync", "--user-data-dir=" + self.profile]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            self.flags.append("--no-sandbox")  # Chromium will not start as root without it

    def dom(self, url):
        result = subprocess.run([self.chromium] + self.flags + ["--window-size=1000,800",
                                                                "--dump-dom", url],
                                capture_output=True, timeout=120)
        if result.returncode != 0:
            fail("chromium --dump-dom %s: status %d" % (url, result.returncode))
        return result.stdout.decode("utf-8", errors="replace")

    def screenshot(self, url, path):
        subprocess.run([self.chromium] + self.flags + ["--screenshot=" + str(path),
                                                       "--window-size=1100,1500", url],
                       capture_output=True, timeout=120)
        return path.exists() and varied(path.read_bytes())


def element_text(dom, element_id):
    match = re.search(r'<pre id="%s"[^>]*>(.*?)</pre>' % element_id, dom, re.S)
    return html.unescape(match.group(1)) if match else None


def loaded_cleanly(dom, where):
    body = re.search(r"<body([^>]*)>", dom)
    if not body or 'data-ready="1"' not in body.group(1):
        fail("%s: the page's script did not finish" % where)
    if not body or 'data-errors="0"' not in body.group(1):
        fail("%s: the page reported a script error" % where)
    for tag in ("<img", "<iframe", "<link", "<object", "<embed"):
        if tag in dom:
            fail("%s: the page holds %s" % (where, tag))


# Steps through a page as a reader does, with the page's own buttons and slider, and leaves what
# it saw in the body's data-probe attribute: each frame's tables and dumps in the order they
# show, whether anything is wider than the window, and where the slider ends.
PROBE = r"""
<script>
(function () {
    "use strict";
    var facts = {frames: [], title: document.title};
    var next = document.getElementById("next");
    var slider = document.getElementById("slider");
    var number = document.getElementById("frame-number");
    var caption = document.getElementById("caption");
    var texts = function (selector) {
        return Array.prototype.filter.call(document.querySelectorAll(selector), function (e) {
            return !e.hidden;
        }).map(function (e) { return e.id + "=" + (e.tagName === "PRE" ? "" : e.textContent); });
    };
    var wide = function () {
        var found = [];
        var root = document.documentElement;
        if (root.scrollWidth > root.clientWidth + 1) { found.push("the page"); }
        document.querySelectorAll("#drawing .bucket, #dumps pre, #caption").forEach(function (e) {
            if (e.scrollWidth > e.clientWidth + 1) { found.push(e.textContent.slice(0, 40)); }
        });
        // A chain must wrap between its nodes, not squeeze them until their keys break.
        var line = document.querySelector("#drawing .head").offsetHeight;
        document.querySelectorAll("#drawing .node").forEach(function (e) {
            if (e.textContent.length < 80 && e.offsetHeight > 1.5 * line) {
                found.push("squeezed " + e.textContent);
            }
        });
        return found;
    };
    var record = function () {
        facts.frames.push({number: number.textContent, caption: caption.textContent,
                           tables: texts("#drawing h3"), dumps: texts("#dumps h4, #dumps pre"),
                           note: document.getElementById("dump-note").textContent,
                           wide: wide()});
    };
    var frames = JSON.parse(document.getElementById("flipbook-data").textContent).frames.length;
    record();
    while (slider.value !== slider.max && facts.frames.length < frames + 5) {
        next.click();
        record();
    }
    next.click();
    facts.after_last = number.textContent;
    document.getElementById("previous").click();
    slider.value = slider.max;
    slider.dispatchEvent(new Event("input"));
    facts.slider = {max: slider.max, number: number.textContent, caption: caption.textContent};
    document.body.setAttribute("data-probe", JSON.stringify(facts));
})();
</script>
"""


def probe(browser, page, work):
    """What PROBE saw on a copy of `page`, or None."""
    probed = work / ("probed-" + page.name)
    probed.write_text(page.read_text().replace("</body>", PROBE + "</body>"))
    dom = browser.dom(probed.as_uri() + "#frame=0")
    loaded_cleanly(dom, "the probed " + page.name)
    match = re.search(r'data-probe="([^"]*)"', dom)
    if not match:
        fail("%s: the probe did not finish" % page.name)
        return None
    return json.loads(html.unescape(match.group(1)))


def flipbook_data(page):
    match = re.search(r"<script type='application/json' id='flipbook-data'>(.*?)</script>",
                      page.read_text(), re.S)
    return json.loads(match.group(1))


OLD_TABLE = "old table: nodes not moved yet"
NEW_TABLE = "new table: nodes moved so far"


def check_frames(browser, page, work):
    """Every frame through the page's own controls: a whole map's frame shows one table and one
    dump and carries no old table; a rehash's frame shows the old table above the new, each dump
    labelled, and counts its halves; nothing runs past the window; the slider ends at the last
    frame."""
    data = flipbook_data(page)
    frames = data["frames"]
    for n, frame in enumerate(frames):
        moving = frame["caption"].startswith("Rehash")
        if moving != ("old" in frame) or moving != ("old_text" in frame):
            fail("%s: frame %d (%s) %s an old table" % (page.name, n, frame["caption"],
                                                        "lacks" if moving else "carries"))
    seen = probe(browser, page, work)
    if seen is None:
        return
    last = len(frames) - 1
    if len(seen["frames"]) != len(frames):
        fail("%s: the next button went through %d frames of %d" % (page.name,
                                                                   len(seen["frames"]),
                                                                   len(frames)))
    for n, shown in enumerate(seen["frames"][: len(frames)]):
        where = "%s, frame %d" % (page.name, n)
        if shown["number"] != "frame %d of %d" % (n, last) or shown["caption"] != frames[n][
                "caption"]:
            fail("%s: shows %r, %r" % (where, shown["number"], shown["caption"]))
        if shown["wide"]:
            fail("%s: runs past the window: %s" % (where, shown["wide"]))
        moved = re.match(r"Rehash to \d+ buckets, node (\d+) of (\d+)", shown["caption"])
        if moved:
            done, total = int(moved.group(1)), int(moved.group(2))
            wanted = ([OLD_TABLE, NEW_TABLE],
                      ["old-layout-heading=" + OLD_TABLE, "old-layout=",
                       "layout-heading=" + NEW_TABLE, "layout="],
                      "the map's %d entries are split between its two tables, %d not moved yet "
                      "and %d moved so far" % (total, total - done, done))
        else:
            wanted = (["the map's buckets"], ["layout="], "The whole map: its own dump")
        if [s.split("=", 1)[1] for s in shown["tables"]] != wanted[0]:
            fail("%s: the tables are %s" % (where, shown["tables"]))
        if shown["dumps"] != wanted[1]:
            fail("%s: the dumps are %s" % (where, shown["dumps"]))
        if wanted[2] not in shown["note"]:
            fail("%s: the dumps are described as %r" % (where, shown["note"]))
    if seen["after_last"] != "frame %d of %d" % (last, last):
        fail("%s: next after the last frame shows %r" % (page.name, seen["after_last"]))
    if seen["slider"] != {"max": str(last), "number": "frame %d of %d" % (last, last),
                          "caption": frames[-1]["caption"]}:
        fail("%s: the slider's end shows %s" % (page.name, seen["slider"]))
    return seen


def check_page(program, work, chromium, dumps_program):
    browser = Browser(chromium, work)
    keys_file = work / "lecturers.txt"
    keys_file.write_text(LECTURERS)
    page = work / "page.html"
    if spread(program, ["--buckets", "10,5", "--export-html", str(page)],
              str(keys_file)).returncode:
        return
    source = page.read_text()
    if "Content-Security-Policy\" content=\"default-src 'none';" not in source:
        fail("the page does not forbid every request")
    for remote in ("http:", "https:", "src=", "href=", "//cdn"):
        if remote in re.sub(r"""xmlns=["']http://www.w3.org/2000/svg["']""", "", source):
            fail("the page refers to something outside it: %r" % remote)

    dumps = subprocess.run([dumps_program, str(keys_file), "10", "5"], capture_output=True,
                           check=True).stdout.decode().split("\f\n")[:-1]
    # Frame 0 is the empty map, 1 to 6 the inserts, 7 to 12 the six moves of the rehash.
    for frame, dump in ((0, 0), (1, 1), (3, 3), (6, 6), (12, 7)):
        url = page.as_uri() + "#frame=%d" % frame
        dom = browser.dom(url)
        loaded_cleanly(dom, "frame %d" % frame)
        shown = element_text(dom, "layout")
        if shown != dumps[dump]:
            fail("frame %d shows:\n%s\nbut the map's debug() printed:\n%s"
                 % (frame, shown, dumps[dump]))
    middle = browser.dom(page.as_uri() + "#frame=9")
    if 'class="node marked"' not in middle or OLD_TABLE not in middle:
        fail("frame 9 does not show the node moving between the old and the new buckets")
    if 'id="sweep-chart"' not in middle or middle.count("<g id='sweep'") + middle.count(
            '<g id="sweep"') != 0:
        fail("the page does not show the sweep chart once, above the panels")
    check_frames(browser, page, work)

    # Ordinary identifiers at load factor 4.5, and a key longer than the window: chains wrap.
    long_keys = work / "identifiers.txt"
    long_keys.write_text("".join("%s_%d\n" % (("customer_id", "shipping_address_line",
                                               "warehouse_location")[n % 3], n)
                                 for n in range(44)) + "k" * 300 + "\n")
    long_page = work / "identifiers.html"
    if not spread(program, ["--buckets", "10,7", "--export-html", str(long_page)],
                  str(long_keys)).returncode:
        check_frames(browser, long_page, work)
    if browser.screenshot(page.as_uri() + "#frame=9", work / "frame9.png"):
        print("page: the screenshot of frame 9 is not blank")
    else:
        fail("the screenshot of frame 9 is missing or blank")

    hostile = work / "odd <b>&amp;'\" \x1b name.txt"
    hostile.write_text("Jorl\n" + HOSTILE_KEY + "\nBelvo\n")
    hostile_page = work / "hostile.html"
    if not spread(program, ["--buckets", "3", "--export-html", str(hostile_page)],
                  str(hostile)).returncode:
        dom = browser.dom(hostile_page.as_uri() + "#frame=2")
        loaded_cleanly(dom, "the hostile key's page")
        if html.escape(HOSTILE_KEY, quote=False) not in dom:
            fail("the hostile key does not show as text")
        layout = element_text(dom, "layout") or ""
        if HOSTILE_KEY + ":2" not in layout:
            fail("the hostile key is not in the frame's dump: %r" % layout)
        shown_name = str(hostile).replace("\x1b", "\\x1b")
        title = "hashmap_spread: input: %s (3 lines, 3 distinct keys)" % shown_name
        source_title = re.search(r"<title>(.*?)</title>", hostile_page.read_text(), re.S)
        if not source_title or "<b>" in source_title.group(1):
            fail("the page's title does not escape the file's name")
        seen = check_frames(browser, hostile_page, work)
        if seen and seen["title"] != title:
            fail("the page's title reads %r" % seen["title"])

    many = work / "many.txt"
    many.write_text("".join("key%d\n" % n for n in range(201)))
    many_page = work / "many.html"
    if not spread(program, ["--export-html", str(many_page)], str(many)).returncode:
        dom = browser.dom(many_page.as_uri())
        if 'id="no-flipbook"' not in dom or "at most 200 distinct keys" not in dom:
            fail("a page of 201 keys does not say why it has no flipbook")
    timed_page = work / "timed.html"
    if not spread(program, ["--hash", "std,length", "--time", "--time-rounds", "1",
                            "--export-html", str(timed_page)], str(keys_file)).returncode:
        timed = timed_page.read_text()
        if "id='cost-chart'" not in timed or timed.count("<g class='cost'>") != 2:
            fail("a timed run's page does not show the cost chart")
        if "id='cost-chart'" in source:
            fail("a page without --time shows a cost chart")
    if not spread(program, ["--buckets", "16,300", "--export-html", str(many_page)],
                  str(keys_file)).returncode:
        refusal = re.search(r'<p id="no-flipbook">([^<]*)<', browser.dom(many_page.as_uri()))
        if not refusal or "at most 256" not in refusal.group(1) or "300" not in refusal.group(1):
            fail("a page of 300 buckets does not name the count and the limit: %s"
                 % (refusal and refusal.group(1)))
    print("page: %d frames checked against the map's dumps" % 5)


def main():
    mode, program, work = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3])
    work.mkdir(parents=True, exist_ok=True)
    if mode == "svg":
        check_svg(program, work, sys.argv[4], sys.argv[5])
    else:
        check_page(program, work, sys.argv[4], sys.argv[5])
    if failures:
        print("%d mismatches:\n%s" % (len(failures), "\n".join(failures)))
        return 1
    print("all picture checks passed in %s mode" % mode)
    return 0


if __name__ == "__main__":
    sys.exit(main())
