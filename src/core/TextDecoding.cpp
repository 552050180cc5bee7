/*
 * Turns the raw bytes of a text file into a QString by settling the encoding first. A UTF-16 byte
 * order mark decides at once; anything else is tried as UTF-8, and bytes that are not valid UTF-8
 * are read again from the start as Windows-1252, which accepts every byte.
 */
#include "core/TextDecoding.h"

#include <QStringDecoder>

#include <array>

namespace platform {
namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F. The five codes that
// the code page leaves undefined map to themselves, as Windows does.
constexpr std::array<char16_t, 32> kCp1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString decodeCp1252(std::string_view bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char c : bytes) {
        // Where char is signed, 0x80 would be negative and miss the range test; as unsigned it
        // gives index 0, the euro sign U+20AC.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 && byte < 0xA0)
            text.append(QChar(kCp1252High[byte - 0x80]));
        else
            text.append(QChar(static_cast<char16_t>(byte)));
    }
    return text;
}

QString decodeUtf16(std::string_view bytes, bool bigEndian)
{
    QString text;
    // An odd last byte is dropped: 5 bytes give 2 units.
    const std::size_t units = bytes.size() / 2;
    text.reserve(static_cast<qsizetype>(units));
    for (std::size_t i = 0; i < units; ++i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        const auto unit = static_cast<char16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
        text.append(QChar(unit));
    }
    return text;
}

} // namespace

QString decodeTextFile(std::string_view bytes)
{
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
        return decodeUtf16(bytes.substr(2), false);
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
        return decodeUtf16(bytes.substr(2), true);
    // Removed here so that the Windows-1252 fallback does not show the mark as three characters.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);

    // Stateless makes a sequence cut off at the end count as an error.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding runs on conversion to QString, so hasError() means something only after this line.
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError())
        return text;
    return decodeCp1252(bytes);
}

} // namespace platform
