// The program's version block read back on Windows: GetFileVersionStr of a program file and of the running program.

#include "support/TestSupport.h"
#include "support/WindowsTestSupport.h"

#include "core/uFunctions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VersionResource, IsReadBackFromTheProgramFile)
{
    wchar_t own[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH + 1);
    const std::string ownPath = platform::win32::utf8FromWide(std::wstring(own, length));

    EXPECT_EQ(GetFileVersionStr(ownPath), KESTRUNE_VERSION_TEXT);
    EXPECT_EQ(RunningProgramVersion(), KESTRUNE_VERSION_TEXT);

    // A copy of the program carries the same block; files without one give a
    // single space.
    const testsupport::TempTree tree;
    const std::string copy = tree.path("copy of program.exe");
    ASSERT_TRUE(CopyFileW(own, platform::win32::wideFromUtf8(copy).c_str(), TRUE));
    EXPECT_EQ(GetFileVersionStr(copy), KESTRUNE_VERSION_TEXT);
    EXPECT_EQ(GetFileVersionStr(tree.writeFile("version.ini", "Version=1.2.0.0\r\n")), " ");
    EXPECT_EQ(GetFileVersionStr(tree.path("missing.exe")), " ");
}

} // namespace
