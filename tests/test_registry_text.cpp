// The registry's text format and value codecs on bytes in memory: no file, no store, no window.

#include "text/RegistryText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

const std::string kHeader = "Windows Registry Editor Version 5.00\n\n";
const std::string kKeyLine = "[HKEY_CURRENT_USER\\Software\\Norvasel\\Kestrune]\n";

// What the parser refuses: whatever the store could not write back as it was
// read, so that a rewrite never loses or changes a value.
TEST(RegistryText, ParserRejectsWhatItCannotKeep)
{
    const std::string rejected[] = {
        "REGEDIT4\n" + kKeyLine,
        kKeyLine + "\"CheckBox1\"=dword:1\n",              // no header
        kHeader + "\"CheckBox1\"=dword:1\n",               // value outside a key
        kHeader + kKeyLine + "CheckBox1=1\n",              // not a value line
        kHeader + kKeyLine + "\"cbLang\"=\"English\n",     // unterminated text
        kHeader + kKeyLine + "\"cbLang\"=\"English\" x\n", // junk after the text
        kHeader + kKeyLine + "\"CheckBox1\"=dword:123456789\n",
        kHeader + kKeyLine + "\"CheckBox1\"=dword:xyz\n",
        kHeader + kKeyLine + "\"Binary\"=hex:01,,02\n",
        kHeader + kKeyLine + "\"Binary\"=hex:100\n",
        kHeader + kKeyLine + "\"Binary\"=hex(zz):01\n",
        kHeader + kKeyLine + "\"CheckBox1\"=-\n", // deletions
        "" + kHeader + "[-HKEY_CURRENT_USER\\Software\\Norvasel\\Kestrune]\n",
        kHeader + kKeyLine + "\"cbLa",                    // cut short
        kHeader + kKeyLine + "\"cbLang\"=\"\xC3\x28\"\n", // not UTF-8
        std::string("\x7F"
                    "ELF\x02\x01\x01\0\0\0",
                    10), // binary
        "\xFF\xFE"
        "W\0i\0n", // UTF-16 with an odd byte count
    };
    for (const std::string &bytes : rejected) {
        SCOPED_TRACE(bytes);
        EXPECT_FALSE(registry::parseRegistryFile(bytes));
    }
}

TEST(RegistryText, ValueCodecs)
{
    EXPECT_EQ(registry::dwordOf(registry::dwordData(0x01020304u)), 0x01020304u);
    EXPECT_EQ(registry::dwordData(1), std::string("\1\0\0\0", 4));
    EXPECT_EQ(registry::dwordOf(std::string("\1\0\0", 3)), std::nullopt) << "too short for a number";

    struct Case {
        std::string data;
        std::string text;
    };
    const Case texts[] = {
        {registry::stringData("Русский \U0001F600"), "Русский \U0001F600"},
        {std::string("E\0n\0\0\0G\0\0\0", 10), "En"}, // up to the first zero
        {std::string("A\0B", 3), "A"},                // odd last byte dropped
        {std::string("\0\xD8\x41\0", 4), "\xEF\xBF\xBD"
                                         "A"}, // lone surrogate
        {{}, {}},
    };
    for (const Case &c : texts)
        EXPECT_EQ(registry::textOf(c.data), c.text) << c.text;
}

// Hex lists wrap at 80 UTF-16 units, as regedit counts them: a name outside
// ASCII takes fewer units than bytes, and the wrap must not come early.
TEST(RegistryText, HexListsWrapByUtf16Units)
{
    registry::RegistryDocument document;
    const std::string name = "Ä\U0001F600"; // 2 + 4 bytes, 1 + 2 units
    document.findOrAdd("K").set({name, registry::kRegBinary, std::string(23, '\x11')});
    const std::string written = registry::formatRegistryFile(document);
    // "Ä😀"=hex: is 10 units (13 bytes): with the last piece the line ends at
    // column 78, where a count in bytes would reach 81 and wrap.
    std::string pieces;
    for (int i = 0; i < 22; ++i)
        pieces += "11,";
    EXPECT_EQ(written, kHeader + "[K]\n\"" + name + "\"=hex:" + pieces + "11\n\n");
    EXPECT_EQ(registry::parseRegistryFile(written), document);
}

// Hand-edited lines may carry Unicode blanks (a no-break space) around their
// parts; names match without regard to case beyond ASCII.
TEST(RegistryText, UnicodeBlanksAndCase)
{
    const auto document = registry::parseRegistryFile(kHeader + "\xC2\xA0" + kKeyLine +
                                                      "\"Größe\"\xE2\x80\x83=\xC2\xA0"
                                                      "dword:1\n");
    ASSERT_TRUE(document);
    const registry::RegistryKey *key = document->find("hkey_current_user\\software\\norvasel\\KESTRUNE");
    ASSERT_NE(key, nullptr);
    ASSERT_NE(key->find("GRÖßE"), nullptr);
    EXPECT_EQ(key->find("GRÖßE")->data, registry::dwordData(1));
    EXPECT_FALSE(registry::isWritableValueName("bad\xFF"));
    EXPECT_FALSE(registry::isWritableValueName(std::string_view("a\0b", 3)));
}

} // namespace
