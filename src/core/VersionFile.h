#pragma once

#include "platform/HttpGet.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string_view>

// How the update check reads the answer to its version query. Kept free of
// the dialog and the network so that it can be checked on any bytes.

// Only the start of the version file is read; it is a line or two.
inline constexpr std::size_t kVersionFileBufferSize = 1024;

// The 7 characters after the first "Version=" of the version file (fewer
// where the text ends sooner), or nothing when there is none. The text ends
// at its first zero byte; each byte is one character. Reads no byte outside
// `versionFile`.
std::optional<QString> PublishedVersionIn(std::string_view versionFile);

// The result of one query from its answer: "error1" when the server could not
// be reached, "error2" for any status but 200 (an unreadable one included),
// else the published version when it differs from `ownVersion`, and the
// empty text when it is the same or none is published.
QString UpdateResultFor(const platform::HttpGetAnswer &answer, const QString &ownVersion);
