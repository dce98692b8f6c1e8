#!/usr/bin/python3
"""Writes gfx/display_font.cpp: the 8 x 16 display font in code page 437 order.

Sources (both Debian packages, read from the installed files):
  * Terminus Font 8 x 16 regular, from console-setup-linux
    (/usr/share/consolefonts/*-Terminus16.psf.gz).
    Copyright (c) 2010 Dimitar Toshkov Zhekov, SIL Open Font License 1.1,
    Reserved Font Name "Terminus Font".
  * GNU Unifont (/usr/share/unifont/unifont.hex), package unifont,
    GPL-2+, for the few code points no Terminus file carries.
The licence texts are in gfx/FONT-LICENSE.

Each CP437 code is mapped to its Unicode code point (codes 1-31 and 127 to
their usual graphic symbols) and the glyph is looked up through the PSF
Unicode tables. Code 0 is blank. Run once:  /usr/bin/python3 generators/make_display_font.py
"""
import gzip
import os
import struct
import sys

CONSOLE_FONTS = "/usr/share/consolefonts"
# Regular weight only; the "VGA" variants are left out on purpose.
TERMINUS_FILES = [
    "Uni2-Terminus16.psf.gz",
    "Uni3-Terminus16.psf.gz",
    "FullCyrAsia-Terminus16.psf.gz",
    "FullGreek-Terminus16.psf.gz",
    "Vietnamese-Terminus16.psf.gz",
]
UNIFONT_HEX = "/usr/share/unifont/unifont.hex"

# Graphic symbols shown for the control codes 1..31.
LOW_SYMBOLS = [
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
]

# Code points that stand for the same CP437 symbol in common mappings.
ALTERNATIVES = {0x25BA: [0x25B6], 0x25C4: [0x25C0]}


def cp437_code_points():
    points = list(LOW_SYMBOLS)
    points += list(range(0x20, 0x7F))
    points.append(0x2302)  # house, shown for 0x7F
    points += [ord(bytes([b]).decode("cp437")) for b in range(0x80, 0x100)]
    assert len(points) == 256
    return points


def load_psf(path):
    """Returns two maps {code point: 16-byte glyph} of an 8 x 16 PSF1/PSF2 font:
    the code points each glyph lists first (what it was drawn for), and all of
    them (later ones are often stand-ins, e.g. an arrow for a triangle)."""
    data = gzip.open(path).read()
    primary = {}
    glyph_map = {}
    if data[:2] == b"\x36\x04":  # PSF1
        mode, size = data[2], data[3]
        count = 512 if mode & 1 else 256
        if size != 16 or not mode & 2:
            raise SystemExit(f"{path}: not an 8x16 PSF1 with Unicode table")
        glyphs = [data[4 + i * size : 4 + (i + 1) * size] for i in range(count)]
        pos = 4 + count * size
        for i in range(count):
            first = True
            while True:
                (u,) = struct.unpack("<H", data[pos : pos + 2])
                pos += 2
                if u == 0xFFFF:
                    break
                if u == 0xFFFE:
                    first = False  # sequences follow; not used here
                    continue
                if first:
                    primary.setdefault(u, glyphs[i])
                    first = False
                glyph_map.setdefault(u, glyphs[i])
    else:  # PSF2
        _, _, header, flags, count, per_glyph, height, width = struct.unpack(
            "<8I", data[:32])
        if height != 16 or width != 8 or not flags & 1:
            raise SystemExit(f"{path}: not an 8x16 PSF2 with Unicode table")
        glyphs = [data[header + i * per_glyph : header + (i + 1) * per_glyph]
                  for i in range(count)]
        pos = header + count * per_glyph
        for i in range(count):
            end = data.index(b"\xff", pos)
            singles = data[pos:end].split(b"\xfe")[0].decode("utf-8")
            pos = end + 1
            for n, ch in enumerate(singles):
                if n == 0:
                    primary.setdefault(ord(ch), glyphs[i])
                glyph_map.setdefault(ord(ch), glyphs[i])
    return primary, glyph_map


def load_unifont(path, wanted):
    found = {}
    with open(path) as hex_file:
        for line in hex_file:
            code, _, bits = line.strip().partition(":")
            point = int(code, 16)
            if point in wanted and len(bits) == 32:  # 8 pixels wide only
                found[point] = bytes.fromhex(bits)
    return found


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    points = cp437_code_points()
    tables = [(name, load_psf(os.path.join(CONSOLE_FONTS, name))) for name in TERMINUS_FILES]
    glyphs = [None] * 256
    origin = [""] * 256
    glyphs[0] = bytes(16)
    origin[0] = "blank"
    # A glyph drawn for the code point wins over a stand-in in an earlier file;
    # then the CP437 alternative (same shape, other code point) is tried.
    for code in range(1, 256):
        candidates = [points[code]] + ALTERNATIVES.get(points[code], [])
        for kind in (0, 1):
            for point in candidates:
                for name, maps in tables:
                    if point in maps[kind]:
                        glyphs[code] = maps[kind][point]
                        origin[code] = "Terminus"
                        break
                if glyphs[code] is not None:
                    break
            if glyphs[code] is not None:
                break
    missing = {points[c] for c in range(256) if glyphs[c] is None}
    fallback = load_unifont(UNIFONT_HEX, missing) if missing else {}
    for code in range(256):
        if glyphs[code] is None:
            if points[code] not in fallback:
                raise SystemExit(f"no glyph for code {code:#04x} (U+{points[code]:04X})")
            glyphs[code] = fallback[points[code]]
            origin[code] = "Unifont"
    assert glyphs[0xDC] == bytes(8) + b"\xff" * 8, "0xDC must be the lower half block"

    unifont_codes = [c for c in range(256) if origin[c] == "Unifont"]
    if unifont_codes:
        print("note: Unifont glyphs used; add its licence to gfx/FONT-LICENSE", file=sys.stderr)
    out = []
    out.append("// The display font: 256 glyphs of 8 x 16 pixels in code page 437 order.")
    out.append("// Generated by generators/make_display_font.py; do not edit by hand.")
    out.append("// Glyphs from Terminus Font (c) 2010 Dimitar Toshkov Zhekov, SIL Open Font")
    out.append("// License 1.1, Reserved Font Name \"Terminus Font\".")
    if unifont_codes:
        out.append("// Codes " + ", ".join(f"0x{c:02X}" for c in unifont_codes)
                   + " from GNU Unifont (GPL-2+).")
    out.append("// Licence texts: gfx/FONT-LICENSE.")
    out.append("#include \"gfx/display_font.h\"")
    out.append("")
    out.append("namespace icondeck {")
    out.append("")
    out.append("// clang-format off")
    out.append("const std::uint8_t DisplayFont[256 * 16] = {")
    for code in range(256):
        row = ", ".join(f"0x{b:02X}" for b in glyphs[code])
        label = f"U+{points[code]:04X}" if code else "blank"
        out.append(f"    {row},  // 0x{code:02X} {label}")
    out.append("};")
    out.append("// clang-format on")
    out.append("")
    out.append("std::uint16_t CharHeight = 16;")
    out.append("")
    out.append("}  // namespace icondeck")
    target = os.path.join(root, "gfx", "display_font.cpp")
    with open(target, "w") as cpp:
        cpp.write("\n".join(out) + "\n")
    print(f"wrote {target}; Unifont for codes {[hex(c) for c in unifont_codes]}")


if __name__ == "__main__":
    sys.exit(main())
