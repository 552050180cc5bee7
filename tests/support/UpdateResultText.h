// The update check's result as the text the tests describe it by: "", "error1", "error2" or the published text.
#pragma once

#include "core/UpdateCheck.h"

#include <string>

namespace testsupport {

// The empty text (no different version, or no answer in time), "error1"
// (cannot connect), "error2" (bad answer) or the published text.
inline std::string UpdateResultText(const core::UpdateCheckResult &result)
{
    switch (result.status) {
    case core::UpdateCheckStatus::CannotConnect:
        return "error1";
    case core::UpdateCheckStatus::BadAnswer:
        return "error2";
    case core::UpdateCheckStatus::Published:
    case core::UpdateCheckStatus::UnreadableVersion:
        return result.version;
    case core::UpdateCheckStatus::NoDifferentVersion:
    case core::UpdateCheckStatus::NoAnswerInTime:
        break;
    }
    return {};
}

} // namespace testsupport
