#!/usr/bin/env python3
"""Holds a run at a point that no timing decides: every open of a file below
the given folders waits for this gate (fanotify permission events, as root).
The first --after opens go through; at the next one the command --then runs
while the opener waits, and from then on every open goes through. --ready is
written once the gate is armed, --done once the command ran. The gate ends
with SIGTERM; an open still waiting is let through as its descriptor closes.
"""
import argparse
import ctypes
import os
import signal
import struct
import subprocess
import sys

FAN_CLOEXEC = 0x1
FAN_CLASS_CONTENT = 0x4
FAN_MARK_ADD = 0x1
FAN_OPEN_PERM = 0x10000
FAN_EVENT_ON_CHILD = 0x08000000
FAN_ALLOW = 0x1
AT_FDCWD = -100
EVENT = struct.Struct("<IBBHQii")
RESPONSE = struct.Struct("<iI")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--after", type=int, required=True)
    ap.add_argument("--then", required=True)
    ap.add_argument("--ready", required=True)
    ap.add_argument("--done", required=True)
    ap.add_argument("roots", nargs="+")
    args = ap.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

    libc = ctypes.CDLL(None, use_errno=True)
    libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64, ctypes.c_int, ctypes.c_char_p]
    fd = libc.fanotify_init(FAN_CLOEXEC | FAN_CLASS_CONTENT, os.O_RDONLY)
    if fd < 0:
        sys.exit("fanotify_init: " + os.strerror(ctypes.get_errno()))
    # A mark on a folder covers the files directly in it: every folder below
    # the roots gets one.
    for root in args.roots:
        for folder, _, _ in os.walk(root):
            if libc.fanotify_mark(fd, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                                  os.fsencode(folder)) != 0:
                sys.exit("fanotify_mark %s: %s" % (folder, os.strerror(ctypes.get_errno())))
    open(args.ready, "w").close()

    opens = 0
    while True:
        data = os.read(fd, 4096)
        while data:
            length, _, _, _, _, event_fd, _ = EVENT.unpack_from(data)
            if event_fd >= 0:
                opens += 1
                if opens == args.after + 1:
                    subprocess.run(args.then, shell=True, check=False)
                    open(args.done, "w").close()
                os.write(fd, RESPONSE.pack(event_fd, FAN_ALLOW))
                os.close(event_fd)
            data = data[length:]


if __name__ == "__main__":
    main()
