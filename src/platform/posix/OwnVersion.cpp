// The version text of a program file on Linux: the note the build puts into the ELF file.

#include "platform/OwnVersion.h"

#include "platform/posix/ElfNote.h"

#include <cstdint>
#include <string_view>

namespace platform {
namespace {

// The build writes the version into the program file as a note of this owner
// and type.
constexpr std::string_view kVersionNoteOwner = "Kestrune";
constexpr std::uint32_t kVersionNoteType = 1;

} // namespace

std::optional<std::string> programFileVersion(const NativePath &file)
{
    return readElfNote(file, kVersionNoteOwner, kVersionNoteType);
}

std::optional<std::string> ownVersion()
{
    return findRunningProgramNote(kVersionNoteOwner, kVersionNoteType);
}

} // namespace platform
