#!/usr/bin/env python3
"""Builds a deterministic folder tree for the scan benchmark.

    make_tree.py DEST [--preset standard|large|rows]

standard: about 20,000 folders and 220,000 entries, depth up to 20, a few
          hundred thumbs.db in mixed case, hidden folders holding more of them,
          links to folders (some forming cycles) and names that are not UTF-8.
large:    the same recipe at about 1,000,000 entries.
huge:     the same recipe at about 2,000,000 entries, for the memory figure.
rows:     100,000 thumbs.db files, one per folder, for the memory figure.
slow:     about 2,000 folders and 20,000 entries, the same mix, for the slow
          file system of bench/slowfs.
The same preset always gives the same tree.
"""
import argparse
import os
import random
import sys

PRESETS = {
    "standard": dict(folders=20_000, files=199_000, thumbs=300, hidden_folders=400, hidden_thumbs=120, links=300),
    "large": dict(folders=90_000, files=905_000, thumbs=1_200, hidden_folders=1_500, hidden_thumbs=500, links=1_000),
    "huge": dict(folders=180_000, files=1_810_000, thumbs=2_400, hidden_folders=3_000, hidden_thumbs=1_000, links=2_000),
    "slow": dict(folders=2_000, files=17_600, thumbs=150, hidden_folders=60, hidden_thumbs=30, links=40),
    "rows": dict(folders=100_000, files=0, thumbs=100_000, hidden_folders=0, hidden_thumbs=0, links=0),
}
MAX_DEPTH = 20
THUMB_NAMES = ["thumbs.db", "Thumbs.db", "THUMBS.DB", "Thumbs.DB", "tHuMbS.dB"]


def build(dest: bytes, preset: dict, seed: int = 20261215) -> None:
    rng = random.Random(seed)
    os.makedirs(dest, exist_ok=True)
    folders = [(dest, 0)]  # (path, depth)

    # Folders: each hangs under a random earlier folder, so depths vary widely.
    for i in range(preset["folders"] - 1):
        parent, depth = folders[rng.randrange(len(folders))] if rng.random() < 0.7 else folders[-1]
        if depth >= MAX_DEPTH:
            parent, depth = folders[rng.randrange(min(len(folders), 50))]
        if i % 997 == 0:
            name = b"caf\xe9-%d" % i  # Latin-1 bytes: not valid UTF-8
        else:
            name = b"dir%05d" % i
        path = os.path.join(parent, name)
        os.mkdir(path)
        folders.append((path, depth + 1))

    hidden = []
    for i in range(preset["hidden_folders"]):
        parent, _ = folders[rng.randrange(len(folders))]
        path = os.path.join(parent, b".hidden%04d" % i)
        os.mkdir(path)
        hidden.append(path)

    # Ordinary files: empty, as photo folders' thumbnails would be elsewhere.
    for i in range(preset["files"]):
        parent, _ = folders[rng.randrange(len(folders))]
        open(os.path.join(parent, b"IMG_%06d.jpg" % i), "wb").close()

    # thumbs.db files in mixed case, a few KiB each, at most one per folder.
    used = set()
    placed = 0
    while placed < preset["thumbs"] and len(used) < len(folders):
        index = rng.randrange(len(folders))
        if index in used:
            continue
        used.add(index)
        with open(os.path.join(folders[index][0], rng.choice(THUMB_NAMES).encode()), "wb") as out:
            out.write(b"\0" * rng.randrange(1, 64 * 1024))
        placed += 1
    for i in range(min(preset["hidden_thumbs"], len(hidden))):
        with open(os.path.join(hidden[i], b"Thumbs.db"), "wb") as out:
            out.write(b"\0" * 512)

    # Links to folders: most point sideways, some to an ancestor (a cycle).
    for i in range(preset["links"]):
        parent, _ = folders[rng.randrange(len(folders))]
        if i % 3 == 0:
            target = os.path.dirname(parent) or parent  # an ancestor: forms a cycle
        else:
            target = folders[rng.randrange(len(folders))][0]
        # Relative, so that a mirror of the tree (bench/slowfs) keeps them inside.
        os.symlink(os.path.relpath(target, parent), os.path.join(parent, b"link%04d" % i))


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("dest")
    parser.add_argument("--preset", choices=sorted(PRESETS), default="standard")
    args = parser.parse_args()
    dest = os.fsencode(os.path.abspath(args.dest))
    if os.path.exists(dest) and os.listdir(dest):
        print(f"{args.dest} exists and is not empty", file=sys.stderr)
        return 1
    build(dest, PRESETS[args.preset])
    return 0


if __name__ == "__main__":
    sys.exit(main())
