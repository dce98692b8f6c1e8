#!/usr/bin/python3
"""How import's decoding workers scale, and what an up-to-date batch costs.

A batch of 8,000 pictures is made here from the installed themes (Tango and
Adwaita: their SVGs and PNGs of several sizes, taken in turn under names of
their own). It is imported with -j 1, 2, 4 and 8 into a fresh directory,
each RUNS times; the medians, the speed-up over one worker and the goal
(0.75 x N) are printed. Then the batch, imported once, is run again with -n
and with -u (every output up to date, so no picture is read) against
`cp -rn` of the same pictures into a copy that holds them all already; the
goal is at most twice cp's time.

The machine may be shared: the medians of several runs are quoted, and the
ratios are only as steady as the machine is.

usage: import_workers_measure.py ICONDECK [RUNS]
"""
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PICTURES = 8000
JOBS = [1, 2, 4, 8]


def sources():
    found = []
    for pattern in ("/usr/share/icons/Tango/scalable/*/*.svg", "/usr/share/icons/Tango/32x32/*/*.png",
                    "/usr/share/icons/Adwaita/scalable/*/*.svg",
                    "/usr/share/icons/Adwaita/48x48/*/*.png",
                    "/usr/share/icons/Adwaita/256x256/*/*.png"):
        found += sorted(glob.glob(pattern))
    return found


def timed(args, **kwargs):
    start = time.monotonic()
    subprocess.run(args, check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   **kwargs)
    return time.monotonic() - start


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    icondeck = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) == 3 else 3
    found = sources()
    if not found:
        print("import_workers_measure: needs tango-icon-theme or adwaita-icon-theme")
        return 77
    with tempfile.TemporaryDirectory() as work:
        batch = os.path.join(work, "batch")
        os.mkdir(batch)
        names = []
        for i in range(PICTURES):
            source = found[i % len(found)]
            name = "p%05d%s" % (i, os.path.splitext(source)[1])
            shutil.copyfile(source, os.path.join(batch, name))
            names.append(name)
        print("%d pictures (%d distinct) from the installed themes, %d runs each, %d processors"
              % (PICTURES, len(found), runs, os.cpu_count()))
        out = os.path.join(work, "out")
        medians = {}
        for jobs in JOBS:
            seconds = []
            for _ in range(runs):
                shutil.rmtree(out, ignore_errors=True)
                os.mkdir(out)
                seconds.append(timed([icondeck, "import", "-q", "-j", str(jobs), "-o", out]
                                     + names, cwd=batch))
            medians[jobs] = statistics.median(seconds)
        print("%6s %10s %9s %9s" % ("-j", "median s", "speed-up", "goal"))
        for jobs in JOBS:
            print("%6d %10.3f %9.2f %9.2f" % (jobs, medians[jobs], medians[1] / medians[jobs],
                                             0.75 * jobs))
        # Up to date: out holds every output now.
        copy = os.path.join(work, "copy")
        shutil.copytree(batch, copy)
        cp = statistics.median(timed(["cp", "-rn", batch + "/.", copy]) for _ in range(runs))
        print("up to date: cp -rn %.3f s" % cp)
        for option in ("-n", "-u"):
            again = statistics.median(
                timed([icondeck, "import", "-q", option, "-o", out] + names, cwd=batch)
                for _ in range(runs))
            print("  import %s %.3f s: %.2f x cp -rn (goal at most 2)" % (option, again, again / cp))
    return 0


if __name__ == "__main__":
    sys.exit(main())
