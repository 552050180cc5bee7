// The program's version block read back on Windows: GetFileVersionStr of a program file and of the running program,
// and the block's string table, translation and architecture.

#include "support/TestSupport.h"
#include "support/WindowsTestSupport.h"

#include "core/uFunctions.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The version block of the running test program, which carries the
// program's own (resources/windows/version.rc), as a file's reader sees it.
class VersionBlock : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t own[MAX_PATH + 1] = {};
        GetModuleFileNameW(nullptr, own, MAX_PATH + 1);
        DWORD ignored = 0;
        block_.resize(GetFileVersionInfoSizeW(own, &ignored));
        ASSERT_FALSE(block_.empty());
        ASSERT_TRUE(GetFileVersionInfoW(own, 0, static_cast<DWORD>(block_.size()), block_.data()));
    }

    // A value of the block; nothing when it is missing.
    std::optional<std::wstring> text(const std::wstring &path)
    {
        void *found = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(block_.data(), path.c_str(), &found, &length) || found == nullptr)
            return std::nullopt;
        std::wstring value(static_cast<const wchar_t *>(found), length);
        while (!value.empty() && value.back() == L'\0')
            value.pop_back();
        return value;
    }

    std::vector<BYTE> block_;
};

TEST_F(VersionBlock, HasOneStringTableInUsEnglishAndWindowsLatin1WithItsTranslationToMatch)
{
    void *found = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block_.data(), L"\\VarFileInfo\\Translation", &found, &length));
    ASSERT_EQ(length, 4u); // one language and code page pair
    const auto *pair = static_cast<const WORD *>(found);
    EXPECT_EQ(pair[0], 0x0409);
    EXPECT_EQ(pair[1], 1252);
    EXPECT_FALSE(text(L"\\StringFileInfo\\040904B0\\ProductName"));
}

struct StringValue {
    const wchar_t *name;
    const char *expected; // nullptr: the program's version
};

class VersionBlockStrings : public VersionBlock, public ::testing::WithParamInterface<StringValue> {};

TEST_P(VersionBlockStrings, CarriesTheValue)
{
    const std::wstring wanted = GetParam().expected != nullptr ? platform::win32::wideFromUtf8(GetParam().expected)
                                                               : platform::win32::wideFromUtf8(KESTRUNE_VERSION_TEXT);
    EXPECT_EQ(text(std::wstring(L"\\StringFileInfo\\040904E4\\") + GetParam().name), wanted);
}

INSTANTIATE_TEST_SUITE_P(
    Values, VersionBlockStrings,
    ::testing::Values(StringValue{L"Comments", "Kestrune"}, StringValue{L"CompanyName", "Norvasel"},
                      StringValue{L"FileDescription", "Kestrune"}, StringValue{L"ProductName", "Kestrune"},
                      StringValue{L"FileVersion", nullptr}, StringValue{L"ProductVersion", nullptr},
                      // The architecture the program is built for.
                      StringValue{L"Architecture", sizeof(void *) == 8 ? "x64" : "x86"}),
    [](const ::testing::TestParamInfo<StringValue> &row) { return platform::win32::utf8FromWide(row.param.name); });

TEST(VersionResource, IsReadBackFromTheProgramFile)
{
    wchar_t own[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH + 1);
    const std::string ownPath = platform::win32::utf8FromWide(std::wstring(own, length));

    EXPECT_EQ(core::GetFileVersionStr(ownPath), KESTRUNE_VERSION_TEXT);
    EXPECT_EQ(core::RunningProgramVersion(), KESTRUNE_VERSION_TEXT);

    // A copy of the program carries the same block; files without one give a
    // single space.
    const testsupport::TempTree tree;
    const std::string copy = tree.path("copy of program.exe");
    ASSERT_TRUE(CopyFileW(own, platform::win32::wideFromUtf8(copy).c_str(), TRUE));
    EXPECT_EQ(core::GetFileVersionStr(copy), KESTRUNE_VERSION_TEXT);
    EXPECT_EQ(core::GetFileVersionStr(tree.writeFile("version.ini", "Version=1.2.0.0\r\n")), " ");
    EXPECT_EQ(core::GetFileVersionStr(tree.path("missing.exe")), " ");
}

} // namespace
