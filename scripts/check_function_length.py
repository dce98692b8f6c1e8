#!/usr/bin/env python3
"""Checks that no function of the product is longer than a screen.

A function is a definition that starts at the first column of a .cpp file
of the product's folders (the code is formatted so: namespaces are not
indented) and runs to its closing brace, the lines of its head included.

Usage: check_function_length.py [SOURCE_ROOT [MOST_LINES]]. Prints every
function over MOST_LINES (80) lines and exits 1 when there is one.
"""

import pathlib
import re
import sys

PRODUCT = ["gfx", "platform", "file_io", "image", "sys", "formats", "app"]
HEAD = re.compile(r"^[A-Za-z_].*[(,]\s*$|^[A-Za-z_].*\)\s*(const\s*)?(noexcept\s*)?\{\s*$")


def long_functions(path, most):
    lines = path.read_text(encoding="utf-8", errors="replace").split("\n")
    i = 0
    while i < len(lines):
        if not HEAD.match(lines[i]) or lines[i].startswith(("namespace", "struct", "class")):
            i += 1
            continue
        start = i
        while i < len(lines) and not lines[i].rstrip().endswith("{"):
            if lines[i].rstrip().endswith(";"):
                break
            i += 1
        if i >= len(lines) or not lines[i].rstrip().endswith("{"):
            i += 1
            continue
        depth = 0
        while i < len(lines):
            depth += lines[i].count("{") - lines[i].count("}")
            if depth <= 0:
                break
            i += 1
        length = i - start + 1
        if length > most:
            yield start + 1, length, lines[start].strip()
        i += 1


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    most = int(sys.argv[2]) if len(sys.argv) > 2 else 80
    breaches = []
    for top in PRODUCT:
        for path in sorted((root / top).rglob("*.cpp")):
            for line, length, head in long_functions(path, most):
                breaches.append(f"{path.relative_to(root)}:{line}: {length} lines: {head}")
    for breach in breaches:
        print(breach)
    if breaches:
        return 1
    print(f"function length: none of the product's functions is over {most} lines")
    return 0


if __name__ == "__main__":
    sys.exit(main())
