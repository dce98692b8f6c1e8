#!/usr/bin/env python3
"""Checks that the source tree is a strict stack of layers.

The layers, from the bottom: gfx (the screen model and its palette) and
process (the process services: standard streams, the program's own path,
its version) side by side; file_io (writing and replacing files whole);
image (picture files); platform (the machine seam, platform.h and its
implementations platform/sdl and platform/fake, which the programs and
tests choose when linking; the screenshot key writes a picture); sys (the
DOS runtime and file services); formats; then the two programs
app/browser and app/tools side by side, and app/ (main) on top. A file may include headers of its own
layer and of the layers below it, never above, and no two layers of one
rank include each other; a header in a folder's private/ is included only
from inside that folder.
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

LAYERS = ["gfx", "process", "file_io", "image", "platform", "sys", "formats", "app"]
# Folders with a rank of their own inside a layer's folder: the two
# programs share a rank above the shared layers, below main.
SUBLAYERS = ["app/browser", "app/tools"]
RANK = {
    "gfx": 0, "process": 0, "file_io": 1, "image": 2, "platform": 3,
    "sys": 4, "formats": 5, "app/browser": 6, "app/tools": 6, "app": 7,
}
# Folders whose files may include any layer; they are checked for circles only.
ON_TOP = ["tests", "bench", "fuzz", "generators"]
# platform/ is the machine seam (platform.h, the key reports, and its two
# implementations), nothing else: the process services, pictures, file
# writing and the file services each have a layer of their own.
PLATFORM_FILES = {"platform.h", "key_reports.h"}
PLATFORM_FOLDERS = {"sdl", "fake"}
SOURCE_SUFFIXES = {".h", ".cpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
LINK = re.compile(r"target_link_libraries\s*\(\s*(\S+)([^)]*)\)", re.DOTALL)
GLOB = re.compile(r"file\(\s*GLOB\s+(\w+)[^)]*?\$\{CMAKE_CURRENT_SOURCE_DIR\}/([\w/]*?)/?\*\.cpp")
ADD_LIBRARY = re.compile(r"add_library\(\s*(\w+)([^)]*)\)", re.DOTALL)


def layer_of(path):
    path = pathlib.PurePosixPath(path)
    sublayer = "/".join(path.parts[:2])
    if sublayer in SUBLAYERS:
        return sublayer
    top = path.parts[0]
    return top if top in RANK else None


def above(there, here):
    """Whether layer there is out of reach from layer here."""
    return RANK[there] > RANK[here] or (RANK[there] == RANK[here] and there != here)


def module_of(path):
    """a/b.h, a/b.cpp, a/b_internal.h and a/private/b.h are one module, a/b."""
    stem = path.with_suffix("")
    if stem.parent.name == "private":
        stem = stem.parent.parent / stem.name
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


def check_places(root, breaches):
    for path in source_files(root):
        parts = pathlib.PurePosixPath(path).parts
        if parts[0] != "platform":
            continue
        if len(parts) == 2 and parts[1] in PLATFORM_FILES:
            continue
        if len(parts) > 2 and parts[1] in PLATFORM_FOLDERS:
            continue
        breaches.append(f"{path}: in platform/, which holds only the machine seam")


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
            if "private" in target.parts:
                owner = pathlib.PurePosixPath(*target.parts[: target.parts.index("private")])
                if owner not in pathlib.PurePosixPath(path).parents:
                    breaches.append(f"{path}: includes {included}, private to {owner}/")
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
    """Each library's layer: that of its first source file named in the
    CMakeLists.txt that adds it, else that of the folder of that file."""
    layers = {}
    for top in LAYERS:
        for cmake in (root / top).rglob("CMakeLists.txt"):
            folder = cmake.parent.relative_to(root)
            text = cmake.read_text(encoding="utf-8")
            globbed = {name: folder / sub / "x.cpp" for name, sub in GLOB.findall(text)}
            for library, arguments in ADD_LIBRARY.findall(text):
                sources = [folder / a for a in arguments.split() if a.endswith(".cpp") and "$" not in a]
                sources += [globbed[a[2:-1]] for a in arguments.split() if a[2:-1] in globbed]
                layers[library] = layer_of(sources[0] if sources else folder / "x")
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
    check_places(root, breaches)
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
