// The command line run as a user runs it: the real program as a child process over real files.

#include "BuildConfig.h"
#include "cli/CommandLine.h"
#include "core/FolderScan.h"
#include "platform/FileOps.h"
#include "support/ChildProgram.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::ChildLaunch;
using testsupport::ChildResult;
using testsupport::TempTree;

// Used as both user and group id when files are handed over with chown, and as the user the child
// runs as. The tests that use it skip unless they run as root, because handing files to another
// user and starting a child as that user needs root.
constexpr uid_t kNobody = 65534;

// Runs the program to its end. The launch is taken by value, so the caller's copy stays as it was,
// and arguments set in it beforehand are replaced by the first parameter. A test that must act
// while the program is still running builds a ChildProgram itself and fills launch.arguments by
// hand.
ChildResult kestrune(std::vector<std::string> arguments, ChildLaunch launch = {},
                     const std::string &program = KESTRUNE_PROGRAM)
{
    launch.arguments = std::move(arguments);
    return testsupport::runChild(program, launch);
}

// Treats the character as the end of a record, not as a separator: "a\nb\n" gives {"a", "b"} and
// empty text gives no records. Text that stops before an end, such as "a\nb", fails the calling
// test, and the unfinished "b" is left out of the result.
std::vector<std::string> split(const std::string &text, char end)
{
    std::vector<std::string> records;
    std::string current;
    for (const char c : text) {
        if (c == end) {
            records.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    EXPECT_TRUE(current.empty()) << "last record not ended: " << current;
    return records;
}

// The files the walk of the window finds, in its order.
std::vector<std::string> walkedPaths(const platform::NativePath &folder)
{
    // The walk is called in this process, so a comparison with its result shows that the program
    // drops, adds and reorders nothing. It does not show that the walk itself is right, which is
    // why a test that relies on it may also check the count.
    std::vector<std::string> paths;
    core::WalkHooks hooks;
    hooks.onFile = [&paths](const core::FoundFile &found) { paths.push_back(found.listed.path); };
    core::WalkFolders(folder, "thumbs.db", true, hooks);
    return paths;
}

// lstat does not follow links, so a link whose target is gone still exists here. A failure for
// another reason, such as a folder that may not be entered, also reads as absent.
bool exists(const std::string &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// A file being wiped bears a name that begins with $TMP for a while. Such a name in the folder
// therefore means that a wipe is under way or, after the program has ended, that something was
// left behind.
bool anyTemporaryName(const std::string &folder)
{
    const std::vector<std::string> names = testsupport::folderNames(folder);
    return std::any_of(names.begin(), names.end(), [](const std::string &name) { return name.starts_with("$TMP"); });
}

// A tmpfs mounted at a folder while the object lives; root only.
class TmpfsMount {
public:
    explicit TmpfsMount(const std::string &at)
        : at_(at)
    {
        // A refused mount is not an error of the helper: mounted() turns false and the test skips.
        // The test puts errno in its skip message, so keep calls that may change errno from coming
        // after this one.
        mounted_ = ::mount("kestrune-test", at.c_str(), "tmpfs", 0, "size=16m") == 0;
    }
    ~TmpfsMount()
    {
        // MNT_DETACH takes the mount out of the tree at once, even if something still holds it
        // open, so the folder below can be removed with its temporary tree.
        if (mounted_)
            ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    std::string at_;
    bool mounted_ = false;
};

// ---- The options' table: exit status and messages, with no display -------

struct UsageCase {
    const char *name;
    std::vector<std::string> arguments; // {tree}, {empty}, {missing}, {file} stand for folders of the fixture
    int status;
    const char *inStdout; // "" for no check; "-" for empty output
    // Looked for as a part of stderr, so "" matches whatever was printed and checks nothing.
    // Placeholders are expanded here and in inStdout as well.
    const char *inStderr;
};

// Google Test finds this by argument-dependent lookup and shows the case by its name in failure
// messages, instead of dumping the bytes of the struct.
void PrintTo(const UsageCase &c, std::ostream *out)
{
    *out << c.name;
}

class CommandLineUsage : public ::testing::TestWithParam<UsageCase> {
protected:
    // Replaces each placeholder until none is left. With a root of "/tmp/t/", "{tree}a/thumbs.db"
    // becomes "/tmp/t/a/thumbs.db"; the root brings its own final slash, so the table writes none
    // after {tree}. The search starts again from the front after a replacement, so a value that
    // contained its own placeholder would loop for ever.
    std::string expand(const std::string &text) const
    {
        std::string out = text;
        const std::pair<const char *, std::string> names[] = {
            {"{tree}", tree.root()},
            {"{empty}", empty.root()},
            {"{missing}", tree.path("no-such-folder")},
            {"{file}", tree.path("e/other.db")},
        };
        for (const auto &[placeholder, value] : names) {
            for (auto at = out.find(placeholder); at != std::string::npos; at = out.find(placeholder))
                out.replace(at, std::string(placeholder).size(), value);
        }
        return out;
    }
    TempTree tree = testsupport::fixtures::basicTree();
    // Stays without files, for the cases in which nothing may be found.
    TempTree empty;
};

// One body serves the whole table. It compares the tree before and after, also for the cases with
// --delete or --wipe: these name {tree} only together with --help or a usage error, or else act on
// the empty folder or on a file given as a folder. A new case that really removes something from
// {tree} would fail the last check.
TEST_P(CommandLineUsage, ExitStatusAndMessagesAndNothingRemoved)
{
    const UsageCase &c = GetParam();
    std::vector<std::string> arguments;
    for (const std::string &argument : c.arguments)
        arguments.push_back(expand(argument));
    const testsupport::TreeSnapshot before = testsupport::snapshotTree(tree.root());

    const ChildResult result = kestrune(arguments);

    EXPECT_EQ(result.status, c.status) << result.err;
    if (std::string(c.inStdout) == "-")
        EXPECT_EQ(result.out, "");
    else
        EXPECT_NE(result.out.find(expand(c.inStdout)), std::string::npos) << result.out;
    // The whole of stderr is not compared, so a message may carry more text than the table names,
    // such as a hint after the reason.
    EXPECT_NE(result.err.find(expand(c.inStderr)), std::string::npos) << result.err;
    EXPECT_EQ(testsupport::snapshotTree(tree.root()), before);
}

// The statuses follow one scheme: 0 for success, 1 when --list finds nothing, 2 for wrong usage or
// a folder that cannot be read. Deleting where nothing is found is still 0. A missing folder does
// not stop the others from being listed, but it decides the status. The Version case holds the
// full version text and has to change with it.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineUsage,
    ::testing::Values(
        UsageCase{"Help", {"--help"}, 0, "Usage: kestrune", ""},
        UsageCase{"HelpWinsOverAnAction", {"--delete", "{tree}", "--help"}, 0, "--one-file-system", ""},
        UsageCase{"Version", {"--version"}, 0, "kestrune 1.2.0.0\n", ""},
        UsageCase{"ListFindsSomething", {"--list", "{tree}"}, 0, "{tree}c/d/THUMBS.DB\n", ""},
        UsageCase{"ListFindsNothing", {"--list", "{empty}"}, 1, "-", ""},
        UsageCase{"QuietPrintsNothing", {"-q", "--list", "{tree}"}, 0, "-", ""},
        UsageCase{"BundledShortOptions", {"-x0q", "--list", "{tree}"}, 0, "-", ""},
        UsageCase{"DeleteWithNothingFound", {"--delete", "{empty}"}, 0, "-", ""},
        UsageCase{"UnknownLongOption", {"--delete", "--bogus", "{tree}"}, 2, "-", "unknown option '--bogus'"},
        UsageCase{"UnknownShortOption", {"-0z", "--wipe", "{tree}"}, 2, "-", "unknown option '-z'"},
        UsageCase{"NoFolder", {"--list"}, 2, "-", "no folder given"},
        UsageCase{"TwoActions", {"--list", "--delete", "{tree}"}, 2, "-", "only one of"},
        UsageCase{"JsonWithNul", {"--json", "-0", "--list", "{tree}"}, 2, "-", "cannot be given together"},
        UsageCase{"OptionWithoutAction", {"-x", "{tree}"}, 2, "-", "need one of"},
        UsageCase{"WindowWithTwoFolders", {"{tree}", "{empty}"}, 2, "-", "the window takes one folder"},
        UsageCase{"MissingFolder", {"--list", "{missing}"}, 2, "-", "{missing}: No such file or directory"},
        UsageCase{
            "MissingFolderBesideAGoodOne", {"--list", "{missing}", "{tree}"}, 2, "{tree}a/thumbs.db", "{missing}"},
        UsageCase{"FileForAFolder", {"--delete", "{file}"}, 2, "-", "{file}: Not a directory"}),
    [](const ::testing::TestParamInfo<UsageCase> &param) { return std::string(param.param.name); });

// ---- Standard output that cannot be written -------------------------------

// A list that could not be written is no success: each action still does its
// work, then names the write error and exits with 2.
class CommandLineFullOutput : public ::testing::TestWithParam<const char *> {};

TEST_P(CommandLineFullOutput, NamesTheWriteErrorAndExitsWithTwo)
{
    // Writes to this Linux device fail with ENOSPC, which gives a full disk without filling one.
    if (!exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    const TempTree tree = testsupport::fixtures::basicTree();
    // Of the three actions only --delete takes the file away, so the last check expects it gone in
    // that case and still there for --list and --help.
    const bool removing = std::string(GetParam()) == "--delete";
    ChildLaunch launch;
    launch.stdoutFile = "/dev/full";

    const ChildResult result = kestrune({GetParam(), tree.root()}, launch);

    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find("kestrune: write error: No space left on device\n"), std::string::npos) << result.err;
    EXPECT_EQ(exists(tree.path("a/thumbs.db")), !removing);
}

INSTANTIATE_TEST_SUITE_P(Actions, CommandLineFullOutput, ::testing::Values("--list", "--delete", "--help"),
                         [](const ::testing::TestParamInfo<const char *> &param) {
                             // Skips the two leading dashes, because Google Test does not accept
                             // them in a test name: "--list" becomes "list".
                             return std::string(param.param + 2);
                         });

// ---- What --list prints --------------------------------------------------

TEST(CommandLineList, PrintsExactlyTheFilesOfTheWindowsWalkInItsOrder)
{
    const TempTree tree = testsupport::fixtures::hiddenAndLinkedTree();
    tree.makeFile("photos/2019/Thumbs.db", 3);
    tree.makeFile("photos/2019/deeper/THUMBS.DB", 4);
    // The hex escape ends at the slash, which is no hex digit. The byte E9 followed by a slash is
    // not valid UTF-8, so the plain list has to pass the bytes of a path through unchanged.
    tree.makeFile("caf\xE9/thumbs.db", 5);

    const ChildResult result = kestrune({"--list", tree.root()});

    ASSERT_EQ(result.status, 0) << result.err;
    // Taken after the run, which is sound because --list changes nothing.
    const std::vector<std::string> expected = walkedPaths(tree.root());
    EXPECT_EQ(expected.size(), 5u); // the link to a file counts; the hidden folders are not entered
    EXPECT_EQ(split(result.out, '\n'), expected);
}

TEST(CommandLineList, NulEndedRecordsKeepNewlinesAndBytesThatAreNotUtf8)
{
    const TempTree tree;
    // With newline as the end, this one path would be read as two records. NUL is the one byte
    // that a path cannot contain, so -0 keeps it whole.
    const auto withNewline = tree.makeFile("two\nlines/thumbs.db", 1);
    const auto notUtf8 = tree.makeFile("caf\xE9/Thumbs.db", 1);

    const ChildResult result = kestrune({"--list", "-0", tree.root()});

    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> records = split(result.out, '\0');
    // Both sides are sorted because this test is about the bytes of the records; their order is
    // compared in the test before it.
    std::sort(records.begin(), records.end());
    std::vector<std::string> expected{withNewline, notUtf8};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(records, expected);
}

TEST(CommandLineList, JsonKeepsANameThatIsNotUtf8ValidAndRecoverable)
{
    const TempTree tree;
    tree.makeFile("x/caf\xE9/Thumbs.db", 7);
    // Quote, backslash and tab must be escaped in a JSON string. The name is valid UTF-8, so its
    // record is expected without path_base64, unlike the one for the folder with the byte E9.
    tree.makeFile("y/say \"hi\"\\\t/thumbs.db", 0);
    ChildLaunch launch;
    // The folders are given as "x" and "y", relative to this one, and the printed paths must begin
    // with them as given, not with the full path.
    launch.workingFolder = tree.root();

    const ChildResult result = kestrune({"--json", "--list", "x", "y"}, launch);

    ASSERT_EQ(result.status, 0) << result.err;
    // The replacement mark U+FFFD in "path"; the exact bytes in base64.
    EXPECT_EQ(split(result.out, '\n'),
              (std::vector<std::string>{
                  "{\"path\":\"x/caf\xEF\xBF\xBD/Thumbs.db\",\"path_base64\":\"eC9jYWbpL1RodW1icy5kYg==\",\"size\":7,"
                  "\"outcome\":\"found\"}",
                  "{\"path\":\"y/say \\\"hi\\\"\\\\\\t/thumbs.db\",\"size\":0,\"outcome\":\"found\"}"}));
}

TEST(CommandLineList, OneFileSystemDoesNotEnterAMountedFolder)
{
    const TempTree tree;
    tree.makeFile("here/thumbs.db", 1);
    // Declared after the tree, so it is destroyed first: the unmount comes before the tree is
    // removed. The other order would try to remove a folder that is still a mount point.
    const TmpfsMount mount(tree.makeFolder("mounted"));
    if (!mount.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << std::strerror(errno);
    // Made after the mount, so these files lie on the tmpfs. Had they been made before it, the
    // mount would hide them.
    tree.makeFile("mounted/thumbs.db", 1);
    tree.makeFile("mounted/inner/thumbs.db", 1);

    const ChildResult staying = kestrune({"--list", "-x", tree.root()});
    const ChildResult crossing = kestrune({"--list", tree.root()});
    // Here the mounted folder is the start, so its own file system is the one to stay on and both
    // of its files are found.
    const ChildResult fromTheMount = kestrune({"--list", "--one-file-system", tree.path("mounted")});

    EXPECT_EQ(split(staying.out, '\n'), std::vector<std::string>{tree.path("here/thumbs.db")});
    // The file under here/ and the two on the tmpfs.
    EXPECT_EQ(split(crossing.out, '\n').size(), 3u) << crossing.out;
    EXPECT_EQ(split(fromTheMount.out, '\n').size(), 2u) << fromTheMount.out;
}

TEST(CommandLineProgress, ShowsOneLineOnATerminalAndClearsIt)
{
    const TempTree tree = testsupport::fixtures::manyFoldersTree(100);
    ChildLaunch launch;
    // Progress is shown only when stderr is a terminal. Stdout is captured apart from it, so the
    // records can be counted undisturbed.
    launch.stderrOnTerminal = true;

    const ChildResult result = kestrune({"--list", tree.root()}, launch);

    ASSERT_EQ(result.status, 0);
    EXPECT_NE(result.err.find(" folders read, "), std::string::npos) << result.err;
    // The line is rewritten in place; a newline would leave old states standing on the terminal.
    EXPECT_EQ(result.err.find('\n'), std::string::npos) << result.err;
    // A carriage return followed by "erase to the end of the line". Output that ends with this
    // pair leaves no progress text behind for the shell's prompt.
    EXPECT_TRUE(result.err.ends_with("\r\033[K")) << result.err;
    EXPECT_EQ(split(result.out, '\n').size(), 100u);
}

TEST(CommandLineProgress, WhileRemovingTellsHowManyAreDoneAndClearsItBeforeEachRecord)
{
    const TempTree tree = testsupport::fixtures::manyFoldersTree(100);
    ChildLaunch launch;
    launch.stderrOnTerminal = true;

    const ChildResult result = kestrune({"--wipe", tree.root()}, launch);

    ASSERT_EQ(result.status, 0) << result.err;
    // The total of 100 is already known while 0 files are done.
    EXPECT_NE(result.err.find("0 of 100 done: 0 wiped, 0 failed"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\n'), std::string::npos) << result.err;
    EXPECT_TRUE(result.err.ends_with("\r\033[K")) << result.err;
    EXPECT_EQ(split(result.out, '\n').size(), 100u);
}

TEST(CommandLineProgress, IsNotShownWhenStderrIsNoTerminal)
{
    const TempTree tree = testsupport::fixtures::manyFoldersTree(10);

    const ChildResult result = kestrune({"--delete", tree.root()});

    ASSERT_EQ(result.status, 0) << result.err;
    // Compared with the empty text, so neither progress nor stray control sequences may reach a
    // log or a pipe.
    EXPECT_EQ(result.err, "");
}

// A folder below FOLDER that cannot be read (a sub-folder of mode 000, as a
// user who may not enter it) is named with the reason, and the run ends with
// status 2, as find does, also when files were found; -q keeps the message
// out, not the status.
struct UnreadableCase {
    const char *name;
    std::vector<std::string> options;
    bool quiet;
    // "" stands for --list, whose records are the path alone. Ignored when quiet is set, since
    // stdout must then be empty.
    const char *outcome; // after the path and a tab, for a removing action
};

class CommandLineUnreadableFolder : public ::testing::TestWithParam<UnreadableCase> {};

// Root passes permission bits, so the program has to run as nobody for mode 000 to stop it. The
// tree holds one folder that nobody owns, with a file to find, and one locked folder beside it.
TEST_P(CommandLineUnreadableFolder, IsNamedWithTheReasonAndEndsWithStatusTwo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as the user nobody";
    const testsupport::ProgramCopy program(KESTRUNE_PROGRAM);
    if (!program.runnableBy(kNobody))
        GTEST_SKIP() << "the user nobody cannot reach the temporary folder of " << program.path();
    const TempTree tree;
    // Nobody needs to read and enter the root to walk it.
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    const auto found = tree.writeFile("a/thumbs.db", "cache");
    // Removing a file needs write permission on its folder, not on the file. Owning "a" is what
    // lets the --delete case succeed beside the locked folder.
    ASSERT_EQ(::chown(tree.path("a").c_str(), kNobody, kNobody), 0);
    const auto locked = tree.makeFolder("b/locked");
    tree.writeFile("b/locked/thumbs.db", "out of reach");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    std::vector<std::string> arguments = GetParam().options;
    arguments.push_back(tree.root());
    ChildLaunch launch;
    launch.user = kNobody;

    const ChildResult result = kestrune(arguments, launch, program.path());
    ::chmod(locked.c_str(), 0755);

    // The expectation is 2 in all three cases, although a/thumbs.db was found or even deleted: an
    // incomplete search outweighs the success.
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_EQ(result.err, GetParam().quiet ? "" : "kestrune: " + locked + ": Permission denied\n");
    // For --list the record is the path, for --delete it is the path, a tab and "deleted".
    const std::string record = GetParam().outcome[0] == '\0' ? found : found + "\t" + GetParam().outcome;
    EXPECT_EQ(result.out, GetParam().quiet ? "" : record + "\n");
}

INSTANTIATE_TEST_SUITE_P(, CommandLineUnreadableFolder,
                         ::testing::Values(UnreadableCase{"List", {"--list"}, false, ""},
                                           UnreadableCase{"ListQuietly", {"--list", "-q"}, true, ""},
                                           UnreadableCase{"Delete", {"--delete"}, false, "deleted"}),
                         [](const auto &param) { return std::string(param.param.name); });

// ---- The removing forms ----------------------------------------------------

TEST(CommandLineRemoval, DeleteReportsEachFileAndLeavesEverythingElse)
{
    const TempTree tree = testsupport::fixtures::basicTree();
    // Walked before the run, because afterwards there is nothing left to find.
    const std::vector<std::string> found = walkedPaths(tree.root());

    const ChildResult result = kestrune({"--delete", tree.root()});

    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> expected;
    for (const std::string &path : found) {
        expected.push_back(path + "\tdeleted");
        EXPECT_FALSE(exists(path)) << path;
    }
    EXPECT_EQ(split(result.out, '\n'), expected);
    // Its name merely begins with the wanted one, so this guards against matching by prefix.
    EXPECT_TRUE(exists(tree.path("c/thumbs.db.bak")));
    EXPECT_TRUE(exists(tree.path("e/other.db")));
}

TEST(CommandLineRemoval, WipeLeavesNoTemporaryNameBehind)
{
    const TempTree tree;
    const auto file = tree.makeFile("a/thumbs.db", 10000);

    const ChildResult result = kestrune({"--wipe", "--json", tree.root()});

    ASSERT_EQ(result.status, 0) << result.err;
    // The size is the one the file had before the wipe, not what was left of it at the end.
    EXPECT_EQ(result.out, "{\"path\":\"" + file + "\",\"size\":10000,\"outcome\":\"wiped\"}\n");
    // The folder itself stays but must be empty: neither the file nor one of its temporary names
    // may remain.
    EXPECT_EQ(testsupport::folderNames(tree.path("a")), std::vector<std::string>{});
}

TEST(CommandLineRemoval, TrashMovesTheFileIntoTheHomeTrashWithItsInfo)
{
    const TempTree tree;
    const auto file = tree.writeFile("photos/Thumbs.db", "cache");
    ChildLaunch launch;
    // Sends the home trash into the temporary tree, so the trash of the user running the tests is
    // not touched. The run is given photos/ alone, so the trash folder beside it is not searched.
    launch.environment = {{"XDG_DATA_HOME", tree.path("data")}};

    const ChildResult result = kestrune({"--trash", tree.path("photos")}, launch);

    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, file + "\ttrashed\n");
    EXPECT_FALSE(exists(file));
    EXPECT_EQ(tree.readFile("data/Trash/files/Thumbs.db"), "cache");
    // A result of 0 means that the info file begins with this text. The rest, which holds the time
    // of deletion, differs from run to run and is not compared.
    EXPECT_EQ(tree.readFile("data/Trash/info/Thumbs.db.trashinfo").find("[Trash Info]\nPath=" + file + "\n"), 0u);
}

// Removals that the system refuses: a file of root's in a sticky folder,
// acted on as nobody, beside a file nobody may remove.
struct RefusalCase {
    const char *name;
    const char *option;
    // The verb goes into the message on stderr ("cannot wipe"), the next field into the record on
    // stdout ("wiped") for the file that could be removed.
    const char *verb;
    const char *doneWord;
};

void PrintTo(const RefusalCase &c, std::ostream *out)
{
    *out << c.name;
}

class CommandLineRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CommandLineRefusal, NamesTheFileAndTheReasonAndExitsWithOne)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as the user nobody";
    // Run from a folder nobody can reach, wherever the build tree lies.
    const testsupport::ProgramCopy program(KESTRUNE_PROGRAM);
    if (!program.runnableBy(kNobody))
        GTEST_SKIP() << "the user nobody cannot reach the temporary folder of " << program.path();
    const RefusalCase &c = GetParam();
    const TempTree tree;
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    const auto sticky = tree.makeFolder("shared");
    // In a folder with the sticky bit, anybody may create files, but a file can be renamed or
    // removed only by its owner, the folder's owner or root. Nobody is therefore refused with
    // EPERM, "Operation not permitted", and not with the EACCES that a missing write permission
    // would give.
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    const auto kept = tree.writeFile("shared/thumbs.db", "root's");
    // This subfolder belongs to nobody and has no sticky bit, so the file in it can be removed in
    // the same run that is refused above it.
    const auto own = tree.makeFolder("shared/own");
    const auto removable = tree.writeFile("shared/own/thumbs.db", "nobody's");
    const auto trash = tree.makeFolder("data");
    for (const auto &path : {own, removable, trash})
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    ChildLaunch launch;
    launch.user = kNobody;
    launch.environment = {{"XDG_DATA_HOME", trash}};

    const ChildResult result = kestrune({c.option, sticky}, launch, program.path());

    // A removal that failed gives 1; 2 is kept for wrong usage, unreadable folders and output that
    // cannot be written.
    EXPECT_EQ(result.status, 1) << result.err;
    // A folder's own files come before those of its subfolders, so the refused file is first. The
    // run must go on to the second file after the refusal.
    EXPECT_EQ(result.out, kept + "\tfailed\n" + removable + "\t" + c.doneWord + "\n");
    EXPECT_EQ(result.err, "kestrune: " + kept + ": cannot " + c.verb + ": Operation not permitted\n");
    // The refused file must keep its bytes as well as its name.
    EXPECT_EQ(tree.readFile("shared/thumbs.db"), "root's");
    EXPECT_FALSE(exists(removable));
    EXPECT_FALSE(anyTemporaryName(sticky));
}

INSTANTIATE_TEST_SUITE_P(Actions, CommandLineRefusal,
                         ::testing::Values(RefusalCase{"Delete", "--delete", "delete", "deleted"},
                                           RefusalCase{"Wipe", "--wipe", "wipe", "wiped"},
                                           RefusalCase{"Trash", "--trash", "move to the trash", "trashed"}),
                         [](const ::testing::TestParamInfo<RefusalCase> &param) {
                             return std::string(param.param.name);
                         });

TEST(CommandLineInterrupt, CtrlCDuringAWipeFinishesTheFileAndStops)
{
    const TempTree tree;
    // 64 MiB (67,108,864 bytes), so that the wipe takes long enough for the loop below to catch it
    // at work.
    const auto big = tree.makeFile("thumbs.db", 64u << 20);
    const auto later = tree.makeFile("sub/thumbs.db", 10);
    ChildLaunch launch;
    launch.arguments = {"--wipe", tree.root()};
    testsupport::ChildProgram child(KESTRUNE_PROGRAM, launch);

    // The wipe has begun once the file bears its first temporary name.
    bool renamed = false;
    // Polls without a pause, so as not to miss the moment. It ends when the temporary name appears
    // or when the child has ended, so a program that fails early cannot hang the test.
    while (!renamed) {
        renamed = anyTemporaryName(tree.root());
        // Zeroed for the test of si_pid: with WNOHANG, waitid also returns 0 while the child is
        // still running and then reports no pid. WNOWAIT leaves an ended child to be collected, so
        // that finish() can still read its status.
        siginfo_t ended{};
        if (!renamed && ::waitid(P_PID, static_cast<id_t>(child.pid()), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid != 0)
            break;
    }
    ASSERT_TRUE(renamed) << "the wipe ended before it could be interrupted";
    ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
    const ChildResult result = child.finish();

    // 128 plus the number of SIGINT, 2, as a shell reports a program ended by that signal.
    EXPECT_EQ(result.status, 130) << result.err;
    // Both files had been found when the signal came. The one in hand is finished and counted as
    // wiped, and the one in sub/ is not begun.
    EXPECT_NE(result.err.find("interrupted after 2 found, 1 wiped, 0 failed"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, big + "\twiped\n");
    EXPECT_FALSE(exists(big));
    EXPECT_FALSE(anyTemporaryName(tree.root()));
    // makeFile fills a file with the letter x, so the full content shows that no pass touched this
    // one.
    EXPECT_EQ(tree.readFile("sub/thumbs.db"), std::string(10, 'x'));
}

// Empty files are wiped without a pass, so a stop is heard only before a
// file is touched: the file in hand when Ctrl+C comes is left untouched, and
// is told as such, not as a failure with a stale reason.
TEST(CommandLineInterrupt, CtrlCBetweenFilesLeavesTheNextOneUntouchedAndNoFailure)
{
    const TempTree tree;
    // Many small files instead of one big one: the run has to last long enough for the signal to
    // arrive before the last file. If the wipe finished first, the check for status 130 would
    // fail.
    constexpr int kFiles = 2000;
    std::vector<std::string> files;
    for (int folder = 0; folder < kFiles; ++folder)
        files.push_back(tree.makeFile(std::to_string(folder) + "/Thumbs.db", 0));
    ChildLaunch launch;
    launch.arguments = {"--wipe", tree.root()};
    testsupport::ChildProgram child(KESTRUNE_PROGRAM, launch);
    // Asks whether a file is missing under its own name. The temporary names would be a poor sign
    // here, as the files lie in 2000 different folders.
    const auto anyGone = [&files] {
        return std::any_of(files.begin(), files.end(), [](const std::string &file) { return !exists(file); });
    };
    bool started = false;
    while (!started) {
        started = anyGone();
        siginfo_t ended{};
        if (!started && ::waitid(P_PID, static_cast<id_t>(child.pid()), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid != 0)
            break;
    }
    ASSERT_TRUE(started) << "the wipe ended before it could be interrupted";
    ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
    const ChildResult result = child.finish();

    ASSERT_EQ(result.status, 130) << result.err;
    // Failure messages have the form "cannot wipe: reason", so the word must not appear for the
    // file that was skipped.
    EXPECT_EQ(result.err.find("cannot"), std::string::npos) << result.err;
    int wiped = 0;
    for (const std::string &file : files) {
        // The full path is searched for, so folder 1 is not mistaken for folder 11.
        const bool printedWiped = result.out.find(file + "\twiped\n") != std::string::npos;
        // Exactly one of the two must hold: the file still exists or it was reported as wiped. A
        // file lost without a record fails, and so does a record for a file still there.
        EXPECT_NE(exists(file), printedWiped) << file;
        wiped += printedWiped ? 1 : 0;
    }
    EXPECT_EQ(result.out.find("\tfailed"), std::string::npos);
    // The counts in the message must agree with the records and add up to the total: with 700
    // records it has to say "700 wiped, 0 failed, 1300 left untouched".
    EXPECT_NE(result.err.find(std::to_string(wiped) + " wiped, 0 failed, " + std::to_string(kFiles - wiped) +
                              " left untouched"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(anyTemporaryName(tree.root()));
}

// ---- The help ----------------------------------------------------------------

TEST(CommandLineHelp, FitsATerminalOfEightyColumns)
{
    const ChildResult result = kestrune({"--help"});

    ASSERT_EQ(result.status, 0) << result.err;
    std::istringstream lines(result.out);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_LE(line.size(), 80u) << "line " << count + 1 << ": " << line;
    // Keeps the loop above from passing on output that is empty or cut short.
    EXPECT_GT(count, 20);
}

// ---- The program itself: no toolkit ----------------------------------------

// The libraries the dynamic loader would load for the program, as ldd lists
// them: none of the window's, so that the command line starts quickly and
// runs where no toolkit is installed.
TEST(CommandLineProgram, LoadsNoLibraryOfTheWindow)
{
    ChildLaunch launch;
    // With this variable set, the glibc loader prints the libraries it would load and exits before
    // the program's own code runs. That is why the run without arguments opens no window here.
    launch.environment = {{"LD_TRACE_LOADED_OBJECTS", "1"}};

    const ChildResult result = kestrune({}, launch);

    ASSERT_EQ(result.status, 0) << result.err;
    // Shows that the loader really printed its list. Without this, empty output would pass the
    // checks for absent names below.
    ASSERT_NE(result.out.find("libc.so"), std::string::npos) << result.out;
    for (const char *library : {"libQt", "libcurl", "libasound", "libglib", "libGL", "libX"})
        EXPECT_EQ(result.out.find(library), std::string::npos) << library << " in:\n" << result.out;
}

// ---- Opening the window ----------------------------------------------------

// Without an action the command line starts the window program beside its
// own file; a copy with nothing beside it says how to get the window.
class WindowNotInstalled : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(WindowNotInstalled, SaysWhichPackageBringsItAndExitsWithTwo)
{
    // The copy lies in a folder of its own, so no window program is beside it.
    const testsupport::ProgramCopy alone(KESTRUNE_PROGRAM);
    ASSERT_FALSE(alone.path().empty());
    const TempTree tree = testsupport::fixtures::basicTree();
    std::vector<std::string> arguments = GetParam();
    for (std::string &argument : arguments) {
        if (argument == "{tree}")
            argument = tree.root();
    }
    ChildLaunch launch;
    // Names a display, so that the lack of one is not what keeps the window from opening.
    launch.environment = {{"DISPLAY", ":99"}};

    const ChildResult result = kestrune(arguments, launch, alone.path());

    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "kestrune: the window is not installed; install the package kestrune-qt, or use --list, "
                          "--delete, --wipe or --trash (see kestrune --help)\n");
}

INSTANTIATE_TEST_SUITE_P(Arguments, WindowNotInstalled,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"{tree}"},
                                           std::vector<std::string>{"-platform", "offscreen"}),
                         [](const ::testing::TestParamInfo<std::vector<std::string>> &param) {
                             // The name is picked by the number of arguments: 0, 1 or more. A
                             // further set with one argument or with several would repeat a name,
                             // which Google Test refuses, so extend this choice along with the
                             // values.
                             return param.param.empty()       ? std::string("NoArguments")
                                    : param.param.size() == 1 ? std::string("AFolder")
                                                              : std::string("QtsOptions");
                         });

// A plain test that shares the fixture's name but not its parameters. The parameterised ones are
// registered as Arguments/WindowNotInstalled, so the two do not clash.
TEST(WindowNotInstalled, ActionsStillWork)
{
    const testsupport::ProgramCopy alone(KESTRUNE_PROGRAM);
    const TempTree tree = testsupport::fixtures::basicTree();

    const ChildResult result = kestrune({"--list", tree.root()}, {}, alone.path());

    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(split(result.out, '\n').size(), 3u) << result.out;
}

// ---- The window without a display ------------------------------------------
//
// These start the window through the command line, as a user does: the
// messages come from the window program, exec'd in the command line's place.

#if defined(KESTRUNE_WINDOW_BUILT)
TEST(WindowWithoutDisplay, EndsWithOneLineAndStatusOne)
{
    const ChildResult result = kestrune({});

    EXPECT_EQ(result.status, 1);
    // One newline means one line: messages from Qt itself must not show up beside the program's
    // own.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(result.err.find("kestrune: no display"), 0u) << result.err;
    EXPECT_NE(result.err.find("--list"), std::string::npos);
}

TEST(WindowWithoutDisplay, AMissingPlatformPluginEndsWithStatusOneNotAnAbort)
{
    ChildLaunch launch;
    // Qt has no plugin of this name. Left to itself, Qt ends the process with an abort in such a
    // case, which would show as a signal and not as status 1.
    launch.environment = {{"QT_QPA_PLATFORM", "no-such-platform"}};

    const ChildResult result = kestrune({}, launch);

    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("kestrune: the window cannot open"), std::string::npos) << result.err;
}

TEST(WindowWithoutDisplay, QtsPlatformOptionReachesTheWindow)
{
    // The option starts with a single dash, so it must be passed on whole and not read as a bundle
    // of short options. Ending in the same message as the test above shows that its value arrived.
    const ChildResult result = kestrune({"-platform", "no-such-platform"});

    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("kestrune: the window cannot open"), std::string::npos) << result.err;
}
#endif

// ---- In the process: faults at the moment of the removal -------------------

// Runs the command line in this process with its stdout and stderr in files.
struct CapturedRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string readAndRemove(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // For an empty file this sets the stream's fail bit, but the text stays empty, so a run that
    // printed nothing gives "".
    text << in.rdbuf();
    std::remove(path.c_str());
    return text.str();
}

// Faults are injected through functions held in this process, which a child program would not see;
// hence the call to RunCommandLine here. The scratch tree must not be the searched one, or the two
// capture files would lie among the files under test.
CapturedRun runInProcess(const std::vector<std::string> &arguments, const TempTree &scratch)
{
    // Text that the test runner has buffered must go out before the descriptors change, or it
    // would end up in the captured output.
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = ::dup(STDOUT_FILENO);
    const int savedErr = ::dup(STDERR_FILENO);
    const std::string outPath = scratch.path("stdout");
    const std::string errPath = scratch.path("stderr");
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    CapturedRun run;
    run.status = cli::RunCommandLine(arguments);
    // Flushed while the descriptors still lead to the files. After the dup2 calls below, buffered
    // output would go to the real stdout and be missing from the result.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut, STDOUT_FILENO);
    ::dup2(savedErr, STDERR_FILENO);
    for (const int fd : {savedOut, savedErr, out, err})
        ::close(fd);
    run.out = readAndRemove(outPath);
    run.err = readAndRemove(errPath);
    return run;
}

class CommandLineFaults : public ::testing::Test {
protected:
    ~CommandLineFaults() override
    {
        // Done in the destructor so that it also happens when an ASSERT leaves the test early. The
        // injected functions refer to variables of the test body, so they must not stay in place
        // for the next test.
        platform::injectDeleteFaultsForTesting({});
        platform::injectWriteFaultsForTesting({});
    }
    TempTree tree;
    TempTree scratch;
};

TEST_F(CommandLineFaults, AFolderThatVanishesBeforeItsFilesAreReachedCountsThemAsGone)
{
    // A folder's own files come first, so the file at the top is deleted
    // first; meanwhile the rest of the tree goes away.
    const auto top = tree.makeFile("thumbs.db", 1);
    const auto inner = tree.makeFile("sub/x/thumbs.db", 1);
    const auto deeper = tree.makeFile("sub/y/z/thumbs.db", 1);
    bool removed = false;
    // Called when a delete is about to happen. The first call, for the file at the top, removes
    // sub/ with the two files already found in it; returning 0 lets the delete itself go ahead.
    platform::injectDeleteFaultsForTesting([&](const platform::NativePath &) {
        if (!removed)
            removed = testsupport::removeTree(tree.path("sub"));
        return 0;
    });

    const CapturedRun run = runInProcess({"--delete", tree.root()}, scratch);

    ASSERT_TRUE(removed);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = split(run.out, '\n');
    // The vanished files still get a line each, but count as no failure: the status is 0 and
    // stderr is empty. The wording of their lines is left open here.
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0], top + "\tdeleted");
    EXPECT_EQ(run.err, "");
}

TEST_F(CommandLineFaults, AFailedDeleteIsReportedWithTheSystemsReasonInJson)
{
    const auto file = tree.makeFile("a/thumbs.db", 3);
    // The value returned is an errno that stands for the result of the delete, so the file is not
    // removed and the reason reads "Input/output error".
    platform::injectDeleteFaultsForTesting([](const platform::NativePath &) { return EIO; });

    const CapturedRun run = runInProcess({"--delete", "--json", tree.root()}, scratch);

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "{\"path\":\"" + file + "\",\"size\":3,\"outcome\":\"failed\",\"reason\":\"Input/output error\"}\n");
    // With --json the message on stderr stays plain text and gives the same reason as the record.
    EXPECT_EQ(run.err, "kestrune: " + file + ": cannot delete: Input/output error\n");
    EXPECT_TRUE(exists(file));
}

// The wipe's reason travels in its outcome, whatever the calls after the
// failure (putting the file back, the existence test) do to the thread's
// last error.
struct WipeFaultCase {
    const char *name;
    // An errno to inject, or 0 for no fault. Each case sets one of the two, so the expected reason
    // can come from one step alone.
    int writeError;
    int deleteError;
    const char *reason;
};

// Takes the trees and the clearing of the faults from CommandLineFaults and adds the parameter,
// which a fixture derived from plain Test does not have.
class CommandLineWipeFaults : public CommandLineFaults, public ::testing::WithParamInterface<WipeFaultCase> {};

TEST_P(CommandLineWipeFaults, AFailedWipeIsReportedWithTheReasonOfTheStepThatFailed)
{
    const auto file = tree.makeFile("a/thumbs.db", 5000);
    const WipeFaultCase &c = GetParam();
    platform::injectWriteFaultsForTesting([&c](std::uint64_t, std::size_t) { return c.writeError; });
    platform::injectDeleteFaultsForTesting([&c](const platform::NativePath &) { return c.deleteError; });

    const CapturedRun run = runInProcess({"--wipe", "--json", tree.root()}, scratch);

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "{\"path\":\"" + file + "\",\"size\":5000,\"outcome\":\"failed\",\"reason\":\"" + c.reason + "\"}\n");
    EXPECT_EQ(run.err, "kestrune: " + file + ": cannot wipe: " + c.reason + "\n");
    // The wipe renames the file first, so finding it under its old name shows that the failure
    // path renamed it back. Its content is not compared.
    EXPECT_TRUE(exists(file)) << "put back under its name";
}

INSTANTIATE_TEST_SUITE_P(, CommandLineWipeFaults,
                         ::testing::Values(WipeFaultCase{"DiskFull", ENOSPC, 0, "No space left on device"},
                                           WipeFaultCase{"DeleteRefused", 0, EPERM, "Operation not permitted"}),
                         [](const auto &param) { return std::string(param.param.name); });

} // namespace
