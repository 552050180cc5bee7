// The language files of a folder and the names they are shown by.
#include "core/LanguageList.h"

#include "platform/FolderListing.h"

#include <string_view>

namespace core {

namespace {

bool hasIniExtension(std::string_view name)
{
    static constexpr std::string_view kExtension = ".ini";
    if (name.size() < kExtension.size())
        return false;
    const std::string_view tail = name.substr(name.size() - kExtension.size());
    for (std::size_t i = 0; i < kExtension.size(); ++i) {
        const char c = tail[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != kExtension[i])
            return false;
    }
    return true;
}

} // namespace

platform::NativePath FileBaseName(const platform::NativePath &path)
{
    // Only '/' separates folders here: ':' is an ordinary character in a
    // file name, and cutting at it would point at a file that does not exist.
    const auto slash = path.rfind('/');
    platform::NativePath name = slash == platform::NativePath::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot != platform::NativePath::npos)
        name.resize(dot);
    return name;
}

std::vector<LanguageFile> ListLanguageFiles(const platform::NativePath &folder)
{
    std::vector<LanguageFile> languages;
    if (!platform::folderExists(folder))
        return languages;
    const auto contents = platform::readFolder(platform::withTrailingSlash(folder), [](const std::string &) {
        return false; // sizes are not needed
    });
    if (!contents)
        return languages;
    for (const platform::FolderEntry &entry : contents->entries) {
        if (!entry.isFolder && hasIniExtension(entry.name))
            languages.push_back({FileBaseName(entry.name), entry.name});
    }
    return languages;
}

} // namespace core
