#!/usr/bin/python3
"""How close `icondeck import` comes to real desktop icons, in tone and in
structure, against ImageMagick given the same picture.

The set: icons of Debian's icon themes (Tango, Adwaita): PNG of many sizes,
full-colour and symbolic SVG, one SVGZ, and multi-size .ico, BMP and GIF files
made here from theme PNGs with ImageMagick.

Each picture has one rendering (the PNG itself; an SVG drawn by rsvg-convert
with its longer side 256; the decoded BMP, GIF or the .ico's 32 x 32 entry).
The ideal is that rendering averaged over each output pixel in linear light,
over the grid's grey, placed as import places it (longer side 32, centred).
The peer is

    convert RENDERING -resize 32x32 -background GREY -flatten
            -gravity center -extent 32x32 -dither FloydSteinberg -remap PALETTE

Both results and the ideal are blurred (3 x 3 box, in linear light) and
compared with the ideal in 8-bit sRGB steps, as mean squared error (tone),
and as the structural similarity of their luminance (structure).

Passes when import's error over the set is no higher than the peer's, on every
file within 1.25 times the peer's (plus one step squared, below sight), and no
file's SSIM more than 0.05 below the peer's. Prints the figures and the worst
files; with --sheet FILE also writes them side by side (ideal, import, peer).
Exits 77 when Pillow, numpy, ImageMagick, rsvg-convert or the themes are
missing.

With --dither WAY the pictures are imported with that dither (the test
takes diffusion, the one this comparison is about; import_flatness.py
measures the default).

usage: import_quality.py ICONDECK [--dither WAY] [--sheet FILE.png]
"""
import glob
import gzip
import os
import shutil
import subprocess
import sys
import tempfile

try:
    import numpy as np
    from PIL import Image
except ImportError:
    print("import_quality: needs python3-numpy and python3-pil")
    sys.exit(77)

SIDE = 32
SVG_SIDE = 256
CONVERT = "/usr/bin/convert"  # ImageMagick's own, not a wrapper on PATH
RSVG = "/usr/bin/rsvg-convert"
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

TANGO = "/usr/share/icons/Tango"
ADWAITA = "/usr/share/icons/Adwaita"
# (pattern, take every n-th of the sorted matches)
PNG_SETS = [
    (TANGO + "/32x32/*/*.png", 12),
    (TANGO + "/22x22/*/*.png", 60),
    (TANGO + "/16x16/*/*.png", 90),
    (ADWAITA + "/24x24/*/*.png", 120),
    (ADWAITA + "/48x48/*/*.png", 80),
    (ADWAITA + "/64x64/*/*.png", 120),
    (ADWAITA + "/96x96/*/*.png", 120),
    (ADWAITA + "/256x256/*/*.png", 1),
    (ADWAITA + "/512x512/*/*.png", 40),
]
SVG_SETS = [
    (TANGO + "/scalable/*/*.svg", 40),
    (ADWAITA + "/scalable/*/*-symbolic.svg", 40),
]
# Theme PNGs made into other formats here: BMP and GIF of one size, and
# .ico files of five sizes.
BMP_GIF_SOURCES = (TANGO + "/32x32/*/*.png", 90)
ICO_SIZES = [16, 24, 32, 48, 64]
ICO_SOURCES = (ADWAITA + "/48x48/*/*.png", 80)


def every(pattern, n):
    return sorted(glob.glob(pattern))[::n]


def to_linear(srgb8):
    c = np.asarray(srgb8, dtype=np.float64) / 255.0
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


def to_srgb8(linear):
    c = np.clip(linear, 0.0, 1.0)
    return np.where(c <= 0.0031308, c * 12.92, 1.055 * c ** (1 / 2.4) - 0.055) * 255.0


def axis_weights(source, target):
    """Row t: the share of each source pixel in target pixel t (sums to 1)."""
    w = np.zeros((target, source))
    step = source / target
    for t in range(target):
        start, end = t * step, (t + 1) * step
        for s in range(int(np.floor(start)), min(source, int(np.ceil(end)))):
            covered = min(end, s + 1.0) - max(start, float(s))
            if covered > 0:
                w[t, s] = covered / step
    return w


def box_of(width, height):
    if width >= height:
        return SIDE, max(1, round(SIDE * height / width))
    return max(1, round(SIDE * width / height)), SIDE


def ideal(rgba):
    """The rendering's area average in linear light, over the grey, placed."""
    h, w = rgba.shape[:2]
    tw, th = box_of(w, h)
    alpha = rgba[..., 3:4].astype(np.float64) / 255.0
    pre = np.concatenate([to_linear(rgba[..., :3]) * alpha, alpha], axis=2)
    small = np.einsum("ty,yxc,sx->tsc", axis_weights(h, th), pre, axis_weights(w, tw))
    grey = to_linear(GREY)
    out = np.tile(grey, (SIDE, SIDE, 1))
    top, left = (SIDE - th) // 2, (SIDE - tw) // 2
    out[top:top + th, left:left + tw] = small[..., :3] + (1 - small[..., 3:4]) * grey
    return out


def icon_shown(ico_bytes):
    """What the browser paints of a 766-byte icon: its bitmap, remapped."""
    bitmap = np.frombuffer(ico_bytes[126:638], dtype=np.uint8).reshape(SIDE, SIDE // 2)
    indices = np.empty((SIDE, SIDE), dtype=np.uint8)
    indices[:, 0::2] = bitmap >> 4
    indices[:, 1::2] = bitmap & 15
    indices = indices[::-1]
    return SHOWN[np.array(ICO_TO_DISPLAY, dtype=np.uint8)[indices]]


def peer(rendering_png, palette_png, out_png):
    grey = "rgb(%d,%d,%d)" % tuple(int(v) for v in GREY)
    subprocess.run([CONVERT, rendering_png, "-resize", "%dx%d" % (SIDE, SIDE),
                    "-background", grey, "-flatten", "-gravity", "center",
                    "-extent", "%dx%d" % (SIDE, SIDE), "-dither", "FloydSteinberg",
                    "-remap", palette_png, "png24:" + out_png], check=True)
    return np.asarray(Image.open(out_png).convert("RGB"))


def blur(linear):
    padded = np.pad(linear, ((1, 1), (1, 1), (0, 0)), mode="edge")
    out = np.zeros_like(linear)
    for dy in range(3):
        for dx in range(3):
            out += padded[dy:dy + SIDE, dx:dx + SIDE]
    return out / 9.0


GAUSS = np.exp(-0.5 * (np.arange(-3, 4) / 1.5) ** 2)
GAUSS /= GAUSS.sum()


def smooth(a):
    padded = np.pad(a, 3, mode="edge")
    rows = sum(GAUSS[i] * padded[:, i:i + a.shape[1]] for i in range(7))
    return sum(GAUSS[i] * rows[i:i + a.shape[0], :] for i in range(7))


def luminance8(linear):
    return to_srgb8(linear @ np.array([0.2126, 0.7152, 0.0722]))


def ssim(x, y):
    c1, c2 = (0.01 * 255) ** 2, (0.03 * 255) ** 2
    mx, my = smooth(x), smooth(y)
    vx = smooth(x * x) - mx * mx
    vy = smooth(y * y) - my * my
    cov = smooth(x * y) - mx * my
    s = ((2 * mx * my + c1) * (2 * cov + c2)) / ((mx * mx + my * my + c1) * (vx + vy + c2))
    return float(s.mean())


def measure(shown_rgb8, ideal_linear):
    a = blur(to_linear(shown_rgb8))
    b = blur(ideal_linear)
    mse = float(np.mean((to_srgb8(a) - to_srgb8(b)) ** 2))
    return mse, ssim(luminance8(a), luminance8(b))


def rgba_of(png):
    return np.asarray(Image.open(png).convert("RGBA"))


def build_set(work):
    """(kind, file given to import, rendering PNG) of every picture."""
    items = []
    for pattern, n in PNG_SETS:
        items += [("png", p, p) for p in every(pattern, n)]
    for pattern, n in SVG_SETS:
        for i, svg in enumerate(every(pattern, n)):
            render = os.path.join(work, "svg%d-%d.png" % (len(items), i))
            subprocess.run([RSVG, "-w", str(SVG_SIDE), "-h", str(SVG_SIDE), "-a", "-o", render,
                            svg], check=True)
            kind = "symbolic svg" if svg.endswith("-symbolic.svg") else "svg"
            items.append((kind, svg, render))
    # One compressed SVG: the first full-colour one, gzipped.
    first_svg = next(item for item in items if item[0] == "svg")
    svgz = os.path.join(work, "compressed.svgz")
    with open(first_svg[1], "rb") as f, gzip.open(svgz, "wb") as z:
        z.write(f.read())
    items.append(("svgz", svgz, first_svg[2]))
    for i, png in enumerate(every(*BMP_GIF_SOURCES)):
        for kind in ("bmp", "gif"):
            made = os.path.join(work, "made%d.%s" % (i, kind))
            render = made + ".png"
            subprocess.run([CONVERT, png, made], check=True)
            subprocess.run([CONVERT, made, "png32:" + render], check=True)
            items.append((kind, made, render))
    for i, big in enumerate(every(*ICO_SOURCES)):
        sizes = [big.replace("/48x48/", "/%dx%d/" % (s, s)) for s in ICO_SIZES]
        if not all(os.path.exists(s) for s in sizes):
            continue
        made = os.path.join(work, "made%d.ico" % i)
        subprocess.run([CONVERT] + sizes + [made], check=True)
        items.append(("ico", made, sizes[ICO_SIZES.index(SIDE)]))
    return items


def sheet(path, rows):
    """Ideal, import and peer of each row, enlarged 4 times."""
    scale = 4
    img = Image.new("RGB", (3 * (SIDE * scale + 8), len(rows) * (SIDE * scale + 8)), (40, 40, 40))
    for r, pictures in enumerate(rows):
        for c, rgb in enumerate(pictures):
            tile = Image.fromarray(rgb.astype(np.uint8)).resize((SIDE * scale, SIDE * scale),
                                                               Image.Resampling.NEAREST)
            img.paste(tile, (c * (SIDE * scale + 8) + 4, r * (SIDE * scale + 8) + 4))
    img.save(path)


def main():
    args = sys.argv[1:]
    if not args:
        sys.exit(__doc__)
    icondeck = args[0]
    sheet_path = args[args.index("--sheet") + 1] if "--sheet" in args else None
    dither = ["--dither", args[args.index("--dither") + 1]] if "--dither" in args else []
    for tool in (CONVERT, RSVG):
        if not os.access(tool, os.X_OK):
            print("import_quality: needs", tool)
            return 77
    if not os.path.isdir(TANGO) or not os.path.isdir(ADWAITA):
        print("import_quality: needs tango-icon-theme and adwaita-icon-theme")
        return 77
    results = []
    failures = []
    with tempfile.TemporaryDirectory() as work:
        items = build_set(work)
        palette_png = os.path.join(work, "palette.png")
        Image.fromarray(SHOWN.reshape(1, 16, 3)).save(palette_png)
        out = os.path.join(work, "out")
        os.mkdir(out)
        for i, (kind, source, rendering) in enumerate(items):
            # One at a time, under a name of its own, so no two share an 8.3 name.
            link = os.path.join(work, "s%d%s" % (i, os.path.splitext(source)[1]))
            os.symlink(source, link)
            run = subprocess.run([icondeck, "import"] + dither + ["-o", out, link],
                                 capture_output=True, text=True)
            if run.returncode != 0:
                print("import failed:", source, run.stderr.strip())
                failures.append(source)
                continue
            with open(os.path.join(out, "S%d.ICO" % i), "rb") as f:
                ours = icon_shown(f.read())
            want = ideal(rgba_of(rendering))
            theirs = peer(rendering, palette_png, os.path.join(work, "peer%d.png" % i))
            results.append((kind, source, measure(ours, want), measure(theirs, want),
                            (to_srgb8(want), ours, theirs)))
    if len(results) + len(failures) < 100:
        print("import_quality: only %d icons found" % len(results))
        return 77
    ours_mse = np.mean([r[2][0] for r in results])
    peer_mse = np.mean([r[3][0] for r in results])
    ours_ssim = np.mean([r[2][1] for r in results])
    peer_ssim = np.mean([r[3][1] for r in results])
    kinds = sorted(set(r[0] for r in results))
    print("import quality on %d icons (%s)" % (len(results), ", ".join(
        "%d %s" % (sum(1 for r in results if r[0] == k), k) for k in kinds)))
    print("  tone, blurred MSE in 8-bit steps squared: import %.1f, ImageMagick %.1f"
          % (ours_mse, peer_mse))
    print("  structure, SSIM of luminance: import %.4f, ImageMagick %.4f" % (ours_ssim, peer_ssim))
    for k in kinds:
        rs = [r for r in results if r[0] == k]
        print("  %-13s MSE %7.1f vs %7.1f   SSIM %.4f vs %.4f" % (
            k, np.mean([r[2][0] for r in rs]), np.mean([r[3][0] for r in rs]),
            np.mean([r[2][1] for r in rs]), np.mean([r[3][1] for r in rs])))
    by_ratio = sorted(results, key=lambda r: (r[2][0] + 1) / (r[3][0] + 1), reverse=True)
    by_ssim = sorted(results, key=lambda r: r[2][1] - r[3][1])
    print("  worst tone against the peer:")
    for r in by_ratio[:5]:
        print("    %s: MSE %.1f vs %.1f" % (r[1], r[2][0], r[3][0]))
    print("  worst structure against the peer:")
    for r in by_ssim[:5]:
        print("    %s: SSIM %.4f vs %.4f" % (r[1], r[2][1], r[3][1]))
    if sheet_path:
        sheet(sheet_path, [r[4] for r in by_ratio[:6] + by_ssim[:6]])
    failed = [r for r in results if r[2][0] > 1.25 * r[3][0] + 1.0 or r[2][1] < r[3][1] - 0.05]
    for r in failed:
        print("  OUT OF BOUNDS: %s: MSE %.1f vs %.1f, SSIM %.4f vs %.4f"
              % (r[1], r[2][0], r[3][0], r[2][1], r[3][1]))
    if failures:
        print("  %d pictures not imported" % len(failures))
    return 0 if ours_mse <= peer_mse and not failed and not failures else 1


if __name__ == "__main__":
    sys.exit(main())
