"""What the whole-run comparison scripts in bench/ share: the reproducible
tree, reading it into the page cache, comparing trees, the program's private
folders and task files, and timing one child process (wall time and peak
memory)."""
import collections
import hashlib
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

FILES_PER_FOLDER = 100
FOLDERS_PER_PARENT = 10
MIN_SIZE = 512
MAX_SIZE = 24 * 1024
SEED = 20240611
# One fixed time for every file and folder: a rebuilt tree is the same tree
# to every program's change test.
STAMP = 1700000000
MIB = 1 << 20

_WORDS = ("backup archive segment restore volume entry folder verify the of and copy time file "
          "2024-06-11 12:00:00 size name report invoice total amount customer order").split()


def text_bytes(rng, size):
    """Prose-like bytes (deflate leaves about a third), made from rng."""
    parts = []
    length = 0
    while length < size:
        word = rng.choice(_WORDS)
        sep = "\n" if rng.random() < 0.09 else " "
        if rng.random() < 0.02:
            word += " %d" % rng.randrange(100000)
        parts.append(word + sep)
        length += len(word) + 1
    return "".join(parts).encode("ascii")[:size]


def pinned(cmd, core):
    """cmd run on the one core, when taskset is there."""
    if core is not None and shutil.which("taskset"):
        return ["taskset", "-c", str(core)] + cmd
    return cmd


def work_folder(keep, prefix):
    """The folder a script works in: --keep's (kept), or a new temporary one."""
    folder = os.path.abspath(keep or tempfile.mkdtemp(prefix=prefix, dir=os.environ.get("TMPDIR", "/var/tmp")))
    os.makedirs(folder, exist_ok=True)
    return folder


def remove(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.remove(path)


def _pool_slice(pool, rng, size):
    """size bytes of pool from a random place, wrapping round its end."""
    start = rng.randrange(0, len(pool))
    out = bytearray()
    while len(out) < size:
        take = min(size - len(out), len(pool) - start)
        out += pool[start:start + take]
        start = 0
    return bytes(out)


def make_tree(root, files, medium=0, medium_mib=(1, 16), big_mib=0, text=False, sizes=(MIN_SIZE, MAX_SIZE)):
    """Writes the tree under root, once: a complete tree of the same shape
    is reused.

    files small files of 0.5 to 24 KiB (or sizes, in bytes), FILES_PER_FOLDER to a folder
    p<parent>/d<folder>, random bytes (with text, every other one prose).
    medium files of medium_mib MiB in medium/ (alternately prose and random).
    With big_mib, big-text/text.big (prose) and big-random/random.big, each
    big_mib MiB, each alone in its folder.
    """
    shape = "%d-%d-%d-%d-%d-%d" % (files, medium, medium_mib[0], medium_mib[1], big_mib, int(text))
    if tuple(sizes) != (MIN_SIZE, MAX_SIZE):
        shape += "-%d-%d" % tuple(sizes)
    if medium == 0 and big_mib == 0 and not text:
        shape = str(files)  # the plain small-file tree keeps its first name
    marker = root + ".complete-" + shape
    if os.path.exists(marker):
        return
    parent = os.path.dirname(root)
    for old in [root] + [os.path.join(parent, n) for n in os.listdir(parent)
                         if n.startswith(os.path.basename(root) + ".complete-")]:
        remove(old)
    rng = random.Random(SEED)
    pool = rng.randbytes(4 << 20)  # small file contents are slices of this
    prose = text_bytes(random.Random(SEED + 1), 4 << 20) if text else None
    folders = (files + FILES_PER_FOLDER - 1) // FILES_PER_FOLDER
    written = 0
    for f in range(folders):
        folder = os.path.join(root, "p%02d" % (f // FOLDERS_PER_PARENT), "d%04d" % f)
        os.makedirs(folder)
        for i in range(min(FILES_PER_FOLDER, files - written)):
            size = rng.randint(*sizes)
            start = rng.randrange(0, len(pool) - size)
            source = prose if prose is not None and written % 2 else pool
            name = os.path.join(folder, "f%06d.dat" % written)
            with open(name, "wb") as out:
                out.write(source[start:start + size])
            written += 1
    if medium or big_mib:
        big_rng = random.Random(SEED + 2)
        random_pool = big_rng.randbytes(17 * MIB)
        prose_pool = text_bytes(random.Random(SEED + 3), 17 * MIB)
        if medium:
            os.makedirs(os.path.join(root, "medium"))
        for m in range(medium):
            size = big_rng.randint(medium_mib[0] * MIB, medium_mib[1] * MIB)
            with open(os.path.join(root, "medium", "m%03d.%s" % (m, "txt" if m % 2 == 0 else "bin")), "wb") as out:
                out.write(_pool_slice(prose_pool if m % 2 == 0 else random_pool, big_rng, size))
        if big_mib:
            for name, pool_of in (("big-text/text.big", prose_pool), ("big-random/random.big", random_pool)):
                path = os.path.join(root, name)
                os.makedirs(os.path.dirname(path))
                with open(path, "wb") as out:
                    for _ in range(big_mib // 16):
                        out.write(_pool_slice(pool_of, big_rng, 16 * MIB))
                    if big_mib % 16:
                        out.write(_pool_slice(pool_of, big_rng, (big_mib % 16) * MIB))
    for dirpath, _, names in os.walk(root, topdown=False):
        for n in names:
            os.utime(os.path.join(dirpath, n), (STAMP, STAMP))
        os.utime(dirpath, (STAMP, STAMP))
    with open(marker, "w"):
        pass


def read_tree(root):
    """Reads every file once (into the page cache); gives (files, bytes)."""
    count = total = 0
    for dirpath, _, names in os.walk(root):
        for n in names:
            with open(os.path.join(dirpath, n), "rb") as f:
                while True:
                    block = f.read(MIB)
                    if not block:
                        break
                    total += len(block)
            count += 1
    return count, total


def tree_listing(root, contents=False, suffix=""):
    """{relative name: (size, mtime in whole seconds)} of the files under
    root; with contents, {relative name: (size, SHA-1 of the bytes)}. A name
    ending in suffix is listed without it."""
    listing = {}
    for dirpath, _, names in os.walk(root):
        for n in names:
            path = os.path.join(dirpath, n)
            name = os.path.relpath(path, root)
            if suffix and name.endswith(suffix):
                name = name[:-len(suffix)]
            if contents:
                digest = hashlib.sha1()
                with open(path, "rb") as f:
                    while True:
                        block = f.read(MIB)
                        if not block:
                            break
                        digest.update(block)
                listing[name] = (os.lstat(path).st_size, digest.hexdigest())
            else:
                st = os.lstat(path)
                listing[name] = (st.st_size, int(st.st_mtime))
    return listing


def listing_difference(wanted, got):
    """None when equal, else a short text of what differs."""
    if got == wanted:
        return None
    missing = sorted(set(wanted) - set(got))[:5]
    extra = sorted(set(got) - set(wanted))[:5]
    differ = sorted(k for k in wanted if k in got and got[k] != wanted[k])[:5]
    return "missing %s, extra %s, different %s" % (missing, extra, differ)


def private_env(home):
    """The environment the program runs in: a home and configuration folders
    of its own (as the end-to-end tests run it), English texts, no display."""
    for d in (home, os.path.join(home, ".config"), os.path.join(home, ".local", "share"),
              os.path.join(home, ".cache")):
        os.makedirs(d, exist_ok=True)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"), LANGUAGE="en")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def write_task(path, dest, sources, log, **settings):
    """A task file backing up the source folders to dest, with a short log;
    settings are further [Global] keys (DestMode=1: the copy of /a/b is
    dest/a/b; no compression unless Compress=1)."""
    keys = dict(Destination=dest, DestMode=1, Compress=0, LogFile=1, LogName=log)
    keys.update(settings)
    lines = ["[Global]"] + ["%s=%s" % (k, v) for k, v in keys.items()] + ["DirCount=%d" % len(sources), ""]
    for i, source in enumerate(sources):
        lines += ["[Dir%03d]" % i, "Enabled=1", "Source=%s" % source, ""]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def write_tool_task(path, section, log, **keys):
    """A task file of the restore, verify or clean-up tools: one section
    ("Restore", "Verify", "Cleanup") with a short log and the keys given."""
    keys = dict(dict(LogFile=1, LogName=log), **keys)
    lines = ["[%s]" % section] + ["%s=%s" % (k, v) for k, v in keys.items()] + [""]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


Finished = collections.namedtuple("Finished", "seconds rss output code")


def run(cmd, env=None, cwd=None, ok=(0,), memory=False):
    """Runs cmd to its end; gives its wall time in seconds, its output
    (stdout and stderr), exit code and, with memory, the peak resident KiB of
    its largest process (rss; else 0). Exits the script when the code is not
    in ok.

    The peak is taken by GNU time: a child forked from this script starts
    with the script's own resident size as its peak, which would hide a
    small program's."""
    report = None
    if memory:
        if not os.access("/usr/bin/time", os.X_OK):
            sys.exit("/usr/bin/time is missing: run bench/deps")
        handle, report = tempfile.mkstemp(prefix="peak-")
        os.close(handle)
        cmd = ["/usr/bin/time", "-f", "%M", "-o", report] + cmd
    try:
        start = time.perf_counter()
        result = subprocess.run(cmd, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        elapsed = time.perf_counter() - start
        rss = 0
        if report:
            with open(report) as f:
                lines = f.read().split()
            rss = int(lines[-1]) if lines and lines[-1].isdigit() else 0
    finally:
        if report:
            os.remove(report)
    if result.returncode not in ok:
        sys.exit("%s ended with %d:\n%s" % (" ".join(cmd), result.returncode,
                                             result.stdout.decode("utf-8", "replace")[-4000:]))
    return Finished(elapsed, rss, result.stdout, result.returncode)


def timed(cmd, env=None, cwd=None, ok=(0,)):
    """Wall time of cmd in seconds (see run)."""
    return run(cmd, env=env, cwd=cwd, ok=ok).seconds


def drop_dirty():
    """Writes dirty pages out, so that one run's writes are not paid by the next."""
    subprocess.run(["sync"], check=True)
