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
import shutil
import sys

from benchlib import (FILES_PER_FOLDER, drop_dirty, listing_difference, make_tree, pinned, private_env,
                      read_tree, remove, timed, tree_listing, work_folder, write_task)

FIRST_TARGET = 1.20     # our first backup / rsync's, at most, on one core
FIRST_TARGET_ALL = 1.00  # the same with all cores (rsync's processes work at once)
NO_CHANGE_TARGET = 1.00  # our no-change backup / rsync's, at most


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

    core = args.core if args.cores == "one" else None
    folder = work_folder(args.keep, "corvasta-bench-")
    src = os.path.join(folder, "src")
    ours = os.path.join(folder, "ours")
    peer = os.path.join(folder, "rsync")
    home = os.path.join(folder, "home")
    task = os.path.join(folder, "bench.buj")
    log = os.path.join(folder, "bench.log")
    try:
        make_tree(src, args.files)
        count, total = read_tree(src)
        env = private_env(home)
        ours_cmd = pinned([binary, "/force", task], core)
        peer_cmd = pinned(["rsync", "-a", src + "/", peer + "/"], core)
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
            write_task(task, ours, [src], log)
            drop_dirty()
            keep_best("ours first", timed(ours_cmd, env))
            keep_best("ours no change", timed(ours_cmd, env))
            with open(log, encoding="utf-8-sig", errors="replace") as f:
                statuses = [line for line in f if "=> Status:" in line]
            if not statuses or "No files copied" not in statuses[-1]:
                sys.exit("the no-change run copied files: %s" % (statuses[-1:] or "no status in the log"))
            drop_dirty()
            keep_best("rsync first", timed(peer_cmd))
            keep_best("rsync no change", timed(peer_cmd))
            if run == 0:
                # Both copies hold the source's files, sizes and times.
                wanted = tree_listing(src)
                for name, copy in (("ours", ours_copy), ("rsync", peer)):
                    difference = listing_difference(wanted, tree_listing(copy))
                    if difference:
                        sys.exit("%s's copy differs from the source: %s" % (name, difference))

        print("tree: %d files, %.1f MiB in %d folders; %d cores on this machine, %s, best of %d"
              % (count, total / 1048576.0, (count + FILES_PER_FOLDER - 1) // FILES_PER_FOLDER, os.cpu_count(),
                 "all runs pinned to core %d" % args.core if args.cores == "one" else "no pinning", args.runs))
        print("%-34s %8s %12s" % ("", "seconds", "files/s"))
        for name in ("rsync first", "ours first", "rsync no change", "ours no change"):
            label = {"rsync first": "rsync -a, first backup", "ours first": "corvasta /force, first backup",
                     "rsync no change": "rsync -a, no change", "ours no change": "corvasta /force, no change"}[name]
            print("%-34s %8.3f %12.0f" % (label, best[name], count / best[name]))
        first_ratio = best["ours first"] / best["rsync first"]
        first_target = FIRST_TARGET if args.cores == "one" else FIRST_TARGET_ALL
        same_ratio = best["ours no change"] / best["rsync no change"]
        print("first backup / rsync:      %.3f  (target <= %.2f) %s"
              % (first_ratio, first_target, "met" if first_ratio <= first_target else "MISSED"))
        print("no-change backup / rsync:  %.3f  (target <= %.2f) %s"
              % (same_ratio, NO_CHANGE_TARGET, "met" if same_ratio <= NO_CHANGE_TARGET else "MISSED"))
        return 0 if first_ratio <= first_target and same_ratio <= NO_CHANGE_TARGET else 1
    finally:
        if args.keep:
            remove(ours)
            remove(peer)
        else:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
