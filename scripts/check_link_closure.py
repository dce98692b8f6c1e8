#!/usr/bin/env python3
"""Checks what the built programs really link: the shared libraries the
loader maps for each of them (their whole closure, as ldd lists it), not
what the CMake files say.

Usage: check_link_closure.py BINARY=KIND[,KIND...] ...
KIND names a family of libraries the binary must not map:
  window  SDL2 and the X client libraries (the tools open no window)
  codecs  picture codecs (the browser's process decodes no pictures)
  cxx     the C++ runtime (the command loads it only with the tools)
Prints every breach and exits 1 when there is one, 0 otherwise.
"""

import re
import subprocess
import sys

FAMILIES = {
    "window": ["libSDL2-2", "libX11", "libxcb", "libwayland"],
    "codecs": [
        "libSDL2_image", "libpng", "librsvg", "libgdk_pixbuf", "libtiff", "libjpeg",
        "libwebp", "libcairo", "libglib", "libgio", "libgobject",
    ],
    "cxx": ["libstdc++", "libgcc_s"],
}
LIBRARY = re.compile(r"^\s*(\S+\.so[.\d]*)", re.MULTILINE)


def mapped_libraries(binary):
    listing = subprocess.run(["ldd", binary], capture_output=True, text=True, check=True).stdout
    return [name.rsplit("/", 1)[-1] for name in LIBRARY.findall(listing)]


def main(arguments):
    if not arguments:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    breaches = []
    for argument in arguments:
        binary, _, kinds = argument.partition("=")
        libraries = mapped_libraries(binary)
        for kind in kinds.split(","):
            for library in libraries:
                if any(library.startswith(prefix) for prefix in FAMILIES[kind]):
                    breaches.append(f"{binary}: maps {library} ({kind})")
    for breach in breaches:
        print(breach)
    if breaches:
        return 1
    print(f"link closure: {len(arguments)} binaries map none of what they must not")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
