// The version text of a program file, read from what the build puts into it.
#include "core/uFunctions.h"

#include "platform/OwnVersion.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace core {

namespace {

constexpr std::string_view kNoVersion = " ";

// One number of a version: decimal digits, no sign, at most 65535.
std::optional<unsigned> parseVersionPart(std::string_view text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 0xFFFF)
        return std::nullopt;
    return value;
}

// Four numbers joined by ".", written back without leading zeros, as a
// version block gives them. Anything else is no readable version.
std::optional<std::string> canonicalVersionText(std::string_view text)
{
    std::string result;
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = text.find('.');
        const bool last = part == 3;
        if (last != (dot == std::string_view::npos))
            return std::nullopt;
        const auto number = parseVersionPart(text.substr(0, dot));
        if (!number)
            return std::nullopt;
        if (part > 0)
            result += '.';
        result += std::to_string(*number);
        text = last ? std::string_view() : text.substr(dot + 1);
    }
    return result;
}

std::string versionTextOf(const std::optional<std::string> &note)
{
    if (!note)
        return std::string(kNoVersion);
    std::string_view text = *note;
    text = text.substr(0, text.find('\0'));
    return canonicalVersionText(text).value_or(std::string(kNoVersion));
}

} // namespace

std::string GetFileVersionStr(const platform::NativePath &sFileName)
{
    return versionTextOf(platform::programFileVersion(sFileName));
}

std::string RunningProgramVersion()
{
    // Not the program's file by name: once the file is replaced, its name
    // (on Linux) ends in " (deleted)", or names the new version.
    if (auto loaded = platform::ownVersion())
        return versionTextOf(loaded);
    return GetFileVersionStr(platform::executablePath());
}

} // namespace core
