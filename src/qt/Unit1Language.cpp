// The main window's language: the list of language files, the stored choice, and the texts of its controls.
#include "qt/Unit1Language.h"

#include "core/TextLookup.h"
#include "qt/ResultList.h"
#include "qt/Unit1.h"
#include "qt/PathText.h"
#include "qt/RegistryCalls.h"

#include <QAction>
#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

namespace {

const QString kStoredLanguageValue = QStringLiteral("cbLang");
const QString kFallbackLanguage = QStringLiteral("English");

// Each language entry keeps the file name it was listed from, bytes as found,
// beside the name shown: the file read is the file listed, whatever the case
// of its extension ("SHOUT.INI") and whether or not its name is valid UTF-8.
constexpr int kFileNameRole = Qt::UserRole;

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

void TForm1::InitializeLanguage()
{
    for (const LanguageFile &language : ListLanguageFiles(GetAppDir() + "Langs/"))
        cbLang->addItem(qt::displayText(language.name), QByteArray::fromStdString(language.fileName));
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
    SetCurrentLanguageFile(GetAppDir() + "Langs/" + selectedLanguageFileName(*cbLang));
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

    // The other windows put their own texts in place.
    emit LanguageChanged();
}
