#pragma once
// Opening files and folders by name with CreateFileW, and what GetFileInformationByHandle tells of them.

#include "platform/FileIdentity.h"
#include "platform/SystemError.h"
#include "platform/UniqueHandle.h"

#include <cstdint>
#include <optional>
#include <string>

// Used inside the Windows backend only.
namespace platform::win32 {

// What an open handle is: its identity (volume serial number and file
// index), its attributes and its number of names.
struct HandleFacts {
    FileIdentity identity;
    std::uint32_t attributes = 0;
    std::uint32_t links = 0;
    bool isFolder() const;
    bool isLink() const; // a symbolic link or junction itself
};
std::optional<HandleFacts> factsOf(NativeHandle handle);

struct OpenedEntry {
    UniqueHandle handle;
    SystemError error;
};

// Opens the entry at a \\?\ path only to read its attributes, a link or
// junction itself rather than its target. Every sharing is granted, so no
// other program is kept from anything, and no sharing is asked, so a file
// another program holds without sharing is still reached.
OpenedEntry openEntryItself(const std::wstring &path);

} // namespace platform::win32
