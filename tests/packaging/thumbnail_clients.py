"""The desktop's own thumbnail clients asked for the thumbnails of files.

  thumbnail_clients.py tumbler OUT_DIR FILE...
  thumbnail_clients.py gnome OUT_DIR FILE...

tumbler: XFCE's thumbnail service over the session bus (its Queue call and
the Ready, Error and Finished signals it answers with); each thumbnail it
made is copied from its cache. gnome: the GNOME desktop's thumbnail factory,
which runs the thumbnailer in its sandbox. Either way OUT_DIR/N.png is the
thumbnail of the N-th FILE (from 0) at the normal size, 128 pixels; a file
the client could not thumbnail is said on stderr and the status is 1.
"""
import hashlib
import os
import shutil
import sys

import gi

gi.require_version("GnomeDesktop", "3.0")
from gi.repository import Gio, GLib, GnomeDesktop  # noqa: E402

MIME_TYPE = "image/x-icondeck-bax"
# How long tumbler may take for the whole queue before the test gives up.
TUMBLER_TIMEOUT_S = 60


def uri_of(path):
    return Gio.File.new_for_path(path).get_uri()


def by_tumbler(out_dir, files):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    proxy = Gio.DBusProxy.new_sync(
        bus, Gio.DBusProxyFlags.NONE, None,
        "org.freedesktop.thumbnails.Thumbnailer1",
        "/org/freedesktop/thumbnails/Thumbnailer1",
        "org.freedesktop.thumbnails.Thumbnailer1", None)
    loop = GLib.MainLoop()
    ready, errors = set(), []

    def on_signal(_proxy, _sender, name, parameters):
        values = parameters.unpack()
        if name == "Ready":
            ready.update(values[1])
        elif name == "Error":
            errors.append(f"{values[1]}: {values[3]}")
        elif name == "Finished":
            loop.quit()

    proxy.connect("g-signal", on_signal)
    uris = [uri_of(f) for f in files]
    proxy.call_sync(
        "Queue",
        GLib.Variant("(asasssu)", (uris, [MIME_TYPE] * len(uris), "normal", "default", 0)),
        Gio.DBusCallFlags.NONE, -1, None)
    timed_out = []
    GLib.timeout_add_seconds(TUMBLER_TIMEOUT_S, lambda: timed_out.append(1) or loop.quit())
    loop.run()
    if timed_out:
        print(f"tumbler: no Finished signal within {TUMBLER_TIMEOUT_S} s", file=sys.stderr)
    for line in errors:
        print(f"tumbler: {line}", file=sys.stderr)
    cache = os.path.join(GLib.get_user_cache_dir(), "thumbnails", "normal")
    status = 0 if not timed_out and not errors else 1
    for n, uri in enumerate(uris):
        made = os.path.join(cache, hashlib.md5(uri.encode()).hexdigest() + ".png")
        if uri not in ready or not os.path.exists(made):
            print(f"tumbler: no thumbnail of {uri}", file=sys.stderr)
            status = 1
            continue
        shutil.copy(made, os.path.join(out_dir, f"{n}.png"))
    return status


def by_gnome(out_dir, files):
    factory = GnomeDesktop.DesktopThumbnailFactory.new(
        GnomeDesktop.DesktopThumbnailSize.NORMAL)
    status = 0
    for n, path in enumerate(files):
        uri = uri_of(path)
        if not factory.can_thumbnail(uri, MIME_TYPE, 0):
            print(f"gnome: cannot thumbnail {uri}", file=sys.stderr)
            status = 1
            continue
        try:
            pixbuf = factory.generate_thumbnail(uri, MIME_TYPE, None)
        except GLib.Error as error:
            print(f"gnome: {uri}: {error.message}", file=sys.stderr)
            status = 1
            continue
        pixbuf.savev(os.path.join(out_dir, f"{n}.png"), "png", [], [])
    return status


if __name__ == "__main__":
    client, out, paths = sys.argv[1], sys.argv[2], sys.argv[3:]
    sys.exit({"tumbler": by_tumbler, "gnome": by_gnome}[client](out, paths))
