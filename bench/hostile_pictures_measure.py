#!/usr/bin/python3
"""Time and memory of `icondeck import` on small hostile pictures: each is
made here, imported alone into a scratch directory, and reported with its
size, the outcome (imported or the reason it was refused), the wall time and
the peak resident memory of the process. The goal is under a second and
300 MB for each.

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
]


def run(icondeck, path, out):
    start = time.monotonic()
    child = subprocess.Popen([icondeck, "import", "-o", out, path], stdout=subprocess.DEVNULL,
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
        print("%-28s %8s %8s %8s  %s" % ("picture", "bytes", "seconds", "peak MB", "outcome"))
        for label, name, make in CASES:
            path = os.path.join(work, name)
            data = make()
            with open(path, "wb") as f:
                f.write(data)
            code, err, seconds, mb = run(icondeck, path, out)
            outcome = "imported" if code == 0 else (err.split(": ", 2)[-1] if err else
                                                   "exit %d" % code)
            print("%-28s %8d %8.3f %8.1f  %s" % (label, len(data), seconds, mb, outcome))
            if seconds > GOAL_SECONDS or mb > GOAL_MB or code < 0:
                worst = 1
    print("goal: each under %.0f s and %d MB: %s" % (GOAL_SECONDS, GOAL_MB,
                                                   "met" if worst == 0 else "NOT met"))
    return worst


if __name__ == "__main__":
    sys.exit(main())
