/*
 * Looks up one key in one section of an INI-style text file. The file is read whole, decoded, then
 * scanned line by line up to the first match, whose value is trimmed, unquoted and cut to a
 * maximum length. An unreadable file and a missing key both give nothing, while a key with nothing
 * after its '=' gives an empty string.
 */
#include "platform/ProfileReader.h"

#include "platform/TextDecoding.h"

#include <QStringView>

#include <cerrno>
#include <fcntl.h>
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
    // The length test keeps a lone quote from serving as both ends. Blanks are trimmed before the
    // quotes go, so those inside the quotes survive.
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

std::optional<std::string> readWholeFile(const NativePath &file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    struct stat info {};
    // The size only reserves memory; reading goes on to the end of the file whatever fstat
    // reported.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            const bool failed = got < 0;
            ::close(fd);
            if (failed)
                return std::nullopt;
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace

std::optional<QString> findProfileValue(const QString &text, const QString &section, const QString &key)
{
    bool inSection = false;
    qsizetype lineStart = 0;
    const qsizetype length = text.size();
    while (lineStart <= length) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < length && text[lineEnd] != u'\n' && text[lineEnd] != u'\r')
            ++lineEnd;
        const QStringView line = trimmedBlanks(QStringView(text).mid(lineStart, lineEnd - lineStart));
        // A CR LF pair gives an extra empty line, skipped below: in "a\r\nb" the lines start at 0,
        // 2 and 3.
        lineStart = lineEnd + 1;

        if (line.isEmpty() || line.front() == u';')
            continue;
        if (line.front() == u'[') {
            const qsizetype close = line.indexOf(u']');
            const QStringView name = close < 0 ? line.mid(1) : line.mid(1, close - 1);
            // Set anew at each header, so a section that appears twice is searched in both places.
            // Without a closing bracket, the rest of the line is the name.
            inSection = trimmedBlanks(name).compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        // Only the first '=' splits the line: "a=b=c" gives key "a" and value "b=c".
        if (trimmedBlanks(line.first(equals)).compare(key, Qt::CaseInsensitive) == 0)
            return valueOf(line.mid(equals + 1));
    }
    return std::nullopt;
}

std::optional<QString> readProfileString(const NativePath &file, const QString &section, const QString &key)
{
    const std::optional<std::string> bytes = readWholeFile(file);
    if (!bytes)
        return std::nullopt;
    return findProfileValue(decodeTextFile(*bytes), section, key);
}

} // namespace platform
