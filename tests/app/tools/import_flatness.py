#!/usr/bin/python3
"""Whether import keeps flat areas flat, lines whole and drawn pixels
visible, and still dithers gradients, on the project's own picture sets
(import_sets/: symbolic, dark-theme symbolic, line art, gradients; see its
README).

Each picture is imported three ways: as import does by default (auto),
with --dither diffusion (error diffusion everywhere, as import did before
auto) and with --dither none; ImageMagick gives its nearest colour
(+dither -remap) and its Floyd-Steinberg for comparison. Per set it prints:

  lost      of the drawn pixels (the picture at least half opaque over the
            pixel), the share shown as the grid's grey, which in the deck
            means nothing there
  flat      of the pixels of flat areas (wholly opaque, and the same colour
            as each neighbour in the ideal), the share that leave the colour
            most of their area takes
  MSE/SSIM  tone and structure against the ideal, as import_quality.py
            measures them

Passes when on the symbolic, dark and line sets auto's lost share is within
one point of ImageMagick's nearest colour's and its flat share below
diffusion's, and on the gradient set auto's tone and structure are at least
diffusion's (MSE no higher, SSIM no lower, each but for a rounding margin
of 0.1 and 0.0002). Exits 77 when a tool is missing.

usage: import_flatness.py ICONDECK SETS_DIR
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import import_quality as q  # noqa: E402

np = q.np
Image = q.Image

FLAT_SETS = ("symbolic", "dark", "line")
GRADIENT_SET = "gradient"
WAYS = ("auto", "diffusion", "none")
# How far auto's tone and structure on the gradient set may fall short of
# diffusion's: the rounding of two float reductions, not a loss.
MSE_MARGIN = 0.1
SSIM_MARGIN = 0.0002


def coverage(rgba):
    """The rendering's area-averaged alpha over each icon pixel, placed."""
    h, w = rgba.shape[:2]
    tw, th = q.box_of(w, h)
    alpha = rgba[..., 3].astype(np.float64) / 255.0
    small = q.axis_weights(h, th) @ alpha @ q.axis_weights(w, tw).T
    out = np.zeros((q.SIDE, q.SIDE))
    top, left = (q.SIDE - th) // 2, (q.SIDE - tw) // 2
    out[top:top + th, left:left + tw] = small
    return out


def flat_mask(ideal8, cover):
    """Wholly opaque pixels whose ideal colour is each 4-neighbour's."""
    solid = cover >= 0.999
    same = solid.copy()
    for dy, dx in ((0, 1), (0, -1), (1, 0), (-1, 0)):
        shifted = np.roll(ideal8, (dy, dx), axis=(0, 1))
        shifted_solid = np.roll(solid, (dy, dx), axis=(0, 1))
        same &= ~shifted_solid | np.all(shifted == ideal8, axis=2)
    return same


def left_flat(shown, ideal8, mask):
    """How many flat pixels leave the colour most of their area takes."""
    left = 0
    colours = ideal8[mask]
    outputs = shown[mask]
    for colour in np.unique(colours, axis=0):
        region = np.all(colours == colour, axis=1)
        taken, counts = np.unique(outputs[region], axis=0, return_counts=True)
        left += int(region.sum() - counts.max())
    return left


def is_grey(shown):
    return np.all(shown == q.GREY, axis=2)


def remap(rendering, palette, out, dither):
    grey = "rgb(%d,%d,%d)" % tuple(int(v) for v in q.GREY)
    subprocess.run([q.CONVERT, rendering, "-resize", "%dx%d" % (q.SIDE, q.SIDE), "-background",
                    grey, "-flatten", "-gravity", "center", "-extent", "%dx%d" % (q.SIDE, q.SIDE)]
                   + (["-dither", "FloydSteinberg"] if dither else ["+dither"])
                   + ["-remap", palette, "png24:" + out], check=True)
    return np.asarray(Image.open(out).convert("RGB"))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    icondeck, sets = sys.argv[1], sys.argv[2]
    for tool in (q.CONVERT, q.RSVG):
        if not os.access(tool, os.X_OK):
            print("import_flatness: needs", tool)
            return 77
    ok = True
    with tempfile.TemporaryDirectory() as work:
        palette = os.path.join(work, "palette.png")
        Image.fromarray(q.SHOWN.reshape(1, 16, 3)).save(palette)
        print("%-9s %-10s %7s %7s %8s %7s" % ("set", "way", "lost %", "flat %", "MSE", "SSIM"))
        for name in FLAT_SETS + (GRADIENT_SET,):
            folder = os.path.join(sets, name)
            files = sorted(os.listdir(folder))
            totals = {}
            for way in WAYS + ("IM nearest", "IM diffusion"):
                totals[way] = [0, 0, 0, 0, [], []]  # lost, drawn, left, flat, mse, ssim
            for i, file in enumerate(files):
                source = os.path.abspath(os.path.join(folder, file))
                if file.endswith(".svg"):
                    rendering = os.path.join(work, "r%d.png" % i)
                    subprocess.run([q.RSVG, "-w", str(q.SVG_SIDE), "-h", str(q.SVG_SIDE), "-a",
                                    "-o", rendering, source], check=True)
                else:
                    rendering = source
                rgba = q.rgba_of(rendering)
                want = q.ideal(rgba)
                ideal8 = np.round(q.to_srgb8(want)).astype(np.int32)
                cover = coverage(rgba)
                drawn = cover >= 0.5
                flat = flat_mask(ideal8, cover)
                shown = {}
                for way in WAYS:
                    out = os.path.join(work, way)
                    os.makedirs(out, exist_ok=True)
                    link = os.path.join(work, "%s%d%s" % (name[0], i, os.path.splitext(file)[1]))
                    if not os.path.exists(link):
                        os.symlink(source, link)
                    run = subprocess.run([icondeck, "import", "-q", "--dither", way, "-o", out,
                                          link], capture_output=True, text=True)
                    if run.returncode != 0:
                        print("import failed:", source, run.stderr.strip())
                        return 1
                    with open(os.path.join(out, "%s%d.ICO" % (name[0].upper(), i)), "rb") as f:
                        shown[way] = q.icon_shown(f.read())
                shown["IM nearest"] = remap(rendering, palette, os.path.join(work, "n.png"), False)
                shown["IM diffusion"] = remap(rendering, palette, os.path.join(work, "d.png"), True)
                for way, picture in shown.items():
                    t = totals[way]
                    t[0] += int((is_grey(picture) & drawn).sum())
                    t[1] += int(drawn.sum())
                    t[2] += left_flat(picture, ideal8, flat)
                    t[3] += int(flat.sum())
                    mse, ssim = q.measure(picture, want)
                    t[4].append(mse)
                    t[5].append(ssim)
            figures = {}
            for way, t in totals.items():
                figures[way] = (100.0 * t[0] / max(1, t[1]), 100.0 * t[2] / max(1, t[3]),
                                float(np.mean(t[4])), float(np.mean(t[5])))
                print("%-9s %-12s %5.1f %7.1f %8.1f %7.4f" % ((name, way) + figures[way]))
            auto = figures["auto"]
            if name in FLAT_SETS:
                nearest = figures["IM nearest"]
                diffused = figures["diffusion"]
                if auto[0] > nearest[0] + 1.0 or (auto[1] >= diffused[1] and diffused[1] > 0):
                    print("  OUT OF BOUNDS: %s: lost %.1f %% against nearest colour's %.1f %%, "
                          "flat %.1f %% against diffusion's %.1f %%" % (
                              name, auto[0], nearest[0], auto[1], diffused[1]))
                    ok = False
            else:
                before = figures["diffusion"]
                if (auto[2] > before[2] + MSE_MARGIN or auto[3] < before[3] - SSIM_MARGIN):
                    print("  OUT OF BOUNDS: %s: MSE %.1f, SSIM %.4f against diffusion's %.1f, "
                          "%.4f" % (name, auto[2], auto[3], before[2], before[3]))
                    ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
