#!/usr/bin/env python3
"""Fails when a file of a room under src/ includes a header of a room its own room may not use.

The rooms and what each may use come from src/rooms.txt. Every quoted include in src/<room>/
(and in its subfolders) must land in the room itself or in one it lists; it prints each wrong
include and exits 1. A room that the table does not name is an error too, so a new folder gets
its place first.

An include lands where the compiler finds it: beside the including file when the file is there,
else under src/ (the one include folder the rooms share). A path with "." or ".." is normalised
first, so "../ui/X.h", "engine/../ui/X.h" and "./X.h" are judged by the room they reach. A
relative path that leaves src/ is an error, since a room reaches other code only through the
rooms below it; a plain name found nowhere under src/ (a header the build generates) is left
alone. Angle-bracket includes (the framework, the standard library) are not checked.
"""
import os
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
src = root / "src"
uses = {}
for line in (src / "rooms.txt").read_text().splitlines():
    match = re.match(r"^([a-z]+):(.*)$", line)
    if match:
        uses[match.group(1)] = set(match.group(2).split())

faults = []
order = list(uses)
for room, allowed in uses.items():
    for used in allowed:
        if used not in uses:
            faults.append(f"src/rooms.txt: {room} uses {used}, which is no room")
        elif order.index(used) >= order.index(room):
            faults.append(f"src/rooms.txt: {room} uses {used}, which is not below it")

include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def landing(path, name):
    """The file the include lands on, relative to src/ ("" when it leaves src/), or None when the
    include is not judged (a plain name found nowhere under src/ that starts with no room)."""
    beside = pathlib.Path(os.path.normpath(path.parent / name))
    below = pathlib.Path(os.path.normpath(src / name))
    if beside.is_file():
        found = beside
    elif below.is_file():
        found = below
    else:
        # Not there (yet): judge the path as written, beside the file when it starts with ".".
        found = beside if name.startswith(".") else below
        relative = name.startswith(".") or ".." in pathlib.PurePosixPath(name).parts
        if not relative and pathlib.PurePosixPath(name).parts[0] not in uses:
            return None
    try:
        return found.relative_to(src).as_posix()
    except ValueError:
        return ""


for path in sorted(src.rglob("*")):
    if path.suffix not in (".h", ".cpp") or not path.is_file():
        continue
    room = path.relative_to(src).parts[0]
    if room not in uses:
        faults.append(f"{path.relative_to(root)}: the folder {room} is no room of src/rooms.txt")
        continue
    for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
        match = include.match(line)
        if not match:
            continue
        target = landing(path, match.group(1))
        if target is None:
            continue
        where = f"{path.relative_to(root)}:{number}"
        if target == "":
            faults.append(f"{where}: {room} includes a file outside src/: {line.strip()}")
            continue
        parts = pathlib.PurePosixPath(target).parts
        used = parts[0] if len(parts) > 1 else ""
        if used == room:
            continue
        if used not in uses:
            faults.append(f"{where}: {room} includes {target}, which is in no room: {line.strip()}")
        elif used not in uses[room]:
            faults.append(f"{where}: {room} includes {used}: {line.strip()}")

for fault in faults:
    print(fault)
if faults:
    print(f"{len(faults)} wrong includes between rooms")
    sys.exit(1)
print(f"rooms: {len(uses)} rooms, every include runs downward")
