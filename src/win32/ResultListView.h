// The result list of the Windows main window: a virtual list view that asks the window's rows for what it shows.
#pragma once

#include "platform/FileIdentity.h"
#include "win32/ResultRows.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <optional>
#include <string>

namespace win32 {

// ListView1 as a virtual list view (LVS_OWNERDATA): the control keeps only
// the number of rows, the selection and the focus; every text and check mark
// comes from the rows here when the control asks for it (LVN_GETDISPINFO).
// Appending a row sets the new count (LVM_SETITEMCOUNT) without scrolling and
// without repainting the rows already shown, so a row costs the same whether
// the list holds ten rows or a hundred thousand. A row is shown at once, or,
// when the list was told of a row less than 50 ms ago, at the end of those
// 50 ms with every other row found meanwhile: each count redraws the scroll
// bar, which under Wine costs more than finding a row. Where telling the
// count is slower still, the wait grows with it.
//
// The check boxes are state images drawn from each row's own check state.
// A click on a row's box and the space bar toggle it, as in a list that keeps
// its rows itself; so do LVM_SETITEMSTATE and LVM_GETITEMSTATE with
// LVIS_STATEIMAGEMASK, which the control is made to answer from the rows.
class ResultListView {
public:
    ResultListView() = default;
    ~ResultListView();
    ResultListView(const ResultListView &) = delete;
    ResultListView &operator=(const ResultListView &) = delete;

    // Takes the list view of the dialog template (LVS_OWNERDATA among its
    // styles): its extended styles, its three columns and the check marks'
    // answers.
    void attach(HWND list);
    [[nodiscard]] HWND handle() const { return list_; }

    void append(const platform::ListedFile &file, std::uint64_t size, const std::string &status, bool checked);
    // Tells the control of every appended row now.
    void publishRows();
    void clear();
    // Every appended row, whether the control was told of it yet or not.
    [[nodiscard]] int count() const { return rows_.count(); }
    [[nodiscard]] bool isChecked(int row) const { return rows_.isChecked(row); }
    // Row -1 is every row.
    void setChecked(int row, bool checked);
    [[nodiscard]] platform::ListedFile listedFile(int row) const { return rows_.listedFile(row); }
    void setStatus(int row, const std::string &status);
    void setColumnCaption(int column, const std::string &caption);
    // The columns' widths (453, 110, 130 at 96 dpi) at the dpi.
    void setColumnWidths(UINT dpi);

    // A notification from the list view; the result is the notification's.
    LRESULT onNotify(const NMHDR &header);

private:
    static LRESULT CALLBACK SubclassProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR self);
    void fillItem(LVITEMW &item) const;
    [[nodiscard]] int findRow(const NMLVFINDITEMW &find) const;
    void toggle(int row);
    void redrawRow(int row) const;
    [[nodiscard]] std::wstring cellText(int row, int column) const;

    HWND list_ = nullptr;
    ResultRows rows_;
    ULONGLONG nextShowAt_ = 0; // when the control may next be told of new rows
    bool publishPending_ = false;
};

} // namespace win32
