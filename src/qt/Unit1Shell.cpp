// TForm1's shell actions: the desktop's folder picker, file manager and browser as the window logic uses them.
#include "qt/Unit1Shell.h"

#include "app/Form1Logic.h"
#include "qt/Desktop.h"
#include "qt/Unit1.h"

#include <QUrl>

std::optional<platform::NativePath> QtDesktopShell::pickFolder(const std::string &title)
{
    return qt::pickFolder(QString::fromStdString(title), owner_);
}

bool QtDesktopShell::showItemProperties(const platform::NativePath &path)
{
    return qt::showItemProperties(path);
}

void QtDesktopShell::openFolder(const platform::NativePath &folder)
{
    qt::openWithDesktop(qt::fileUrl(folder));
}

void QtDesktopShell::openAddress(const std::string &url)
{
    qt::openWithDesktop(QUrl(QString::fromStdString(url)));
}

void TForm1::Button1Click()
{
    logic_->Button1Click();
}

void TForm1::PopupMenu1Popup()
{
    logic_->PopupMenu1Popup();
}

void TForm1::SelectAllItems1Click()
{
    logic_->SelectAllItems1Click();
}

void TForm1::DeselectAllItems1Click()
{
    logic_->DeselectAllItems1Click();
}

void TForm1::Showfileinformation1Click()
{
    logic_->Showfileinformation1Click();
}

void TForm1::Opencontainingfolder1Click()
{
    logic_->Opencontainingfolder1Click();
}

void TForm1::Label2Click()
{
    logic_->Label2Click();
}

void TForm1::Visitourwebsite1Click()
{
    logic_->Visitourwebsite1Click();
}

void TForm1::Image2Click()
{
    logic_->Image2Click();
}

void TForm1::FollowusonFacebook1Click()
{
    logic_->FollowusonFacebook1Click();
}
