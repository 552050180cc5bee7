// The registry functions over the real registry of Windows: stored types, their errors, values from other programs.

// Before windows.h, whose HKEY_CURRENT_USER is a macro.
#include "core/Settings.h"
#include "core/uRegistryFunctions.h"

#include "platform/RegistryStore.h"
#include "support/WindowsTestSupport.h"
#include "text/RegistryText.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

namespace {

using core::sRegKey;

constexpr core::RegRoot kCurrentUser = core::RegRoot::CurrentUser;
using platform::win32::wideFromUtf8;

constexpr const wchar_t *kKeyBelowRoot = L"Software\\Norvasel\\Kestrune";

// Each test gets a current-user root of its own.
class Registry : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root_.valid()) << "HKEY_CURRENT_USER cannot be redirected"; }

    static bool keyExists()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kKeyBelowRoot, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    // Stores raw data of any type, as another program would.
    static void storeRaw(const std::string &name, DWORD type, const std::string &data)
    {
        HKEY key = nullptr;
        ASSERT_EQ(
            RegCreateKeyExW(HKEY_CURRENT_USER, kKeyBelowRoot, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(key, wideFromUtf8(name).c_str(), 0, type, reinterpret_cast<const BYTE *>(data.data()),
                                 static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    struct Stored {
        DWORD type = REG_NONE;
        std::string data;
    };
    static std::optional<Stored> storedRaw(const std::string &name)
    {
        Stored stored;
        DWORD size = 1024;
        stored.data.resize(size);
        if (RegGetValueW(HKEY_CURRENT_USER, kKeyBelowRoot, wideFromUtf8(name).c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                         &stored.type, stored.data.data(), &size) != ERROR_SUCCESS)
            return std::nullopt;
        stored.data.resize(size);
        return stored;
    }

    const wintest::PrivateRegistryRoot root_;
};

std::string utf16(const std::u16string &text)
{
    return {reinterpret_cast<const char *>(text.data()), text.size() * 2};
}

TEST_F(Registry, FirstExistenceTestCreatesTheEmptyKey)
{
    ASSERT_FALSE(keyExists());

    const auto exists = core::RegValueExists(kCurrentUser, sRegKey, "CheckBox1");

    EXPECT_FALSE(exists.value);
    EXPECT_FALSE(exists.error);
    EXPECT_TRUE(keyExists());
    EXPECT_EQ(core::RegReadString(kCurrentUser, sRegKey, "cbLang").value, "");
    EXPECT_FALSE(core::RegReadBool(kCurrentUser, sRegKey, "CheckBox1").value);
}

TEST_F(Registry, WrittenValuesReadBackWithTheirRegistryTypes)
{
    for (const std::string text : {"", "English", "C:\\Temp\\ \"quoted\"", "Русский 日本語 \U0001F600"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(core::RegWriteString(kCurrentUser, sRegKey, "cbLang", text).error);
        EXPECT_EQ(core::RegReadString(kCurrentUser, sRegKey, "cbLang").value, text);
    }
    for (const bool value : {true, false}) {
        EXPECT_FALSE(core::RegWriteBool(kCurrentUser, sRegKey, "CheckBox1", value).error);
        EXPECT_EQ(core::RegReadBool(kCurrentUser, sRegKey, "CheckBox1").value, value);
    }

    // What other programs see: a REG_DWORD of 4 bytes, and a REG_SZ with its
    // terminating zero.
    core::RegWriteBool(kCurrentUser, sRegKey, "CheckBox3", true);
    core::RegWriteString(kCurrentUser, sRegKey, "cbLang", "Polski");
    const auto boolean = storedRaw("CheckBox3");
    ASSERT_TRUE(boolean);
    EXPECT_EQ(boolean->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(boolean->data, std::string("\1\0\0\0", 4));
    const auto text = storedRaw("cbLang");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(text->data, utf16(u"Polski" + std::u16string(1, u'\0')));
    // The registry finds names without regard to case.
    EXPECT_TRUE(core::RegReadBool(kCurrentUser, sRegKey, "CHECKBOX3").value);
}

using Kind = core::RegError::Kind;

// Raw data stored by another program, and what reading it gives: a value, or
// an error (then `read` is not looked at).
template <typename T> struct StoredCase {
    const char *name;
    DWORD type;
    std::string data;
    T read;
    std::optional<Kind> error;
};
using StoredBooleanCase = StoredCase<bool>;
using StoredTextCase = StoredCase<std::string>;

template <typename T> std::string caseName(const ::testing::TestParamInfo<StoredCase<T>> &param)
{
    return param.param.name;
}

// A value stored by another program, read as a Boolean: a read of a 4-byte
// REG_DWORD, as on every system the program runs on.
class StoredBoolean : public Registry, public ::testing::WithParamInterface<StoredBooleanCase> {};

TEST_P(StoredBoolean, ReadsOrReportsAsTheCoreSays)
{
    const StoredBooleanCase &c = GetParam();
    storeRaw("CheckBox1", c.type, c.data);

    ASSERT_TRUE(core::RegValueExists(kCurrentUser, sRegKey, "CheckBox1").value);
    const auto read = core::RegReadBool(kCurrentUser, sRegKey, "CheckBox1");
    ASSERT_EQ(read.error.has_value(), c.error.has_value());
    if (c.error) {
        EXPECT_EQ(read.error->kind, *c.error);
        EXPECT_EQ(read.error->name, "CheckBox1");
    } else {
        EXPECT_EQ(read.value, c.read);
    }
}

INSTANTIATE_TEST_SUITE_P(
    , StoredBoolean,
    ::testing::Values(
        StoredBooleanCase{"DwordFive", REG_DWORD, std::string("\5\0\0\0", 4), true, std::nullopt},
        StoredBooleanCase{"DwordZero", REG_DWORD, std::string(4, '\0'), false, std::nullopt},
        // A one-character text fits the 4-byte read but has the wrong type; a
        // longer one does not fit at all.
        StoredBooleanCase{"StringOfOneCharacter", REG_SZ, utf16(u"a" + std::u16string(1, u'\0')), false,
                          Kind::InvalidDataType},
        StoredBooleanCase{"BinaryOfFourBytes", REG_BINARY, std::string("\1\0\0\0", 4), false, Kind::InvalidDataType},
        StoredBooleanCase{"LongerString", REG_SZ, utf16(u"ab" + std::u16string(1, u'\0')), false,
                          Kind::FailedToGetData},
        StoredBooleanCase{"Qword", REG_QWORD, std::string("\1\0\0\0\0\0\0\0", 8), false, Kind::FailedToGetData},
        StoredBooleanCase{"ShortDword", REG_DWORD, std::string("\1\0", 2), false, Kind::FailedToGetData}),
    caseName<bool>);

// A value stored by another program, read as a text: REG_SZ or
// REG_EXPAND_SZ, up to the first zero character.
class StoredText : public Registry, public ::testing::WithParamInterface<StoredTextCase> {};

TEST_P(StoredText, ReadsOrReportsAsTheCoreSays)
{
    const StoredTextCase &c = GetParam();
    storeRaw("cbLang", c.type, c.data);

    const auto read = core::RegReadString(kCurrentUser, sRegKey, "cbLang");
    ASSERT_EQ(read.error.has_value(), c.error.has_value());
    if (c.error) {
        EXPECT_EQ(read.error->kind, *c.error);
    }
    EXPECT_EQ(read.value, c.read);
}

INSTANTIATE_TEST_SUITE_P(
    , StoredText,
    ::testing::Values(
        StoredTextCase{"String", REG_SZ, utf16(u"English" + std::u16string(1, u'\0')), "English", std::nullopt},
        StoredTextCase{"ExpandString", REG_EXPAND_SZ, utf16(u"%HOME%" + std::u16string(1, u'\0')), "%HOME%",
                       std::nullopt},
        StoredTextCase{"EmbeddedZeroEndsTheText", REG_SZ, utf16(u"Deutsch" + std::u16string(1, u'\0') + u"junk"),
                       "Deutsch", std::nullopt},
        StoredTextCase{"NoTerminatingZero", REG_SZ, utf16(u"AB"), "AB", std::nullopt},
        StoredTextCase{"EmptyOfAnyType", REG_BINARY, "", "", std::nullopt},
        StoredTextCase{"Dword", REG_DWORD, std::string("\1\0\0\0", 4), "", Kind::InvalidDataType},
        StoredTextCase{"MultiString", REG_MULTI_SZ, utf16(u"a" + std::u16string(3, u'\0')), "", Kind::InvalidDataType}),
    caseName<std::string>);

// reg.exe is another program: it writes to the real registry, under the
// path this test's root stands for.
TEST_F(Registry, ValuesWrittenByRegExeAreReadWithTheirTypes)
{
    const std::string key = root_.realKeyPath("Software\\Norvasel\\Kestrune");
    ASSERT_EQ(wintest::runAndWait("reg.exe add \"" + key + "\" /v CheckBox2 /t REG_DWORD /d 5 /f"), 0);
    ASSERT_EQ(wintest::runAndWait("reg.exe add \"" + key + "\" /v CheckBox1 /t REG_SZ /d a /f"), 0);
    ASSERT_EQ(wintest::runAndWait("reg.exe add \"" + key + "\" /v cbLang /t REG_SZ /d Deutsch /f"), 0);

    EXPECT_TRUE(core::RegReadBool(kCurrentUser, sRegKey, "CheckBox2").value);
    const auto wrongType = core::RegReadBool(kCurrentUser, sRegKey, "CheckBox1");
    ASSERT_TRUE(wrongType.error);
    EXPECT_EQ(wrongType.error->message(), "Invalid data type for 'CheckBox1'");
    EXPECT_EQ(core::RegReadString(kCurrentUser, sRegKey, "cbLang").value, "Deutsch");
}

// The settings' loading at start-up over the real registry: a stored number
// other than 1 is taken and written back as 1; a value of the wrong type ends
// the loading there.
TEST_F(Registry, LoadingTheSettingsNormalisesAndStopsAtTheFirstError)
{
    storeRaw("CheckBox1", REG_DWORD, std::string("\5\0\0\0", 4));
    storeRaw("cbxNotifyOnNewVersion", REG_DWORD, std::string(4, '\0'));
    core::SettingsStore loaded(sRegKey);
    EXPECT_FALSE(loaded.load().error);
    EXPECT_TRUE(loaded.values().CheckBox1);
    EXPECT_FALSE(loaded.values().cbxNotifyOnNewVersion);
    EXPECT_EQ(storedRaw("CheckBox1")->data, std::string("\1\0\0\0", 4));
    EXPECT_EQ(storedRaw("cbxNotifyOnNewVersion")->data, std::string(4, '\0'));

    storeRaw("CheckBox1", REG_SZ, utf16(u"a" + std::u16string(1, u'\0')));
    storeRaw("CheckBox3", REG_DWORD, std::string("\1\0\0\0", 4));
    core::SettingsStore stopped(sRegKey);
    const auto result = stopped.load();
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->message(), "Invalid data type for 'CheckBox1'");
    EXPECT_EQ(stopped.values(), core::Settings{});
}

TEST_F(Registry, AFailedWriteCarriesTheWindowsErrorCode)
{
    auto key = platform::RegistryKeyHandle::open("HKEY_CURRENT_USER\\Software\\Norvasel\\Kestrune");
    ASSERT_TRUE(key);
    // The key goes while the handle is open; the write through it then fails.
    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Norvasel"), ERROR_SUCCESS);

    const platform::StoreWriteResult written =
        key->setValue(registry::RegistryValue{"CheckBox1", registry::kRegDword, registry::dwordData(1)});

    EXPECT_EQ(written.error, ERROR_KEY_DELETED);
}

TEST_F(Registry, OnlyTheCurrentUsersRootIsOpened)
{
    std::optional<platform::StoreBusy> busy = platform::StoreBusy{};
    EXPECT_FALSE(platform::RegistryKeyHandle::open("HKEY_LOCAL_MACHINE\\Software\\Norvasel\\Kestrune",
                                                   platform::kStoreLockWait, &busy));
    EXPECT_FALSE(busy) << "refused, not busy";
    EXPECT_TRUE(platform::RegistryKeyHandle::open("hkey_current_user\\Software\\Norvasel\\Kestrune"));
}

} // namespace
