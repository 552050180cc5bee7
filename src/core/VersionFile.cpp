#include "core/VersionFile.h"

namespace {

constexpr std::size_t kVersionTextLength = 7;
constexpr std::string_view kVersionKey = "Version=";
constexpr int kStatusOk = 200;

// Plain constants rather than QString objects: a query thread may still be
// running while the program's static objects are destroyed at exit.
constexpr QLatin1String kResultNotReachable("error1");
constexpr QLatin1String kResultBadStatus("error2");

} // namespace

std::optional<QString> PublishedVersionIn(std::string_view versionFile)
{
    versionFile = versionFile.substr(0, versionFile.find('\0'));
    const std::size_t key = versionFile.find(kVersionKey);
    if (key == std::string_view::npos)
        return std::nullopt;
    const std::string_view version = versionFile.substr(key + kVersionKey.size(), kVersionTextLength);
    return QString::fromLatin1(version.data(), static_cast<qsizetype>(version.size()));
}

QString UpdateResultFor(const platform::HttpGetAnswer &answer, const QString &ownVersion)
{
    if (!answer.serverAnswered)
        return QString(kResultNotReachable);
    if (answer.statusCode != kStatusOk)
        return QString(kResultBadStatus);
    const std::optional<QString> published = PublishedVersionIn(answer.body);
    if (!published || *published == ownVersion)
        return {};
    return *published;
}
