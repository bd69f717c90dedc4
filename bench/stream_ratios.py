#!/usr/bin/python3
"""Deflate and AES stream throughput as ratios against the command-line
tools, measured in one run on one input file (default 256 MiB):

  deflate stream (default level, raw)   vs  gzip -6
  AES stream (AES-256-CTR + HMAC-SHA1)  vs  openssl enc -aes-256-ctr
                                            + openssl dgst -sha1 -hmac

Every process is pinned to the same single core; each figure is the best of
--runs runs with the input in the page cache.

With --multicore, the deflate of a gzip copy (CRC-32 and deflate stream) of
a compressible and a random file (default 1 GiB each) against pigz -6 and
gzip -6, on one core (pinned) and on all cores:

  one core:   deflate stream  vs  pigz -6 -p 1, gzip -6
  all cores:  deflate stream  vs  pigz -6   (target: within 1.2x)

  bench/stream_ratios.py [--build build] [--mib 256] [--runs 3] [--keep DIR]
                         [--multicore [--mc-mib 1024]]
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

DEFLATE_TARGET = 1.10
AES_TARGET = 1.25
MULTICORE_TARGET = 1.20


def best_time(cmd, runs, core, stdout=subprocess.DEVNULL):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(pinned(cmd, core), check=True, stdout=stdout)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def ours_best(binary, data, name, runs, core, folder):
    """Best real time in seconds of one benchmark of bench_stream_throughput
    on data; core None runs it on all cores."""
    report = os.path.join(folder, "bench-mc.json")
    env = dict(os.environ, CORVASTA_BENCH_INPUT=data)
    cmd = [binary, "--benchmark_filter=^" + name.split("iterations")[0],
           "--benchmark_repetitions=%d" % runs, "--benchmark_out=" + report, "--benchmark_out_format=json"]
    if core is not None:
        cmd = pinned(cmd, core)
    subprocess.run(cmd, check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(report) as f:
        results = json.load(f)["benchmarks"]
    return min(r["real_time"] / 1000.0 for r in results
               if r["run_name"] == name and r.get("run_type") == "iteration")


def unpinned_best(cmd, runs):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def multicore(args, binary, folder):
    if not shutil.which("pigz"):
        sys.exit("pigz is missing: run bench/deps")
    ok = True
    print("gzip data (CRC-32 + deflate, level 6) of %d MiB, %d cores, best of %d"
          % (args.mc_mib, os.cpu_count(), args.runs))
    print("%-12s %-36s %8s %10s" % ("input", "", "seconds", "MiB/s"))
    for kind in ("compressible", "random"):
        data = os.path.join(folder, "input-%s-%dMiB.bin" % (kind, args.mc_mib))
        if not os.path.exists(data) or os.path.getsize(data) != args.mc_mib << 20:
            make = [binary, "--make-input=" + data, "--mib=%d" % args.mc_mib]
            if kind == "random":
                make.append("--random")
            subprocess.run(make, check=True)
        with open(data, "rb") as f:
            while f.read(1 << 24):
                pass
        name = "BM_DeflateCrc/%d/iterations:1/real_time"
        rows = [
            ("1 core", "gzip -6", best_time(["gzip", "-6", "-c", data], args.runs, args.core)),
            ("1 core", "pigz -6 -p 1", best_time(["pigz", "-6", "-p", "1", "-c", data], args.runs, args.core)),
            ("1 core", "deflate stream, one-thread path",
             ours_best(binary, data, name % 0, args.runs, args.core, folder)),
            ("1 core", "deflate stream",
             ours_best(binary, data, name % 1, args.runs, args.core, folder)),
            ("all cores", "pigz -6", unpinned_best(["pigz", "-6", "-c", data], args.runs)),
            ("all cores", "deflate stream", ours_best(binary, data, name % 1, args.runs, None, folder)),
        ]
        for where, what, secs in rows:
            print("%-12s %-36s %8.3f %10.1f" % (kind, where + ": " + what, secs, args.mc_mib / secs))
        ratio = rows[5][2] / rows[4][2]
        one = rows[3][2] / rows[2][2]
        ok = ok and ratio <= MULTICORE_TARGET
        print("%-12s all cores, deflate stream / pigz -6:      %.3f  (target <= %.2f) %s"
              % (kind, ratio, MULTICORE_TARGET, "met" if ratio <= MULTICORE_TARGET else "MISSED"))
        print("%-12s one core, deflate stream / one-thread:   %.3f" % (kind, one))
    return ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--mib", type=int, default=256)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--core", type=int, default=1)
    parser.add_argument("--keep", help="folder for the input file (kept); default: a temporary folder")
    parser.add_argument("--multicore", action="store_true", help="also the multi-core deflate against pigz")
    parser.add_argument("--mc-mib", type=int, default=1024)
    args = parser.parse_args()

    binary = os.path.join(args.build, "bench", "bench_stream_throughput")
    if not os.access(binary, os.X_OK):
        sys.exit("build the benchmarks first: %s is missing" % binary)

    folder = args.keep or tempfile.mkdtemp(prefix="corvasta-bench-")
    os.makedirs(folder, exist_ok=True)
    data = os.path.join(folder, "input-%dMiB.bin" % args.mib)
    try:
        if not os.path.exists(data) or os.path.getsize(data) != args.mib << 20:
            subprocess.run([binary, "--make-input=" + data, "--mib=%d" % args.mib], check=True)
        with open(data, "rb") as f:  # into the page cache
            while f.read(1 << 24):
                pass

        gzip_s = best_time(["gzip", "-6", "-c", data], args.runs, args.core)
        key, iv = "11" * 32, "22" * 16
        enc_s = best_time(["openssl", "enc", "-aes-256-ctr", "-K", key, "-iv", iv, "-in", data, "-out", "/dev/null"],
                          args.runs, args.core)
        mac_s = best_time(["openssl", "dgst", "-sha1", "-hmac", "benchmark key", data], args.runs, args.core)

        report = os.path.join(folder, "bench.json")
        env = dict(os.environ, CORVASTA_BENCH_INPUT=data)
        subprocess.run(pinned([binary, "--benchmark_filter=^BM_(Deflate/|AesStream|Inflate)",
                               "--benchmark_repetitions=%d" % args.runs,
                               "--benchmark_out=" + report, "--benchmark_out_format=json"], args.core),
                       check=True, env=env, stdout=subprocess.DEVNULL)
        with open(report) as f:
            results = json.load(f)["benchmarks"]

        def ours(name):
            times = [r["real_time"] / 1000.0 for r in results
                     if r["run_name"] == name and r.get("run_type") == "iteration"]
            return min(times)

        deflate_s = ours("BM_Deflate/1/iterations:1/real_time")
        aes_s = ours("BM_AesStream/3/iterations:1/real_time")
        inflate_s = ours("BM_Inflate/iterations:1/real_time")

        mib = args.mib
        print("input: %d MiB, %d cores on this machine, all runs pinned to core %d, best of %d"
              % (mib, os.cpu_count(), args.core, args.runs))
        print("%-44s %8s %10s" % ("", "seconds", "MiB/s"))
        for name, secs in [("gzip -6", gzip_s), ("deflate stream (default level)", deflate_s),
                           ("inflate stream", inflate_s),
                           ("openssl enc -aes-256-ctr", enc_s), ("openssl dgst -sha1 -hmac", mac_s),
                           ("  sum of both", enc_s + mac_s), ("AES stream, AES-256 + HMAC-SHA1", aes_s)]:
            print("%-44s %8.3f %10.1f" % (name, secs, mib / secs))
        deflate_ratio = deflate_s / gzip_s
        aes_ratio = aes_s / (enc_s + mac_s)
        ok = deflate_ratio <= DEFLATE_TARGET and aes_ratio <= AES_TARGET
        print("deflate / gzip -6:           %.3f  (target <= %.2f) %s"
              % (deflate_ratio, DEFLATE_TARGET, "met" if deflate_ratio <= DEFLATE_TARGET else "MISSED"))
        print("AES stream / (enc + dgst):   %.3f  (target <= %.2f) %s"
              % (aes_ratio, AES_TARGET, "met" if aes_ratio <= AES_TARGET else "MISSED"))
        if args.multicore:
            ok = multicore(args, binary, folder) and ok
        return 0 if ok else 1
    finally:
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
