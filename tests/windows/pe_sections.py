#!/usr/bin/env python3
"""The sections of a Windows program file (PE), and whether it carries debug information.

pe_sections.py FILE...   prints each file's sections; exits with 1 if any file carries a debug
                         section (.debug_*, or a long name the string table would have to give)
                         or is no PE file.
"""
import struct
import sys


def section_names(data: bytes) -> list[str]:
    """The section names of a PE image; long names ("/4") are looked up in the COFF string table."""
    if data[:2] != b"MZ":
        raise ValueError("not a Windows program (no MZ header)")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    sections, symbols_at, symbols, optional_size = struct.unpack_from("<2xH4xIIH", data, pe + 4)
    table = pe + 24 + optional_size
    strings = symbols_at + symbols * 18 if symbols_at else 0
    names = []
    for index in range(sections):
        raw = data[table + index * 40:table + index * 40 + 8].rstrip(b"\0").decode("ascii", "replace")
        if raw.startswith("/") and strings:
            start = strings + int(raw[1:])
            raw = data[start:data.index(b"\0", start)].decode("ascii", "replace")
        names.append(raw)
    return names


def debug_sections(names: list[str]) -> list[str]:
    # A name left as "/n" has lost its string table: only the linker's long
    # debug names take that form.
    return [name for name in names if name.startswith(".debug") or name.startswith("/")]


def main(files: list[str]) -> int:
    failed = False
    for file in files:
        try:
            with open(file, "rb") as program:
                names = section_names(program.read())
        except (OSError, ValueError, struct.error) as error:
            print(f"FAIL: {file}: {error}")
            failed = True
            continue
        print(f"{file}: {' '.join(names)}")
        if debug_sections(names):
            print(f"FAIL: {file} carries debug sections: {' '.join(debug_sections(names))}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
