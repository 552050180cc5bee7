// TForm1's shell actions: the file manager, the folder picker and the maker's web pages.
#pragma once

#include "app/FormView.h"
#include "platform/Paths.h"

#include <QString>

class QWidget;

// The maker's website home page and social-media page, opened by the header's
// link and picture and by the Help menu.
extern const QString sWebsiteUrl;
extern const QString sSocialPageUrl;

// The desktop's small jobs as the window logic asks for them: the folder
// picker (over `owner`, when given), the file manager and the browser.
class QtDesktopShell final : public app::DesktopShell {
public:
    explicit QtDesktopShell(QWidget *owner = nullptr)
        : owner_(owner)
    {}

    std::optional<platform::NativePath> pickFolder(const std::string &title) override;
    bool showItemProperties(const platform::NativePath &path) override;
    void openFolder(const platform::NativePath &folder) override;
    void openAddress(const std::string &url) override;

private:
    QWidget *owner_;
};

// The shell routines of app/Form1Logic.h on this desktop.
//
// Shows the desktop's folder picker with `title`. True when a folder was
// chosen: `path` then holds its exact bytes, with no trailing '/' unless it
// is the root. False when the user cancelled; `path` is then left as it was.
bool BrowseForFolder(platform::NativePath &path, const QString &title, QWidget *owner = nullptr);

// Asks the desktop's file manager to show the file's properties. False when
// no file exists at `path` (links followed) or the request was not accepted.
bool ShowFileProperties(const platform::NativePath &path);

// Opens the folder in the desktop's file manager, if it exists.
void OpenFolder(const platform::NativePath &path);

// Opens the address with the user's preferred program; failures are silent.
void OpenLink(const QString &url);
