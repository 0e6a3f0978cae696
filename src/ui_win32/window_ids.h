#pragma once
// The Windows window's resource, control and command identifiers, shared by
// the resource script, the window and the tests that drive it by messages.
// Plain macros: the resource compiler reads this file too.

#define QUEN_WINDOW_CLASS L"QuenBSLWindow"

// Another program cannot read a window's menu everywhere (wine keeps menus
// per process), so the window answers this registered message about its
// own menu: wParam a command below; the answer 0 when the item is not in
// the menu, else QUEN_ITEM_SHOWN with QUEN_ITEM_ENABLED and QUEN_ITEM_CHECKED.
#define QUEN_MENU_STATE_MESSAGE L"QuenBSL.MenuItemState"
#define QUEN_ITEM_SHOWN 1
#define QUEN_ITEM_ENABLED 2
#define QUEN_ITEM_CHECKED 4

#define IDI_PROGRAM 1
#define IDA_WINDOW 2
#define QUEN_MANIFEST_ID 1

// Controls (GetDlgItem on the main window).
#define IDC_IMAGE1 101
#define IDC_USERTEXT1 102
#define IDC_USERTEXT2 103
#define IDC_LBLCONNECT 104
#define IDC_COMMLABEL 105
#define IDC_CBCOMMPORT 106
#define IDC_LABEL1 107
#define IDC_STATUSTEXT 108
#define IDC_STATUSBAR 109
#define IDC_NEWSN 110
#define IDC_NEWSNSTR 111
#define IDC_BTNCLOSE 2 /* IDCANCEL: Esc presses it */
#define IDC_BTNSTART 113

// Menu commands (WM_COMMAND).
#define IDM_OPENFIRMWAREFILE 201
#define IDM_UPDATEFIRMWARE 202
#define IDM_EXIT 203
#define IDM_VERBOSEERRORFILE 204
#define IDM_FORCEFINDALLCOMMPORTS 205
#define IDM_DONTERASEDATA 206
#define IDM_PROMPTFORSERIALNUMBER 207
#define IDM_SET 208
#define IDM_4TR 209
#define IDM_TXTM 210
#define IDM_HELP 211
#define IDM_ABOUT 212
