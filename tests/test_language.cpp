// The language choice: listing Langs/, choosing the stored language at start,
// switching on the user's pick, and every window text following at once.

#include "core/LanguageList.h"
#include "core/TextLookup.h"
#include "qt/Unit1.h"
#include "qt/uFrmUpdate2.h"
#include "support/TestSupport.h"
#include "text/TextDecoding.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::MessageBoxCatcher;
using testsupport::ProgramWindows;
using testsupport::TempTree;

// ---------------------------------------------------------------------------
// Every text that can come from a language file: its key, its English text
// and, for the window texts, where it shows.

using ShownText = std::function<QString(const TForm1 &, const TFrmUpdate2 &)>;

// One row ties a key to its built-in English text and, for the 28 texts that sit in a window, to a
// function reading it back from there. Calling an empty std::function throws, so each loop that
// uses shown tests it first.
struct TranslatableText {
    const char *key;
    const char *english;
    ShownText shown; // empty for the texts looked up at the moment of use
};

QString tabText(const TForm1 &form, QWidget *page)
{
    // The page is found by its widget, not by a fixed number, so the check stays with the page if
    // the tabs change order.
    return form.PageControl1->tabText(form.PageControl1->indexOf(page));
}

const std::vector<TranslatableText> &translatableTexts()
{
    using F = const TForm1 &;
    using D = const TFrmUpdate2 &;
    // This table is the one list of keys the tests go by. A key added here has to be added to each
    // shipped language file and to the count of 37 in the ShippedLanguages test as well, or that
    // test fails.
    static const std::vector<TranslatableText> texts = {
        {"Form1.Label1.Caption", "Select folder to scan:", [](F f, D) { return f.Label1->text(); }},
        {"Form1.btnScan.Caption", "Scan", [](F f, D) { return f.btnScan->text(); }},
        {"Form1.btnStop.Caption", "Stop", [](F f, D) { return f.btnStop->text(); }},
        {"Form1.btnDelete.Caption", "Delete", [](F f, D) { return f.btnDelete->text(); }},
        {"Form1.TabSheet1.Caption", "Scanner", [](F f, D) { return tabText(f, f.TabSheet1); }},
        {"Form1.TabSheet2.Caption", "Settings", [](F f, D) { return tabText(f, f.TabSheet2); }},
        {"Form1.TabSheet3.Caption", "Language", [](F f, D) { return tabText(f, f.TabSheet3); }},
        {"Form1.ListView1.Columns[0].Caption", "File",
         [](F f, D) { return testsupport::columnCaption(f, app::ListColumn::File); }},
        {"Form1.ListView1.Columns[1].Caption", "Size",
         [](F f, D) { return testsupport::columnCaption(f, app::ListColumn::Size); }},
        {"Form1.ListView1.Columns[2].Caption", "Status",
         [](F f, D) { return testsupport::columnCaption(f, app::ListColumn::Status); }},
        {"Form1.CheckBox1.Caption", "Permanently delete files", [](F f, D) { return f.CheckBox1->text(); }},
        {"Form1.CheckBox2.Caption", "Reduce memory usage while scanning", [](F f, D) { return f.CheckBox2->text(); }},
        {"Form1.CheckBox3.Caption", "Play a sound when done", [](F f, D) { return f.CheckBox3->text(); }},
        {"Form1.cbxNotifyOnNewVersion.Caption", "Notify me when a new version is available",
         [](F f, D) { return f.cbxNotifyOnNewVersion->text(); }},
        {"Form1.SelectAllItems1.Caption", "Select All", [](F f, D) { return f.SelectAllItems1->text(); }},
        {"Form1.DeselectAllItems1.Caption", "Un-Select All", [](F f, D) { return f.DeselectAllItems1->text(); }},
        {"Form1.Showfileinformation1.Caption", "View File Information",
         [](F f, D) { return f.Showfileinformation1->text(); }},
        {"Form1.Opencontainingfolder1.Caption", "Open Containing Folder",
         [](F f, D) { return f.Opencontainingfolder1->text(); }},
        {"Form1.Menu1.Caption", "Menu", [](F f, D) { return f.Menu1->title(); }},
        {"Form1.Exit1.Caption", "Exit", [](F f, D) { return f.Exit1->text(); }},
        {"Form1.Help1.Caption", "Help", [](F f, D) { return f.Help1->title(); }},
        {"Form1.FollowusonFacebook1.Caption", "Follow us on Facebook",
         [](F f, D) { return f.FollowusonFacebook1->text(); }},
        {"Form1.Visitourwebsite1.Caption", "Visit our website", [](F f, D) { return f.Visitourwebsite1->text(); }},
        {"Form1.Checkforupdates1.Caption", "Check for updates", [](F f, D) { return f.Checkforupdates1->text(); }},
        {"FrmUpdate2.Label3.Caption", "Would you like to visit the website to download it (recommended) ?",
         [](F, D d) { return d.Label3->text(); }},
        {"FrmUpdate2.Label4.Caption", "Make sure to close the application before install the new version.",
         [](F, D d) { return d.Label4->text(); }},
        {"FrmUpdate2.btnYes.Caption", "Yes", [](F, D d) { return d.btnYes->text(); }},
        {"FrmUpdate2.btnNo.Caption", "No", [](F, D d) { return d.btnNo->text(); }},
        {"sMex1", "File", {}},
        {"sMex2", "Deleted!", {}},
        {"sMex3", "Failed to delete...", {}},
        {"sMex4", "Select a folder", {}},
        {"sMex5", "Ready...", {}},
        {"sError1", "The directory to scan does not exist!", {}},
        {"sUpdate1", "Connection error: check your Internet connection or firewall.", {}},
        {"sUpdate2", "You already have the latest version.", {}},
        {"sUpdate3", "The new version %S is available for download.", {}},
    };
    return texts;
}

bool isTabCaption(const std::string &key)
{
    // With a start position of 0, rfind can match at the very beginning only, so this is a prefix
    // test: "Form1.TabSheet3.Caption" passes, "Form1.Label1.Caption" does not.
    return key.rfind("Form1.TabSheet", 0) == 0;
}

// What a window text shows for a looked-up text: tab captions get two blanks
// on either side.
QString asShown(const std::string &key, const QString &text)
{
    // "Scanner" becomes a caption of 11 characters, two blanks, the seven letters and two blanks;
    // a text that is no tab caption is returned as it is.
    return isTabCaption(key) ? QStringLiteral("  ") + text + QStringLiteral("  ") : text;
}

// ---------------------------------------------------------------------------
// The settings store, as the file the program keeps it in.

platform::NativePath settingsFile()
{
    // The variable is read at each call and has to be set by then; with an empty value the path
    // would begin at the root folder.
    return qEnvironmentVariable("XDG_CONFIG_HOME").toStdString() + "/Norvasel/Kestrune.reg";
}

// Puts a settings file in place that holds this one value and nothing else; whatever was stored
// before is lost. Call it before start(), because the stored name is what the start goes by. The
// name is written without escaping, so it must not contain a quote or a backslash.
void storeLanguage(const QString &name)
{
    // QFile creates a missing file but not a missing folder. An existing folder is no error for
    // mkpath.
    QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Norvasel"));
    QFile file(QString::fromStdString(settingsFile()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Norvasel\\Kestrune]\n\"cbLang\"=\"" +
        name.toUtf8() + "\"\n");
}

// The stored language, or nothing when no value "cbLang" is stored.
std::optional<QString> storedLanguage()
{
    // The result tells two states apart: nullopt when the file or the value is missing, an empty
    // string when the line reads "cbLang"="". A check against QString() therefore also proves that
    // the program wrote the value.
    QFile file(QString::fromStdString(settingsFile()));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The multiline option lets ^ and $ match at every line, not just at the ends of the file. The
    // optional \r stands outside the group, so a CRLF line end does not get into the name.
    static const QRegularExpression line(QStringLiteral("^\"cbLang\"=\"(.*)\"\r?$"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(file.readAll()));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

// ---------------------------------------------------------------------------

std::string languageFile(const std::map<std::string, std::string> &values)
{
    // The map hands out each key once and in sorted order, so a repeated key or a special file
    // order cannot be made with this helper. Values go in as they are, without quoting.
    std::string text = "[Language]\n";
    for (const auto &[key, value] : values)
        text += key + "=" + value + "\n";
    return text;
}

std::string scanCaptionFile(const std::string &caption)
{
    // The scan button serves as the probe in many tests: it reads "Scan" when the text comes from
    // the program, so any other caption shows which file was read.
    return languageFile({{"Form1.btnScan.Caption", caption}});
}

QStringList entries(const QComboBox &box)
{
    QStringList names;
    for (int i = 0; i < box.count(); ++i)
        names << box.itemText(i);
    return names;
}

// Picks an entry the way the user does: opens the list and clicks the entry.
void pickLanguage(TForm1 &form, int index)
{
    // The range checks below also catch the -1 that findText gives for a name not listed. A failed
    // ASSERT leaves only this helper, not the calling test.
    QComboBox &box = *form.cbLang;
    ASSERT_GE(index, 0);
    ASSERT_LT(index, box.count());
    // The list has to be open and exposed before the click, since its entries have no place on the
    // screen until then.
    box.showPopup();
    QAbstractItemView *list = box.view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    // visualRect answers in coordinates of the viewport, which is why the click goes to the
    // viewport and not to the list itself.
    const QRect where = list->visualRect(list->model()->index(index, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, where.center());
    ProgramWindows::settle();
}

void pickLanguage(TForm1 &form, const QString &name)
{
    // findText gives the first match only. Where two entries show the same text, as Twin.ini and
    // Twin.INI do, a test has to pick by index instead.
    pickLanguage(form, form.cbLang->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// Removes the files of a folder whose names are not valid UTF-8, which the
// temporary folder's own clean-up cannot name.
void removeUndecodableFiles(const platform::NativePath &folder)
{
    // The plain directory calls hand names over as bytes, which a QString could not carry
    // unchanged. A folder that cannot be opened, for example because the test made none, leaves
    // nothing to do.
    DIR *dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    // The names are gathered first and the files removed after closedir, because whether readdir
    // still reports entries changed during the reading is unspecified.
    std::vector<std::string> undecodable;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // A name is valid UTF-8 if it survives the way to QString and back. The byte \xff turns
        // into the replacement character and returns as three other bytes, so it differs;
        // "English.ini" comes back the same and is left alone.
        if (QString::fromUtf8(name).toUtf8().toStdString() != name)
            undecodable.push_back(name);
    }
    ::closedir(dir);
    for (const std::string &name : undecodable)
        ::unlink((folder + "/" + name).c_str());
}

// Gives each test a program folder of its own and a start without stored settings. A test fills
// the folder and, if it needs to, calls storeLanguage, then start(); files written later are not
// part of what that start sees.
class Language : public ::testing::Test {
protected:
    // The settings file is found through XDG_CONFIG_HOME and not through the program folder, so a
    // value stored by an earlier test would otherwise decide which language this one starts with.
    // The result is ignored, as the file may not exist.
    void SetUp() override { ::unlink(settingsFile().c_str()); }
    // TearDown runs before the members of the fixture are destroyed, so the odd names are gone by
    // the time the temporary folder cleans up.
    void TearDown() override { removeUndecodableFiles(program.path("Langs")); }

    // Starts the program with this test's program folder and lets the start
    // timer run the language choice.
    std::unique_ptr<ProgramWindows> start()
    {
        auto windows = std::make_unique<ProgramWindows>(program.root());
        ProgramWindows::settle();
        return windows;
    }

    TempTree program;
};

// ---------------------------------------------------------------------------

TEST(FileBaseName, DropsTheFolderAndTheLastExtensionOnly)
{
    // Only a dot after the last slash can begin an extension. In "/opt/v1.2/Langs/Deutsch" the
    // last dot stands before that slash, so nothing is cut; in ".ini" it is the first character,
    // so nothing remains. Bytes that are no valid UTF-8 pass through unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/opt/kestrune/Langs/English.ini", "English"},
        {"Langs/Brazilian.Portuguese.ini", "Brazilian.Portuguese"},
        {"/opt/kestrune/Langs/.ini", ""},
        {"/opt/kestrune/Langs/README", "README"},
        {"/opt/v1.2/Langs/Deutsch", "Deutsch"}, // a dot in a folder is no extension
        {"/Langs/de:AT.ini", "de:AT"},          // ':' is part of a name here
        {"English.ini", "English"},
        {"/Langs/\xff\xfe.ini", "\xff\xfe"},
    };
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(core::FileBaseName(path), expected) << path;
}

// The engine alone, without a window: what a folder offers and the lookup in
// the language chosen.
TEST(LanguageEngine, ListsFilesWithTheirOwnNamesAndLooksTextsUpInTheChosenOne)
{
    const testsupport::TempTree tree;
    tree.writeFile("Langs/SHOUT.INI", "[Language]\nsMex1=Shout\n");
    // A matching name is not enough: this folder must stay out of the list, just as the text file
    // below must for its extension.
    tree.makeFolder("Langs/folder.ini");
    tree.writeFile("Langs/readme.txt", "[Language]\nsMex1=nein\n");

    const std::vector<core::LanguageFile> languages = core::ListLanguageFiles(tree.path("Langs"));
    ASSERT_EQ(languages.size(), 1u);
    EXPECT_EQ(languages[0].name, "SHOUT");
    EXPECT_EQ(languages[0].fileName, "SHOUT.INI");
    EXPECT_TRUE(core::ListLanguageFiles(tree.path("missing")).empty());

    // The chosen file is state shared by the whole process, so the test sets it back to an empty
    // path further down; tests running later would otherwise read from a folder already removed.
    core::SetCurrentLanguageFile(tree.path("Langs/") + languages[0].fileName);
    // The file spells the key sMex1, so this lookup also proves that case does not count in keys.
    // The next one asks for a key the file lacks and gets the default passed in.
    EXPECT_EQ(core::LanguageText("SMEX1", "File"), "Shout");
    EXPECT_EQ(core::LanguageText("sMex2", "Deleted!"), "Deleted!");
    core::SetCurrentLanguageFile({});
    EXPECT_EQ(core::LanguageText("sMex1", "File"), "File");
}

// Eleven entries are made and seven must show. The other four are a wrong extension, a further
// extension after .ini, a folder, and a link to a folder; a link to a regular file counts as a
// file.
TEST_F(Language, ListsIniFilesInFolderOrderAndNothingElse)
{
    program.writeFile("Langs/English.ini", "");
    program.writeFile("Langs/Deutsch.ini", "");
    program.writeFile("Langs/readme.txt", "");
    program.writeFile("Langs/SHOUT.INI", "");
    program.writeFile("Langs/.Hidden.ini", "");
    program.writeFile("Langs/.ini", "");
    program.writeFile("Langs/Polski.ini.bak", "");
    program.writeFile("Langs/\xff.ini", "");
    program.makeFolder("Langs/Old.ini");
    program.makeLink("Langs/Linked.ini", program.path("Langs/Deutsch.ini"));
    program.makeLink("Langs/Folder.ini", program.path("Langs/Old.ini"));

    // Keyed by the raw name in the folder, so that the reading below can turn each entry into the
    // text expected in the box.
    const std::map<std::string, QString> listed = {
        {"English.ini", "English"},
        {"Deutsch.ini", "Deutsch"},
        {"SHOUT.INI", "SHOUT"},
        {".Hidden.ini", ".Hidden"},
        {".ini", ""},
        {"Linked.ini", "Linked"},
        {"\xff.ini", QString(QChar::ReplacementCharacter)},
    };
    // The order the folder gives its entries in, nothing sorted.
    QStringList expected;
    DIR *dir = ::opendir(program.path("Langs").c_str());
    ASSERT_NE(dir, nullptr);
    // Names not in the map, among them "." and "..", are passed over. The folder is not changed
    // between this reading and the start, so both meet the entries in the same order.
    while (const dirent *entry = ::readdir(dir)) {
        if (const auto found = listed.find(entry->d_name); found != listed.end())
            expected << found->second;
    }
    ::closedir(dir);
    // Makes sure all seven files were really created; the comparison with the box would otherwise
    // prove less than it seems to.
    ASSERT_EQ(expected.size(), static_cast<qsizetype>(listed.size()));

    const auto windows = start();
    EXPECT_EQ(entries(*windows->form().cbLang), expected);
}

TEST_F(Language, MissingEmptyOrFileLanguageFolderListsNothingAndShowsDefaults)
{
    const std::vector<std::pair<const char *, std::function<void(const TempTree &)>>> cases = {
        {"missing", [](const TempTree &) {}},
        {"empty", [](const TempTree &tree) { tree.makeFolder("Langs"); }},
        {"a file", [](const TempTree &tree) { tree.writeFile("Langs", "[Language]\n"); }},
        {"dangling link", [](const TempTree &tree) { tree.makeLink("Langs", tree.path("gone")); }},
    };
    for (const auto &[name, makeFolder] : cases) {
        SCOPED_TRACE(name);
        // "Langs" can be only one thing in a tree, so each case gets a new tree instead of the one
        // in the fixture.
        TempTree tree;
        makeFolder(tree);
        ::unlink(settingsFile().c_str());
        ProgramWindows windows(tree.root());
        ProgramWindows::settle();

        EXPECT_EQ(windows.form().cbLang->count(), 0);
        EXPECT_EQ(windows.form().cbLang->currentText(), QString());
        // The value must have been written, and written empty: with no value stored, the result
        // would be nullopt and the comparison would fail.
        EXPECT_EQ(storedLanguage(), QString());
        // With nothing selected the language name is empty, which makes the file name just ".ini".
        // No such file exists here, so the defaults show.
        EXPECT_EQ(core::CurrentLanguageFile(), tree.root() + "Langs/.ini");
        EXPECT_EQ(windows.form().btnScan->text(), QStringLiteral("Scan"));
    }
}

TEST_F(Language, UnreadableLanguageFolderListsNothing)
{
    // For the superuser the folder would open in spite of its mode, and the test would fail
    // without telling anything about the program.
    if (::geteuid() == 0)
        GTEST_SKIP() << "folder permissions do not bind the superuser";
    program.writeFile("Langs/English.ini", scanCaptionFile("From file"));
    ASSERT_EQ(::chmod(program.path("Langs").c_str(), 0), 0);
    // The mode is put back straight after the start, before any check, because the folder must be
    // readable again for the clean-up.
    const auto windows = start();
    ::chmod(program.path("Langs").c_str(), 0755);

    EXPECT_EQ(windows->form().cbLang->count(), 0);
    EXPECT_EQ(storedLanguage(), QString());
    EXPECT_EQ(windows->form().btnScan->text(), QStringLiteral("Scan"));
}

TEST_F(Language, StartChoosesTheStoredLanguageExactlyOrEnglish)
{
    program.writeFile("Langs/English.ini", scanCaptionFile("Scan (en)"));
    program.writeFile("Langs/Deutsch.ini", scanCaptionFile("Suchen"));

    struct Case {
        std::optional<QString> stored; // nullopt: no value stored at all
        QString selected;              // empty: nothing selected
        QString stays;                 // the stored value after the start
        QString scanCaption;
    };
    // A missing and an empty value both lead to English. A name that matches no entry does not:
    // nothing is selected, and the stored name becomes empty.
    const std::vector<Case> cases = {
        {std::nullopt, "English", "English", "Scan (en)"},
        {"", "English", "English", "Scan (en)"},
        {"Deutsch", "Deutsch", "Deutsch", "Suchen"},
        // Case counts: no entry matches, the stored name is cleared, defaults show.
        {"english", "", "", "Scan"},
        {"DEUTSCH", "", "", "Scan"},
        {"Français", "", "", "Scan"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.value_or("(none)").toStdString());
        ::unlink(settingsFile().c_str());
        // For nullopt the settings file just removed stays away, which is a different start from
        // one with an empty value.
        if (c.stored)
            storeLanguage(*c.stored);
        const auto windows = start();
        const TForm1 &form = windows->form();

        EXPECT_EQ(form.cbLang->currentText(), c.selected);
        // An empty text alone would not prove that nothing is selected, since a file named ".ini"
        // gives an entry with an empty name; the index settles it.
        EXPECT_EQ(form.cbLang->currentIndex() < 0, c.selected.isEmpty());
        EXPECT_EQ(storedLanguage(), c.stays);
        EXPECT_EQ(form.btnScan->text(), c.scanCaption);
    }
}

TEST_F(Language, AStoredLanguageWhoseFileIsGoneFallsBackToEnglishAtTheNextStart)
{
    program.writeFile("Langs/English.ini", scanCaptionFile("Scan (en)"));
    storeLanguage(QStringLiteral("Deutsch"));
    {
        // The first start finds no entry for Deutsch and clears the stored name. This block closes
        // the program again, so the second start reads that empty value and takes English, as the
        // cases above do.
        const auto windows = start();
        EXPECT_EQ(windows->form().cbLang->currentIndex(), -1);
        EXPECT_EQ(windows->form().btnScan->text(), QStringLiteral("Scan"));
        EXPECT_EQ(storedLanguage(), QString());
    }
    const auto again = start();
    EXPECT_EQ(again->form().cbLang->currentText(), QStringLiteral("English"));
    EXPECT_EQ(again->form().btnScan->text(), QStringLiteral("Scan (en)"));
}

TEST_F(Language, WithoutALanguageFileEveryWindowTextIsItsDefault)
{
    const auto windows = start();
    for (const TranslatableText &text : translatableTexts()) {
        // Nine of the 37 texts are in no window until they are needed, so they have nothing to
        // compare here.
        if (text.shown) {
            EXPECT_EQ(text.shown(windows->form(), windows->dialog()), asShown(text.key, text.english)) << text.key;
        }
    }
}

TEST_F(Language, EveryWindowTextOfBothWindowsComesFromTheChosenFile)
{
    std::map<std::string, std::string> values;
    // Each text carries its own key, so a caption filled from the wrong key shows at once: the
    // Exit entry must read "<Form1.Exit1.Caption>" and no other.
    for (const TranslatableText &text : translatableTexts())
        values[text.key] = std::string("<") + text.key + ">";
    // With no language stored the start takes English, so the texts are put under that name.
    program.writeFile("Langs/English.ini", languageFile(values));

    const auto windows = start();
    for (const TranslatableText &text : translatableTexts()) {
        if (text.shown) {
            EXPECT_EQ(text.shown(windows->form(), windows->dialog()),
                      asShown(text.key, QString::fromStdString(values[text.key])))
                << text.key;
        }
    }
    // The hidden update dialog gets its texts as well.
    EXPECT_FALSE(windows->dialog().isVisible());
}

TEST_F(Language, PickingALanguageAppliesItAtOnceStoresItAndKeepsItForTheNextStart)
{
    program.writeFile("Langs/English.ini", "");
    // The file leaves out keys on purpose, the one for btnStop among them, to show that a partial
    // file mixes with the defaults.
    program.writeFile("Langs/Deutsch.ini", languageFile({{"Form1.btnScan.Caption", "Suchen"},
                                                         {"Form1.TabSheet3.Caption", "Sprache"},
                                                         {"Form1.ListView1.Columns[0].Caption", "Datei"},
                                                         {"Form1.Help1.Caption", "Hilfe"},
                                                         {"Form1.Opencontainingfolder1.Caption", "Speicherort öffnen"},
                                                         {"FrmUpdate2.btnNo.Caption", "Nein"},
                                                         {"sMex1", "Fund"},
                                                         {"sMex5", "Bereit..."},
                                                         {"sError1", "Den Ordner gibt es nicht!"}}));
    // The one file the scan below is to find, which gives exactly one row.
    program.writeFile("scan/thumbs.db", "x");
    {
        const auto windows = start();
        TForm1 &form = windows->form();
        ASSERT_EQ(form.cbLang->currentText(), QStringLiteral("English"));

        pickLanguage(form, QStringLiteral("Deutsch"));
        EXPECT_EQ(form.cbLang->currentText(), QStringLiteral("Deutsch"));
        EXPECT_EQ(storedLanguage(), QStringLiteral("Deutsch"));
        EXPECT_EQ(core::CurrentLanguageFile(), program.root() + "Langs/Deutsch.ini");
        EXPECT_EQ(form.btnScan->text(), QStringLiteral("Suchen"));
        EXPECT_EQ(tabText(form, form.TabSheet3), QStringLiteral("  Sprache  "));
        EXPECT_EQ(testsupport::columnCaption(form, app::ListColumn::File), QStringLiteral("Datei"));
        EXPECT_EQ(form.Help1->title(), QStringLiteral("Hilfe"));
        EXPECT_EQ(form.Opencontainingfolder1->text(), QStringLiteral("Speicherort öffnen"));
        EXPECT_EQ(windows->dialog().btnNo->text(), QStringLiteral("Nein"));
        // Keys the file lacks keep their defaults.
        EXPECT_EQ(form.btnStop->text(), QStringLiteral("Stop"));

        // Texts looked up when shown come from the new file from now on.
        form.Edit1->setText(QString::fromStdString(program.path("scan")));
        form.btnScan->click();
        ASSERT_EQ(form.Rows->count(), 1);
        EXPECT_EQ(testsupport::shownText(form, 0, app::ListColumn::Status), QStringLiteral("Bereit..."));
        // The header has two sources: Columns[0] names it before a scan ("Datei"), while
        // afterwards it is sMex1 with the number of finds, here "Fund (1)".
        EXPECT_EQ(testsupport::columnCaption(form, app::ListColumn::File), QStringLiteral("Fund (1)"));
        {
            MessageBoxCatcher boxes;
            form.Edit1->setText(QString::fromStdString(program.path("nowhere")));
            form.btnScan->click();
            ProgramWindows::settle();
            ASSERT_EQ(boxes.seen().size(), 1);
            // Only the part after the bar is compared, which is the message itself.
            EXPECT_TRUE(boxes.seen().front().endsWith(QStringLiteral("|Den Ordner gibt es nicht!")));
        }

        // Going back: the header loses its count, the row keeps its status.
        pickLanguage(form, QStringLiteral("English"));
        EXPECT_EQ(storedLanguage(), QStringLiteral("English"));
        EXPECT_EQ(form.btnScan->text(), QStringLiteral("Scan"));
        EXPECT_EQ(testsupport::columnCaption(form, app::ListColumn::File), QStringLiteral("File"));
        // The status text was put into the row when the scan ran, so a later change of language
        // does not touch it. The failed scan of the missing folder has left the row in place too.
        EXPECT_EQ(testsupport::shownText(form, 0, app::ListColumn::Status), QStringLiteral("Bereit..."));
        EXPECT_EQ(windows->dialog().btnNo->text(), QStringLiteral("No"));

        // The test ends on Deutsch because a restart would choose English even if nothing had been
        // stored; only another language proves that the pick was kept.
        pickLanguage(form, QStringLiteral("Deutsch"));
    }
    const auto again = start();
    EXPECT_EQ(again->form().cbLang->currentText(), QStringLiteral("Deutsch"));
    EXPECT_EQ(again->form().btnScan->text(), QStringLiteral("Suchen"));
}

TEST_F(Language, AnExtensionInAnyCaseReadsTheFileListedAndKeepsItAcrossARestart)
{
    // Names that differ only in the case of the extension are two files and
    // two entries; each reads its own.
    const std::map<std::string, QString> captionOf = {{"SHOUT.INI", "From SHOUT.INI"},
                                                      {"Mixed.Ini", "From Mixed.Ini"},
                                                      {"Twin.ini", "From Twin.ini"},
                                                      {"Twin.INI", "From Twin.INI"}};
    for (const auto &[file, caption] : captionOf)
        program.writeFile("Langs/" + file, scanCaptionFile(caption.toStdString()));

    const auto windows = start();
    TForm1 &form = windows->form();
    // Four entries need a file system that tells case apart, since Twin.ini and Twin.INI would
    // otherwise be one file.
    ASSERT_EQ(form.cbLang->count(), 4);
    // Picking by index reaches both entries that read "Twin"; a search by name would stop at the
    // first.
    for (int index = 0; index < form.cbLang->count(); ++index) {
        pickLanguage(form, index);
        const platform::NativePath current = core::CurrentLanguageFile();
        const platform::NativePath file = current.substr(current.rfind('/') + 1);
        SCOPED_TRACE(file);
        // Ends the test here if the file is unknown, before at() below would throw.
        ASSERT_TRUE(captionOf.contains(file));
        EXPECT_EQ(core::FileBaseName(file), form.cbLang->currentText().toStdString());
        EXPECT_EQ(form.btnScan->text(), captionOf.at(file));
    }

    // Only "SHOUT" is stored, without the extension, so the next start has to get from that name
    // back to SHOUT.INI and must not look for SHOUT.ini.
    pickLanguage(form, QStringLiteral("SHOUT"));
    EXPECT_EQ(storedLanguage(), QStringLiteral("SHOUT"));
    const auto again = start();
    EXPECT_EQ(again->form().cbLang->currentText(), QStringLiteral("SHOUT"));
    EXPECT_EQ(again->form().btnScan->text(), QStringLiteral("From SHOUT.INI"));
    EXPECT_EQ(storedLanguage(), QStringLiteral("SHOUT"));
}

TEST_F(Language, AFifoNamedLikeALanguageFileDoesNotHoldUpTheStart)
{
    program.makeFolder("Langs");
    ASSERT_EQ(::mkfifo(program.path("Langs/English.ini").c_str(), 0600), 0);
    // Watchdog: should the start wait on the FIFO for a writer, one comes
    // after ten seconds and closes at once, which ends the wait; the test
    // then fails instead of hanging.
    std::atomic<bool> started{false};
    std::atomic<bool> rescued{false};
    std::thread watchdog([&] {
        // A thousand waits of 10 ms make up the ten seconds; a start that finishes earlier ends
        // the loop at the next tick.
        for (int tick = 0; tick < 1000 && !started; ++tick)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!started) {
            // With O_NONBLOCK, opening a FIFO for writing fails as long as nobody has it open for
            // reading. A descriptor therefore means that a reader is there, and the close that
            // follows gives it the end of the file.
            const int writer = ::open(program.path("Langs/English.ini").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                rescued = true;
                ::close(writer);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const auto windows = start();
    // The flag must be set before the join, because the watchdog loops until it sees it.
    started = true;
    watchdog.join();

    EXPECT_FALSE(rescued) << "the start waited for a writer to the FIFO";
    // The FIFO is still listed and selected by its name; it merely yields no texts, so the caption
    // below is the default.
    EXPECT_EQ(windows->form().cbLang->currentText(), QStringLiteral("English"));
    EXPECT_EQ(windows->form().btnScan->text(), QStringLiteral("Scan"));
}

TEST_F(Language, ANameThatIsNotUtf8StillReadsItsOwnFile)
{
    // Two names that look alike on screen; the stored text matches both, the
    // last one listed wins, and each entry reads its own file.
    program.writeFile("Langs/\xff.ini", scanCaptionFile("from ff"));
    program.writeFile("Langs/\xfe.ini", scanCaptionFile("from fe"));
    // Both bytes decode to the replacement character, so this one stored text fits both entries.
    storeLanguage(QString(QChar::ReplacementCharacter));
    const auto windows = start();
    TForm1 &form = windows->form();
    ASSERT_EQ(form.cbLang->count(), 2);
    // Each entry keeps the file name it was listed from.
    const std::string last = core::FileBaseName(form.cbLang->itemData(1).toByteArray().toStdString());
    // Which of the two names comes last depends on the order in the folder, so the test learns it
    // from the entry and works out the other.
    const std::string first = last == "\xff" ? "\xfe" : "\xff";
    const auto captionOf = [](const std::string &name) {
        return name == "\xff" ? QStringLiteral("from ff") : QStringLiteral("from fe");
    };

    EXPECT_EQ(form.cbLang->currentIndex(), 1);
    EXPECT_EQ(core::CurrentLanguageFile(), program.root() + "Langs/" + last + ".ini");
    EXPECT_EQ(form.btnScan->text(), captionOf(last));

    // Picked by index, as the texts of the two entries are equal.
    pickLanguage(form, 0);
    EXPECT_EQ(core::CurrentLanguageFile(), program.root() + "Langs/" + first + ".ini");
    EXPECT_EQ(form.btnScan->text(), captionOf(first));
}

TEST_F(Language, AChosenFileThatDisappearsGivesTheDefaultsFromThenOn)
{
    program.writeFile("Langs/English.ini", languageFile({{"sError1", "No such folder (from file)"}}));
    const auto windows = start();
    TForm1 &form = windows->form();
    form.Edit1->setText(QString::fromStdString(program.path("nowhere")));

    // One catcher spans both clicks, so the two messages are gathered in order and compared side
    // by side below.
    MessageBoxCatcher boxes;
    form.btnScan->click();
    ::unlink(program.path("Langs/English.ini").c_str());
    // The same click after the file is gone: the message is looked up in the file each time it is
    // shown, so the second box has the default text.
    form.btnScan->click();
    ProgramWindows::settle();
    ASSERT_EQ(boxes.seen().size(), 2);
    EXPECT_TRUE(boxes.seen()[0].endsWith(QStringLiteral("|No such folder (from file)")));
    EXPECT_TRUE(boxes.seen()[1].endsWith(QStringLiteral("|The directory to scan does not exist!")));
}

TEST_F(Language, OddFileContentsGiveTheirTextOrTheDefault)
{
    const std::string longValue(3000, 'w');
    // An empty value is not a missing one: the button then shows no text at all. The long value is
    // cut from 3000 to 2047 characters. Bytes that are not UTF-8 are read as Windows-1252, where
    // \xc9 is É and \x80 is €.
    const std::vector<std::tuple<const char *, std::string, QString>> cases = {
        {"no Language section", "[Other]\nForm1.btnScan.Caption=nope\n", "Scan"},
        {"keys in another case", "[LANGUAGE]\nFORM1.BTNSCAN.CAPTION=Upper\n", "Upper"},
        {"empty value", "[Language]\nForm1.btnScan.Caption=\n", ""},
        {"3000 characters", "[Language]\nForm1.btnScan.Caption=" + longValue + "\n", QString(2047, u'w')},
        {"bytes that are not UTF-8", "[Language]\nForm1.btnScan.Caption=\xc9tat \x80\n", "État €"},
    };
    // Each round overwrites the same English.ini, which the start chooses because no language is
    // stored.
    for (const auto &[name, contents, expected] : cases) {
        SCOPED_TRACE(name);
        program.writeFile("Langs/English.ini", contents);
        ::unlink(settingsFile().c_str());
        const auto windows = start();
        EXPECT_EQ(windows->form().btnScan->text(), expected);
    }
}

// ---------------------------------------------------------------------------
// The language files that ship with the program.

struct ShippedFile {
    QString name;
    // The undecoded bytes are kept next to the text because the encoding checks need them; once
    // decoded, a UTF-16 file and a UTF-8 file look alike.
    std::string bytes;
    QString text;
};

std::vector<ShippedFile> shippedFiles()
{
    std::vector<ShippedFile> files;
    const QDir langs(QStringLiteral(KESTRUNE_SOURCE_DIR "/Langs"));
    // The filter guarantees a four-character extension, which chopped(4) below removes to get the
    // name as the language box shows it.
    for (const QString &entry : langs.entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name)) {
        QFile file(langs.filePath(entry));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        ShippedFile shipped{entry.chopped(4), file.readAll().toStdString(), {}};
        shipped.text = QString::fromStdString(text::decodeTextFile(shipped.bytes));
        files.push_back(std::move(shipped));
    }
    return files;
}

// The keys of the section "Language" in file order, with their values.
std::vector<std::pair<QString, QString>> languageSection(const QString &text)
{
    // A list of pairs rather than a map, so that a key written twice in a file stays visible to
    // the caller.
    std::vector<std::pair<QString, QString>> values;
    bool inSection = false;
    for (const QString &raw : text.split(QRegularExpression(QStringLiteral("\r?\n")))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            // Any other section header switches the flag off again, so keys of later sections are
            // not taken in.
            inSection = line == QStringLiteral("[Language]");
            continue;
        }
        // The first equals sign divides the line, so a value may contain more of them: "sMex1=a=b"
        // gives the value "a=b". Lines with no sign (-1) or an empty key (0) are dropped.
        const qsizetype equals = line.indexOf(u'=');
        if (inSection && equals > 0)
            values.emplace_back(line.left(equals), line.mid(equals + 1));
    }
    return values;
}

TEST(ShippedLanguages, EachHasExactlyTheKnownKeysAndKeepsTheVersionPlaceholder)
{
    const std::vector<ShippedFile> files = shippedFiles();
    // Without a minimum, a folder not found would give an empty list and the loop below would pass
    // without checking anything.
    ASSERT_GE(files.size(), 5u);
    std::set<QString> known;
    for (const TranslatableText &text : translatableTexts())
        known.insert(QString::fromLatin1(text.key));
    // A set drops repeats, so the count also shows that no key stands twice in the table.
    ASSERT_EQ(known.size(), 37u);

    bool someUtf16 = false;
    bool someUtf8 = false;
    for (const ShippedFile &file : files) {
        SCOPED_TRACE(file.name.toStdString());
        const bool utf16 = file.bytes.rfind("\xff\xfe", 0) == 0;
        // The same round trip as for file names: bytes that are not valid UTF-8 do not come back
        // unchanged.
        const bool validUtf8 = QString::fromUtf8(file.bytes).toUtf8().toStdString() == file.bytes;
        const bool beyondAscii = file.text.contains(QRegularExpression(QStringLiteral("[^\\x00-\\x7f]")));
        someUtf16 = someUtf16 || utf16;
        // A file of plain ASCII is valid UTF-8 as well and would prove nothing, so only one with
        // letters beyond ASCII counts.
        someUtf8 = someUtf8 || (!utf16 && validUtf8 && beyondAscii);
        EXPECT_FALSE(file.text.contains(QChar::ReplacementCharacter));

        std::set<QString> keys;
        for (const auto &[key, value] : languageSection(file.text)) {
            EXPECT_TRUE(known.contains(key)) << "unknown key " << key.toStdString();
            EXPECT_TRUE(keys.insert(key).second) << "repeated key " << key.toStdString();
            EXPECT_FALSE(value.trimmed().isEmpty()) << key.toStdString();
            // The version number takes the place of %S in this text, so a translation without it
            // could not name the new version.
            if (key == QStringLiteral("sUpdate3")) {
                EXPECT_TRUE(value.contains(QStringLiteral("%S"))) << value.toStdString();
            }
        }
        // The loop has caught unknown and repeated keys; comparing the whole sets also catches a
        // key that the file lacks.
        EXPECT_EQ(keys, known);
    }
    EXPECT_TRUE(someUtf16) << "no file stored as UTF-16LE with a byte-order mark";
    EXPECT_TRUE(someUtf8) << "no file stored as UTF-8 with letters beyond ASCII";
}

TEST(ShippedLanguages, EnglishHoldsExactlyTheBuiltInTexts)
{
    for (const ShippedFile &file : shippedFiles()) {
        if (file.name != QStringLiteral("English"))
            continue;
        std::map<QString, QString> values;
        for (const auto &[key, value] : languageSection(file.text))
            values[key] = value;
        // A key missing from the file gives an empty string from the map, which differs from the
        // English text and is reported.
        for (const TranslatableText &text : translatableTexts())
            EXPECT_EQ(values[QString::fromLatin1(text.key)], QString::fromLatin1(text.english)) << text.key;
        // Leaves after the first match, so the failure below is reached only when no file is named
        // English.
        return;
    }
    FAIL() << "Langs/English.ini is missing";
}

TEST_F(Language, EveryShippedLanguageCanBePickedAndShowsInBothWindows)
{
    // The folder is linked, not copied, so the program reads the very files that ship, and its
    // listing has to follow a link to a folder.
    ASSERT_EQ(::symlink(KESTRUNE_SOURCE_DIR "/Langs", program.path("Langs").c_str()), 0);
    const auto windows = start();
    TForm1 &form = windows->form();
    ASSERT_EQ(form.cbLang->currentText(), QStringLiteral("English"));

    std::set<QString> scanCaptions;
    std::set<QString> yesCaptions;
    for (const ShippedFile &file : shippedFiles()) {
        SCOPED_TRACE(file.name.toStdString());
        std::map<QString, QString> values;
        for (const auto &[key, value] : languageSection(file.text))
            values[key] = value;
        pickLanguage(form, file.name);
        // Checked first, because after a failed pick the texts compared below would still belong
        // to the language before.
        ASSERT_EQ(form.cbLang->currentText(), file.name);
        EXPECT_EQ(storedLanguage(), file.name);
        EXPECT_EQ(form.Label1->text(), values[QStringLiteral("Form1.Label1.Caption")]);
        EXPECT_EQ(windows->dialog().Label3->text(), values[QStringLiteral("FrmUpdate2.Label3.Caption")]);
        // Sets keep equal captions once. Their sizes match the number of files only if no two
        // languages share the word, which also shows that each pick really changed the windows.
        scanCaptions.insert(form.btnScan->text());
        yesCaptions.insert(windows->dialog().btnYes->text());
    }
    // Every language has words of its own.
    EXPECT_EQ(scanCaptions.size(), shippedFiles().size());
    EXPECT_EQ(yesCaptions.size(), shippedFiles().size());
}

} // namespace
