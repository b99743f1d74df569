#!/usr/bin/env python3
"""Checks that the arrows of docs/architecture.dot are the real ones.

The arrows between the parts of Kivrel are read from the #include lines of
the sources: a part uses another when one of its files includes one of the
other's. An arrow implied through another part is not drawn (the picture
shows the transitive reduction). Prints the arrows that differ and exits 1
when the picture is out of date; with --print, prints the real arrows.

Every top-level folder holding sources is a part of the picture, or one of
OUTSIDE_THE_PICTURE: a new folder left out of the picture fails the check,
and so does a part without its box.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
GEOMETRY = {"canvas_geometry", "canvas_interaction"}  # the toolkit-free part of canvas/
SOURCE_SUFFIXES = (".cpp", ".h", ".c")
# Folders of sources that are not parts of the programs: the test suites and
# the benchmarks use every part.
OUTSIDE_THE_PICTURE = {"tests", "bench"}
# The folders whose sources are the parts (tools/ holds clipfetch).
PART_FOLDERS = ("app", "canvas", "sound", "scripts", "memos", "download", "analysis", "platform", "align",
                "practice", "session", "feeds", "cli", "tools/clipfetch")
PARTS = {"kivrel", "cli", "clipfetch", "app", "canvas", "geometry", "sound", "scripts", "memos", "download",
         "analysis", "platform", "align", "practice", "session", "feeds"}


def part_of(path):
    """The picture's node for a source file, or None."""
    rel = path.relative_to(ROOT)
    top = rel.parts[0]
    if top == "tools":
        return "clipfetch"
    if top == "canvas" and path.stem in GEOMETRY:
        return "geometry"
    if top == "app" and path.name == "main.cpp":
        return "kivrel"
    return top


def part_of_include(name, including):
    folder, _, file = name.rpartition("/")
    if not folder:  # "x.h" beside the including file
        return part_of(including.parent / file)
    return part_of(ROOT / folder / file)


def real_arrows():
    uses = {p: set() for p in PARTS}
    sources = [p for d in PART_FOLDERS for p in (ROOT / d).glob("*") if p.suffix in SOURCE_SUFFIXES]
    for source in sources:
        user = part_of(source)
        for name in re.findall(r'^#include "([^"]+)"', source.read_text(errors="replace"), re.M):
            used = part_of_include(name, source)
            if used in PARTS and used != user:
                uses[user].add(used)

    def reachable(start, skip_direct):
        seen, todo = set(), [n for n in uses[start] if n != skip_direct]
        while todo:
            n = todo.pop()
            if n not in seen:
                seen.add(n)
                todo.extend(uses[n])
        return seen

    return {(a, b) for a in uses for b in uses[a] if b not in reachable(a, b)}


def drawn_arrows():
    text = (ROOT / "docs" / "architecture.dot").read_text()
    text = text[: text.index("subgraph cluster_threads")]
    arrows = set()
    for statement in re.findall(r"([a-z_]+)\s*->\s*([a-z_]+)", text):
        arrows.add(statement)
    return arrows


def drawn_boxes():
    text = (ROOT / "docs" / "architecture.dot").read_text()
    return set(re.findall(r"^\s*([a-z_]+)\s*\[label=", text, re.M))


def folders_left_out():
    """Top-level folders holding sources that are neither parts nor named outside the picture."""
    tracked = {folder.split("/")[0] for folder in PART_FOLDERS} | OUTSIDE_THE_PICTURE
    left = []
    for folder in sorted(p for p in ROOT.iterdir() if p.is_dir() and not p.name.startswith(".")):
        if folder.name in tracked or (folder / "CMakeCache.txt").exists():  # a build folder
            continue
        if any(p.suffix in SOURCE_SUFFIXES for p in folder.rglob("*") if p.is_file()):
            left.append(folder.name)
    return left


def main():
    real = real_arrows()
    if "--print" in sys.argv:
        for a, b in sorted(real):
            print(f"{a} -> {b}")
        return 0
    drawn = drawn_arrows()
    ok = real == drawn
    for a, b in sorted(real - drawn):
        print(f"not drawn: {a} -> {b}")
    for a, b in sorted(drawn - real):
        print(f"drawn but not in the includes: {a} -> {b}")
    for folder in folders_left_out():
        print(f"not in the picture: {folder}/ holds sources but is no part of it (nor in OUTSIDE_THE_PICTURE)")
        ok = False
    for part in sorted(PARTS - drawn_boxes()):
        print(f"no box in the picture: {part}")
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
