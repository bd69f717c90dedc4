#!/usr/bin/python3
"""Zip archives and encrypted copies as ratios against other tools.

deflate (one core, every process pinned to the same core; --all-cores: unpinned):
  ours: TZipWrite of a mixed tree (default 1 GiB), level 6  vs  zip -r -6 -q
  ours: TZipRead, every entry extracted to nothing          vs  unzip -tq (same archive)
aes (all cores):
  ours: TZipWrite with AES-256 of --files small files       vs  7zz a -tzip -mx=5 -mem=AES256
copy (all cores):
  ours: the encrypted ".enc" copy of one --copy-mib file    vs  openssl enc -aes-256-ctr -pbkdf2

Each figure is the best of --runs runs with the input in the page cache;
outputs are written beside the inputs.

  bench/zip_ratios.py [--build build] [--parts deflate,aes,copy] [--mib 1024]
                      [--files 20000] [--copy-mib 1024] [--runs 3] [--keep DIR]
                      [--all-cores] [--deflate-small]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

from benchlib import pinned, read_tree

WRITE_TARGET = 1.00
AES_ZIP_TARGET = 0.25
ENC_COPY_TARGET = 1.00
PASSWORD = "benchmark password"


def timed(cmd, cwd=None, before=None, pin=True):
    best = None
    for _ in range(ARGS.runs):
        if before:
            before()
        start = time.perf_counter()
        subprocess.run(pinned(cmd, ARGS.core) if pin else cmd, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def remove(path):
    return lambda: os.path.exists(path) and os.remove(path)


def small_tree(work, program):
    tree = os.path.join(work, "small-%d" % ARGS.files)
    if not os.path.isdir(tree):
        subprocess.run([program, "--make-small=" + tree, "--files=%d" % ARGS.files], check=True)
    return tree


def deflate_part(work, program):
    if ARGS.deflate_small:
        tree = small_tree(work, program)
    else:
        tree = os.path.join(work, "tree")
        if not os.path.isdir(tree):
            subprocess.run([program, "--make-tree=" + tree, "--mib=%d" % ARGS.mib], check=True)
    read_tree(tree)
    ours = os.path.join(work, "ours.zip")
    theirs = os.path.join(work, "zip.zip")
    pin = not ARGS.all_cores
    w_ours = timed([program, "--write=" + ours, "--tree=" + tree], before=remove(ours), pin=pin)
    w_zip = timed(["zip", "-r", "-6", "-q", theirs, "."], cwd=tree, before=remove(theirs), pin=pin)
    r_ours = timed([program, "--test=" + ours])
    r_unzip = timed(["unzip", "-tq", ours])
    size_ours = os.path.getsize(ours)
    size_zip = os.path.getsize(theirs)
    print("write  ours %.3f s  zip -r -6 %.3f s  ratio %.2f  (archives %d / %d bytes)"
          % (w_ours, w_zip, w_ours / w_zip, size_ours, size_zip))
    print("read   ours %.3f s  unzip -t  %.3f s  ratio %.2f" % (r_ours, r_unzip, r_ours / r_unzip))
    if w_ours / w_zip > WRITE_TARGET:
        print("write target %.2f missed" % WRITE_TARGET)
        return False
    return True


def aes_part(work, program):
    tree = small_tree(work, program)
    read_tree(tree)
    ours = os.path.join(work, "ours-aes.zip")
    theirs = os.path.join(work, "7zz-aes.zip")
    t_ours = timed([program, "--write=" + ours, "--tree=" + tree, "--password=" + PASSWORD],
                   before=remove(ours), pin=False)
    t_7zz = timed(["7zz", "a", "-tzip", "-mx=5", "-mem=AES256", "-p" + PASSWORD, theirs, "."], cwd=tree,
                  before=remove(theirs), pin=False)
    subprocess.run(["7zz", "t", "-p" + PASSWORD, ours], check=True, stdout=subprocess.DEVNULL)
    ratio = t_ours / t_7zz
    print("aes    ours %.3f s  7zz -mx=5 -mem=AES256 %.3f s  ratio %.2f  (%d files, %d cores; archives %d / %d bytes)"
          % (t_ours, t_7zz, ratio, ARGS.files, os.cpu_count(), os.path.getsize(ours), os.path.getsize(theirs)))
    if ratio > AES_ZIP_TARGET:
        print("aes zip target %.2f missed" % AES_ZIP_TARGET)
        return False
    return True


def copy_part(work, program):
    data = os.path.join(work, "copy-input-%dMiB.bin" % ARGS.copy_mib)
    if not os.path.exists(data) or os.path.getsize(data) != ARGS.copy_mib << 20:
        with open(data, "wb") as f:
            block = os.urandom(1 << 20)
            for i in range(ARGS.copy_mib):
                f.write(block[i % 251:] + block[:i % 251])
    warm_file(data)
    ours = os.path.join(work, "copy.enc")
    theirs = os.path.join(work, "copy.openssl")

    def fresh(path):
        def run():
            remove(path)()
            subprocess.run(["sync"], check=True)
        return run

    t_ours = timed([program, "--encrypt-copy=" + data, "--out=" + ours, "--password=" + PASSWORD],
                   before=fresh(ours), pin=False)
    t_ssl = timed(["openssl", "enc", "-aes-256-ctr", "-pbkdf2", "-pass", "pass:" + PASSWORD, "-in", data,
                   "-out", theirs], before=fresh(theirs), pin=False)
    ratio = t_ours / t_ssl
    print("copy   ours %.3f s  openssl enc -aes-256-ctr -pbkdf2 %.3f s  ratio %.2f  (%d MiB, %d cores)"
          % (t_ours, t_ssl, ratio, ARGS.copy_mib, os.cpu_count()))
    for path in (ours, theirs):
        remove(path)()
    if ratio > ENC_COPY_TARGET:
        print("encrypted copy target %.2f missed" % ENC_COPY_TARGET)
        return False
    return True


def warm_file(path):
    with open(path, "rb") as f:
        while f.read(1 << 24):
            pass


def main():
    work = ARGS.keep or tempfile.mkdtemp(prefix="corvasta-zipbench-")
    os.makedirs(work, exist_ok=True)
    program = os.path.join(ARGS.build, "bench", "bench_zip_archive")
    parts = {"deflate": deflate_part, "aes": aes_part, "copy": copy_part}
    ok = True
    for name in ARGS.parts.split(","):
        ok = parts[name](work, program) and ok
    if not ARGS.keep:
        shutil.rmtree(work)
    return 0 if ok else 1


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--mib", type=int, default=1024)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--core", type=int, default=2)
    parser.add_argument("--parts", default="deflate,aes,copy")
    parser.add_argument("--files", type=int, default=20000)
    parser.add_argument("--copy-mib", type=int, default=1024)
    parser.add_argument("--keep")
    parser.add_argument("--all-cores", action="store_true", help="deflate part unpinned")
    parser.add_argument("--deflate-small", action="store_true",
                        help="deflate part on the --files small files instead of the mixed tree")
    ARGS = parser.parse_args()
    sys.exit(main())
