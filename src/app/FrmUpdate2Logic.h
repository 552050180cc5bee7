// The update dialog's behaviour without a toolkit: the automatic daily check, the announcement, Yes and No.
#pragma once

#include "app/FormView.h"
#include "core/UpdateCheck.h"

#include <functional>
#include <string>

namespace app {

// The product's download page that Yes opens, fixed when the program is built.
std::string ProductPageUrl();

// The announcement of a version: the text of sUpdate3 in the current language
// with every "%S" (in either case) replaced by "v" and the version.
std::string NewVersionText(const std::string &sVersion);

// The update dialog, TFrmUpdate2: the handlers of its timer and buttons,
// driving the dialog through its view, which must outlive it.
class FrmUpdate2Logic {
public:
    explicit FrmUpdate2Logic(UpdateDialogView &view);
    FrmUpdate2Logic(const FrmUpdate2Logic &) = delete;
    FrmUpdate2Logic &operator=(const FrmUpdate2Logic &) = delete;

    // Whether the user wants to hear of new versions
    // (Form1Logic::NotifyOnNewVersionWanted); unset, the automatic check
    // stays silent.
    void setNotifyWanted(std::function<bool()> notifyWanted);

    // Puts the dialog's texts of the current language in place.
    void SetLanguage();
    // Announces the version and shows the dialog, unless it is showing now.
    void OfferDownload(const std::string &version);

    // Event handlers.
    void Timer1Timer();
    void btnYesClick();
    void btnNoClick();

private:
    // Stores the current time as the last check's; false after an error.
    bool storeLastUpdateCheck();

    UpdateDialogView &view_;
    std::function<bool()> notifyWanted_;
};

} // namespace app
