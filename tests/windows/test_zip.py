#!/usr/bin/env python3
"""The portable zip of the Windows programs: one folder with the stripped window and command line, Langs\\ and sound\\, names readable on Windows.

test_zip.py <kestrune-...-windows-x64.zip or -x86.zip> <source folder>
"""
import pathlib
import sys
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import pe_sections  # noqa: E402

UTF8_NAME_FLAG = 0x800


def main(archive: str, source: str) -> int:
    source_dir = pathlib.Path(source)
    programs = ["Kestrune/kestrune.exe", "Kestrune/kestrune.com"]
    expected = set(programs)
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
        for path in programs:
            if path not in files:
                continue
            program = package.read(path)
            name = path.split("/")[-1]
            try:
                names = pe_sections.section_names(program)
                # The debug information stays beside the build; the program
                # only names it.
                if pe_sections.debug_sections(names):
                    failures.append(f"{name} carries debug sections: {pe_sections.debug_sections(names)}")
                if ".gnu_debuglink" not in names:
                    failures.append(f"{name} does not name its debug file")
            except (ValueError, IndexError) as error:
                failures.append(f"{name} is not a Windows program: {error}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
