// The result list of the Windows main window: a virtual list view over the window's rows, check boxes included.
#include "win32/ResultListView.h"

#include "app/Form1Geometry.h"
#include "core/FileSizeText.h"
#include "platform/WideText.h"
#include "win32/Dpi.h"

#include <windowsx.h>

#include <algorithm>
#include <string_view>

namespace win32 {
namespace {

constexpr UINT_PTR kSubclassId = 1;
// The list's own timer that shows the rows found within the last frame.
constexpr UINT_PTR kPublishTimerId = 1;
// The shortest wait between two counts told to the control: rows are shown
// at most twenty times a second.
constexpr UINT kShowIntervalMilliseconds = 50;

// The state images of a list with check boxes: 1 unchecked, 2 checked.
constexpr UINT checkImage(bool checked)
{
    return INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
}

// The locale's decimal separator; its first character serves.
std::string decimalSeparator()
{
    wchar_t separator[8] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) <= 1)
        return ".";
    return platform::win32::utf8FromWide(std::wstring_view(separator, 1));
}

// Copies as much of the text as the control's buffer takes, always ended.
void copyInto(const std::wstring &text, LVITEMW &item)
{
    if (item.pszText == nullptr || item.cchTextMax <= 0)
        return;
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(item.cchTextMax - 1));
    std::copy_n(text.begin(), length, item.pszText);
    item.pszText[length] = L'\0';
}

} // namespace

ResultListView::~ResultListView()
{
    if (list_ != nullptr)
        RemoveWindowSubclass(list_, SubclassProc, kSubclassId);
}

void ResultListView::attach(HWND list)
{
    list_ = list;
    const DWORD extended =
        LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER | LVS_EX_FLATSB;
    SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
    // The check marks are the rows': the control asks for them.
    SendMessageW(list_, LVM_SETCALLBACKMASK, LVIS_STATEIMAGEMASK, 0);
    const wchar_t *captions[app::kListColumnCount] = {L"File", L"Size", L"Status"};
    for (int column = 0; column < app::kListColumnCount; ++column) {
        LVCOLUMNW info{};
        info.mask = LVCF_TEXT | LVCF_SUBITEM | LVCF_FMT;
        info.fmt = LVCFMT_LEFT;
        info.pszText = const_cast<wchar_t *>(captions[column]);
        info.iSubItem = column;
        SendMessageW(list_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&info));
    }
    SetWindowSubclass(list_, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

void ResultListView::append(const platform::ListedFile &file, std::uint64_t size, const std::string &status,
                            bool checked)
{
    rows_.append(file, size, status, checked);
    if (GetTickCount64() >= nextShowAt_)
        publishRows();
    else if (!publishPending_)
        publishPending_ =
            SetTimer(list_, kPublishTimerId, static_cast<UINT>(nextShowAt_ - GetTickCount64()), nullptr) != 0;
}

void ResultListView::publishRows()
{
    if (publishPending_) {
        KillTimer(list_, kPublishTimerId);
        publishPending_ = false;
    }
    if (static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0)) == rows_.count())
        return;
    // The new rows are painted where they show; the rows above stay as they
    // are, and the list does not scroll to them. The scroll bar is redrawn
    // for the new count, which takes 4 to 20 ms under Wine while a scan
    // keeps the system busy (a count told for every row made a scan of
    // 10,000 hits take 82 s in place of 4.5): the next count waits the
    // interval, and at least nine times as long as this one took.
    const ULONGLONG start = GetTickCount64();
    SendMessageW(list_, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows_.count()), LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
    const ULONGLONG end = GetTickCount64();
    nextShowAt_ = end + std::max<ULONGLONG>(kShowIntervalMilliseconds, 9 * (end - start));
}

void ResultListView::clear()
{
    rows_.clear();
    nextShowAt_ = 0;
    if (publishPending_) {
        KillTimer(list_, kPublishTimerId);
        publishPending_ = false;
    }
    SendMessageW(list_, LVM_SETITEMCOUNT, 0, 0);
    InvalidateRect(list_, nullptr, TRUE);
}

void ResultListView::setChecked(int row, bool checked)
{
    if (row == -1) {
        rows_.setAllChecked(checked);
        InvalidateRect(list_, nullptr, FALSE);
        return;
    }
    if (row < 0 || row >= rows_.count())
        return;
    rows_.setChecked(row, checked);
    redrawRow(row);
}

void ResultListView::setStatus(int row, const std::string &status)
{
    if (row < 0 || row >= rows_.count())
        return;
    rows_.setStatus(row, status);
    redrawRow(row);
}

void ResultListView::setColumnCaption(int column, const std::string &caption)
{
    const std::wstring text = platform::win32::wideFromUtf8(caption);
    LVCOLUMNW info{};
    info.mask = LVCF_TEXT;
    info.pszText = const_cast<wchar_t *>(text.c_str());
    SendMessageW(list_, LVM_SETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&info));
}

void ResultListView::setColumnWidths(UINT dpi)
{
    for (int column = 0; column < app::kListColumnCount; ++column)
        SendMessageW(list_, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column),
                     scaledForDpi(app::kListColumnWidths[static_cast<std::size_t>(column)], dpi));
}

LRESULT ResultListView::onNotify(const NMHDR &header)
{
    switch (header.code) {
    case LVN_GETDISPINFOW:
        fillItem(reinterpret_cast<NMLVDISPINFOW *>(const_cast<NMHDR *>(&header))->item);
        return 0;
    case LVN_ODFINDITEMW:
        return findRow(*reinterpret_cast<const NMLVFINDITEMW *>(&header));
    default:
        return 0;
    }
}

void ResultListView::fillItem(LVITEMW &item) const
{
    if (item.iItem < 0 || item.iItem >= rows_.count())
        return;
    if ((item.mask & LVIF_TEXT) != 0)
        copyInto(cellText(item.iItem, item.iSubItem), item);
    if ((item.mask & LVIF_STATE) != 0 && (item.stateMask & LVIS_STATEIMAGEMASK) != 0) {
        item.state = (item.state & ~LVIS_STATEIMAGEMASK) | checkImage(rows_.isChecked(item.iItem));
    }
}

std::wstring ResultListView::cellText(int row, int column) const
{
    switch (column) {
    case 0:
        return platform::win32::wideFromUtf8(rows_.path(row));
    case 1:
        return platform::win32::wideFromUtf8(core::FormatFileSize(rows_.size(row), decimalSeparator()));
    case 2:
        return platform::win32::wideFromUtf8(rows_.status(row));
    default:
        return {};
    }
}

int ResultListView::findRow(const NMLVFINDITEMW &find) const
{
    // Typing in the list goes to the next row whose path begins with what
    // was typed (in any case), from the row the control names, wrapping.
    const LVFINDINFOW &wanted = find.lvfi;
    const int rows = rows_.count();
    if ((wanted.flags & (LVFI_STRING | LVFI_PARTIAL)) == 0 || wanted.psz == nullptr || rows == 0)
        return -1;
    const std::wstring_view text(wanted.psz);
    const bool partial = (wanted.flags & LVFI_PARTIAL) != 0;
    const int start = std::clamp(find.iStart, 0, rows);
    for (int step = 0; step < rows; ++step) {
        const int row = (start + step) % rows;
        if (row < start && (wanted.flags & LVFI_WRAP) == 0)
            break;
        const std::wstring path = platform::win32::wideFromUtf8(rows_.path(row));
        if (partial ? path.size() < text.size() : path.size() != text.size())
            continue;
        if (CompareStringOrdinal(path.data(), static_cast<int>(text.size()), text.data(), static_cast<int>(text.size()),
                                 TRUE) == CSTR_EQUAL)
            return row;
    }
    return -1;
}

void ResultListView::toggle(int row)
{
    if (row >= 0 && row < rows_.count())
        setChecked(row, !rows_.isChecked(row));
}

void ResultListView::redrawRow(int row) const
{
    SendMessageW(list_, LVM_REDRAWITEMS, static_cast<WPARAM>(row), row);
}

LRESULT CALLBACK ResultListView::SubclassProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR /*id*/,
                                              DWORD_PTR data)
{
    auto &self = *reinterpret_cast<ResultListView *>(data);
    switch (message) {
    case LVM_SETITEMSTATE: {
        // The check mark goes to the row (-1: every row); what else is set
        // (selection, focus) is the control's.
        LVITEMW item = *reinterpret_cast<const LVITEMW *>(lParam);
        if ((item.stateMask & LVIS_STATEIMAGEMASK) == 0)
            break;
        const int row = static_cast<int>(wParam);
        if (row < -1 || row >= self.rows_.count())
            return FALSE;
        self.setChecked(row, (item.state & LVIS_STATEIMAGEMASK) == checkImage(true));
        item.stateMask &= ~LVIS_STATEIMAGEMASK;
        if (item.stateMask == 0)
            return TRUE;
        return DefSubclassProc(list, message, wParam, reinterpret_cast<LPARAM>(&item));
    }
    case LVM_GETITEMSTATE: {
        auto state = static_cast<UINT>(DefSubclassProc(list, message, wParam, lParam));
        const int row = static_cast<int>(wParam);
        if ((static_cast<UINT>(lParam) & LVIS_STATEIMAGEMASK) != 0 && row >= 0 && row < self.rows_.count())
            state = (state & ~LVIS_STATEIMAGEMASK) | checkImage(self.rows_.isChecked(row));
        return static_cast<LRESULT>(state);
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // A click on a row's box toggles its check mark, as a list that
        // keeps its rows itself does; the control goes on with the click.
        LVHITTESTINFO hit{};
        hit.pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const auto row = static_cast<int>(DefSubclassProc(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        if (row >= 0 && (hit.flags & LVHT_ONITEMSTATEICON) != 0)
            self.toggle(row);
        break;
    }
    case WM_KEYDOWN:
        // The space bar toggles the focused row's check mark.
        if (wParam == VK_SPACE)
            self.toggle(
                static_cast<int>(DefSubclassProc(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)));
        break;
    case WM_TIMER:
        if (wParam != kPublishTimerId)
            break;
        self.publishRows();
        return 0;
    case WM_NCDESTROY:
        RemoveWindowSubclass(list, SubclassProc, kSubclassId);
        self.list_ = nullptr;
        break;
    default:
        break;
    }
    return DefSubclassProc(list, message, wParam, lParam);
}

} // namespace win32
