#!/usr/bin/python3
"""Makes the small picture sets of the import comparison
(tests/app/tools/import_sets/) from the installed icon themes: a few dozen
pictures of each kind, taken every n-th from the sorted theme files.

  symbolic  Adwaita's symbolic SVGs, one dark grey on nothing
  dark      the same, drawn in the light grey a dark theme gives them
  line      Tango's 22 x 22 actions and Adwaita's 48 x 48 legacy actions:
            line art with little shading
  gradient  Tango's scalable apps and places: gradients everywhere

Adwaita's icons are CC-BY-SA 3.0 or LGPL 3 (GNOME Project), Tango's public
domain; the set's README says so and names the changes made.

usage: make_import_sets.py [OUTDIR]
"""
import glob
import os
import shutil
import sys

ADWAITA = "/usr/share/icons/Adwaita"
TANGO = "/usr/share/icons/Tango"
SYMBOLIC_COLOUR = "#2e3436"
DARK_THEME_COLOUR = "#eeeeec"

SETS = {
    "symbolic": [(ADWAITA + "/scalable/*/*-symbolic.svg", 30)],
    "line": [(TANGO + "/22x22/actions/*.png", 10), (ADWAITA + "/48x48/legacy/*-*.png", 120)],
    "gradient": [(TANGO + "/32x32/apps/*.png", 2), (TANGO + "/scalable/places/*.svg", 12)],
}

README = """Pictures of the import comparison (import_quality.py), made by
tools/make_import_sets.py from Debian's icon themes.

symbolic/, dark/ and line/*-adwaita.png: from adwaita-icon-theme, by the GNOME
Project, licensed CC-BY-SA 3.0 (https://creativecommons.org/licenses/by-sa/3.0/)
or LGPL 3 (/usr/share/common-licenses/LGPL-3). The files of dark/ are changed:
the colour %s is replaced by %s, as a dark theme draws them.
They are shared under the same terms.

line/*-tango.png and gradient/: from tango-icon-theme, by the Tango Desktop
Project, in the public domain.
""" % (SYMBOLIC_COLOUR, DARK_THEME_COLOUR)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "tests", "app", "tools", "import_sets")
    shutil.rmtree(out, ignore_errors=True)
    for name, patterns in SETS.items():
        os.makedirs(os.path.join(out, name))
        for pattern, n in patterns:
            theme = "tango" if pattern.startswith(TANGO) else "adwaita"
            for path in sorted(glob.glob(pattern))[::n]:
                base, ext = os.path.splitext(os.path.basename(path))
                base = base.replace(".symbolic", "")
                target = os.path.join(out, name, "%s-%s%s" % (base, theme, ext))
                shutil.copyfile(path, target)
    os.makedirs(os.path.join(out, "dark"))
    for path in sorted(glob.glob(os.path.join(out, "symbolic", "*.svg"))):
        with open(path) as f:
            text = f.read()
        with open(os.path.join(out, "dark", os.path.basename(path)), "w") as f:
            f.write(text.replace(SYMBOLIC_COLOUR, DARK_THEME_COLOUR))
    with open(os.path.join(out, "README"), "w") as f:
        f.write(README)
    for name in sorted(os.listdir(out)):
        if os.path.isdir(os.path.join(out, name)):
            print(name, len(os.listdir(os.path.join(out, name))))


if __name__ == "__main__":
    main()
