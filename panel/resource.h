// Resource and control identifiers of the panel and the About box.
#pragma once

inline constexpr unsigned IDD_ABOUTBOX = 100;
inline constexpr unsigned IDS_ABOUTBOX = 101;
inline constexpr unsigned IDD_TARVEX_DIALOG = 102;
inline constexpr unsigned IDR_MAINFRAME = 128;

// System-menu command of the About entry.
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;
// System-menu commands of recording the run.
inline constexpr unsigned IDM_RECORD_START = 0x0110;
inline constexpr unsigned IDM_RECORD_STOP = 0x0120;
// System-menu command of the Trends entry, also sent by its shortcut Ctrl+T.
inline constexpr unsigned IDM_TRENDS = 0x0020;
// System-menu command that opens a record in a trend window of its own.
inline constexpr unsigned IDM_OPEN_RECORD = 0x0040;
// Command of the keyboard Stop (panel::kStopKey), from the panel's shortcuts.
inline constexpr unsigned IDM_KEYBOARD_STOP = 0x0030;

// Controls of the panel.
inline constexpr int IDC_PORT = 1000;
inline constexpr int IDC_MODE_STOP = 1005;
inline constexpr int IDC_MODE_READY = 1006;
inline constexpr int IDC_MODE_START = 1007;
inline constexpr int IDC_THROTTLE = 1008;
inline constexpr int IDC_ENGINE_STATUS = 1011;
inline constexpr int IDC_ERROR_CODE = 1012;
inline constexpr int IDC_RPM = 1013;
inline constexpr int IDC_TEMP = 1014;
inline constexpr int IDC_PUMP_VOL = 1015;
inline constexpr int IDC_PWR_VOL = 1016;
inline constexpr int IDC_RC_VOL = 1017;
inline constexpr int IDC_THROTTLE_PERCENT = 1018;
inline constexpr int IDC_SWITCH = 1019;
inline constexpr int IDC_MAX_PUMP_VOL = 1020;
inline constexpr int IDC_MAX_RPM = 1021;
inline constexpr int IDC_IGN_PUMP_VOL = 1022;
inline constexpr int IDC_RPM_ACC = 1023;
inline constexpr int IDC_TEST_GLOW_PLUG = 1024;
inline constexpr int IDC_EXHAUST_AIR = 1025;
inline constexpr int IDC_TEST_FUEL_VALVE = 1026;
inline constexpr int IDC_TEST_IGNI_VALVE = 1027;
inline constexpr int IDC_TEST_PUMP = 1028;
inline constexpr int IDC_TEST_STARTER = 1029;
inline constexpr int IDC_IGN_PUMP_SPIN = 1030;
inline constexpr int IDC_RPM_ACC_SPIN = 1031;
inline constexpr int IDC_CURRENT = 1032;
inline constexpr int IDC_PROTOCOL_VERSION = 1033;
inline constexpr int IDC_ENABLE_CTRL = 1034;
inline constexpr int IDC_UPDATE_RATE = 1035;
// What the link is doing, under the port list.
inline constexpr int IDC_LINK_STATUS = 1036;
// The mark that shows a recording under way, above the port list.
inline constexpr int IDC_RECORD_MARK = 1037;

// The trend window's controls.
inline constexpr int IDC_TREND_SPAN = 1100;
inline constexpr int IDC_TREND_CHART = 1101;
// The trend window's keys: Home shows the whole run, End follows the present.
inline constexpr int IDC_TREND_WHOLE_RUN = 1102;
inline constexpr int IDC_TREND_FOLLOW = 1103;
// What the trend window's time axis counts: run time or the wall clock.
inline constexpr int IDC_TREND_TIME_BASE = 1104;

// The About box's controls.
inline constexpr int IDC_ABOUT_ICON = -1;
inline constexpr int IDC_ABOUT_TEXT = -1;
inline constexpr int IDC_ABOUT_KEYS = -1;
