#include "qt/Unit1Language.h"

#include "qt/ResultList.h"
#include "qt/Unit1.h"
#include "platform/FolderListing.h"
#include "qt/uFrmUpdate2.h"
#include "core/uRegistryFunctions.h"
#include "qt/PathText.h"

#include <QAction>
#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include <string_view>

namespace {

const QString kStoredLanguageValue = QStringLiteral("cbLang");
const QString kFallbackLanguage = QStringLiteral("English");

// Each language entry keeps the file name it was listed from, bytes as found,
// beside the name shown: the file read is the file listed, whatever the case
// of its extension ("SHOUT.INI") and whether or not its name is valid UTF-8.
constexpr int kFileNameRole = Qt::UserRole;

bool hasIniExtension(std::string_view name)
{
    static constexpr std::string_view kExtension = ".ini";
    if (name.size() < kExtension.size())
        return false;
    const std::string_view tail = name.substr(name.size() - kExtension.size());
    for (std::size_t i = 0; i < kExtension.size(); ++i) {
        const char c = tail[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != kExtension[i])
            return false;
    }
    return true;
}

// The file name of the selected language; with no entry selected, the name a
// language without a name would have, which names no file that was listed.
platform::NativePath selectedLanguageFileName(const QComboBox &languages)
{
    const int index = languages.currentIndex();
    if (index < 0)
        return ".ini";
    return languages.itemData(index, kFileNameRole).toByteArray().toStdString();
}

QString withTabPadding(const QString &text)
{
    return QStringLiteral("  ") + text + QStringLiteral("  ");
}

void setTabCaption(QTabWidget &tabs, QWidget *page, const QString &text)
{
    const int index = tabs.indexOf(page);
    if (index >= 0)
        tabs.setTabText(index, withTabPadding(text));
}

} // namespace

platform::NativePath FileBaseName(const platform::NativePath &path)
{
    // Only '/' separates folders here: ':' is an ordinary character in a
    // file name, and cutting at it would point at a file that does not exist.
    const auto slash = path.rfind('/');
    platform::NativePath name = slash == platform::NativePath::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot != platform::NativePath::npos)
        name.resize(dot);
    return name;
}

void ListLanguageFiles(const platform::NativePath &folder)
{
    if (Form1 == nullptr || !platform::folderExists(folder))
        return;
    const auto contents = platform::readFolder(platform::withTrailingSlash(folder), [](const std::string &) {
        return false; // sizes are not needed
    });
    if (!contents)
        return;
    for (const platform::FolderEntry &entry : contents->entries) {
        if (entry.isFolder || !hasIniExtension(entry.name))
            continue;
        const platform::NativePath name = FileBaseName(entry.name);
        Form1->cbLang->addItem(qt::displayText(name), QByteArray::fromStdString(entry.name));
    }
}

void TForm1::InitializeLanguage()
{
    ListLanguageFiles(GetAppDir() + "Langs/");
    // A combo box selects its first entry by itself when it is filled; the
    // language starts out unselected until the stored name matches an entry.
    cbLang->setCurrentIndex(-1);

    QString wanted;
    if (RegValueExists(HKEY_CURRENT_USER, sRegKey, kStoredLanguageValue))
        wanted = RegReadString(HKEY_CURRENT_USER, sRegKey, kStoredLanguageValue);
    if (wanted.isEmpty())
        wanted = kFallbackLanguage;

    // Exact comparison, case included; the last equal entry wins.
    for (int index = 0; index < cbLang->count(); ++index) {
        if (cbLang->itemText(index) == wanted)
            cbLang->setCurrentIndex(index);
    }
    cbLangChange();
}

void TForm1::cbLangChange()
{
    RegWriteString(HKEY_CURRENT_USER, sRegKey, kStoredLanguageValue, cbLang->currentText());
    sLanguageFile = GetAppDir() + "Langs/" + selectedLanguageFileName(*cbLang);
    SetLanguage();
}

void TForm1::SetLanguage()
{
    const auto text = [this](const char *key, const char *english) {
        return SetLanguageVar(QString::fromLatin1(key), QString::fromLatin1(english));
    };

    Label1->setText(text("Form1.Label1.Caption", "Select folder to scan:"));
    btnScan->setText(text("Form1.btnScan.Caption", "Scan"));
    btnStop->setText(text("Form1.btnStop.Caption", "Stop"));
    btnDelete->setText(text("Form1.btnDelete.Caption", "Delete"));
    setTabCaption(*PageControl1, TabSheet1, text("Form1.TabSheet1.Caption", "Scanner"));
    setTabCaption(*PageControl1, TabSheet2, text("Form1.TabSheet2.Caption", "Settings"));
    setTabCaption(*PageControl1, TabSheet3, text("Form1.TabSheet3.Caption", "Language"));
    Rows->setColumnCaption(ResultListModel::FileColumn, text("Form1.ListView1.Columns[0].Caption", "File"));
    Rows->setColumnCaption(ResultListModel::SizeColumn, text("Form1.ListView1.Columns[1].Caption", "Size"));
    Rows->setColumnCaption(ResultListModel::StatusColumn, text("Form1.ListView1.Columns[2].Caption", "Status"));
    CheckBox1->setText(text("Form1.CheckBox1.Caption", "Permanently delete files"));
    CheckBox2->setText(text("Form1.CheckBox2.Caption", "Reduce memory usage while scanning"));
    CheckBox3->setText(text("Form1.CheckBox3.Caption", "Play a sound when done"));
    cbxNotifyOnNewVersion->setText(
        text("Form1.cbxNotifyOnNewVersion.Caption", "Notify me when a new version is available"));
    SelectAllItems1->setText(text("Form1.SelectAllItems1.Caption", "Select All"));
    DeselectAllItems1->setText(text("Form1.DeselectAllItems1.Caption", "Un-Select All"));
    Showfileinformation1->setText(text("Form1.Showfileinformation1.Caption", "View File Information"));
    Opencontainingfolder1->setText(text("Form1.Opencontainingfolder1.Caption", "Open Containing Folder"));
    Menu1->setTitle(text("Form1.Menu1.Caption", "Menu"));
    Exit1->setText(text("Form1.Exit1.Caption", "Exit"));
    Help1->setTitle(text("Form1.Help1.Caption", "Help"));
    FollowusonFacebook1->setText(text("Form1.FollowusonFacebook1.Caption", "Follow us on Facebook"));
    Visitourwebsite1->setText(text("Form1.Visitourwebsite1.Caption", "Visit our website"));
    Checkforupdates1->setText(text("Form1.Checkforupdates1.Caption", "Check for updates"));

    // The update dialog exists, hidden, from start-up; its texts are set here
    // so that it opens in the current language.
    if (FrmUpdate2 == nullptr)
        return;
    FrmUpdate2->Label3->setText(
        text("FrmUpdate2.Label3.Caption", "Would you like to visit the website to download it (recommended) ?"));
    FrmUpdate2->Label4->setText(
        text("FrmUpdate2.Label4.Caption", "Make sure to close the application before install the new version."));
    FrmUpdate2->btnYes->setText(text("FrmUpdate2.btnYes.Caption", "Yes"));
    FrmUpdate2->btnNo->setText(text("FrmUpdate2.btnNo.Caption", "No"));
}
