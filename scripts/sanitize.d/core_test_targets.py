#!/usr/bin/python3
"""Prints the targets of the tree's non-GUI test binaries (quilmo_test without GUI),
one line, space-separated: what a sanitizer run without --gui builds."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
targets = set()
for lists in root.rglob("CMakeLists.txt"):
    if any(part.startswith("build") for part in lists.relative_to(root).parts):
        continue
    for match in re.finditer(r"quilmo_test\(\s*([A-Za-z0-9_]+)([^)]*)\)", lists.read_text()):
        if "GUI" not in match.group(2).split():
            targets.add(match.group(1))
print(" ".join(sorted(targets)))
