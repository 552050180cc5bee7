// Moving listed files to the freedesktop.org trash: which trash, the .trashinfo, and the listed file only.

#include "platform/Trash.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

namespace {

using testsupport::TempTree;

// lstat looks at the link itself, so a dangling link counts as existing. Any lstat failure, not
// just a missing file, reads as absent.
bool exists(const std::string &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The home trash inside the test's tree while the object lives.
class Trash : public ::testing::Test {
protected:
    Trash()
    {
        // The value is copied into a string before setenv runs, because the pointer from getenv
        // may no longer be valid after the variable changes. A null pointer becomes nullopt, which
        // keeps "not set" distinct from "set to empty".
        const char *earlier = std::getenv("XDG_DATA_HOME");
        earlier_ = earlier != nullptr ? std::optional<std::string>(earlier) : std::nullopt;
        ::setenv("XDG_DATA_HOME", tree.path("data").c_str(), 1);
    }
    ~Trash() override
    {
        if (earlier_)
            ::setenv("XDG_DATA_HOME", earlier_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    // Lists the file and moves it in one step. A test that has to change the file between the two
    // calls both functions itself.
    platform::TrashResult trash(const std::string &path)
    {
        return platform::moveListedFileToTrash(testsupport::listedAsScanned(path));
    }
    // Members are destroyed after the destructor's body, so the environment stops pointing into
    // the tree before the tree goes.
    TempTree tree;

private:
    std::optional<std::string> earlier_;
};

TEST_F(Trash, AFileOnTheHomeFilesystemGoesToTheHomeTrashWithItsInfo)
{
    // The byte E9 followed by a space is not valid UTF-8, so the expected %E9 shows that the path
    // is encoded byte by byte. The space becomes %20 and slashes stay as they are.
    const auto file = tree.writeFile("caf\xE9 au lait/Thumbs.db", "cache");

    const platform::TrashResult result = trash(file);

    ASSERT_TRUE(result.trashed) << platform::errorText(result.error);
    EXPECT_FALSE(exists(file));
    EXPECT_EQ(tree.readFile("data/Trash/files/Thumbs.db"), "cache");
    const std::string info = tree.readFile("data/Trash/info/Thumbs.db.trashinfo");
    // The pattern puts no slash between this and "caf%E9", so it relies on root() ending in one.
    // regex_match must cover the whole text, so an extra line in the info would fail.
    const std::string encodedFolder = platform::percentEncodedPath(tree.root());
    EXPECT_TRUE(
        std::regex_match(info, std::regex("\\[Trash Info\\]\nPath=" + encodedFolder +
                                          "caf%E9%20au%20lait/Thumbs\\.db\n"
                                          "DeletionDate=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\n")))
        << info;
}

TEST_F(Trash, ASecondFileOfTheSameNameGetsANameOfItsOwn)
{
    const auto first = tree.writeFile("a/thumbs.db", "first");
    const auto second = tree.writeFile("b/thumbs.db", "second");

    ASSERT_TRUE(trash(first).trashed);
    ASSERT_TRUE(trash(second).trashed);

    EXPECT_EQ(tree.readFile("data/Trash/files/thumbs.db"), "first");
    EXPECT_EQ(tree.readFile("data/Trash/files/thumbs.db.2"), "second");
    // The number is added only to the names inside the trash; Path keeps the original name, which
    // is what a restore needs. The newline in the search pins the end of that line.
    EXPECT_NE(tree.readFile("data/Trash/info/thumbs.db.2.trashinfo").find("/b/thumbs.db\n"), std::string::npos);
}

TEST_F(Trash, ANameTakenInFilesWithoutItsInfoIsNeitherReplacedNorLeftWithAStrayInfo)
{
    // Only the files side is occupied, so a search for a free name that looked at info alone would
    // take thumbs.db. The move has to notice the clash, go on to thumbs.db.2 and leave no
    // thumbs.db.trashinfo behind.
    tree.writeFile("data/Trash/files/thumbs.db", "left by another program");
    const auto file = tree.writeFile("a/thumbs.db", "listed");

    ASSERT_TRUE(trash(file).trashed);

    EXPECT_EQ(tree.readFile("data/Trash/files/thumbs.db"), "left by another program");
    EXPECT_EQ(tree.readFile("data/Trash/files/thumbs.db.2"), "listed");
    EXPECT_EQ(testsupport::folderNames(tree.path("data/Trash/info")),
              std::vector<std::string>{"thumbs.db.2.trashinfo"});
}

TEST_F(Trash, AFileThatIsNoLongerTheListedOneStaysAndLeavesNoInfo)
{
    const auto file = tree.writeFile("a/thumbs.db", "listed");
    // Listed before the unlink, so it describes the old file. The fixture's trash() would list the
    // newcomer and move it.
    const platform::ListedFile listed = testsupport::listedAsScanned(file);
    ASSERT_EQ(::unlink(file.c_str()), 0);
    tree.writeFile("a/spacer", "keeps the old inode number in use");
    tree.writeFile("a/thumbs.db", "newcomer");

    const platform::TrashResult result = platform::moveListedFileToTrash(listed);

    EXPECT_FALSE(result.trashed);
    // `gone` stays false because something still exists at the path, even though it is not the
    // listed file.
    EXPECT_FALSE(result.gone);
    EXPECT_EQ(tree.readFile("a/thumbs.db"), "newcomer");
    EXPECT_EQ(testsupport::folderNames(tree.path("data/Trash/info")), std::vector<std::string>{});
}

// A filesystem of its own, mounted inside the tree; root only.
class TrashOnAnotherFilesystem : public Trash {
protected:
    // The mount gives usb a device number different from that of the home trash, so a plain rename
    // between them cannot work. Skipping here keeps the test body from running, but TearDown still
    // runs.
    void SetUp() override
    {
        top_ = tree.makeFolder("usb");
        if (::mount("kestrune-test", top_.c_str(), "tmpfs", 0, "size=8m,mode=0755") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << std::strerror(errno);
        mounted_ = true;
    }
    // Runs before the tree is destroyed, so the mount is detached first. `mounted_` keeps a
    // skipped test from unmounting anything, and MNT_DETACH works even while the filesystem is
    // busy.
    void TearDown() override
    {
        if (mounted_)
            ::umount2(top_.c_str(), MNT_DETACH);
    }
    std::string top_;
    bool mounted_ = false;
    const std::string uid_ = std::to_string(::getuid());
};

TEST_F(TrashOnAnotherFilesystem, GoesToTheTopDirectorysOwnTrashWithARelativePath)
{
    const auto file = tree.writeFile("usb/photos/Thumbs.db", "cache");

    const platform::TrashResult result = trash(file);

    ASSERT_TRUE(result.trashed) << platform::errorText(result.error);
    EXPECT_EQ(tree.readFile("usb/.Trash-" + uid_ + "/files/Thumbs.db"), "cache");
    // Comparing with 0 requires the info to start with this text. Path is relative to the mount
    // point, so it reads photos/Thumbs.db without the usb folder.
    EXPECT_EQ(
        tree.readFile("usb/.Trash-" + uid_ + "/info/Thumbs.db.trashinfo").find("[Trash Info]\nPath=photos/Thumbs.db\n"),
        0u);
    EXPECT_FALSE(exists(tree.path("data/Trash/files/Thumbs.db")));
}

TEST_F(TrashOnAnotherFilesystem, AStickySharedTrashIsUsedAndOneWithoutTheStickyBitIsNot)
{
    const auto shared = tree.makeFolder("usb/.Trash");
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const auto first = tree.writeFile("usb/a/thumbs.db", "into the shared trash");
    ASSERT_TRUE(trash(first).trashed);
    EXPECT_EQ(tree.readFile("usb/.Trash/" + uid_ + "/files/thumbs.db"), "into the shared trash");

    // Only the sticky bit changes between the two moves, so it alone decides the trash. The second
    // file keeps the plain name thumbs.db because it lands in a different trash.
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    const auto second = tree.writeFile("usb/b/thumbs.db", "not into an unsafe one");
    ASSERT_TRUE(trash(second).trashed);
    EXPECT_EQ(tree.readFile("usb/.Trash-" + uid_ + "/files/thumbs.db"), "not into an unsafe one");
}

// A $uid folder in the shared trash that another user made, or that others
// may write in, would hand the user's files to them: it is passed over for
// the user's own .Trash-$uid.
struct ForeignUserFolder {
    const char *name;
    bool ownedByNobody; // else by the user
    mode_t mode;
};

class SharedTrashUserFolder : public TrashOnAnotherFilesystem,
                              public ::testing::WithParamInterface<ForeignUserFolder> {};

TEST_P(SharedTrashUserFolder, IsNotUsedUnlessItIsTheUsersOwnAndPrivate)
{
    // The shared trash itself is acceptable here, as in the sticky test, so only the owner and
    // mode of the user's folder can rule it out.
    const auto shared = tree.makeFolder("usb/.Trash");
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const auto userFolder = tree.makeFolder("usb/.Trash/" + uid_);
    const uid_t owner = GetParam().ownedByNobody ? 65534 : ::getuid();
    if (owner != ::getuid() && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folder to another user";
    // A group of -1 leaves the group unchanged.
    ASSERT_EQ(::chown(userFolder.c_str(), owner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(userFolder.c_str(), GetParam().mode), 0);
    const auto file = tree.writeFile("usb/a/thumbs.db", "cache");

    ASSERT_TRUE(trash(file).trashed);

    // Empty means that not even the files and info subfolders were created in the rejected folder.
    EXPECT_EQ(testsupport::folderNames(userFolder), std::vector<std::string>{});
    EXPECT_EQ(tree.readFile("usb/.Trash-" + uid_ + "/files/thumbs.db"), "cache");
}

// The 0700 case fails on ownership alone, and the last two on mode alone. Root can write in all of
// these folders, so a failed write would not rule them out: owner and mode have to be checked.
INSTANTIATE_TEST_SUITE_P(, SharedTrashUserFolder,
                         ::testing::Values(ForeignUserFolder{"OwnedByNobody", true, 0777},
                                           ForeignUserFolder{"OwnedByNobodyPrivate", true, 0700},
                                           ForeignUserFolder{"OwnButWritableByAll", false, 0777},
                                           ForeignUserFolder{"OwnButWritableByTheGroup", false, 0770}),
                         [](const auto &param) { return std::string(param.param.name); });

TEST_F(TrashOnAnotherFilesystem, ALinkInPlaceOfTheSharedTrashIsNotFollowed)
{
    const auto elsewhere = tree.makeFolder("usb/elsewhere");
    // The link's target has the mode of an acceptable shared trash, so a check that followed the
    // link would accept it. Only looking at the link itself rules it out.
    ASSERT_EQ(::chmod(elsewhere.c_str(), 01777), 0);
    tree.makeLink("usb/.Trash", "elsewhere");
    const auto file = tree.writeFile("usb/a/thumbs.db", "cache");

    ASSERT_TRUE(trash(file).trashed);

    EXPECT_EQ(testsupport::folderNames(elsewhere), std::vector<std::string>{});
    EXPECT_TRUE(exists(tree.path("usb/.Trash-" + uid_ + "/files/thumbs.db")));
}

} // namespace
