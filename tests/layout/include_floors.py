#!/usr/bin/python3
"""Fails when a source file of the program includes a header of a higher floor.

The program is built in floors (CMakeLists.txt, one library per folder): a
floor uses what lies below it and never what lies above, so that each can be
read, built and tested without those above it. The windows (the forms/
folders) stand on the core and have an order of their own: the scheduler's
windows are small dialogs that the task editor and the tool windows open, so
they lie right above the foundation's windows, while the task service itself
sits above the run, whose guard it takes.

An include of a header of the program is allowed when
- both are core files and the header's floor is not above the includer's;
- the includer is a window file and the header a core file of the includer's
  own subsystem's floor or below;
- both are window files and the header's window floor is not above the
  includer's.
A core file never includes a window header; the program's main, which loads
the window module, is the one file above every floor.

Usage: include_floors.py SOURCE_DIR
"""
import os
import re
import sys

CORE_FLOORS = ["platform", "foundation", "engine", "services", "task", "run", "scheduler", "tools", "app"]
WINDOW_FLOORS = ["foundation", "engine", "services", "scheduler", "task", "run", "tools", "app"]
PROGRAM_MAIN = "app/main.cpp"

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def place(path):
    """(subsystem, is_window) of a source path or an include name; None when it is not the program's."""
    parts = path.split("/")
    if len(parts) < 2 or parts[0] not in CORE_FLOORS:
        return None
    return parts[0], len(parts) > 2 and parts[1] == "forms"


def problem(includer, header):
    """Why includer may not include header; None when it may."""
    source, header_place = place(includer), place(header)
    if source is None or header_place is None or includer == PROGRAM_MAIN:
        return None
    (own, own_window), (other, other_window) = source, header_place
    if other_window and not own_window:
        return "the core includes a window header"
    if own_window and other_window:
        if WINDOW_FLOORS.index(other) > WINDOW_FLOORS.index(own):
            return f"the windows of {other} lie above those of {own}"
        return None
    if CORE_FLOORS.index(other) > CORE_FLOORS.index(own):
        return f"{other} lies above {own}"
    return None


def sources(root):
    for floor in CORE_FLOORS:
        for folder, _, names in os.walk(os.path.join(root, floor)):
            for name in sorted(names):
                if name.endswith((".h", ".cpp")):
                    full = os.path.join(folder, name)
                    yield os.path.relpath(full, root).replace(os.sep, "/"), full


def main(argv):
    if len(argv) != 2 or not os.path.isdir(os.path.join(argv[1], "foundation")):
        print("usage: include_floors.py SOURCE_DIR (the folder that holds foundation/)", file=sys.stderr)
        return 2
    checked, found = 0, []
    for relative, full in sources(argv[1]):
        with open(full, encoding="utf-8", errors="replace") as f:
            text = f.read()
        checked += 1
        for match in INCLUDE.finditer(text):
            why = problem(relative, match.group(1))
            if why:
                line = text.count("\n", 0, match.start()) + 1
                found.append(f"{relative}:{line}: includes {match.group(1)}: {why}")
    for line in found:
        print(line)
    if not checked:
        print(f"no source files under {argv[1]}", file=sys.stderr)
        return 2
    print(f"{len(found)} includes point up, of {checked} files read")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
