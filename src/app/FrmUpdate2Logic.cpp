// The update dialog's behaviour: the automatic daily check, the announcement of a version, Yes and No.
#include "app/FrmUpdate2Logic.h"

#include "BuildConfig.h"
#include "app/Form1Logic.h"
#include "core/TextLookup.h"
#include "core/UpdateCheckTime.h"
#include "core/uRegistryFunctions.h"

#include <optional>
#include <utility>

namespace app {
namespace {

using core::HKEY_CURRENT_USER;
using core::sRegKey;

constexpr const char *kLastUpdateCheck = "LastUpdateCheck";

} // namespace

std::string ProductPageUrl()
{
    return buildconfig::kProductPageUrl;
}

std::string NewVersionText(const std::string &sVersion)
{
    return core::NewVersionAnnouncement(core::LanguageText("sUpdate3", "The new version %S is available for download."),
                                        sVersion);
}

FrmUpdate2Logic::FrmUpdate2Logic(UpdateDialogView &view)
    : view_(view)
{}

void FrmUpdate2Logic::setNotifyWanted(std::function<bool()> notifyWanted)
{
    notifyWanted_ = std::move(notifyWanted);
}

void FrmUpdate2Logic::SetLanguage()
{
    view_.setCaption(DialogControl::Label3,
                     core::LanguageText("FrmUpdate2.Label3.Caption",
                                        "Would you like to visit the website to download it (recommended) ?"));
    view_.setCaption(DialogControl::Label4,
                     core::LanguageText("FrmUpdate2.Label4.Caption",
                                        "Make sure to close the application before install the new version."));
    view_.setCaption(DialogControl::btnYes, core::LanguageText("FrmUpdate2.btnYes.Caption", "Yes"));
    view_.setCaption(DialogControl::btnNo, core::LanguageText("FrmUpdate2.btnNo.Caption", "No"));
}

void FrmUpdate2Logic::OfferDownload(const std::string &version)
{
    if (view_.isShowing())
        return;
    view_.setCaption(DialogControl::Label2, NewVersionText(version));
    view_.showModal();
}

bool FrmUpdate2Logic::storeLastUpdateCheck()
{
    const auto written = core::RegWriteString(HKEY_CURRENT_USER, sRegKey, kLastUpdateCheck,
                                              core::FormatLastUpdateCheck(core::CurrentLocalTime()));
    if (!written.error)
        return true;
    view_.raiseRegError(*written.error);
    return false;
}

void FrmUpdate2Logic::Timer1Timer()
{
    view_.stopTimer();
    if (!notifyWanted_ || !notifyWanted_())
        return;

    // Ask at most once a day, measured from the stored time of the last check.
    std::optional<std::string> stored;
    if (core::RegValueExists(HKEY_CURRENT_USER, sRegKey, kLastUpdateCheck).value) {
        core::RegResult<std::string> read = core::RegReadString(HKEY_CURRENT_USER, sRegKey, kLastUpdateCheck);
        if (read.error) {
            view_.raiseRegError(*read.error);
            return;
        }
        stored = std::move(read.value);
    }
    switch (core::DailyCheckStepFor(stored, core::CurrentLocalTime())) {
    case core::DailyCheckStep::Wait:
        return;
    case core::DailyCheckStep::ReplaceStoredTime:
        // A value that cannot be read is replaced; the check waits.
        storeLastUpdateCheck();
        return;
    case core::DailyCheckStep::Ask:
        break;
    }

    const core::UpdateCheckResult result = core::CheckForUpdates([this] { view_.pumpMessages(); });
    switch (result.status) {
    case core::UpdateCheckStatus::Published:
        // Stored before the dialog shows, so that No keeps the notice away
        // for a day.
        if (!storeLastUpdateCheck())
            return;
        view_.setCaption(DialogControl::Label2, NewVersionText(result.version));
        if (!view_.isShowing())
            view_.showModal();
        break;
    case core::UpdateCheckStatus::NoDifferentVersion:
        storeLastUpdateCheck();
        break;
    case core::UpdateCheckStatus::NoAnswerInTime:
    case core::UpdateCheckStatus::CannotConnect:
    case core::UpdateCheckStatus::BadAnswer:
    case core::UpdateCheckStatus::UnreadableVersion:
        // A failed check is silent and stores nothing: the next start asks
        // again. No answer in time is a failed check, not "no different
        // version".
        break;
    }
}

void FrmUpdate2Logic::btnYesClick()
{
    // Our own fixed page; nothing the server sent is ever opened.
    OpenLink(view_.desktop(), ProductPageUrl());
    view_.close();
}

void FrmUpdate2Logic::btnNoClick()
{
    view_.close();
}

} // namespace app
