// The places of TForm1's controls in pixels at 96 dpi.
#include "win32/ControlIds.h"
#include "win32/Unit1.h"

namespace win32 {

const std::vector<ControlPlace> &Form1Places()
{
    static const std::vector<ControlPlace> places = {
        // The header band and the tabs, on the window.
        {IDC_Image1, -1, 0, 0, 769, 66},
        {IDC_Image3, -1, 17, 10, 49, 49},
        {IDC_Image2, -1, 530, 23, 61, 24},
        {IDC_Label2, -1, 614, 27, 124, 13},
        {IDC_Bevel1, -1, 0, 66, 769, 2},
        {IDC_PageControl1, -1, 17, 86, 737, 369},
        // Scanner.
        {IDC_Label1, 0, 15, 20, 200, 13},
        {IDC_Edit1, 0, 15, 39, 412, 24},
        {IDC_Button1, 0, 433, 38, 25, 26},
        {IDC_btnScan, 0, 464, 38, 122, 26},
        {IDC_btnStop, 0, 592, 38, 122, 26},
        {IDC_ListView1, 0, 16, 79, 697, 202},
        {IDC_btnDelete, 0, 15, 294, 130, 26},
        // Settings.
        {IDC_CheckBox1, 1, 16, 24, 560, 17},
        {IDC_CheckBox2, 1, 16, 48, 560, 17},
        {IDC_cbxNotifyOnNewVersion, 1, 16, 72, 560, 17},
        {IDC_CheckBox3, 1, 16, 96, 560, 17},
        // Language: the height includes the open list.
        {IDC_cbLang, 2, 16, 26, 169, 200},
    };
    return places;
}

} // namespace win32
