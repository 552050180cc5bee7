// The profile reader's rules on decoded INI text: one section's keys and values, indexed for lookups.
#include "text/ProfileText.h"

#include "text/Utf16.h"

#include <algorithm>

namespace text {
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
// named section, in file order. A section may be
// opened more than once; its lines count wherever they stand.
template <typename Entry> void forEachEntry(std::string_view text, std::string_view section, Entry &&entry)
{
    const std::string foldedSection = foldedUtf8(section);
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
            inSection = foldedUtf8(trimmedBlanks(name)) == foldedSection;
            continue;
        }
        if (!inSection)
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        entry(trimmedBlanks(line.substr(0, equals)), line.substr(equals + 1));
    }
}

std::unordered_map<std::string, std::string> indexSection(std::string_view text, std::string_view section)
{
    std::unordered_map<std::string, std::string> values;
    forEachEntry(text, section, [&values](std::string_view key, std::string_view rawValue) {
        values.try_emplace(foldedUtf8(key), valueOf(rawValue));
    });
    return values;
}

} // namespace

ProfileSection::ProfileSection(std::string_view text, std::string_view section)
    : name_(section)
    , values_(indexSection(text, section))
{}

std::optional<std::string> ProfileSection::find(std::string_view key) const
{
    const auto found = values_.find(foldedUtf8(key));
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

} // namespace text
