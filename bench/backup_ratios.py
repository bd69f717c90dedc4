#!/usr/bin/python3
"""A whole unattended backup of many small files against rsync, in the same
run, on the same tree:

  first backup      corvasta /force task.buj  into an empty destination
                    vs  rsync -a src/ dst/     into an empty destination
  no-change backup  the same two commands again, nothing changed since

The tree is reproducible (seeded): --files files (default 100,000) of 0.5 to
24 KiB in one folder per 100 files, ten such folders to a parent. The task
is a plain backup (layout 1, no compression, the default change test: time
stamp and size, as rsync's) with a short log.

Before the timed runs the tree is read once, so every run finds it in the
page cache; the destinations are removed and the dirty pages written out
(sync) before each first backup, neither timed. Our run and rsync's take
turns; each figure is the best of --runs. Processes are pinned to one core
(--core) unless --cores all is given.

  bench/backup_ratios.py [--build build] [--files 100000] [--runs 3]
                         [--core 1 | --cores all] [--keep DIR]

Exits non-zero when a target is missed or a backup differs from its source.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

FIRST_TARGET = 1.20     # our first backup / rsync's, at most
NO_CHANGE_TARGET = 1.00  # our no-change backup / rsync's, at most

FILES_PER_FOLDER = 100
FOLDERS_PER_PARENT = 10
MIN_SIZE = 512
MAX_SIZE = 24 * 1024
SEED = 20240611


def make_tree(root, files):
    """Writes the tree under root (once; a complete tree is reused)."""
    marker = root + ".complete-%d" % files
    if os.path.exists(marker):
        return
    for old in [root] + [os.path.join(os.path.dirname(root), n) for n in os.listdir(os.path.dirname(root))
                         if n.startswith(os.path.basename(root) + ".complete-")]:
        if os.path.isdir(old):
            shutil.rmtree(old)
        elif os.path.exists(old):
            os.remove(old)
    rng = random.Random(SEED)
    pool = rng.randbytes(4 << 20)  # file contents are slices of this
    folders = (files + FILES_PER_FOLDER - 1) // FILES_PER_FOLDER
    written = 0
    # One fixed time for every file and folder: a rebuilt tree is the same
    # tree to both programs' change tests.
    stamp = 1700000000
    for f in range(folders):
        folder = os.path.join(root, "p%02d" % (f // FOLDERS_PER_PARENT), "d%04d" % f)
        os.makedirs(folder)
        for i in range(min(FILES_PER_FOLDER, files - written)):
            size = rng.randint(MIN_SIZE, MAX_SIZE)
            start = rng.randrange(0, len(pool) - size)
            name = os.path.join(folder, "f%06d.dat" % written)
            with open(name, "wb") as out:
                out.write(pool[start:start + size])
            os.utime(name, (stamp, stamp))
            written += 1
    for dirpath, _, _ in os.walk(root, topdown=False):
        os.utime(dirpath, (stamp, stamp))
    with open(marker, "w"):
        pass


def read_tree(root):
    """Reads every file once (into the page cache); gives (files, bytes)."""
    count = total = 0
    for dirpath, _, names in os.walk(root):
        for n in names:
            with open(os.path.join(dirpath, n), "rb") as f:
                total += len(f.read())
            count += 1
    return count, total


def tree_listing(root):
    """{relative name: (size, mtime in whole seconds)} of the files."""
    listing = {}
    for dirpath, _, names in os.walk(root):
        for n in names:
            path = os.path.join(dirpath, n)
            st = os.lstat(path)
            listing[os.path.relpath(path, root)] = (st.st_size, int(st.st_mtime))
    return listing


def write_task(path, dest, source, log):
    # A plain backup in layout 1: the copy of /a/b is dest/a/b.
    text = "\n".join([
        "[Global]",
        "Destination=%s" % dest,
        "DestMode=1",
        "Compress=0",
        "LogFile=1",
        "LogName=%s" % log,
        "DirCount=1",
        "",
        "[Dir000]",
        "Enabled=1",
        "Source=%s" % source,
        "",
    ])
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def remove(path):
    if os.path.exists(path):
        shutil.rmtree(path)


def timed(cmd, env=None, ok=(0,)):
    start = time.perf_counter()
    result = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    elapsed = time.perf_counter() - start
    if result.returncode not in ok:
        sys.exit("%s ended with %d:\n%s" % (" ".join(cmd), result.returncode,
                                             result.stdout.decode("utf-8", "replace")[-4000:]))
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--files", type=int, default=100000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--core", type=int, default=1)
    parser.add_argument("--cores", choices=["one", "all"], default="one",
                        help="one: every process pinned to --core; all: no pinning")
    parser.add_argument("--keep", help="folder for the tree (kept and reused); default: a temporary folder")
    args = parser.parse_args()

    binary = os.path.abspath(os.path.join(args.build, "corvasta"))
    if not os.access(binary, os.X_OK):
        sys.exit("build the program first: %s is missing" % binary)
    if not shutil.which("rsync"):
        sys.exit("rsync is missing: run bench/deps")

    def pinned(cmd):
        if args.cores == "one" and shutil.which("taskset"):
            return ["taskset", "-c", str(args.core)] + cmd
        return cmd

    folder = os.path.abspath(args.keep or tempfile.mkdtemp(prefix="corvasta-bench-",
                                                           dir=os.environ.get("TMPDIR", "/var/tmp")))
    os.makedirs(folder, exist_ok=True)
    src = os.path.join(folder, "src")
    ours = os.path.join(folder, "ours")
    peer = os.path.join(folder, "rsync")
    home = os.path.join(folder, "home")
    task = os.path.join(folder, "bench.buj")
    log = os.path.join(folder, "bench.log")
    try:
        make_tree(src, args.files)
        count, total = read_tree(src)
        for d in (home, os.path.join(home, ".config"), os.path.join(home, ".local", "share"),
                  os.path.join(home, ".cache")):
            os.makedirs(d, exist_ok=True)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"), LANGUAGE="en")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        ours_cmd = pinned([binary, "/force", task])
        peer_cmd = pinned(["rsync", "-a", src + "/", peer + "/"])
        # Where our copy of the tree lands in layout 1.
        ours_copy = ours + src

        best = {"ours first": None, "ours no change": None, "rsync first": None, "rsync no change": None}

        def keep_best(name, secs):
            best[name] = secs if best[name] is None else min(best[name], secs)

        for run in range(args.runs):
            remove(ours)
            remove(peer)
            os.makedirs(ours)
            # The program keeps the time of the last run in the task file:
            # every first backup starts from the same new task.
            if os.path.exists(log):
                os.remove(log)
            write_task(task, ours, src, log)
            subprocess.run(["sync"], check=True)
            keep_best("ours first", timed(ours_cmd, env))
            keep_best("ours no change", timed(ours_cmd, env))
            with open(log, encoding="utf-8-sig", errors="replace") as f:
                statuses = [line for line in f if "=> Status:" in line]
            if not statuses or "No files copied" not in statuses[-1]:
                sys.exit("the no-change run copied files: %s" % (statuses[-1:] or "no status in the log"))
            subprocess.run(["sync"], check=True)
            keep_best("rsync first", timed(peer_cmd))
            keep_best("rsync no change", timed(peer_cmd))
            if run == 0:
                # Both copies hold the source's files, sizes and times.
                wanted = tree_listing(src)
                for name, copy in (("ours", ours_copy), ("rsync", peer)):
                    got = tree_listing(copy)
                    if got != wanted:
                        missing = sorted(set(wanted) - set(got))[:5]
                        differ = sorted(k for k in wanted if k in got and got[k] != wanted[k])[:5]
                        sys.exit("%s's copy differs from the source: missing %s, different %s"
                                 % (name, missing, differ))

        print("tree: %d files, %.1f MiB in %d folders; %d cores on this machine, %s, best of %d"
              % (count, total / 1048576.0, (count + FILES_PER_FOLDER - 1) // FILES_PER_FOLDER, os.cpu_count(),
                 "all runs pinned to core %d" % args.core if args.cores == "one" else "no pinning", args.runs))
        print("%-34s %8s %12s" % ("", "seconds", "files/s"))
        for name in ("rsync first", "ours first", "rsync no change", "ours no change"):
            label = {"rsync first": "rsync -a, first backup", "ours first": "corvasta /force, first backup",
                     "rsync no change": "rsync -a, no change", "ours no change": "corvasta /force, no change"}[name]
            print("%-34s %8.3f %12.0f" % (label, best[name], count / best[name]))
        first_ratio = best["ours first"] / best["rsync first"]
        same_ratio = best["ours no change"] / best["rsync no change"]
        print("first backup / rsync:      %.3f  (target <= %.2f) %s"
              % (first_ratio, FIRST_TARGET, "met" if first_ratio <= FIRST_TARGET else "MISSED"))
        print("no-change backup / rsync:  %.3f  (target <= %.2f) %s"
              % (same_ratio, NO_CHANGE_TARGET, "met" if same_ratio <= NO_CHANGE_TARGET else "MISSED"))
        return 0 if first_ratio <= FIRST_TARGET and same_ratio <= NO_CHANGE_TARGET else 1
    finally:
        if args.keep:
            remove(ours)
            remove(peer)
        else:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
