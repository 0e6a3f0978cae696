// The menus. Win32 menus have no hidden items: a menu is built again from
// its items whenever one is shown or hidden, leaving the hidden ones out.

#include "ui_win32/win32_window.h"

#include "ui_win32/window_ids.h"

// Fills the item table and then makes the bar and its three popups. The table can be filled first
// because each item keeps the address of a popup member, not its handle, and that address is read
// only when rebuildMenus runs. Make all menus before the first rebuildMenus call.
void Win32Window::createMenus() {
    // The order here is the order on screen within each popup. The entries with id 0 (both Caption
    // entries and N3) become separators.
    menuItems_ = {
        {Control::OpenFirmwareFile1, IDM_OPENFIRMWAREFILE, L"&Open Firmware File...\tCtrl+O",
         &fileMenu_, true, false},
        {Control::UpdateFirmware1, IDM_UPDATEFIRMWARE, L"&Update Firmware\tCtrl+F", &fileMenu_},
        {Control::Caption, 0, L"", &fileMenu_},
        {Control::Exit1, IDM_EXIT, L"&Exit\tCtrl+Q", &fileMenu_},
        {Control::VerboseErrorFile1, IDM_VERBOSEERRORFILE, L"&Verbose Error File", &settingsMenu_},
        {Control::ForceFindAllCommPorts1, IDM_FORCEFINDALLCOMMPORTS, L"Force Find All &Comm Ports",
         &settingsMenu_},
        {Control::DontEraseData1, IDM_DONTERASEDATA, L"&Don't Erase Data", &settingsMenu_, false},
        {Control::PromptforSerialNumber1, IDM_PROMPTFORSERIALNUMBER, L"&Replace Serial Number",
         &settingsMenu_, false},
        {Control::N3, 0, L"", &settingsMenu_, false},
        {Control::Set1, IDM_SET, L"Set Digital Sensor to:", &settingsMenu_, false, false},
        {Control::N4TR1, IDM_4TR, L"4TR", &settingsMenu_, false},
        {Control::TXTM1, IDM_TXTM, L"TX-TM", &settingsMenu_, false},
        {Control::Help2, IDM_HELP, L"&Help\tF1", &helpMenu_},
        {Control::Caption, 0, L"", &helpMenu_},
        {Control::About1, IDM_ABOUT, L"&About...", &helpMenu_},
    };
    menuBar_ = ::CreateMenu();
    fileMenu_ = ::CreatePopupMenu();
    settingsMenu_ = ::CreatePopupMenu();
    helpMenu_ = ::CreatePopupMenu();
    ::AppendMenuW(menuBar_, MF_POPUP, reinterpret_cast<UINT_PTR>(fileMenu_), L"&File");
    ::AppendMenuW(menuBar_, MF_POPUP, reinterpret_cast<UINT_PTR>(settingsMenu_), L"&Settings");
    ::AppendMenuW(menuBar_, MF_POPUP, reinterpret_cast<UINT_PTR>(helpMenu_), L"&Help");
    // Fills the popups for the first time. The window may not exist yet, so rebuildMenus skips the
    // redraw.
    rebuildMenus();
}

// Empties each popup and appends again only the visible items, with their current enabled and
// checked state. The state of a hidden item stays in menuItems_, so showing it again brings it
// back as it was.
void Win32Window::rebuildMenus() {
    for (HMENU menu : {fileMenu_, settingsMenu_, helpMenu_}) {
        // Deleting position 0 until the count is zero removes every item. The popups hold only
        // strings and separators, so there are no submenus to destroy.
        while (::GetMenuItemCount(menu) > 0) {
            ::DeleteMenu(menu, 0, MF_BYPOSITION);
        }
    }
    for (const MenuItem& item : menuItems_) {
        if (!item.visible) {
            continue;
        }
        // An id of 0 marks a separator; its text is not used.
        if (item.id == 0) {
            ::AppendMenuW(*item.menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        ::AppendMenuW(*item.menu,
                      MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED) |
                          (item.checked ? MF_CHECKED : MF_UNCHECKED),
                      static_cast<UINT_PTR>(item.id), item.text.c_str());
    }
    // The bar is drawn again only once the window exists, so the change shows at once.
    if (window_ != nullptr) {
        ::DrawMenuBar(window_);
    }
}

// Returns the first entry for `which`, or null when there is none. Caption is in the table twice,
// as two separators, so a lookup by it could not say which one is meant and always gives null.
Win32Window::MenuItem* Win32Window::menuItem(Control which) {
    if (which == Control::Caption) {
        return nullptr;
    }
    for (MenuItem& item : menuItems_) {
        if (item.control == which) {
            return &item;
        }
    }
    return nullptr;
}

// An unknown control, or Caption, counts as disabled.
bool Win32Window::menuEnabled(Control which) {
    const MenuItem* item = menuItem(which);
    return item != nullptr && item->enabled;
}
