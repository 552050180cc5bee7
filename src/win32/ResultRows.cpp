// The rows of the Windows result list: rows and paths packed in memory of their own, shared status texts.
#include "win32/ResultRows.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace win32 {

RowMemory::RowMemory(std::size_t bytes)
    : data_(static_cast<char *>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE)))
{
    // Pages are taken from the system as they are first written.
    if (data_ == nullptr)
        throw std::bad_alloc();
}

RowMemory::~RowMemory()
{
    if (data_ != nullptr)
        VirtualFree(data_, 0, MEM_RELEASE);
}

RowMemory::RowMemory(RowMemory &&other) noexcept
    : data_(other.data_)
{
    other.data_ = nullptr;
}

char *ResultRows::slot(std::size_t row) const
{
    return rowBlocks_[row / kRowsPerBlock].data() + row % kRowsPerBlock * sizeof(Row);
}

const ResultRows::Row &ResultRows::at(int row) const
{
    return *std::launder(reinterpret_cast<const Row *>(slot(static_cast<std::size_t>(row))));
}

ResultRows::Row &ResultRows::at(int row)
{
    return *std::launder(reinterpret_cast<Row *>(slot(static_cast<std::size_t>(row))));
}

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
    if (count_ == rowBlocks_.size() * kRowsPerBlock)
        rowBlocks_.emplace_back(kRowsPerBlock * sizeof(Row));
    new (slot(count_)) Row(row);
    ++count_;
}

void ResultRows::clear()
{
    rowBlocks_.clear();
    rowBlocks_.shrink_to_fit();
    count_ = 0;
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
    for (std::size_t row = 0; row < count_; ++row)
        at(static_cast<int>(row)).checked = checked;
}

const char *ResultRows::storedPath(std::string_view path)
{
    if (path.size() > freeInLastBlock_) {
        // A path longer than a block gets a block of its own.
        const std::size_t bytes = std::max(kBlockBytes, path.size());
        pathBlocks_.emplace_back(bytes);
        nextPath_ = pathBlocks_.back().data();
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
