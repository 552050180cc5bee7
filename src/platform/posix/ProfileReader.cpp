#include "platform/ProfileReader.h"

#include "platform/FileIdentity.h"
#include "core/TextDecoding.h"
#include "platform/posix/UniqueFd.h"

#include <QHash>
#include <QStringView>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimmedBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString valueOf(QStringView raw)
{
    QStringView value = trimmedBlanks(raw);
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    if (value.size() > kProfileValueMaxLength) {
        value = value.first(kProfileValueMaxLength);
        // Never hand back half of a surrogate pair.
        if (value.back().isHighSurrogate())
            value.chop(1);
    }
    return value.toString();
}

// Calls `entry` with the name and the raw value of each key=value line of the
// named section, in file order, until it returns false. A section may be
// opened more than once; its lines count wherever they stand.
template <typename Entry> void forEachEntry(QStringView text, QStringView section, Entry &&entry)
{
    bool inSection = false;
    qsizetype lineStart = 0;
    const qsizetype length = text.size();
    while (lineStart <= length) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < length && text[lineEnd] != u'\n' && text[lineEnd] != u'\r')
            ++lineEnd;
        const QStringView line = trimmedBlanks(text.mid(lineStart, lineEnd - lineStart));
        lineStart = lineEnd + 1;

        if (line.isEmpty() || line.front() == u';')
            continue;
        if (line.front() == u'[') {
            const qsizetype close = line.indexOf(u']');
            const QStringView name = close < 0 ? line.mid(1) : line.mid(1, close - 1);
            inSection = trimmedBlanks(name).compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        if (!entry(trimmedBlanks(line.first(equals)), line.mid(equals + 1)))
            return;
    }
}

// A key as a comparison without regard to case sees it: every code point
// case-folded on its own, as QString::compare does, so that two keys that
// compare equal fold to the same text.
QString foldedKey(QStringView key)
{
    QString folded;
    folded.reserve(key.size());
    for (qsizetype i = 0; i < key.size(); ++i) {
        char32_t point = key[i].unicode();
        if (key[i].isHighSurrogate() && i + 1 < key.size() && key[i + 1].isLowSurrogate()) {
            point = QChar::surrogateToUcs4(key[i], key[i + 1]);
            ++i;
        }
        const char32_t foldedPoint = QChar::toCaseFolded(point);
        if (QChar::requiresSurrogates(foldedPoint)) {
            folded.append(QChar(QChar::highSurrogate(foldedPoint)));
            folded.append(QChar(QChar::lowSurrogate(foldedPoint)));
        } else {
            folded.append(QChar(static_cast<char16_t>(foldedPoint)));
        }
    }
    return folded;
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
    QString section;
    QHash<QString, QString> values;

    std::optional<QString> find(const QString &key) const
    {
        const auto found = values.constFind(foldedKey(key));
        if (found == values.constEnd())
            return std::nullopt;
        return *found;
    }
};

QHash<QString, QString> indexSection(const QString &text, const QString &section)
{
    QHash<QString, QString> values;
    forEachEntry(text, section, [&values](QStringView key, QStringView rawValue) {
        QString folded = foldedKey(key);
        if (!values.contains(folded))
            values.insert(std::move(folded), valueOf(rawValue));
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

std::optional<QString> findProfileValue(const QString &text, const QString &section, const QString &key)
{
    std::optional<QString> found;
    forEachEntry(text, section, [&](QStringView name, QStringView rawValue) {
        if (name.compare(key, Qt::CaseInsensitive) != 0)
            return true;
        found = valueOf(rawValue);
        return false;
    });
    return found;
}

std::optional<QString> readProfileString(const NativePath &file, const QString &section, const QString &key)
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
    IndexedSection fresh{*stamp, section, indexSection(decodeTextFile(*bytes), section)};
    // A file written to while it was read serves this lookup but is not kept:
    // its stamp may not tell what was read.
    if (readableFileStamp(fd.get()) != stamp)
        return fresh.find(key);
    cache.section = std::move(fresh);
    return cache.section->find(key);
}

} // namespace platform
