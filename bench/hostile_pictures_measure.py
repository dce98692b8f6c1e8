#!/usr/bin/python3
"""Time and memory of `icondeck import` on small hostile pictures: each is
made here, imported alone into a scratch directory, and reported with its
size, the outcome (imported or the reason it was refused), the bound that
stopped it, the wall time and the peak resident memory of the process and
its decoding worker. Pictures the headers and the document checks refuse
must end under a second and 300 MB; those only a worker's bounds can stop
(their work is in the renderer itself) must end within those bounds: the
processor-time bound (5 s) or the wall-clock bound (15 s), a second more
for starting and ending, and the address-space bound (1,024 MB). At the
end all of them go as one batch with a plain picture last: the batch must
import that one and end with its summary.

usage: hostile_pictures_measure.py ICONDECK
"""
import gzip
import os
import resource
import struct
import subprocess
import sys
import tempfile
import time

GOAL_SECONDS = 1.0
GOAL_MB = 300
BOUND_SECONDS = 16.0
BOUND_MB = 1024


def gif_screen_bomb():
    """35 bytes: a GIF whose screen and one image are 16384 x 16384."""
    side = 16384
    head = b"GIF89a" + struct.pack("<HHBBB", side, side, 0, 0, 0)
    image = b"\x2c" + struct.pack("<HHHHB", 0, 0, side, side, 0)
    data = b"\x02" + b"\x08" + b"\x4c\x01\x00\x00\x00\x00\x00\x00" + b"\x00"
    return head + image + data + b"\x3b"


def gif_at_the_limit():
    """A GIF of 4096 x 4096 (the most pixels admitted) with almost no data."""
    side = 4096
    head = b"GIF89a" + struct.pack("<HHBBB", side, side, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff"
    image = b"\x2c" + struct.pack("<HHHHB", 0, 0, side, side, 0)
    return head + image + b"\x02\x02\x44\x01\x00" + b"\x3b"


def rle_bmp(width, height, size=1100):
    """An 8-bit run-length BMP whose runs stop at once: a bitmap bomb."""
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0]) * 128
    runs = b"\x00\x01"  # end of bitmap
    pixels_at = 14 + 40 + len(palette)
    body = runs + b"\x00" * max(0, size - pixels_at - len(runs))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(body), 2835, 2835, 256, 0)
    head = b"BM" + struct.pack("<IHHI", pixels_at + len(body), 0, 0, pixels_at)
    return head + info + palette + body


def ico_header_bomb():
    """766 bytes: a standard icon file whose bitmap header says 30000 x 60000."""
    entry = struct.pack("<BBBBHHII", 32, 32, 16, 0, 1, 4, 744, 22)
    info = struct.pack("<IiiHHIIiiII", 40, 30000, 60000, 1, 4, 0, 640, 0, 0, 16, 0)
    body = info + bytes(744 - len(info))
    return struct.pack("<HHH", 0, 1, 1) + entry + body


def pgm():
    """22 bytes: a PGM header of 30000 x 30000."""
    return b"P5\n30000 30000\n255\n\x00\x00\x00"


def tall_svg():
    return (b"<svg xmlns='http://www.w3.org/2000/svg' width='1' height='8000'>"
            b"<rect width='1' height='8000' fill='#a00'/></svg>")


def very_tall_svg():
    return (b"<svg xmlns='http://www.w3.org/2000/svg' width='1' height='100000000'>"
            b"<rect width='1' height='100000000' fill='#a00'/></svg>")


def long_path_svg(segments=10000):
    d = "M0 0" + "".join(" L%d %d" % (i % 100, (i * 7) % 100) for i in range(segments))
    return ("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 100'>"
            "<path d='%s' stroke='#000' fill='none'/></svg>" % d).encode()


def svgz_bomb(elements):
    """A few kilobytes that expand to megabytes of one element repeated."""
    inner = (b"<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32'>" +
             b"<rect width='1' height='1'/>" * elements + b"</svg>")
    return gzip.compress(inner, 9)


SVG_HEAD = "<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32'>"


def data_jpeg_svg():
    """1 KB: an SVG embedding a JPEG whose header says 30000 x 30000."""
    import base64
    sof = b"\xff\xc0\x00\x11\x08" + struct.pack(">HH", 30000, 30000) + b"\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01"
    jpeg = b"\xff\xd8" + b"\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00" + sof + b"\x00" * 600 + b"\xff\xd9"
    url = "data:image/jpeg;base64," + base64.b64encode(jpeg).decode()
    return (SVG_HEAD + "<image width='32' height='32' href='%s'/></svg>" % url).encode()


def text_svg(characters):
    """One <text> of that many characters, one word."""
    return (SVG_HEAD + "<text y='20'>%s</text></svg>" % ("x" * characters)).encode()


def turbulence_svg():
    return (SVG_HEAD + "<filter id='f'><feTurbulence baseFrequency='0.05' numOctaves='1000000000'/>"
            "</filter><rect width='32' height='32' filter='url(#f)'/></svg>").encode()


def entity_svg():
    """11 KB: an internal entity that expands to 200,000 filtered elements."""
    one = "<rect width='1' height='1' filter='url(#b)'/>"
    return ("<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a '%s'><!ENTITY b '&a;&a;&a;&a;&a;"
            "&a;&a;&a;&a;&a;'><!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>]>" % (one * 2)
            + SVG_HEAD + "<filter id='b'><feGaussianBlur stdDeviation='2'/></filter>"
            + "&c;" * 1000 + "</svg>").encode()


def marker_svg(vertices=30000):
    d = "M0 0" + "".join(" L%d %d" % (i % 32, (i * 7) % 32) for i in range(vertices))
    return (SVG_HEAD + "<marker id='m' markerWidth='4' markerHeight='4'><circle r='2'/></marker>"
            "<path d='%s' stroke='#000' marker-mid='url(#m)'/></svg>" % d).encode()


def gif_comments(blocks=300000):
    """A 1 x 1 GIF with that many comment blocks before its frame."""
    head = b"GIF89a" + struct.pack("<HHBBB", 1, 1, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff"
    comments = b"\x21\xfe\x01x\x00" * blocks
    image = b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x44\x01\x00"
    return head + comments + image + b"\x3b"


# Pictures whose work lies in the renderer: a worker's bounds end them.
BOUNDED = {"text10k.svg", "text30k.svg", "text1m.svg", "turbulence.svg", "marker.svg"}

CASES = [
    ("GIF screen 16384 x 16384", "gifbomb.gif", gif_screen_bomb),
    ("GIF 4096 x 4096, no data", "giflimit.gif", gif_at_the_limit),
    ("RLE BMP 32768 x 32768", "bmpbomb.bmp", lambda: rle_bmp(32768, 32768)),
    ("RLE BMP 4096 x 4096", "bmplimit.bmp", lambda: rle_bmp(4096, 4096)),
    ("ICO header 30000 x 60000", "icobomb.ico", ico_header_bomb),
    ("PGM 30000 x 30000", "pgmbomb.pgm", pgm),
    ("SVG 1 x 8000", "tall.svg", tall_svg),
    ("SVG 1 x 100000000", "taller.svg", very_tall_svg),
    ("SVG path of 10000 segments", "path.svg", long_path_svg),
    ("SVGZ of 200000 elements", "svgzbomb.svgz", lambda: svgz_bomb(200000)),
    ("SVGZ of 99000 elements", "svgzlim.svgz", lambda: svgz_bomb(99000)),
    ("SVG data: JPEG 30000 x 30000", "datajpeg.svg", data_jpeg_svg),
    ("SVG text of 10,000 chars", "text10k.svg", lambda: text_svg(10000)),
    ("SVG text of 30,000 chars", "text30k.svg", lambda: text_svg(30000)),
    ("SVG text of 1,000,000 chars", "text1m.svg", lambda: text_svg(1000000)),
    ("SVG feTurbulence octaves 1e9", "turbulence.svg", turbulence_svg),
    ("SVG entity, 200,000 elements", "entity.svg", entity_svg),
    ("SVG marker-mid, 30000 points", "marker.svg", marker_svg),
    ("GIF, 300000 comment blocks", "comments.gif", gif_comments),
]


def bound_of(outcome):
    for words, bound in (("processor time", "processor time"), ("MB a picture", "address space"),
                         ("takes longer", "wall clock"), ("entity", "document check"),
                         ("embedded", "document check"), ("too large", "header"),
                         ("too many", "document check")):
        if words in outcome:
            return bound
    return "none needed" if outcome == "imported" else "header or decoder"


def run(icondeck, paths, out):
    start = time.monotonic()
    child = subprocess.Popen([icondeck, "import", "-o", out] + paths, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.monotonic() - start
    err = child.stderr.read().decode(errors="replace").strip()
    child.stderr.close()
    code = os.waitstatus_to_exitcode(status)
    return code, err, seconds, usage.ru_maxrss / 1024.0


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    icondeck = sys.argv[1]
    worst = 0
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "out")
        os.mkdir(out)
        print("%-30s %8s %8s %8s  %-16s %s" % ("picture", "bytes", "seconds", "peak MB", "bound",
                                                "outcome"))
        paths = []
        for label, name, make in CASES:
            path = os.path.join(work, name)
            paths.append(path)
            data = make()
            with open(path, "wb") as f:
                f.write(data)
            code, err, seconds, mb = run(icondeck, [path], out)
            outcome = "imported" if code == 0 else (err.split(": ", 2)[-1] if err else
                                                   "exit %d" % code)
            print("%-30s %8d %8.3f %8.1f  %-16s %s" % (label, len(data), seconds, mb,
                                                     bound_of(outcome), outcome))
            seconds_goal, mb_goal = ((BOUND_SECONDS, BOUND_MB) if name in BOUNDED
                                     else (GOAL_SECONDS, GOAL_MB))
            if seconds > seconds_goal or mb > mb_goal or code < 0:
                worst = 1
        plain = os.path.join(work, "plain.svg")
        with open(plain, "wb") as f:
            f.write((SVG_HEAD + "<rect width='32' height='32' fill='#a00'/></svg>").encode())
        code, err, seconds, mb = run(icondeck, paths + [plain], out)
        summary = err.strip().splitlines()[-1] if err.strip() else ""
        imported = os.path.exists(os.path.join(out, "PLAIN.ICO"))
        print("all as one batch, a plain picture last: %.1f s, %.1f MB, %s; last picture %s"
              % (seconds, mb, summary, "imported" if imported else "NOT imported"))
        if not imported or "failed" not in summary or code < 0:
            worst = 1
    print("goal: refused ones under %.0f s and %d MB, bounded ones within %.0f s and %d MB, "
          "the batch goes on: %s" % (GOAL_SECONDS, GOAL_MB, BOUND_SECONDS, BOUND_MB,
                                     "met" if worst == 0 else "NOT met"))
    return worst


if __name__ == "__main__":
    sys.exit(main())
