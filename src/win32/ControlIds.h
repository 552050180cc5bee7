// Resource and control identifiers of the Windows program's windows, shared by its .rc files and its code.
#pragma once

// The names are those of the form descriptions, so that a reader, a test or a
// screen-reader script finds a control by the name the Linux window gives it.

// Dialog templates.
#define IDD_Form1 100
#define IDD_TabSheet1 101
#define IDD_TabSheet2 102
#define IDD_TabSheet3 103
#define IDD_FrmUpdate2 110

// Menus.
#define IDR_MainMenu1 120
#define IDR_PopupMenu1 121

// Pictures. The logo and the button picture carry the part of the banner they
// are drawn over, so plain bitmap controls show them without transparency.
#define IDB_Image1 130
#define IDB_Image2 131
#define IDB_Image3 132

// Main window: header band.
#define IDC_Image1 1001
#define IDC_Image2 1002
#define IDC_Image3 1003
#define IDC_Label2 1004
#define IDC_Bevel1 1005
#define IDC_PageControl1 1006

// Scanner tab.
#define IDC_Label1 1101
#define IDC_Edit1 1102
#define IDC_Button1 1103
#define IDC_btnScan 1104
#define IDC_btnStop 1105
#define IDC_ListView1 1106
#define IDC_btnDelete 1107

// Settings tab.
#define IDC_CheckBox1 1201
#define IDC_CheckBox2 1202
#define IDC_cbxNotifyOnNewVersion 1203
#define IDC_CheckBox3 1204

// Language tab.
#define IDC_cbLang 1301

// Main menu.
#define IDM_Menu1 2001
#define IDM_Exit1 2002
#define IDM_Help1 2003
#define IDM_FollowusonFacebook1 2004
#define IDM_Visitourwebsite1 2005
#define IDM_Checkforupdates1 2006

// Context menu of the result list.
#define IDM_SelectAllItems1 2101
#define IDM_DeselectAllItems1 2102
#define IDM_Showfileinformation1 2103
#define IDM_Opencontainingfolder1 2104

// Update dialog.
#define IDC_Upd_Label1 3001
#define IDC_Upd_Label2 3002
#define IDC_Upd_Label3 3003
#define IDC_Upd_Label4 3004
#define IDC_Upd_Bevel1 3005
#define IDC_Upd_Panel1 3006
#define IDC_Upd_btnYes 3007
#define IDC_Upd_btnNo 3008

// Timers (SetTimer identifiers).
#define IDT_Form1_Timer1 1
#define IDT_FrmUpdate2_Timer1 2
#define IDT_Form1_SettingsRetry 3
