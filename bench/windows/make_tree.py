#!/usr/bin/env python3
"""Makes the Windows scan benchmark's tree: folders three levels deep, a thumbs.db in each leaf.

make_tree.py ROOT WIDTH1 WIDTH2 WIDTH3   gives WIDTH1 x WIDTH2 x WIDTH3 leaves, each with a
                                         thumbs.db of 1 KiB and a photo beside it.
"""
import pathlib
import sys


def main(root: str, widths: list[int]) -> int:
    base = pathlib.Path(root)
    cache = b"\0" * 1024
    for a in range(widths[0]):
        for b in range(widths[1]):
            for c in range(widths[2]):
                leaf = base / f"album{a:03d}" / f"event{b:03d}" / f"day{c:03d}"
                leaf.mkdir(parents=True, exist_ok=True)
                (leaf / "thumbs.db").write_bytes(cache)
                (leaf / "photo.jpg").write_bytes(b"")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], [int(width) for width in sys.argv[2:5]]))
