#!/usr/bin/env python3
"""The portable zip of the Windows program: one folder with the program, Langs\\ and sound\\, names readable on Windows.

test_zip.py <kestrune-...-windows-x64.zip> <source folder>
"""
import pathlib
import sys
import zipfile

UTF8_NAME_FLAG = 0x800


def main(archive: str, source: str) -> int:
    source_dir = pathlib.Path(source)
    expected = {"Kestrune/kestrune.exe"}
    expected |= {f"Kestrune/Langs/{p.name}" for p in (source_dir / "Langs").iterdir() if p.is_file()}
    expected |= {f"Kestrune/sound/{p.name}" for p in (source_dir / "sound").iterdir() if p.is_file()}
    failures = []
    with zipfile.ZipFile(archive) as package:
        files = {}
        for entry in package.infolist():
            if entry.is_dir():
                continue
            files[entry.filename] = entry
            # Without the flag, Windows reads a name in the OEM code page and
            # Español.ini arrives as EspaÃ±ol.ini, which no language lookup finds.
            if not entry.filename.isascii() and not entry.flag_bits & UTF8_NAME_FLAG:
                failures.append(f"name not marked as UTF-8: {entry.filename}")
        missing = expected - files.keys()
        extra = files.keys() - expected
        failures += [f"missing: {name}" for name in sorted(missing)]
        failures += [f"unexpected: {name}" for name in sorted(extra)]
        if "Kestrune/kestrune.exe" in files and not package.read("Kestrune/kestrune.exe").startswith(b"MZ"):
            failures.append("kestrune.exe is not a Windows program")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
