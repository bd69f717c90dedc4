#!/usr/bin/python3
"""Throughput of the backup run's per-file worker against the command-line
tools, on one input file (default 1 GiB, the mix of bench_stream_throughput):

  plain copy (worker, time stamps and attributes)  vs  cp --reflink=never
  gzip copy  (worker, default level)                vs  gzip -6 -c > file

Each run writes a new file into the same folder as the input; dirty pages of
earlier runs are synced before each run and not timed. Every process is
pinned to the same single core; each figure is the best of --runs runs with
the input in the page cache.

  bench/copy_ratios.py [--build build] [--mib 1024] [--runs 3] [--keep DIR]
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from benchlib import pinned

PLAIN_TARGET = 0.90  # our throughput / cp's, at least
GZIP_TARGET = 0.90   # our throughput / gzip's, at least


def best_time(cmd, runs, core, output):
    best = None
    for _ in range(runs):
        if os.path.exists(output):
            os.remove(output)
        subprocess.run(["sync"], check=True)
        with open(os.devnull, "wb") as devnull:
            start = time.perf_counter()
            if cmd[0] == "gzip":
                with open(output, "wb") as out:
                    subprocess.run(pinned(cmd, core), check=True, stdout=out)
            else:
                subprocess.run(pinned(cmd, core), check=True, stdout=devnull)
            elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    os.remove(output)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--mib", type=int, default=1024)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--core", type=int, default=1)
    parser.add_argument("--keep", help="folder for the input file (kept); default: a temporary folder")
    args = parser.parse_args()

    maker = os.path.join(args.build, "bench", "bench_stream_throughput")
    binary = os.path.join(args.build, "bench", "bench_copy_throughput")
    for b in (maker, binary):
        if not os.access(b, os.X_OK):
            sys.exit("build the benchmarks first: %s is missing" % b)

    folder = args.keep or tempfile.mkdtemp(prefix="corvasta-bench-", dir=os.environ.get("TMPDIR", "/var/tmp"))
    os.makedirs(folder, exist_ok=True)
    data = os.path.join(folder, "input-%dMiB.bin" % args.mib)
    try:
        if not os.path.exists(data) or os.path.getsize(data) != args.mib << 20:
            subprocess.run([maker, "--make-input=" + data, "--mib=%d" % args.mib], check=True)
        with open(data, "rb") as f:  # into the page cache
            while f.read(1 << 24):
                pass

        cp_s = best_time(["cp", "--reflink=never", data, os.path.join(folder, "cp.bin")], args.runs, args.core,
                         os.path.join(folder, "cp.bin"))
        gzip_s = best_time(["gzip", "-6", "-c", data], args.runs, args.core, os.path.join(folder, "gzip.gz"))

        report = os.path.join(folder, "bench.json")
        env = dict(os.environ, CORVASTA_BENCH_INPUT=data, CORVASTA_BENCH_OUTPUT_DIR=folder)
        subprocess.run(pinned([binary, "--benchmark_repetitions=%d" % args.runs,
                               "--benchmark_out=" + report, "--benchmark_out_format=json"], args.core),
                       check=True, env=env, stdout=subprocess.DEVNULL)
        with open(report) as f:
            results = json.load(f)["benchmarks"]

        def ours(name):
            times = [r["real_time"] / 1000.0 for r in results
                     if r["run_name"] == name and r.get("run_type") == "iteration"]
            return min(times)

        plain_s = ours("BM_PlainCopy/iterations:1/real_time")
        gzcopy_s = ours("BM_GzipCopy/iterations:1/real_time")

        mib = args.mib
        print("input: %d MiB, %d cores on this machine, all runs pinned to core %d, best of %d"
              % (mib, os.cpu_count(), args.core, args.runs))
        print("%-44s %8s %10s" % ("", "seconds", "MiB/s"))
        for name, secs in [("cp --reflink=never", cp_s), ("plain copy worker", plain_s),
                           ("gzip -6 -c > file", gzip_s), ("gzip copy worker (default level)", gzcopy_s)]:
            print("%-44s %8.3f %10.1f" % (name, secs, mib / secs))
        plain_ratio = cp_s / plain_s
        gzip_ratio = gzip_s / gzcopy_s
        print("plain copy throughput / cp:   %.3f  (target >= %.2f) %s"
              % (plain_ratio, PLAIN_TARGET, "met" if plain_ratio >= PLAIN_TARGET else "MISSED"))
        print("gzip copy throughput / gzip:  %.3f  (target >= %.2f) %s"
              % (gzip_ratio, GZIP_TARGET, "met" if gzip_ratio >= GZIP_TARGET else "MISSED"))
        for leftover in ("plain.bin", "copy.gz"):
            path = os.path.join(folder, leftover)
            if os.path.exists(path):
                os.remove(path)
        return 0 if plain_ratio >= PLAIN_TARGET and gzip_ratio >= GZIP_TARGET else 1
    finally:
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
