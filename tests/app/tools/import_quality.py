#!/usr/bin/python3
"""How close `icondeck import` comes to real desktop icons, against a careful
general-purpose pipeline built here with Pillow (Lanczos resize, alpha cut at
one half, Floyd-Steinberg remap to the same 16 colours).

Both results and the source are shown as the deck shows them (transparent
pixels as the grid's light grey), blurred a little (3 x 3 box, in linear
light), and compared with the source's own 32 x 32 reduction (area average in
linear light) as the RMS difference in 8-bit sRGB steps. Prints the figures;
fails when import is further from the sources than the Pillow pipeline.

usage: import_quality.py ICONDECK [ICON_DIR...]
"""
import glob
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

SIDE = 32
# The display's 16 colours as the window shows them: (v << 2) | (v >> 4).
LEVELS = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0x2A), (0x00, 0x2A, 0x00), (0x00, 0x2A, 0x2A),
    (0x2A, 0x00, 0x00), (0x2A, 0x00, 0x2A), (0x2A, 0x15, 0x00), (0x2A, 0x2A, 0x2A),
    (0x15, 0x15, 0x15), (0x15, 0x15, 0x3F), (0x15, 0x3F, 0x15), (0x15, 0x3F, 0x3F),
    (0x3F, 0x15, 0x15), (0x3F, 0x15, 0x3F), (0x3F, 0x3F, 0x15), (0x3F, 0x3F, 0x3F),
]
SHOWN = np.array([[(v << 2) | (v >> 4) for v in rgb] for rgb in LEVELS], dtype=np.uint8)
GREY = SHOWN[7]
# Icon palette index to display colour: bits 0 and 2 exchanged.
ICO_TO_DISPLAY = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15]

DEFAULT_SETS = [
    "/usr/share/icons/Tango/32x32/apps/*.png",
    "/usr/share/icons/Tango/32x32/devices/*.png",
    "/usr/share/icons/Tango/32x32/places/*.png",
    "/usr/share/icons/Tango/32x32/mimetypes/*.png",
    "/usr/share/icons/Adwaita/256x256/*/*.png",
]


def to_linear(srgb8):
    c = srgb8.astype(np.float64) / 255.0
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


def to_srgb8(linear):
    c = np.clip(linear, 0.0, 1.0)
    s = np.where(c <= 0.0031308, c * 12.92, 1.055 * c ** (1 / 2.4) - 0.055)
    return s * 255.0


def reference(path):
    """The source's 32 x 32 area average in linear light, over the grey."""
    rgba = np.asarray(Image.open(path).convert("RGBA"))
    h, w = rgba.shape[:2]
    if h % SIDE or w % SIDE or h != w:
        return None
    alpha = rgba[..., 3:4].astype(np.float64) / 255.0
    pre = to_linear(rgba[..., :3]) * alpha
    f = h // SIDE
    pre = pre.reshape(SIDE, f, SIDE, f, 3).mean(axis=(1, 3))
    alpha = alpha.reshape(SIDE, f, SIDE, f, 1).mean(axis=(1, 3))
    return pre + (1.0 - alpha) * to_linear(GREY)


def pillow_pipeline(path):
    """Resize, cut alpha at one half, remap with Floyd-Steinberg: shown RGB."""
    img = Image.open(path).convert("RGBA")
    if img.size != (SIDE, SIDE):
        img = img.resize((SIDE, SIDE), Image.Resampling.LANCZOS)
    rgba = np.asarray(img)
    opaque = rgba[..., 3] >= 128
    background = Image.new("RGBA", img.size, tuple(int(v) for v in GREY) + (255,))
    flat = Image.alpha_composite(background, img).convert("RGB")
    palette = Image.new("P", (1, 1))
    palette.putpalette(SHOWN.flatten().tolist() + [0] * (768 - 48))
    quantised = np.asarray(flat.quantize(palette=palette, dither=Image.Dither.FLOYDSTEINBERG))
    shown = SHOWN[np.clip(quantised, 0, 15)]
    shown[~opaque] = GREY
    return shown


def icon_shown(ico_bytes):
    """What the browser paints of a 766-byte icon: its bitmap, remapped."""
    bitmap = np.frombuffer(ico_bytes[126:638], dtype=np.uint8).reshape(SIDE, SIDE // 2)
    indices = np.empty((SIDE, SIDE), dtype=np.uint8)
    indices[:, 0::2] = bitmap >> 4
    indices[:, 1::2] = bitmap & 15
    indices = indices[::-1]
    return SHOWN[np.array(ICO_TO_DISPLAY, dtype=np.uint8)[indices]]


def blur(linear):
    padded = np.pad(linear, ((1, 1), (1, 1), (0, 0)), mode="edge")
    out = np.zeros_like(linear)
    for dy in range(3):
        for dx in range(3):
            out += padded[dy:dy + SIDE, dx:dx + SIDE]
    return out / 9.0


def distance(shown_rgb8, ref_linear):
    a = to_srgb8(blur(to_linear(shown_rgb8)))
    b = to_srgb8(blur(ref_linear))
    return float(np.sqrt(np.mean((a - b) ** 2)))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    icondeck = sys.argv[1]
    patterns = sys.argv[2:] or DEFAULT_SETS
    sources = sorted(p for pattern in patterns for p in glob.glob(pattern))
    sources = [p for p in sources if reference(p) is not None]
    if not sources:
        print("import_quality: no icons found in", patterns)
        return 77
    ours, theirs = [], []
    with tempfile.TemporaryDirectory() as out:
        for i, source in enumerate(sources):
            # One at a time, under a name of its own, so no two share an 8.3 name.
            link = os.path.join(out, "s%d%s" % (i, os.path.splitext(source)[1]))
            os.symlink(source, link)
            result = subprocess.run([icondeck, "import", "-o", out, link],
                                    capture_output=True, text=True)
            if result.returncode != 0:
                print("import failed:", source, result.stderr)
                return 1
            with open(os.path.join(out, "S%d.ICO" % i), "rb") as f:
                ico = f.read()
            ref = reference(source)
            ours.append(distance(icon_shown(ico), ref))
            theirs.append(distance(pillow_pipeline(source), ref))
    ours_mean, theirs_mean = float(np.mean(ours)), float(np.mean(theirs))
    better = sum(1 for a, b in zip(ours, theirs) if a <= b)
    print("import quality on %d icons: blurred RMS difference %.2f (Pillow pipeline %.2f); "
          "import as close or closer on %d of them" % (len(sources), ours_mean, theirs_mean,
                                                        better))
    return 0 if ours_mean <= theirs_mean else 1


if __name__ == "__main__":
    sys.exit(main())
