// What one walk remembers per device, the same for both backends: the filesystem type and the way to the DOS bits.

#include "platform/FolderListing.h"

#include <algorithm>

namespace platform {
namespace {

template <typename Value>
std::optional<Value> foundFor(const std::vector<std::pair<std::uint64_t, Value>> &known, std::uint64_t device)
{
    const auto found =
        std::find_if(known.begin(), known.end(), [device](const auto &entry) { return entry.first == device; });
    if (found == known.end())
        return std::nullopt;
    return found->second;
}

} // namespace

std::optional<long> FilesystemTypeCache::find(std::uint64_t device) const
{
    return foundFor(known_, device);
}

void FilesystemTypeCache::remember(std::uint64_t device, long type)
{
    // Appends without looking for the device, and find() returns the first match, so call find()
    // first, as filesystemTypeOf does.
    known_.emplace_back(device, type);
}

std::optional<int> FilesystemTypeCache::findDosMethod(std::uint64_t device) const
{
    return foundFor(dosMethods_, device);
}

void FilesystemTypeCache::rememberDosMethod(std::uint64_t device, int method)
{
    dosMethods_.emplace_back(device, method);
}

} // namespace platform
