#pragma once
// The settings file's text format (the Windows registry export) and the codecs of the values it holds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The program's settings live in one file in the Windows registry export
// format ("Windows Registry Editor Version 5.00"), so that the values keep
// their registry types and a user can read and edit them as on Windows:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Norvasel\Kestrune]
//   "CheckBox1"=dword:00000001
//   "cbLang"="English"
//
// The file is written as UTF-8 without a byte-order mark and with LF line
// ends; UTF-16 with a byte-order mark (as regedit writes it), UTF-8 with a
// mark, and CRLF line ends are read as well. Everything here works on bytes
// in memory; reading and writing the file is the store's business.
namespace registry {

// Registry value types, by the numbers the registry gives them.
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;
inline constexpr std::uint32_t kRegQword = 11;

// A named value as the registry holds it: its type and its raw bytes, texts
// in UTF-16LE with their terminating zero. Data of any type is kept byte for
// byte, whether or not the program understands it.
struct RegistryValue {
    std::string name; // UTF-8; empty for the key's default value, written "@"
    std::uint32_t type = kRegNone;
    std::string data;

    friend bool operator==(const RegistryValue &, const RegistryValue &) = default;
};

struct RegistryKey {
    std::string path; // UTF-8, from the root on: "HKEY_CURRENT_USER\Software\Norvasel\Kestrune"
    std::vector<RegistryValue> values;

    // Value names are compared without regard to case, as the registry does.
    [[nodiscard]] const RegistryValue *find(std::string_view name) const;
    // Replaces the value of that name (keeping the stored spelling of the
    // name), or adds it at the end.
    void set(RegistryValue value);

    friend bool operator==(const RegistryKey &, const RegistryKey &) = default;
};

struct RegistryDocument {
    std::vector<RegistryKey> keys; // in file order

    // Key paths are compared without regard to case.
    [[nodiscard]] const RegistryKey *find(std::string_view path) const;
    RegistryKey &findOrAdd(std::string_view path);

    friend bool operator==(const RegistryDocument &, const RegistryDocument &) = default;
};

// Reads a store file. Blank lines, comment lines starting with ';', CRLF line
// ends and a missing last line end are accepted; sections of one key are
// merged and a later value replaces an earlier one of the same name. Empty
// input is an empty document. Anything else that does not fit the format (a
// missing or different header, a stray line, malformed data, deletion
// entries, bytes that are not text) gives nullopt: the caller must then keep
// the file as it is.
std::optional<RegistryDocument> parseRegistryFile(std::string_view bytes);

// The document as a store file (UTF-8, LF). Strings that the quoted form
// cannot carry exactly (no terminating zero, an embedded zero, a line break,
// an unpaired surrogate) and every type but REG_SZ and 4-byte REG_DWORD are
// written as hex lists, so that reading the file back gives the same bytes.
std::string formatRegistryFile(const RegistryDocument &document);

// True when formatRegistryFile can write a value of this name: valid UTF-8
// without a line break or a zero.
bool isWritableValueName(std::string_view name);

// --- Value codecs ------------------------------------------------------------

// REG_DWORD data: the number in 4 bytes, least significant first.
std::string dwordData(std::uint32_t number);
// The number in the first 4 bytes of `data`; nullopt when there are fewer.
std::optional<std::uint32_t> dwordOf(std::string_view data);

// REG_SZ data of UTF-8 text: UTF-16LE with a terminating zero.
std::string stringData(std::string_view utf8);
// The UTF-8 text of REG_SZ data, up to its first zero character; an odd last
// byte is dropped, and a surrogate without its partner becomes U+FFFD.
std::string textOf(std::string_view data);

} // namespace registry
