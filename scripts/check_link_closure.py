#!/usr/bin/env python3
"""Checks what the built programs really link: the shared libraries the
loader maps for each of them (their whole closure, as ldd lists it), not
what the CMake files say.

Usage: check_link_closure.py BINARY=KIND[,KIND...] ...
KIND names a family of libraries the binary must not map, or with a + in
front one that it must map:
  window  SDL2 and the X client libraries (the command and its tools open
          no window)
  codecs  the picture decoders' libraries (only the decoders' module,
          opened for a picture that needs it, maps them)
  png     libpng, the one codec that the command (its tools' PNG files) and
          the browser program (its screenshot key) map themselves
Prints every breach and exits 1 when there is one, 0 otherwise.
"""

import re
import subprocess
import sys

FAMILIES = {
    "window": ["libSDL2-2", "libX11", "libxcb", "libwayland"],
    "codecs": [
        "libSDL2_image", "librsvg", "libgdk_pixbuf", "libtiff", "libjpeg",
        "libwebp", "libcairo", "libglib", "libgio", "libgobject",
    ],
    "png": ["libpng"],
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
            if kind.startswith("+"):
                family = FAMILIES[kind[1:]]
                if not any(lib.startswith(prefix) for lib in libraries for prefix in family):
                    breaches.append(f"{binary}: maps nothing of {kind[1:]}")
                continue
            for library in libraries:
                if any(library.startswith(prefix) for prefix in FAMILIES[kind]):
                    breaches.append(f"{binary}: maps {library} ({kind})")
    for breach in breaches:
        print(breach)
    if breaches:
        return 1
    print(f"link closure: {len(arguments)} binaries map what they must and none of what they must not")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
