// The current language file and the lookup of a text in it.
#include "core/TextLookup.h"

#include "platform/ProfileReader.h"

#include <mutex>
#include <utility>

namespace core {

namespace {

// Read by the windows only, but kept behind a lock: the lookup is cheap and
// a future reader on another thread must not see half of a path.
struct CurrentLanguage {
    std::mutex lock;
    platform::NativePath file;
};

CurrentLanguage &currentLanguage()
{
    static CurrentLanguage language;
    return language;
}

} // namespace

platform::NativePath CurrentLanguageFile()
{
    CurrentLanguage &language = currentLanguage();
    const std::lock_guard guard(language.lock);
    return language.file;
}

void SetCurrentLanguageFile(platform::NativePath file)
{
    CurrentLanguage &language = currentLanguage();
    const std::lock_guard guard(language.lock);
    language.file = std::move(file);
}

std::string LanguageText(std::string_view key, std::string_view fallback)
{
    const platform::NativePath file = CurrentLanguageFile();
    if (file.empty())
        return std::string(fallback);
    return platform::readProfileString(file, "Language", key).value_or(std::string(fallback));
}

} // namespace core
