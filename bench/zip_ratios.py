#!/usr/bin/python3
"""Writing and reading back a zip archive of a mixed tree (default 1 GiB),
as ratios against Info-ZIP:

  ours: TZipWrite, deflate at the default level (6)   vs  zip -r -6 -q
  ours: TZipRead, every entry extracted to nothing    vs  unzip -tq (same archive)

Every process is pinned to the same single core; each figure is the best of
--runs runs with the tree in the page cache. The archives are written beside
the tree.

  bench/zip_ratios.py [--build build] [--mib 1024] [--runs 3] [--keep DIR]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

WRITE_TARGET = 1.00


def pinned(cmd, core):
    if shutil.which("taskset"):
        return ["taskset", "-c", str(core)] + cmd
    return cmd


def timed(cmd, cwd=None, before=None):
    best = None
    for _ in range(ARGS.runs):
        if before:
            before()
        start = time.perf_counter()
        subprocess.run(pinned(cmd, ARGS.core), cwd=cwd, check=True, stdout=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def warm(path):
    for root, _, files in os.walk(path):
        for name in files:
            with open(os.path.join(root, name), "rb") as f:
                while f.read(1 << 20):
                    pass


def main():
    work = ARGS.keep or tempfile.mkdtemp(prefix="corvasta-zipbench-")
    os.makedirs(work, exist_ok=True)
    tree = os.path.join(work, "tree")
    program = os.path.join(ARGS.build, "bench", "bench_zip_archive")
    if not os.path.isdir(tree):
        subprocess.run([program, "--make-tree=" + tree, "--mib=%d" % ARGS.mib], check=True)
    warm(tree)
    ours = os.path.join(work, "ours.zip")
    theirs = os.path.join(work, "zip.zip")

    def remove(path):
        return lambda: os.path.exists(path) and os.remove(path)

    w_ours = timed([program, "--write=" + ours, "--tree=" + tree], before=remove(ours))
    w_zip = timed(["zip", "-r", "-6", "-q", theirs, "."], cwd=tree, before=remove(theirs))
    r_ours = timed([program, "--test=" + ours])
    r_unzip = timed(["unzip", "-tq", ours])
    size_ours = os.path.getsize(ours)
    size_zip = os.path.getsize(theirs)
    print("write  ours %.3f s  zip -r -6 %.3f s  ratio %.2f  (archives %d / %d bytes)"
          % (w_ours, w_zip, w_ours / w_zip, size_ours, size_zip))
    print("read   ours %.3f s  unzip -t  %.3f s  ratio %.2f" % (r_ours, r_unzip, r_ours / r_unzip))
    if not ARGS.keep:
        shutil.rmtree(work)
    if w_ours / w_zip > WRITE_TARGET:
        print("write target %.2f missed" % WRITE_TARGET)
        return 1
    return 0


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--mib", type=int, default=1024)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--core", type=int, default=2)
    parser.add_argument("--keep")
    ARGS = parser.parse_args()
    sys.exit(main())
