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
        print("svg: %s: %d bytes" % (name, size))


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
        result = subprocess.run([self.chromium] + self.flags + ["--dump-dom", url],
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
    if 'class="node marked"' not in middle or "old buckets" not in middle:
        fail("frame 9 does not show the node moving between the old and the new buckets")
    if browser.screenshot(page.as_uri() + "#frame=9", work / "frame9.png"):
        print("page: the screenshot of frame 9 is not blank")
    else:
        fail("the screenshot of frame 9 is missing or blank")

    hostile = work / "hostile.txt"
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

    many = work / "many.txt"
    many.write_text("".join("key%d\n" % n for n in range(201)))
    many_page = work / "many.html"
    if not spread(program, ["--export-html", str(many_page)], str(many)).returncode:
        dom = browser.dom(many_page.as_uri())
        if 'id="no-flipbook"' not in dom or "at most 200 distinct keys" not in dom:
            fail("a page of 201 keys does not say why it has no flipbook")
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
