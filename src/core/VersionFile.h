#pragma once
// How the update check reads the answer to its version query, kept free of the windows and the network.

#include "core/UpdateCheck.h"
#include "platform/HttpGet.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// Only the start of the version file is read; it is a line or two.
inline constexpr std::size_t kVersionFileBufferSize = 1024;

// The 7 characters after the first "Version=" of the version file (fewer
// where the text ends sooner), or nothing when there is none. The text ends
// at its first zero byte; each byte is one character (Latin-1), given back
// as UTF-8. Reads no byte outside `versionFile`.
std::optional<std::string> PublishedVersionIn(std::string_view versionFile);

// The result of one query from its answer: CannotConnect when the server
// could not be reached, BadAnswer for any status but 200 (an unreadable one
// included), else Published with the version when it differs from
// `ownVersion` (UnreadableVersion when that text holds no "."), and
// NoDifferentVersion when it is the same or none is published.
UpdateCheckResult UpdateResultFor(const platform::HttpGetAnswer &answer, std::string_view ownVersion);

} // namespace core
