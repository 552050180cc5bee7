// The profile reader's rules on UTF-8 text, and the cached lookup in a file.
#include "platform/ProfileReader.h"

#include "core/TextDecoding.h"
#include "core/Utf16.h"
#include "platform/FileIdentity.h"
#include "platform/posix/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace platform {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmedBlanks(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// How many bytes of a UTF-8 sequence start with this lead byte; a byte that
// cannot start one counts as a character of its own.
std::size_t sequenceLength(unsigned char lead)
{
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    return 1;
}

// The longest start of the value that takes at most kProfileValueMaxLength
// UTF-16 units. A character beyond the Basic Multilingual Plane takes two,
// and one that does not fit whole is left out whole.
std::string_view cutToProfileLength(std::string_view value)
{
    std::size_t units = 0;
    std::size_t at = 0;
    while (at < value.size()) {
        const std::size_t length = std::min(sequenceLength(static_cast<unsigned char>(value[at])), value.size() - at);
        const std::size_t needed = length == 4 ? 2 : 1;
        if (units + needed > kProfileValueMaxLength)
            break;
        units += needed;
        at += length;
    }
    return value.substr(0, at);
}

std::string valueOf(std::string_view raw)
{
    std::string_view value = trimmedBlanks(raw);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(cutToProfileLength(value));
}

// Calls `entry` with the name and the raw value of each key=value line of the
// named section, in file order, until it returns false. A section may be
// opened more than once; its lines count wherever they stand.
template <typename Entry> void forEachEntry(std::string_view text, std::string_view section, Entry &&entry)
{
    const std::string foldedSection = text::foldedUtf8(section);
    bool inSection = false;
    std::size_t lineStart = 0;
    while (lineStart <= text.size()) {
        std::size_t lineEnd = text.find_first_of("\r\n", lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        const std::string_view line = trimmedBlanks(text.substr(lineStart, lineEnd - lineStart));
        lineStart = lineEnd + 1;

        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            const std::string_view name = close == std::string_view::npos ? line.substr(1) : line.substr(1, close - 1);
            inSection = text::foldedUtf8(trimmedBlanks(name)) == foldedSection;
            continue;
        }
        if (!inSection)
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        if (!entry(trimmedBlanks(line.substr(0, equals)), line.substr(equals + 1)))
            return;
    }
}

// What tells one version of a file's contents from another without reading
// them: the file itself, its size and the time it was last written.
struct FileStamp {
    FileIdentity identity;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

// The stamp of an open file when it is a regular file small enough to read;
// nothing for a FIFO, a device, a socket or a file over the limit.
std::optional<FileStamp> readableFileStamp(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kProfileFileMaxSize)
        return std::nullopt;
    return FileStamp{{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
                     info.st_size,
                     info.st_mtim.tv_sec,
                     info.st_mtim.tv_nsec};
}

// The whole of an open regular file; nothing when a read fails or the file
// has grown past the limit since it was measured.
std::optional<std::string> readSmallFile(int fd)
{
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return bytes;
        if (bytes.size() + static_cast<std::size_t>(got) > static_cast<std::size_t>(kProfileFileMaxSize))
            return std::nullopt;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

// The values of one section of one version of a file, by folded key; of keys
// that compare equal, the first in the file.
struct IndexedSection {
    FileStamp stamp;
    std::string section;
    std::unordered_map<std::string, std::string> values;

    std::optional<std::string> find(std::string_view key) const
    {
        const auto found = values.find(text::foldedUtf8(key));
        if (found == values.end())
            return std::nullopt;
        return found->second;
    }
};

std::unordered_map<std::string, std::string> indexSection(std::string_view text, std::string_view section)
{
    std::unordered_map<std::string, std::string> values;
    forEachEntry(text, section, [&values](std::string_view key, std::string_view rawValue) {
        values.try_emplace(text::foldedUtf8(key), valueOf(rawValue));
        return true;
    });
    return values;
}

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

std::optional<std::string> findProfileValue(std::string_view text, std::string_view section, std::string_view key)
{
    const std::string foldedKey = text::foldedUtf8(key);
    std::optional<std::string> found;
    forEachEntry(text, section, [&](std::string_view name, std::string_view rawValue) {
        if (text::foldedUtf8(name) != foldedKey)
            return true;
        found = valueOf(rawValue);
        return false;
    });
    return found;
}

std::optional<std::string> readProfileString(const NativePath &file, std::string_view section, std::string_view key)
{
    // Opened without waiting, so that a FIFO without a writer cannot hold the
    // caller; fstat then turns away everything but a regular file.
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid())
        return std::nullopt;
    const std::optional<FileStamp> stamp = readableFileStamp(fd.get());
    if (!stamp)
        return std::nullopt;

    SectionCache &cache = sectionCache();
    const std::lock_guard guard(cache.lock);
    if (cache.section && cache.section->stamp == *stamp && cache.section->section == section)
        return cache.section->find(key);

    const std::optional<std::string> bytes = readSmallFile(fd.get());
    if (!bytes)
        return std::nullopt;
    IndexedSection fresh{*stamp, std::string(section), indexSection(decodeTextFile(*bytes), section)};
    // A file written to while it was read serves this lookup but is not kept:
    // its stamp may not tell what was read.
    if (readableFileStamp(fd.get()) != stamp)
        return fresh.find(key);
    cache.section = std::move(fresh);
    return cache.section->find(key);
}

} // namespace platform
