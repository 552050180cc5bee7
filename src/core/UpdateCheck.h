#pragma once
// The update check: asks the download server which version is published and tells what came of it.

#include "core/uFunctions.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace core {

// What one version query came to.
enum class UpdateCheckStatus {
    NoDifferentVersion, // the same version is published, or none
    NoAnswerInTime,     // the wait ended first, or no query could be started
    CannotConnect,      // the server could not be reached
    BadAnswer,          // it answered with another status than 200
    Published,          // a different version is published: `version` holds it
    UnreadableVersion,  // a different text without a "." is published: `version` holds it
};

struct UpdateCheckResult {
    UpdateCheckStatus status = UpdateCheckStatus::NoAnswerInTime;
    std::string version; // only with Published and UnreadableVersion

    friend bool operator==(const UpdateCheckResult &, const UpdateCheckResult &) = default;
};

// The address the version query asks: the environment variable
// KESTRUNE_VERSION_URL when it is set (a mirror, or a test server), else the
// version file's address fixed when the program was built.
std::string VersionQueryUrl();

// How long a query is waited for.
inline constexpr std::chrono::seconds kUpdateQueryWaitLimit{8};

// The version query of both windows: asks the download server which version
// is published and compares it with the running program's, at the version
// file's address (VersionQueryUrl) with the program's own version
// (RunningProgramVersion) unless others are given. The request runs on a
// thread of its own (UpdateCheckThread); meanwhile the caller's thread calls
// `pumpEvents` about once a millisecond, so other handlers may run inside this
// call. Returns NoAnswerInTime when the wait limit passes first; a thread that
// outlives the wait writes into memory of its own only.
UpdateCheckResult CheckForUpdates(const std::function<void()> &pumpEvents, const std::string &url = VersionQueryUrl(),
                                  const std::string &ownVersion = RunningProgramVersion(),
                                  std::chrono::milliseconds waitLimit = kUpdateQueryWaitLimit);

// The announcement of a version: `announcement` (the sUpdate3 text of the
// current language) with every "%S" (in either case) replaced by "v" and the
// version.
std::string NewVersionAnnouncement(std::string announcement, std::string_view version);

} // namespace core
