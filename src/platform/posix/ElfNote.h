#pragma once
// Reading notes out of ELF program files, on disk, in memory and in the running program.

#include "platform/Paths.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Notes carried inside an ELF program file (the build puts the program's
// version text into one). Files of 32 or 64 bits and of either byte order are
// read; the notes are found through the section headers, or through the
// program headers when a file has no section headers.
//
// The file is outside input: a truncated or deliberately malformed file gives
// nothing, never a read outside what the file holds, and never a large
// allocation.
namespace platform {

// The descriptor of the first note whose owner name is `owner` and whose type
// is `type`, or nothing when the file is no ELF file or carries no such note.
std::optional<std::string> readElfNote(const NativePath &file, std::string_view owner, std::uint32_t type);

// The same, from the running program's own notes as they were loaded into
// its memory at start. Unlike a read of the program file, this holds after
// the file has been deleted or replaced while the program runs.
std::optional<std::string> findRunningProgramNote(std::string_view owner, std::uint32_t type);

} // namespace platform
