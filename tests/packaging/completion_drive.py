#!/usr/bin/env python3
"""Types command lines into an interactive bash on a pseudo-terminal and
prints what readline's completion makes of each: every candidate put into
the line (insert-completions, bound to M-i by the rc file), one line of
words per command line typed, in the order given on standard input.

    completion_drive.py RCFILE < LINES
"""
import os
import pty
import re
import select
import sys
import time

TIMEOUT_S = 20
MARK = "CANDIDATES:"
# What the terminal is told besides the text: control sequences.
CONTROL = re.compile(r"\x1b(\[[0-9;?]*[ -/]*[@-~]|[@-Z\\-_])|[\x00-\x08\x0b-\x1f]")


def read_until(fd, wanted, deadline):
    """Reads the terminal until a line that starts with `wanted` is whole."""
    seen = b""
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            break
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
        text = CONTROL.sub("", seen.decode(errors="replace").replace("\r\n", "\n"))
        for line in text.split("\n")[:-1]:
            if line.startswith(wanted):
                return line
    sys.exit(f"no {wanted!r} within {TIMEOUT_S} s; the terminal showed:\n{seen.decode(errors='replace')}")


def main():
    rcfile = sys.argv[1]
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp("bash", ["bash", "--noprofile", "--rcfile", rcfile, "-i"])
    read_until(fd, "READY", time.monotonic() + TIMEOUT_S)
    for typed in sys.stdin.read().splitlines():
        # The line, every completion of its last word put in, the cursor to
        # the start, and an echo of it all run.
        os.write(fd, typed.encode() + b"\x1bi\x01echo " + MARK.encode() + b" \r")
        line = read_until(fd, MARK, time.monotonic() + TIMEOUT_S)
        print(line[len(MARK):].strip())
    os.write(fd, b"exit\r")
    os.waitpid(pid, 0)


main()
