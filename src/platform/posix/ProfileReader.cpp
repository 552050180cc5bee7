// The cached lookup of a key in a language file on Linux.
#include "platform/ProfileReader.h"

#include "platform/FileIdentity.h"
#include "platform/posix/RegularFile.h"
#include "text/ProfileText.h"
#include "text/TextDecoding.h"

#include <mutex>
#include <optional>
#include <string>

namespace platform {
namespace {

// The section of one version of a file.
struct IndexedSection {
    FileVersion stamp;
    text::ProfileSection section;
};

// The section last read. Lookups come one per text shown (one per row of a
// scan), all for the one current language file, so one entry is enough.
struct SectionCache {
    std::mutex lock;
    std::optional<IndexedSection> section;
};

SectionCache &sectionCache()
{
    static SectionCache cache;
    return cache;
}

} // namespace

std::optional<std::string> readProfileString(const NativePath &file, std::string_view section, std::string_view key)
{
    SectionCache &cache = sectionCache();
    const std::lock_guard guard(cache.lock);
    // The section kept serves while the file has not been written since; a
    // change of its permissions alone does not make it read again.
    const auto kept = [&cache, section](const FileVersion &version) {
        return cache.section && cache.section->stamp.sameWrite(version) && cache.section->section.name() == section;
    };
    FileReadResult read = readRegularFile(file, static_cast<std::uint64_t>(kProfileFileMaxSize), kept);
    if (read.outcome == FileRead::Unchanged)
        return cache.section->section.find(key);
    if (read.outcome != FileRead::Read)
        return std::nullopt;
    IndexedSection fresh{read.version, text::ProfileSection(text::decodeTextFile(read.bytes), section)};
    // A file written to while it was read serves this lookup but is not kept:
    // its stamp may not tell what was read.
    if (read.changedWhileRead)
        return fresh.section.find(key);
    cache.section = std::move(fresh);
    return cache.section->section.find(key);
}

} // namespace platform
