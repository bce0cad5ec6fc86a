#!/usr/bin/env python3
"""Fails when a file of a room under src/ includes a header of a room its own room may not use.

The rooms and what each may use come from src/rooms.txt. Every `#include "room/Header.h"` in
src/<room>/ must name the room itself or one it lists; it prints each wrong include and exits 1.
A room that the table does not name is an error too, so a new folder gets its place first.
"""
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

include = re.compile(r'^\s*#\s*include\s+"([a-z]+)/[^"]+"')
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
        target = match.group(1)
        if target != room and target in uses and target not in uses[room]:
            faults.append(f"{path.relative_to(root)}:{number}: {room} includes {target}: {line.strip()}")

for fault in faults:
    print(fault)
if faults:
    print(f"{len(faults)} wrong includes between rooms")
    sys.exit(1)
print(f"rooms: {len(uses)} rooms, every include runs downward")
