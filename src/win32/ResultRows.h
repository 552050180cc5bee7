// The rows of the Windows result list, kept by the window for its virtual list view: path, identities, size, status,
// check.
#pragma once

#include "platform/FileIdentity.h"
#include "platform/Paths.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace win32 {

// The list view asks for what it shows (LVS_OWNERDATA): the rows live here,
// one per found file in the order found, never sorted, and nothing of them is
// copied into the control. A row keeps the size rather than its text; rows
// that share a status text share one copy of it; the paths are packed one
// after another into large blocks. A list of 100,000 rows so takes some 80
// bytes a row beside its path's bytes.
class ResultRows {
public:
    ResultRows() = default;
    ResultRows(const ResultRows &) = delete;
    ResultRows &operator=(const ResultRows &) = delete;

    void append(const platform::ListedFile &file, std::uint64_t size, std::string_view status, bool checked);
    // Empties the list and gives its memory back.
    void clear();

    [[nodiscard]] int count() const { return static_cast<int>(rows_.size()); }
    [[nodiscard]] std::string_view path(int row) const;
    [[nodiscard]] platform::ListedFile listedFile(int row) const;
    [[nodiscard]] std::uint64_t size(int row) const { return at(row).size; }
    [[nodiscard]] const std::string &status(int row) const { return statuses_[at(row).status]; }
    void setStatus(int row, std::string_view status);
    [[nodiscard]] bool isChecked(int row) const { return at(row).checked; }
    void setChecked(int row, bool checked) { at(row).checked = checked; }
    void setAllChecked(bool checked);

private:
    struct Row {
        const char *path = nullptr; // in one of pathBlocks_
        std::uint32_t pathLength = 0;
        std::uint32_t status = 0; // index into statuses_
        std::uint64_t size = 0;
        platform::FileIdentity folder;
        platform::FileIdentity file;
        std::uint64_t fileChanged = 0;
        bool checked = false;
    };
    const Row &at(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    Row &at(int row) { return rows_[static_cast<std::size_t>(row)]; }
    const char *storedPath(std::string_view path);
    std::uint32_t statusIndex(std::string_view status);

    // A deque grows without moving its rows or keeping spare room for half
    // of them.
    std::deque<Row> rows_;
    std::vector<std::unique_ptr<char[]>> pathBlocks_;
    char *nextPath_ = nullptr; // the free part of the last block
    std::size_t freeInLastBlock_ = 0;
    // The few different status texts ("Ready...", "Deleted!", ... in the
    // languages used since the list was emptied).
    std::vector<std::string> statuses_;
};

} // namespace win32
