// TForm1's shell actions: opening folders and properties, picking the scan folder, the maker's web pages.
#include "qt/Unit1Shell.h"

#include "qt/Desktop.h"
#include "qt/Unit1.h"

#include "BuildConfig.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>
#include <QUrl>

#include <optional>

const QString sWebsiteUrl = QString::fromUtf8(buildconfig::kWebsiteUrl);
const QString sSocialPageUrl = QString::fromUtf8(buildconfig::kSocialPageUrl);

namespace {

// The row of the result list that a file command acts on: the focused row,
// and only while it is also selected.
std::optional<int> focusedSelectedRow(const QTableView &list)
{
    const QModelIndex focused = list.currentIndex();
    if (!focused.isValid() || !list.selectionModel()->isRowSelected(focused.row(), QModelIndex()))
        return std::nullopt;
    return focused.row();
}

// The selected row of the result list (one at most), if any.
std::optional<int> selectedRow(const QTableView &list)
{
    const QModelIndexList rows = list.selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().row();
}

} // namespace

bool BrowseForFolder(platform::NativePath &path, const QString &title, QWidget *owner)
{
    const std::optional<platform::NativePath> chosen = platform::pickFolder(title, owner);
    if (!chosen)
        return false;
    path = *chosen;
    return true;
}

bool ShowFileProperties(const platform::NativePath &path)
{
    if (!platform::fileExists(path))
        return false;
    return platform::showItemProperties(path);
}

void OpenFolder(const platform::NativePath &path)
{
    if (!platform::folderExists(path))
        return;
    platform::openWithDesktop(platform::fileUrl(path));
}

void OpenLink(const QString &url)
{
    platform::openWithDesktop(QUrl(url));
}

void TForm1::Button1Click()
{
    const QString title = SetLanguageVar(QStringLiteral("sMex4"), QStringLiteral("Select a folder"));
    platform::NativePath folder;
    if (BrowseForFolder(folder, title, this))
        showFolderInFolderBox(folder);
}

void TForm1::PopupMenu1Popup()
{
    const bool hasRows = Rows->count() > 0;
    SelectAllItems1->setEnabled(hasRows);
    DeselectAllItems1->setEnabled(hasRows);

    const std::optional<int> selected = selectedRow(*ListView1);
    const bool selectedFileExists = selected && platform::fileExists(Rows->path(*selected));
    Showfileinformation1->setEnabled(selectedFileExists);
    Opencontainingfolder1->setEnabled(selectedFileExists);
}

void TForm1::SelectAllItems1Click()
{
    Rows->setAllChecked(true);
}

void TForm1::DeselectAllItems1Click()
{
    Rows->setAllChecked(false);
}

void TForm1::Showfileinformation1Click()
{
    if (const std::optional<int> row = focusedSelectedRow(*ListView1))
        ShowFileProperties(Rows->path(*row));
}

void TForm1::Opencontainingfolder1Click()
{
    if (const std::optional<int> row = focusedSelectedRow(*ListView1))
        OpenFolder(platform::folderPart(Rows->path(*row)));
}

void TForm1::Label2Click()
{
    OpenLink(sWebsiteUrl);
}

void TForm1::Visitourwebsite1Click()
{
    OpenLink(sWebsiteUrl);
}

void TForm1::Image2Click()
{
    OpenLink(sSocialPageUrl);
}

void TForm1::FollowusonFacebook1Click()
{
    OpenLink(sSocialPageUrl);
}
