#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The links checker on small trees: GitHub's anchors, what it must find broken, and what is no
link (code)."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import docs_links  # noqa: E402


def tree(files):
    """A folder holding `files` (path -> text); the caller removes it."""
    root = tempfile.mkdtemp()
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)
    return root


class Anchors(unittest.TestCase):
    def test_headings_as_github_names_them(self):
        text = "\n".join([
            "# hashmap",
            "## Differences from `std::unordered_map`",
            "### Which hash?",
            "## Debugging with gdb ##",
            "## Notes",
            "## Notes",
            "## The [lab](docs/lab.md), for _learners_ & teachers",
            "Setext heading",
            "--------------",
            "```text",
            "# not a heading",
            "```",
            '<a id="kept"></a>',
        ])
        self.assertEqual(docs_links.anchors(text), {
            "hashmap", "differences-from-stdunordered_map", "which-hash", "debugging-with-gdb",
            "notes", "notes-1", "the-lab-for-learners--teachers", "setext-heading", "kept"})


class Links(unittest.TestCase):
    def check(self, files):
        root = tree(files)
        try:
            return docs_links.broken_links(root)
        finally:
            for folder, _, names in os.walk(root, topdown=False):
                for name in names:
                    os.remove(os.path.join(folder, name))
                os.rmdir(folder)

    def test_good_links_pass(self):
        self.assertEqual(self.check({
            "README.md": "# Title\n\nSee [the lab](docs/lab.md#the-script-interface), [here]"
                         "(#title), ![a picture\nover two lines](docs/pic.png), [ref][r] and "
                         "[a site](https://example.org/x.md#nothing).\n\n[r]: docs/lab.md\n",
            "docs/lab.md": "# The lab\n\n## The script interface\n\nBack to the "
                           "[front page](../README.md#title) or [a folder](../docs/).\n",
            "docs/pic.png": "",
        }), [])

    def test_missing_files_and_headings_are_found(self):
        problems = self.check({
            "README.md": "# Title\n\n[gone](docs/gone.md)\n[wrong heading](docs/lab.md#nowhere)"
                         "\n[a picture\nover two lines](docs/missing.png)\n[self](#untitled)\n",
            "docs/lab.md": "# The lab\n\n[up](../README.md#Title)\n\n[r]: ./nothing.md\n",
        })
        self.assertEqual(problems, [
            "README.md:3: docs/gone.md: no such file",
            "README.md:4: docs/lab.md#nowhere: docs/lab.md has no heading #nowhere",
            "README.md:5: docs/missing.png: no such file",
            "README.md:7: #untitled: README.md has no heading #untitled",
            "docs/lab.md:3: ../README.md#Title: README.md has no heading #Title",
            "docs/lab.md:5: ./nothing.md: no such file",
        ])

    def test_code_holds_no_links(self):
        self.assertEqual(self.check({
            "README.md": "# Title\n\n```cpp\nauto x = a[i](j);\n[x](missing.md)\n```\n\n"
                         "Inline `[x](missing.md)` and ``[y](gone.md)`` are code.\n\n"
                         "~~~\n[z](missing.md)\n~~~\n",
        }), [])

    def test_build_trees_and_hidden_folders_are_left_out(self):
        self.assertEqual(self.check({
            "README.md": "# Title\n",
            "build/dev/x.md": "[gone](nowhere.md)\n",
            ".git/y.md": "[gone](nowhere.md)\n",
            "tests/lab/node_modules/z/README.md": "[gone](nowhere.md)\n",
        }), [])


if __name__ == "__main__":
    unittest.main()
