// TForm1's shell actions: the file manager, the folder picker and the maker's web pages.
#pragma once

#include "app/FormView.h"
#include "platform/Paths.h"

class QWidget;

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
