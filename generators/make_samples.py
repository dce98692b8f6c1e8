#!/usr/bin/python3
"""Writes the sample icons in samples/: 32 x 32, 16-colour, single-image .ICO
files of exactly 766 bytes with 8.3 upper-case names.

Source: the Tango icon theme, Debian package tango-icon-theme
(/usr/share/icons/Tango/32x32/*/*.png), released into the public domain by
its authors (see /usr/share/doc/tango-icon-theme/copyright).

Each PNG is composited over black (the browser paints an icon opaque, so its
transparent surround shows black), then reduced with Floyd-Steinberg error
diffusion to the 16 colours the browser shows for the 16 icon indices: icon
index i is displayed as display colour IcoColourRemap[i] with that colour's
6-bit palette levels. The file carries the standard 16-colour icon palette.
Fully (or almost fully) transparent pixels become index 0 with the AND-mask
bit set. Needs python3-pil. Run:  /usr/bin/python3 generators/make_samples.py
An optional argument names a PNG file to write a contact sheet of the result to.
"""
import os
import re
import struct
import sys

from PIL import Image

TANGO = "/usr/share/icons/Tango/32x32"

# (Tango icon, 8.3 base name)
ICONS = [
    ("actions/address-book-new", "NEWADDR"),
    ("actions/appointment-new", "APPOINT"),
    ("actions/bookmark-new", "BOOKMARK"),
    ("actions/contact-new", "CONTACT"),
    ("actions/document-new", "DOCNEW"),
    ("actions/document-open", "DOCOPEN"),
    ("actions/document-print", "PRINT"),
    ("actions/document-save", "SAVE"),
    ("actions/edit-copy", "COPY"),
    ("actions/edit-cut", "CUT"),
    ("actions/edit-delete", "DELETE"),
    ("actions/edit-find-replace", "REPLACE"),
    ("actions/edit-find", "FIND"),
    ("actions/edit-paste", "PASTE"),
    ("actions/edit-redo", "REDO"),
    ("actions/edit-undo", "UNDO"),
    ("actions/folder-new", "NEWFOLDR"),
    ("actions/go-home", "HOME"),
    ("actions/go-next", "NEXT"),
    ("actions/go-up", "UP"),
    ("actions/list-add", "ADD"),
    ("actions/mail-forward", "FORWARD"),
    ("actions/mail-message-new", "NEWMAIL"),
    ("actions/mail-reply-sender", "REPLY"),
    ("actions/media-playback-start", "PLAY"),
    ("actions/process-stop", "CANCEL"),
    ("actions/system-lock-screen", "LOCK"),
    ("actions/system-search", "SEARCH"),
    ("actions/system-shutdown", "SHUTDOWN"),
    ("actions/view-refresh", "REFRESH"),
    ("apps/accessories-calculator", "CALC"),
    ("apps/accessories-character-map", "CHARMAP"),
    ("apps/accessories-text-editor", "EDITOR"),
    ("apps/help-browser", "HELP"),
    ("apps/internet-group-chat", "CHAT"),
    ("apps/internet-mail", "MAIL"),
    ("apps/internet-news-reader", "NEWS"),
    ("apps/internet-web-browser", "BROWSER"),
    ("apps/office-calendar", "CALENDAR"),
    ("apps/preferences-desktop-accessibility", "ACCESS"),
    ("apps/preferences-desktop-font", "FONTS"),
    ("apps/preferences-desktop-locale", "LOCALE"),
    ("apps/preferences-desktop-multimedia", "MULTIMED"),
    ("apps/preferences-desktop-remote-desktop", "REMOTE"),
    ("apps/preferences-desktop-screensaver", "SCRNSAVE"),
    ("apps/preferences-desktop-theme", "THEME"),
    ("apps/system-file-manager", "FILEMGR"),
    ("apps/system-installer", "INSTALL"),
    ("apps/system-software-update", "UPDATE"),
    ("apps/system-users", "USERS"),
    ("apps/utilities-system-monitor", "MONITOR"),
    ("apps/utilities-terminal", "TERMINAL"),
    ("categories/applications-development", "DEVELOP"),
    ("categories/applications-games", "GAMES"),
    ("categories/applications-graphics", "GRAPHICS"),
    ("categories/applications-internet", "INTERNET"),
    ("categories/applications-office", "OFFICE"),
    ("categories/applications-system", "SYSTEM"),
    ("devices/audio-card", "SOUNDCRD"),
    ("devices/audio-input-microphone", "MIC"),
    ("devices/battery", "BATTERY"),
    ("devices/camera-photo", "CAMERA"),
    ("devices/camera-video", "CAMCORDR"),
    ("devices/computer", "COMPUTER"),
    ("devices/drive-harddisk", "HARDDISK"),
    ("devices/drive-optical", "CDROM"),
    ("devices/input-gaming", "JOYSTICK"),
    ("devices/input-keyboard", "KEYBOARD"),
    ("devices/input-mouse", "MOUSE"),
    ("devices/media-floppy", "FLOPPY"),
    ("devices/media-optical", "CD"),
    ("devices/multimedia-player", "PLAYER"),
    ("devices/network-wired", "NETWORK"),
    ("devices/network-wireless", "WIRELESS"),
    ("devices/printer", "PRINTER"),
    ("devices/video-display", "DISPLAY"),
    ("emblems/emblem-favorite", "FAVORITE"),
    ("emblems/emblem-important", "IMPORTNT"),
    ("emblems/emblem-photos", "PHOTOS"),
    ("emotes/face-angel", "ANGEL"),
    ("emotes/face-crying", "CRYING"),
    ("emotes/face-devilish", "DEVIL"),
    ("emotes/face-glasses", "GLASSES"),
    ("emotes/face-grin", "GRIN"),
    ("emotes/face-kiss", "KISS"),
    ("emotes/face-monkey", "MONKEY"),
    ("emotes/face-sad", "SAD"),
    ("emotes/face-smile", "SMILE"),
    ("emotes/face-surprise", "SURPRISE"),
    ("emotes/face-wink", "WINK"),
    ("mimetypes/application-certificate", "CERTIFIC"),
    ("mimetypes/application-x-executable", "EXEC"),
    ("mimetypes/audio-x-generic", "AUDIO"),
    ("mimetypes/font-x-generic", "FONTFILE"),
    ("mimetypes/image-x-generic", "IMAGE"),
    ("mimetypes/package-x-generic", "PACKAGE"),
    ("mimetypes/text-html", "HTML"),
    ("mimetypes/text-x-generic", "TEXT"),
    ("mimetypes/video-x-generic", "VIDEO"),
    ("mimetypes/x-office-document", "DOCUMENT"),
    ("mimetypes/x-office-presentation", "PRESENT"),
    ("mimetypes/x-office-spreadsheet", "SPREADSH"),
    ("places/folder", "FOLDER"),
    ("places/network-server", "SERVER"),
    ("places/network-workgroup", "WORKGRP"),
    ("places/start-here", "START"),
    ("places/user-desktop", "DESKTOP"),
    ("places/user-home", "USERHOME"),
    ("places/user-trash", "TRASH"),
    ("status/audio-volume-high", "VOLUME"),
    ("status/dialog-error", "ERROR"),
    ("status/dialog-information", "INFO"),
    ("status/dialog-warning", "WARNING"),
    ("status/folder-open", "FOLDOPEN"),
    ("status/image-missing", "MISSING"),
    ("status/mail-attachment", "ATTACH"),
    ("status/weather-clear", "SUNNY"),
    ("status/weather-few-clouds", "CLOUDS"),
    ("status/weather-showers", "SHOWERS"),
    ("status/weather-snow", "SNOW"),
    ("status/weather-storm", "STORM"),
]

# The standard 16-colour icon palette, by icon index (R, G, B).
ICON_PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
# How the browser shows icon index i: display colour ICO_COLOUR_REMAP[i] ...
ICO_COLOUR_REMAP = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15]
# ... in these 6-bit display levels.
DISPLAY_LEVELS = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0x2A), (0x00, 0x2A, 0x00), (0x00, 0x2A, 0x2A),
    (0x2A, 0x00, 0x00), (0x2A, 0x00, 0x2A), (0x2A, 0x15, 0x00), (0x2A, 0x2A, 0x2A),
    (0x15, 0x15, 0x15), (0x15, 0x15, 0x3F), (0x15, 0x3F, 0x15), (0x15, 0x3F, 0x3F),
    (0x3F, 0x15, 0x15), (0x3F, 0x15, 0x3F), (0x3F, 0x3F, 0x15), (0x3F, 0x3F, 0x3F),
]


def shown_rgb(index):
    """The 8-bit RGB in which the browser shows icon index `index`."""
    return tuple(level * 255 // 63 for level in DISPLAY_LEVELS[ICO_COLOUR_REMAP[index]])


SHOWN = [shown_rgb(i) for i in range(16)]
# Below this alpha a pixel counts as transparent: mask bit set, index 0.
ALPHA_CUTOFF = 48
# Tango whites sit a little below 255.
GAIN = 1.08
# Share of the quantisation error passed on; well under 1 keeps flat
# areas calmer on so small an image.
DIFFUSION = 0.75


def nearest(rgb):
    r, g, b = rgb
    best, best_cost = 0, None
    for i, (pr, pg, pb) in enumerate(SHOWN):
        # Weighted distance; green counts most for the eye.
        cost = 3 * (r - pr) ** 2 + 4 * (g - pg) ** 2 + 2 * (b - pb) ** 2
        if best_cost is None or cost < best_cost:
            best, best_cost = i, cost
    return best


def quantise(path):
    """Returns (32 x 32 icon indices, 32 x 32 mask bits), top row first."""
    image = Image.open(path).convert("RGBA")
    if image.size != (32, 32):
        raise SystemExit(f"{path}: not 32 x 32")
    pixels = image.load()
    work = [[[0.0, 0.0, 0.0] for _ in range(32)] for _ in range(32)]
    opaque = [[False] * 32 for _ in range(32)]
    for y in range(32):
        for x in range(32):
            r, g, b, a = pixels[x, y]
            opaque[y][x] = a >= ALPHA_CUTOFF
            # Over black, a touch brighter so near-white paper stays white.
            work[y][x] = [c * a / 255.0 * GAIN for c in (r, g, b)]
    indices = [[0] * 32 for _ in range(32)]
    for y in range(32):
        # Serpentine scan spreads the error without a diagonal drift.
        xs = range(32) if y % 2 == 0 else range(31, -1, -1)
        step = 1 if y % 2 == 0 else -1
        for x in xs:
            if not opaque[y][x]:
                continue
            want = [min(255.0, max(0.0, c)) for c in work[y][x]]
            index = nearest(want)
            indices[y][x] = index
            error = [(want[c] - SHOWN[index][c]) * DIFFUSION for c in range(3)]
            for dx, dy, weight in ((step, 0, 7), (-step, 1, 3), (0, 1, 5), (step, 1, 1)):
                nx, ny = x + dx, y + dy
                if 0 <= nx < 32 and ny < 32 and opaque[ny][nx]:
                    for c in range(3):
                        work[ny][nx][c] += error[c] * weight / 16.0
    mask = [[0 if opaque[y][x] else 1 for x in range(32)] for y in range(32)]
    return indices, mask


def ico_bytes(indices, mask):
    out = bytearray()
    out += struct.pack("<HHH", 0, 1, 1)  # ICONDIR: reserved, type icon, one image
    image_size = 40 + 64 + 512 + 128
    out += struct.pack("<BBBBHHII", 32, 32, 16, 0, 1, 4, image_size, 22)
    out += struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 4, 0, 512 + 128, 0, 0, 16, 0)
    for r, g, b in ICON_PALETTE:
        out += bytes((b, g, r, 0))
    for y in range(31, -1, -1):  # bottom row first
        row = indices[y]
        out += bytes((row[2 * j] << 4) | row[2 * j + 1] for j in range(16))
    for y in range(31, -1, -1):
        bits = mask[y]
        for byte in range(4):
            value = 0
            for bit in range(8):
                value |= bits[8 * byte + bit] << (7 - bit)
            out.append(value)
    assert len(out) == 766
    return bytes(out)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = os.path.join(root, "samples")
    names = [name for _, name in ICONS]
    assert len(set(names)) == len(names), "duplicate sample name"
    for name in names:
        assert re.fullmatch(r"[A-Z0-9]{1,8}", name), name
    sheet = None
    if len(sys.argv) > 1:
        columns = 16
        rows = (len(ICONS) + columns - 1) // columns
        sheet = Image.new("RGB", (columns * 36 + 4, rows * 36 + 4), (170, 170, 170))
    for number, (source, name) in enumerate(ICONS):
        indices, mask = quantise(os.path.join(TANGO, source + ".png"))
        with open(os.path.join(target, name + ".ICO"), "wb") as ico:
            ico.write(ico_bytes(indices, mask))
        if sheet is not None:
            cell = Image.new("RGB", (32, 32))
            cell.putdata([SHOWN[indices[y][x]] for y in range(32) for x in range(32)])
            sheet.paste(cell, (4 + 36 * (number % 16), 4 + 36 * (number // 16)))
    if sheet is not None:
        sheet = sheet.resize((sheet.width * 2, sheet.height * 2), Image.NEAREST)
        sheet.save(sys.argv[1])
    print(f"wrote {len(ICONS)} icons to {target}")


if __name__ == "__main__":
    sys.exit(main())
