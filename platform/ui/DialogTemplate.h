// Dialog templates as data: the dialog's size, caption, styles and font, and
// its controls in dialog units, in child-chain order. Apart from Dialog.h so
// that a resource table can hold templates without knowing the dialog class.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/WinUser.h"

namespace tarvex::platform {

// One control of a template, in dialog units. Class names: "Button",
// "Static", "Edit", "ComboBox", "msctls_updown32". A "Static" with SS_ICON
// takes its icon from the text "#<resource id>".
struct DialogItemTemplate {
    std::string className;
    std::string text;
    int id = -1;
    short x = 0;
    short y = 0;
    short cx = 0;
    short cy = 0;
    DWORD style = 0;  // WS_CHILD and the control's own styles
    DWORD exStyle = 0;
};

// Initialisation data: the entries a combo box gets, in order.
struct DialogInitEntry {
    int controlId = 0;
    std::vector<std::string> strings;
};

struct DialogTemplate {
    short x = 0;
    short y = 0;
    short cx = 0;  // client size in dialog units
    short cy = 0;
    DWORD style = 0;  // WS_CAPTION, WS_SYSMENU, WS_MAXIMIZEBOX, WS_VISIBLE, ...
    DWORD exStyle = 0;
    std::string caption;
    std::string fontFace;
    int pointSize = 8;
    int weight = FW_NORMAL;
    bool italic = false;
    std::vector<DialogItemTemplate> items;  // template order = child-chain order
    std::vector<DialogInitEntry> initData;
};

// The LOGFONT a template's font becomes.
[[nodiscard]] LOGFONT TemplateLogFont(const DialogTemplate& tmpl);

}  // namespace tarvex::platform
