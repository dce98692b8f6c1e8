#!/usr/bin/env python3
"""Checks that the source tree is a strict stack of layers.

The layers, from the bottom: gfx, platform, sys, formats, then the two
programs app/browser and app/tools side by side, and app/ (main) on top. A
file may include headers of its own layer and of the layers below it, never
above, and neither program includes the other.
Modules (a header, its .cpp and an optional NAME_internal.h) must not
include each other in a circle, whatever their folder. A library of a layer
links only libraries of its own layer or below, and only platform/ links
SDL2.

Usage: check_layers.py [SOURCE_ROOT]. Prints every breach and exits 1 when
there is one, 0 otherwise.
"""

import pathlib
import re
import sys

LAYERS = ["gfx", "platform", "sys", "formats", "app"]
# The two programs share a rank: above the shared layers, below main.
PROGRAMS = ["app/browser", "app/tools"]
RANK = {"gfx": 0, "platform": 1, "sys": 2, "formats": 3, "app/browser": 4, "app/tools": 4, "app": 5}
# Folders whose files may include any layer; they are checked for circles only.
ON_TOP = ["tests", "bench", "fuzz", "tools"]
SOURCE_SUFFIXES = {".h", ".cpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
LINK = re.compile(r"target_link_libraries\s*\(\s*(\S+)([^)]*)\)", re.DOTALL)
ADD_LIBRARY = re.compile(r"add_library\(\s*(\w+)")


def layer_of(path):
    path = pathlib.PurePosixPath(path)
    program = "/".join(path.parts[:2])
    if program in PROGRAMS:
        return program
    top = path.parts[0]
    return top if top in RANK else None


def above(there, here):
    """Whether layer there is out of reach from layer here."""
    return RANK[there] > RANK[here] or (RANK[there] == RANK[here] and there != here)


def module_of(path):
    """a/b.h, a/b.cpp and a/b_internal.h are one module, a/b."""
    stem = path.with_suffix("")
    name = stem.name
    if name.endswith("_internal"):
        stem = stem.with_name(name[: -len("_internal")])
    return stem.as_posix()


def source_files(root):
    for top in LAYERS + ON_TOP:
        folder = root / top
        if not folder.is_dir():
            continue
        for path in sorted(folder.rglob("*")):
            if path.suffix in SOURCE_SUFFIXES and "build" not in path.relative_to(root).parts:
                yield path.relative_to(root)


def check_includes(root, breaches):
    graph = {}
    for path in source_files(root):
        text = (root / path).read_text(encoding="utf-8", errors="replace")
        here = layer_of(path)
        module = module_of(path)
        for included in INCLUDE.findall(text):
            target = pathlib.PurePosixPath(included)
            if not (root / target).is_file():
                continue  # a generated header or one beside the file
            there = layer_of(target)
            if here and there and above(there, here):
                breaches.append(f"{path}: includes {included}, a layer above {here}/")
            other = module_of(target)
            if other != module:
                graph.setdefault(module, set()).add(other)
    for cycle in find_cycles(graph):
        breaches.append("modules include each other: " + " -> ".join(cycle))


def find_cycles(graph):
    """One circle per strongly connected group of modules (Tarjan, no recursion)."""
    index = {}
    low = {}
    on_stack = set()
    stack = []
    counter = 0
    cycles = []
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph.get(start, ()))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            advanced = False
            for nxt in successors:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter
                    counter += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(graph.get(nxt, ())))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    cycles.append(sorted(group) + [sorted(group)[0]])
    return cycles


def library_layers(root):
    """Each library's layer: the top folder whose CMakeLists.txt adds it."""
    layers = {}
    for top in LAYERS:
        for cmake in (root / top).rglob("CMakeLists.txt"):
            for library in ADD_LIBRARY.findall(cmake.read_text(encoding="utf-8")):
                layers[library] = layer_of(cmake.relative_to(root))
    return layers


def check_links(root, breaches):
    layers = library_layers(root)
    for top in LAYERS:
        for cmake in sorted((root / top).rglob("CMakeLists.txt")):
            text = cmake.read_text(encoding="utf-8")
            for target, libraries in LINK.findall(text):
                for library in libraries.split():
                    if library.startswith("SDL2") and top != "platform":
                        breaches.append(f"{cmake.relative_to(root)}: {target} links {library}")
                    own, theirs = layers.get(target), layers.get(library)
                    if own and theirs and above(theirs, own):
                        breaches.append(
                            f"{cmake.relative_to(root)}: {target} links {library}, a layer above"
                        )


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    breaches = []
    check_includes(root, breaches)
    check_links(root, breaches)
    for breach in breaches:
        print(breach)
    if breaches:
        return 1
    print("layers: every include and link points to the same layer or below, no circles")
    return 0


if __name__ == "__main__":
    sys.exit(main())
