// The registry functions of the Qt front end: QString names and texts carried to the store and back, errors raised.

#include "qt/RegistryCalls.h"
#include "support/StoreGuard.h"
#include "support/TestSupport.h"

#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {

const QString kKey = QStringLiteral("\\Software\\Norvasel\\Kestrune\\");
const std::string kStoreStart = "Windows Registry Editor Version 5.00\n\n"
                                "[HKEY_CURRENT_USER\\Software\\Norvasel\\Kestrune]\n";

std::optional<std::string> raisedBy(const std::function<void()> &call)
{
    try {
        call();
    } catch (const ERegistryException &error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

// Each test gets a settings store of its own.
class RegistryCalls : public ::testing::Test {
protected:
    testsupport::TempTree tree_;
    const testsupport::StoreGuard store_{tree_.path("config")};
};

// Texts and names go to the store in UTF-8 and come back as they were, a
// text up to its first zero.
TEST_F(RegistryCalls, TextsReadBackAsTheyWereWrittenUpToAZero)
{
    const QString texts[] = {
        QString(),
        QStringLiteral("C:\\Temp\\ \"quoted\" \\\\server"),
        QStringLiteral("Русский 日本語 \U0001F600"),
        QStringLiteral("two\r\nlines\tand a tab"),
    };
    for (const QString &text : texts) {
        RegWriteString(HKEY_CURRENT_USER, kKey, QStringLiteral("cbLang"), text);
        EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kKey, QStringLiteral("cbLang")), text);
    }
    RegWriteString(HKEY_CURRENT_USER, kKey, QStringLiteral("cbLang"),
                   QStringLiteral("Deutsch") + QChar(u'\0') + QStringLiteral("junk"));
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kKey, QStringLiteral("cbLang")), QStringLiteral("Deutsch"));
    RegWriteBool(HKEY_CURRENT_USER, kKey, QStringLiteral("Größe"), true);
    EXPECT_NE(store_.read().find("\"Größe\"=dword:00000001"), std::string::npos) << "names are stored in UTF-8";
}

// A value that exists but cannot be read or written as asked raises the
// error with the name as the caller spelled it; the message reaches the
// program's error box.
TEST_F(RegistryCalls, ErrorsAreRaisedWithTheirMessage)
{
    store_.write(kStoreStart + "\"CheckBox1\"=\"a\"\n\"CheckBox2\"=\"ab\"\n\"cbLang\"=dword:00000001\n");
    EXPECT_EQ(raisedBy([] { RegReadBool(HKEY_CURRENT_USER, kKey, QStringLiteral("checkbox1")); }),
              "Invalid data type for 'checkbox1'");
    EXPECT_EQ(raisedBy([] { RegReadBool(HKEY_CURRENT_USER, kKey, QStringLiteral("CheckBox2")); }),
              "Failed to get data for 'CheckBox2'");
    EXPECT_EQ(raisedBy([] { RegReadString(HKEY_CURRENT_USER, kKey, QStringLiteral("cbLang")); }),
              "Invalid data type for 'cbLang'");
    {
        const testsupport::FileSizeLimit limit(16);
        EXPECT_EQ(raisedBy([] {
                      RegWriteString(HKEY_CURRENT_USER, kKey, QStringLiteral("LastUpdateCheck"),
                                     QStringLiteral("01/02/2024 10:11:12"));
                  }),
                  "Failed to set data for 'LastUpdateCheck'");
    }
    EXPECT_EQ(raisedBy([] {
                  RaiseRegError(core::RegError{core::RegError::Kind::InvalidDataType, "cbLang", 0});
              }),
              "Invalid data type for 'cbLang'");
    EXPECT_EQ(raisedBy([] { RaiseRegError(std::nullopt); }), std::nullopt);
}

// A store that cannot be opened gives the defaults and raises nothing.
TEST_F(RegistryCalls, AnUnusableStoreGivesTheDefaultsWithoutRaising)
{
    tree_.makeFolder("config/Norvasel/Kestrune.reg");
    EXPECT_EQ(raisedBy([] {
                  RegWriteBool(HKEY_CURRENT_USER, kKey, QStringLiteral("CheckBox1"), true);
                  RegWriteString(HKEY_CURRENT_USER, kKey, QStringLiteral("cbLang"), QStringLiteral("Polski"));
                  EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, kKey, QStringLiteral("CheckBox1")));
                  EXPECT_FALSE(RegReadBool(HKEY_CURRENT_USER, kKey, QStringLiteral("CheckBox1")));
                  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kKey, QStringLiteral("cbLang")), QString());
              }),
              std::nullopt);
}

// A name with a surrogate without its partner has no UTF-8 form: no stored
// value has it, and a write of it fails as a write the store cannot carry,
// with the name as given.
TEST_F(RegistryCalls, ANameWithALoneSurrogateIsNeverWritten)
{
    RegWriteBool(HKEY_CURRENT_USER, kKey, QStringLiteral("CheckBox1"), true);
    const std::string before = store_.read();
    const QString loneSurrogateName = QStringLiteral("Check") + QChar(u'\xD800');
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, kKey, loneSurrogateName));
    EXPECT_EQ(raisedBy([&] { RegWriteBool(HKEY_CURRENT_USER, kKey, loneSurrogateName, true); }),
              "Failed to set data for '" + loneSurrogateName.toStdString() + "'");
    EXPECT_EQ(store_.read(), before);
    EXPECT_TRUE(RegReadBool(HKEY_CURRENT_USER, kKey, QStringLiteral("CheckBox1")));
}

} // namespace
