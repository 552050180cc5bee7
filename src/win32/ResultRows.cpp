// The rows of the Windows result list: packed paths, shared status texts.
#include "win32/ResultRows.h"

#include <algorithm>
#include <cstring>

namespace win32 {
namespace {

// Paths are packed into blocks of this size; a longer path gets a block of
// its own.
constexpr std::size_t kPathBlockBytes = 256 * 1024;

} // namespace

void ResultRows::append(const platform::ListedFile &file, std::uint64_t size, std::string_view status, bool checked)
{
    Row row;
    row.path = storedPath(file.path);
    row.pathLength = static_cast<std::uint32_t>(file.path.size());
    row.status = statusIndex(status);
    row.size = size;
    row.folder = file.folder;
    row.file = file.file;
    row.fileChanged = file.fileChanged;
    row.checked = checked;
    rows_.push_back(row);
}

void ResultRows::clear()
{
    std::deque<Row>().swap(rows_);
    pathBlocks_.clear();
    pathBlocks_.shrink_to_fit();
    nextPath_ = nullptr;
    freeInLastBlock_ = 0;
    statuses_.clear();
}

std::string_view ResultRows::path(int row) const
{
    const Row &entry = at(row);
    return {entry.path, entry.pathLength};
}

platform::ListedFile ResultRows::listedFile(int row) const
{
    const Row &entry = at(row);
    return {platform::NativePath(entry.path, entry.pathLength), entry.folder, entry.file, entry.fileChanged};
}

void ResultRows::setStatus(int row, std::string_view status)
{
    at(row).status = statusIndex(status);
}

void ResultRows::setAllChecked(bool checked)
{
    for (Row &row : rows_)
        row.checked = checked;
}

const char *ResultRows::storedPath(std::string_view path)
{
    if (path.size() > freeInLastBlock_) {
        const std::size_t bytes = std::max(kPathBlockBytes, path.size());
        pathBlocks_.push_back(std::make_unique_for_overwrite<char[]>(bytes));
        nextPath_ = pathBlocks_.back().get();
        freeInLastBlock_ = bytes;
    }
    char *place = nextPath_;
    std::memcpy(place, path.data(), path.size());
    nextPath_ += path.size();
    freeInLastBlock_ -= path.size();
    return place;
}

std::uint32_t ResultRows::statusIndex(std::string_view status)
{
    // The latest texts are the likeliest: a scan adds "Ready..." over and
    // over, a Delete "Deleted!" or "Failed to delete...".
    for (std::size_t index = statuses_.size(); index-- > 0;) {
        if (statuses_[index] == status)
            return static_cast<std::uint32_t>(index);
    }
    statuses_.emplace_back(status);
    return static_cast<std::uint32_t>(statuses_.size() - 1);
}

} // namespace win32
