#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the links between the repository's Markdown files.

    docs_links.py ROOT

Every relative link or image in every *.md file under ROOT (leaving out hidden folders, build
trees and node_modules) must name a file or folder that exists and, with a #fragment into a
Markdown file, a heading of that file, by the anchor GitHub gives it: the heading's text
lower-cased, everything but letters, digits, '_', '-' and spaces dropped, spaces made '-', and
a repeated anchor followed by -1, -2, ... Links inside code are not links. Prints each broken
link as FILE:LINE: and exits 1 if there is one."""

import os
import re
import sys
import urllib.parse

SKIPPED_FOLDERS = {"node_modules", "build"}

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
INLINE_LINK = re.compile(r"!?\[((?:[^\[\]]|\[[^\[\]]*\])*)\]\(\s*<?([^)\s>]*)>?(?:\s+[\"'(][^)]*)?\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s|$)", re.M)
HTML_LINK = re.compile(r"<(?:a|img)\b[^>]*?\b(?:href|src)=[\"']([^\"']+)[\"']", re.I)
HTML_ANCHOR = re.compile(r"<[a-z]+\b[^>]*?\b(?:id|name)=[\"']([^\"']+)[\"']", re.I)
ATX = re.compile(r"^ {0,3}#{1,6}(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def prose_lines(text):
    """The file's lines, None for each line of a fenced code block (its fences too)."""
    lines = []
    fence = None
    for line in text.split("\n"):
        match = FENCE.match(line)
        if fence is None and match:
            fence = match.group(1)
            lines.append(None)
        elif fence is not None:
            closing = line.strip()
            if closing.startswith(fence) and set(closing) == {fence[0]}:
                fence = None
            lines.append(None)
        else:
            lines.append(line)
    return lines


def without_code(text):
    """The text with fenced blocks and inline code blanked, lines kept where they were."""
    prose = "\n".join("" if line is None else line for line in prose_lines(text))
    # Inline code: a run of backticks up to the same run.
    return re.sub(r"(`+)(?!`)(.+?)(?<!`)\1(?!`)",
                  lambda m: re.sub(r"[^\n]", " ", m.group(0)), prose, flags=re.S)


def heading_text(markdown):
    """What a heading shows: its links' and images' text, its code's content, no markup."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", markdown)
    text = re.sub(r"(`+)(.+?)\1", r"\2", text)
    text = re.sub(r"<[^>]+>", "", text)
    text = re.sub(r"(?<!\w)_(\S(?:.*?\S)?)_(?!\w)", r"\1", text)
    text = re.sub(r"(?<!\w)__(\S(?:.*?\S)?)__(?!\w)", r"\1", text)
    return text.replace("*", "")


def slug(text):
    """GitHub's anchor for a heading that shows `text`."""
    return re.sub(r"[^\w\- ]", "", text.strip().lower()).replace(" ", "-")


def anchors(text):
    """Every anchor a Markdown file's headings and HTML ids give."""
    found = set()
    seen = {}
    lines = prose_lines(text)
    headings = []
    for index, line in enumerate(lines):
        if line is None:
            continue
        match = ATX.match(line)
        if match:
            headings.append(match.group(1) or "")
        elif (index + 1 < len(lines) and lines[index + 1] is not None and line.strip() and
              re.match(r"^ {0,3}(=+|-+)[ \t]*$", lines[index + 1]) and
              not re.match(r"^ {0,3}([-*+]|\d+[.)])\s", line) and
              not re.match(r"^ {0,3}(=+|-+)[ \t]*$", line)):
            headings.append(line.strip())
    for heading in headings:
        anchor = slug(heading_text(heading))
        count = seen.get(anchor, 0)
        seen[anchor] = count + 1
        found.add(anchor if count == 0 else "%s-%d" % (anchor, count))
    found.update(HTML_ANCHOR.findall(text))
    return found


def links(text):
    """(line, target) for every link of a Markdown file outside code."""
    prose = without_code(text)
    found = []
    for pattern in (INLINE_LINK, REFERENCE):
        for match in pattern.finditer(prose):
            target = match.group(2) if pattern is INLINE_LINK else match.group(1)
            found.append((prose.count("\n", 0, match.start()) + 1, target))
    for match in HTML_LINK.finditer(prose):
        found.append((prose.count("\n", 0, match.start()) + 1, match.group(1)))
    return sorted(found)


def markdown_files(root):
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(name for name in subfolders
                               if not name.startswith(".") and name not in SKIPPED_FOLDERS)
        for name in sorted(files):
            if name.endswith(".md"):
                yield os.path.join(folder, name)


def broken_links(root):
    """'FILE:LINE: why' for each broken link under `root`."""
    root = os.path.abspath(root)
    anchor_cache = {}

    def anchors_of(path):
        if path not in anchor_cache:
            with open(path, encoding="utf-8") as markdown:
                anchor_cache[path] = anchors(markdown.read())
        return anchor_cache[path]

    problems = []
    for path in markdown_files(root):
        with open(path, encoding="utf-8") as markdown:
            text = markdown.read()
        shown = os.path.relpath(path, root)
        for line, target in links(text):
            if not target or SCHEME.match(target) or target.startswith("//"):
                continue
            file_part, _, fragment = target.partition("#")
            file_part = urllib.parse.unquote(file_part)
            if not file_part:
                linked = path
            elif file_part.startswith("/"):
                linked = os.path.join(root, file_part.lstrip("/"))
            else:
                linked = os.path.normpath(os.path.join(os.path.dirname(path), file_part))
            if not os.path.exists(linked):
                problems.append("%s:%d: %s: no such file" % (shown, line, target))
                continue
            if fragment and linked.endswith(".md") and os.path.isfile(linked):
                if urllib.parse.unquote(fragment) not in anchors_of(linked):
                    problems.append("%s:%d: %s: %s has no heading #%s" %
                                    (shown, line, target, os.path.relpath(linked, root), fragment))
    return problems


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    problems = broken_links(argv[1])
    for problem in problems:
        print(problem)
    if problems:
        print("%d broken links" % len(problems))
        return 1
    count = sum(1 for _ in markdown_files(argv[1]))
    print("every link between the %d Markdown files holds" % count)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
