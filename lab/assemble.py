#!/usr/bin/env python3
# Writes the lab's one HTML file: the page, its style, the module em++ wrote (the WebAssembly
# inside it as a data: URI) and the page's script, all inline. The Content-Security-Policy
# allows exactly these: the script and the style by their SHA-256, compiling WebAssembly, and
# fetching data: URIs, which the module does to read its own code. Nothing else may load.
#   assemble.py TEMPLATE STYLE MODULE SCRIPT OUTPUT
# SPDX-License-Identifier: MIT

import base64
import hashlib
import pathlib
import re
import sys


def digest(text):
    return "'sha256-%s'" % base64.b64encode(hashlib.sha256(text.encode()).digest()).decode()


def main():
    template, style, module, script, output = (pathlib.Path(p) for p in sys.argv[1:6])
    style_text = style.read_text()
    script_text = module.read_text() + "\n" + script.read_text()
    # Inline text ends at the first closing tag of its element, whatever the quotes around it.
    for name, text, tag in (("style", style_text, "</style"), ("script", script_text, "</script")):
        if re.search(re.escape(tag), text, re.I) or "<!--" in text:
            sys.exit("assemble.py: the %s holds %s or <!--, which would end it early" % (name, tag))
    policy = ("default-src 'none'; script-src %s 'wasm-unsafe-eval'; style-src %s; "
              "connect-src data:; base-uri 'none'; form-action 'none'"
              % (digest(script_text), digest(style_text)))
    page = template.read_text()
    for placeholder in ("@POLICY@", "@STYLE@", "@SCRIPT@"):
        if page.count(placeholder) != 1:
            sys.exit("assemble.py: the template must hold %s once" % placeholder)
    page = page.replace("@POLICY@", policy).replace("@STYLE@", style_text)
    page = page.replace("@SCRIPT@", script_text)  # last: the script may hold anything
    output.write_text(page)


if __name__ == "__main__":
    main()
