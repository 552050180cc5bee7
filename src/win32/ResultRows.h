// The rows of the Windows result list, kept by the window for its virtual list view: path, identities, size, status,
// check.
#pragma once

#include "platform/FileIdentity.h"
#include "platform/Paths.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace win32 {

// Memory of the rows' own, mapped from the system (VirtualAlloc) apart from
// the program's heap, and given back whole when the object goes. Rows kept in
// the heap would sit among the scan's passing allocations (its listings, its
// paths), and every heap segment holding one row would stay resident with all
// the freed listings around it: under Wine a list of 100,000 rows so held
// some 550 bytes a row where the rows take 190.
class RowMemory {
public:
    explicit RowMemory(std::size_t bytes);
    ~RowMemory();
    RowMemory(RowMemory &&other) noexcept;
    RowMemory &operator=(RowMemory &&other) = delete;
    RowMemory(const RowMemory &) = delete;
    RowMemory &operator=(const RowMemory &) = delete;

    [[nodiscard]] char *data() const { return data_; }

private:
    char *data_;
};

// The list view asks for what it shows (LVS_OWNERDATA): the rows live here,
// one per found file in the order found, never sorted, and nothing of them is
// copied into the control. A row keeps the size rather than its text; rows
// that share a status text share one copy of it; the rows and their paths
// are packed one after another into blocks of RowMemory. A list of 100,000
// rows so takes some 105 bytes a row beside its path's bytes.
class ResultRows {
public:
    ResultRows() = default;
    ResultRows(const ResultRows &) = delete;
    ResultRows &operator=(const ResultRows &) = delete;

    void append(const platform::ListedFile &file, std::uint64_t size, std::string_view status, bool checked);
    // Empties the list and gives its memory back.
    void clear();

    [[nodiscard]] int count() const { return static_cast<int>(count_); }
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
    // Rows are placed in raw blocks and never destroyed one by one.
    static_assert(std::is_trivially_copyable_v<Row> && std::is_trivially_destructible_v<Row>);
    static constexpr std::size_t kBlockBytes = 1024 * 1024;
    static constexpr std::size_t kRowsPerBlock = kBlockBytes / sizeof(Row);

    // Where the row is, or goes, in its block.
    [[nodiscard]] char *slot(std::size_t row) const;
    const Row &at(int row) const;
    Row &at(int row);
    const char *storedPath(std::string_view path);
    std::uint32_t statusIndex(std::string_view status);

    // Blocks of kRowsPerBlock rows: they grow without moving a row or
    // keeping spare room for half of them.
    std::vector<RowMemory> rowBlocks_;
    std::size_t count_ = 0;
    std::vector<RowMemory> pathBlocks_;
    char *nextPath_ = nullptr; // the free part of the last block
    std::size_t freeInLastBlock_ = 0;
    // The few different status texts ("Ready...", "Deleted!", ... in the
    // languages used since the list was emptied).
    std::vector<std::string> statuses_;
};

} // namespace win32
