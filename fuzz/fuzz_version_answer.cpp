// The reading of the version query's answer, on any status and any body: the
// first "Version=" and the 7 bytes after it, within the 1024 bytes kept of
// the body, and the result text the update check acts on.

#include "FuzzCheck.h"
#include "core/VersionFile.h"
#include "support/UpdateResultText.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The version read byte by byte as the version file is defined: the text
// ends at its first zero byte; the first "Version=" in it (case-sensitive,
// anywhere); up to 7 bytes after it.
std::optional<std::string> plainVersion(const char *body, std::size_t length)
{
    const std::string_view key = "Version=";
    std::size_t end = 0;
    while (end < length && body[end] != '\0')
        ++end;
    for (std::size_t at = 0; at + key.size() <= end; ++at) {
        if (std::equal(key.begin(), key.end(), body + at)) {
            const std::size_t start = at + key.size();
            return std::string(body + start, std::min<std::size_t>(7, end - start));
        }
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    platform::HttpGetAnswer answer;
    answer.serverAnswered = input.ConsumeBool();
    answer.statusCode = input.ConsumeBool() ? 200 : input.ConsumeIntegralInRange(0, 999);
    const std::string ownVersion = input.ConsumeBool() ? "1.2.0.0" : " ";

    // The body in a block of exactly its size, at most the 1024 bytes the
    // query keeps, so that a read past its end is caught.
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const std::size_t length = std::min(rest.size(), core::kVersionFileBufferSize);
    const auto body = std::make_unique<char[]>(length);
    std::copy_n(rest.data(), length, body.get());
    const std::string_view bodyView(body.get(), length);

    const std::optional<QString> version = [&bodyView]() -> std::optional<QString> {
        const std::optional<std::string> utf8 = core::PublishedVersionIn(bodyView);
        return utf8 ? std::optional<QString>(QString::fromStdString(*utf8)) : std::nullopt;
    }();
    const std::optional<std::string> plain = plainVersion(body.get(), length);
    FUZZ_CHECK(version.has_value() == plain.has_value());
    if (version) {
        FUZZ_CHECK(version->size() <= 7);
        FUZZ_CHECK(*version == QString::fromLatin1(plain->data(), static_cast<qsizetype>(plain->size())));
    }

    answer.body.assign(bodyView);
    const core::UpdateCheckResult typed = core::UpdateResultFor(answer, ownVersion);
    const QString result = QString::fromStdString(testsupport::UpdateResultText(typed));
    // The typed result and its text agree, and only a text with a "." is a
    // published version.
    FUZZ_CHECK((typed.status == core::UpdateCheckStatus::Published) == (!result.isEmpty() && result.contains(u'.')));
    if (!answer.serverAnswered)
        FUZZ_CHECK(result == QStringLiteral("error1"));
    else if (answer.statusCode != 200)
        FUZZ_CHECK(result == QStringLiteral("error2"));
    else if (!version || *version == QString::fromStdString(ownVersion))
        FUZZ_CHECK(result.isEmpty());
    else
        FUZZ_CHECK(result == *version);
    return 0;
}
