// The version file's reading: the published version in the answer, and the typed result of a query.
#include "core/VersionFile.h"

#include "text/Utf16.h"

namespace core {

namespace {

constexpr std::size_t kVersionTextLength = 7;
constexpr std::string_view kVersionKey = "Version=";
constexpr int kStatusOk = 200;

} // namespace

std::optional<std::string> PublishedVersionIn(std::string_view versionFile)
{
    versionFile = versionFile.substr(0, versionFile.find('\0'));
    const std::size_t key = versionFile.find(kVersionKey);
    if (key == std::string_view::npos)
        return std::nullopt;
    return text::utf8FromLatin1(versionFile.substr(key + kVersionKey.size(), kVersionTextLength));
}

UpdateCheckResult UpdateResultFor(const platform::HttpGetAnswer &answer, std::string_view ownVersion)
{
    if (!answer.serverAnswered)
        return {UpdateCheckStatus::CannotConnect, {}};
    if (answer.statusCode != kStatusOk)
        return {UpdateCheckStatus::BadAnswer, {}};
    std::optional<std::string> published = PublishedVersionIn(answer.body);
    if (!published || *published == ownVersion)
        return {UpdateCheckStatus::NoDifferentVersion, {}};
    // Only a text with a "." is taken for a version: the seven characters
    // after the key may hold anything.
    const UpdateCheckStatus status =
        published->find('.') == std::string::npos ? UpdateCheckStatus::UnreadableVersion : UpdateCheckStatus::Published;
    return {status, std::move(*published)};
}

} // namespace core
