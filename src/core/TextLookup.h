#pragma once
// The texts of the current language: which language file is in use and the lookup of a text in it.

#include "platform/Paths.h"

#include <string>
#include <string_view>

namespace core {

// The full path of the current language file; empty until a language is
// chosen. Every window reads its texts through this one choice.
platform::NativePath CurrentLanguageFile();
void SetCurrentLanguageFile(platform::NativePath file);

// The text of a key in the [Language] section of the current language file
// (UTF-8), or `fallback` when there is no such file, no such key, or the file
// cannot be read.
std::string LanguageText(std::string_view key, std::string_view fallback);

} // namespace core
