// The language-file reader on any bytes: the decoding of the file and the
// lookup of keys in it. Checked against a plain reading of the profile rules,
// line by line, and against what appending a section must and must not change.

#include "FuzzCheck.h"
#include "platform/ProfileReader.h"
#include "text/ProfileText.h"
#include "text/TextDecoding.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {

const QString kSection = QStringLiteral("Language");

QString trimmedBlanks(QString text)
{
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    return text;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The profile rules read as plainly as they are written: lines end at CR or
// LF; blanks around names and values are dropped; ';' starts a comment line;
// "[name]" opens a section; the first matching key wins; matching quotes
// around a value are dropped. The value is not cut to any length here.
std::optional<QString> plainLookup(const QString &text, const QString &key)
{
    QString separated = text;
    separated.replace(u'\r', u'\n');
    bool inSection = false;
    for (const QString &rawLine : separated.split(u'\n')) {
        const QString line = trimmedBlanks(rawLine);
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            const QString name = line.mid(1).section(u']', 0, 0);
            inSection = sameName(trimmedBlanks(name), kSection);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inSection || equals < 0 || !sameName(trimmedBlanks(line.left(equals)), key))
            continue;
        QString value = trimmedBlanks(line.mid(equals + 1));
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

void checkDecoding(std::string_view bytes, const QString &text)
{
    const bool utf16 = bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF";
    if (utf16) {
        FUZZ_CHECK(static_cast<std::size_t>(text.size()) == (bytes.size() - 2) / 2);
        return;
    }
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    // Either the bytes were UTF-8 and are given back by encoding the text (a
    // second byte-order mark may be dropped as well), or they were read as
    // Windows-1252, one character per byte.
    const QByteArray utf8 = text.toUtf8();
    const std::string_view encoded(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    const bool readAsUtf8 = encoded == bytes || (bytes.substr(0, 3) == "\xEF\xBB\xBF" && encoded == bytes.substr(3));
    FUZZ_CHECK(readAsUtf8 || static_cast<std::size_t>(text.size()) == bytes.size());
}

// The reader's lookup, in UTF-8, seen as UTF-16 text like the plain reading.
std::optional<QString> lookUp(const QString &text, const QString &key)
{
    const std::optional<std::string> found =
        text::ProfileSection(text.toStdString(), kSection.toStdString()).find(key.toStdString());
    if (!found)
        return std::nullopt;
    return QString::fromStdString(*found);
}

void checkLookup(const QString &text, const QString &key)
{
    const std::optional<QString> found = lookUp(text, key);
    const std::optional<QString> plain = plainLookup(text, key);
    FUZZ_CHECK(found.has_value() == plain.has_value());
    if (!found)
        return;

    const auto maxLength = static_cast<qsizetype>(text::kProfileValueMaxLength);
    FUZZ_CHECK(found->size() <= maxLength);
    if (plain->size() <= maxLength) {
        FUZZ_CHECK(*found == *plain);
    } else {
        // Cut to 2047 units, one fewer where that would split a surrogate pair.
        FUZZ_CHECK(plain->startsWith(*found));
        FUZZ_CHECK(found->size() >= maxLength - 1);
        FUZZ_CHECK(found->isEmpty() || !found->back().isHighSurrogate());
    }
}

// A later section never changes a key found earlier, and supplies one that
// was missing.
void checkAppendedSection(const QString &text, const QString &key)
{
    const std::optional<QString> before = lookUp(text, key);
    const QString appended = text + QStringLiteral("\n[Language]\n") + key + QStringLiteral("=appended");
    const std::optional<QString> after = lookUp(appended, key);
    FUZZ_CHECK(after.has_value());
    FUZZ_CHECK(*after == before.value_or(QStringLiteral("appended")));
}

// The name before the first '=' of the text, so that keys the input itself
// defines are looked up too.
QString keyDefinedIn(const QString &text)
{
    const qsizetype equals = text.indexOf(u'=');
    if (equals < 0)
        return {};
    const qsizetype lineStart = std::max(text.lastIndexOf(u'\n', equals), text.lastIndexOf(u'\r', equals)) + 1;
    return trimmedBlanks(text.mid(lineStart, equals - lineStart));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const QString text = QString::fromStdString(text::decodeTextFile(bytes));
    checkDecoding(bytes, text);

    for (const QString &key : {QStringLiteral("k"), QStringLiteral("sMex1"), keyDefinedIn(text)})
        checkLookup(text, key);
    checkAppendedSection(text, QStringLiteral("k"));
    return 0;
}
