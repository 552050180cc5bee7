#pragma once
// The main window's fixed geometry, which every front end gives it: its client area, the tabs and the list's columns.

#include <array>

// Sizes in pixels at 96 dpi; a front end on a screen of another dpi scales
// them.
namespace app {

// The columns of the result list, in their order.
enum class ListColumn { File = 0, Size = 1, Status = 2 };
inline constexpr int kListColumnCount = 3;

// The client area below the menu: fixed, neither resized nor maximised.
inline constexpr int kForm1ClientWidth = 769;
inline constexpr int kForm1ClientHeight = 473;

// The height of the three tabs.
inline constexpr int kTabHeight = 23;

// The result list's column widths, in the order of ListColumn.
inline constexpr std::array<int, kListColumnCount> kListColumnWidths = {453, 110, 130};

} // namespace app
