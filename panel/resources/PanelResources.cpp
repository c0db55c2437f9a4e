#include "panel/resources/PanelResources.h"

#include "panel/resource.h"
#include "panel/resources/IconData.h"
#include "platform/ui/Resources.h"

namespace tarvex {

namespace {

using tarvex::platform::DialogItemTemplate;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kDropList =
    kChild | CBS_DROPDOWNLIST | CBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP;
constexpr DWORD kTile = kChild | SS_NOTIFY | SS_BLACKFRAME | WS_DISABLED;
constexpr DWORD kReadout = kChild | ES_LEFT | ES_READONLY | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
constexpr DWORD kLabel = kChild | SS_LEFT | WS_GROUP;
constexpr DWORD kPush = kChild | BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD kUpDown = kChild | UDS_ARROWKEYS;

DialogItemTemplate Item(const char* cls, const char* text, int id, short x, short y, short cx,
                        short cy, DWORD style) {
    return DialogItemTemplate{cls, text, id, x, y, cx, cy, style, 0};
}
DialogItemTemplate Readout(int id, short x, short y, short cx) {
    return Item("Edit", "", id, x, y, cx, 12, kReadout);
}
DialogItemTemplate Label(const char* text, short x, short y, short cx, short cy = 8) {
    return Item("Static", text, -1, x, y, cx, cy, kLabel);
}
DialogItemTemplate Push(const char* text, int id, short x, short y, short cx, short cy = 14) {
    return Item("Button", text, id, x, y, cx, cy, kPush);
}

}  // namespace

platform::DialogTemplate PanelTemplate() {
    platform::DialogTemplate t;
    t.cx = 264;
    t.cy = 173;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX | WS_VISIBLE | DS_MODALFRAME |
              DS_SETFONT;
    t.exStyle = WS_EX_APPWINDOW;
    t.caption = "Tarvex";
    t.fontFace = "MS Shell Dlg";
    t.pointSize = 15;
    t.weight = FW_BOLD;
    // Template order: the order of creation, of the child chain and of the
    // tab stops. Each label follows the readout of its row, but "RC Vol:"
    // follows the pump-voltage readout and "PumpVol:" the RC-voltage one.
    t.items = {
        Item("ComboBox", "", IDC_PORT, 7, 9, 54, 38, kDropList),
        Item("Static", "", IDC_MODE_STOP, 7, 126, 54, 39, kTile),
        Item("Static", "", IDC_MODE_READY, 7, 87, 54, 39, kTile),
        Item("Static", "", IDC_MODE_START, 7, 48, 54, 39, kTile),
        Item("Static", "", IDC_THROTTLE, 203, 7, 53, 159, kTile),
        Readout(IDC_ENGINE_STATUS, 109, 24, 92),
        Label("EngineStatus:", 64, 26, 45, 10),
        Readout(IDC_ERROR_CODE, 109, 37, 92),
        Label("ErrorCode:", 64, 39, 44, 10),
        Readout(IDC_RPM, 93, 51, 44),
        Label("RPM:", 64, 53, 18),
        Readout(IDC_TEMP, 93, 64, 44),
        Label("Temp:", 64, 66, 21),
        Readout(IDC_PUMP_VOL, 177, 51, 23),
        Label("RC Vol:", 144, 66, 33),
        Readout(IDC_PWR_VOL, 177, 77, 23),
        Label("PwrVol:", 144, 79, 27),
        Readout(IDC_RC_VOL, 177, 64, 23),
        Label("PumpVol:", 144, 53, 31),
        Readout(IDC_THROTTLE_PERCENT, 177, 103, 23),
        Label("Throttle:", 144, 105, 27),
        Readout(IDC_SWITCH, 177, 116, 23),
        Label("Switch:", 144, 118, 27),
        Readout(IDC_MAX_PUMP_VOL, 108, 77, 29),
        Label("MaxPumpVol:", 64, 79, 43),
        Readout(IDC_MAX_RPM, 108, 103, 29),
        Label("MaxRpm:", 64, 105, 27),
        Readout(IDC_IGN_PUMP_VOL, 108, 90, 21),
        Label("IgnPumpVol:", 64, 92, 43),
        Readout(IDC_RPM_ACC, 108, 116, 21),
        Label("Rpm ACC:", 64, 118, 34),
        Push("TestGlowPlug", IDC_TEST_GLOW_PLUG, 62, 152, 48),
        Push("ExhaustAir", IDC_EXHAUST_AIR, 62, 135, 48),
        Push("TestFuelValve", IDC_TEST_FUEL_VALVE, 110, 135, 48),
        Push("TestIgniValve", IDC_TEST_IGNI_VALVE, 110, 152, 48),
        Push("TestPump", IDC_TEST_PUMP, 158, 135, 43),
        Push("TestStarter", IDC_TEST_STARTER, 158, 152, 43),
        Item("msctls_updown32", "", IDC_IGN_PUMP_SPIN, 129, 89, 8, 14, kUpDown),
        Item("msctls_updown32", "", IDC_RPM_ACC_SPIN, 129, 115, 8, 14, kUpDown),
        Readout(IDC_CURRENT, 177, 90, 23),
        Label("Current:", 144, 92, 27),
        Push("Enable Ctrl", IDC_ENABLE_CTRL, 7, 29, 54, 19),
        Label("ProtocolVersion:", 65, 10, 52, 10),
        Readout(IDC_PROTOCOL_VERSION, 117, 9, 15),
        Label("UpdateRate:", 135, 11, 40, 10),
        Item("ComboBox", "", IDC_UPDATE_RATE, 175, 10, 26, 38, kDropList),
        // Last, so that no other control's place in the chain or the tab
        // order moves; in the free space between the port list and "Enable
        // Ctrl". Its text wraps; the panel sizes its font to fit.
        Item("Static", "", IDC_LINK_STATUS, 7, 21, 54, 8, kChild | SS_LEFT | SS_NOPREFIX),
        // After it, for the same reason; in the free strip above the port
        // list, hidden until a recording starts. The panel sizes its font to
        // the strip.
        Item("Static", "", IDC_RECORD_MARK, 7, 1, 54, 7, WS_CHILD | SS_LEFT | SS_NOPREFIX),
    };
    t.initData = {{IDC_UPDATE_RATE, {"20Hz", "50Hz", "100Hz"}}};
    return t;
}

platform::DialogTemplate AboutTemplate() {
    platform::DialogTemplate t;
    t.cx = 235;
    t.cy = 55;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    t.caption = "About Tarvex";
    t.fontFace = "MS Shell Dlg";
    t.pointSize = 8;
    t.weight = FW_NORMAL;
    t.items = {
        Item("Static", "#128", IDC_ABOUT_ICON, 11, 17, 20, 20, WS_CHILD | WS_VISIBLE | SS_ICON),
        Item("Static", "Tarvex Version 1.0", IDC_ABOUT_TEXT, 40, 10, 119, 8,
             WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX),
        // The one key that commands the engine (panel::kStopKey).
        Item("Static", "F2: Stop, while control is enabled", IDC_ABOUT_KEYS, 40, 24, 134, 8,
             WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX),
        Item("Button", "OK", IDOK, 178, 7, 50, 16,
             WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP),
    };
    return t;
}

void RegisterPanelResources() {
    platform::RegisterDialogTemplate(IDD_TARVEX_DIALOG, PanelTemplate());
    platform::RegisterDialogTemplate(IDD_ABOUTBOX, AboutTemplate());
    platform::RegisterStringResource(IDS_ABOUTBOX, "&About Tarvex...");
#if defined(_WIN32)
    platform::RegisterIconResource(IDR_MAINFRAME, kApplicationIconPng, kApplicationIconPngSize);
#else
    platform::RegisterIconResource(IDR_MAINFRAME, kApplicationIconPixelsWidth,
                                   kApplicationIconPixelsHeight, kApplicationIconPixels);
#endif
}

}  // namespace tarvex
