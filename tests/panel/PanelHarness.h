// Runs the real panel for a test and drives it the way the system and the
// operator do: messages sent through the window, real mouse and keyboard
// input on the control widgets.
#pragma once

#include <QPoint>
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "panel/TarvexDlg.h"

class PtyPeer;

// Rectangles in failure messages.
inline void PrintTo(const CRect& r, std::ostream* out) {
    *out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace panel_test {

using Body = std::function<void(CTarvexDlg&)>;

// Who ends the panel once the body has run: the harness (with IDOK) or the
// body itself.
enum class PanelEnd { AfterTheBody, ByTheBody };

// Runs `panel` modally. `body` runs inside the modal loop once the window is
// shown and active. A panel still open after 20 s ends with -2, so that a
// stuck test fails instead of hanging. Returns what DoModal returned.
INT_PTR RunPanel(CTarvexDlg& panel, const Body& body, PanelEnd end = PanelEnd::AfterTheBody);
// The same with a panel of its own.
INT_PTR RunPanel(const Body& body);

// Lets the loop run until `done` holds or `timeout` passes; whether it held.
[[nodiscard]] bool WaitUntil(const std::function<bool()>& done,
                             std::chrono::milliseconds timeout = std::chrono::seconds(2));

// Messages, sent through the panel's window.
LRESULT SendCommand(CTarvexDlg& panel, int id, WORD code);
LRESULT SendDeltaPos(CTarvexDlg& panel, int id, int iDelta);
LRESULT SendDeviceChange(CTarvexDlg& panel, WPARAM eventType);
LRESULT SendSize(CTarvexDlg& panel, UINT type, int cx, int cy);
// Posts WM_ECU_UPDATE as the link worker does and waits until it has been
// handled (the refresh rewrites m_strRpm, which the caller makes differ).
void PostRefresh(CTarvexDlg& panel);

// The far end of a port while the loop runs (the transmit tick runs on this
// thread): whether frames arrive within `timeout`; whether, after a moment
// for bytes already under way, nothing more arrives for `quiet`.
[[nodiscard]] bool LineGetsFrames(PtyPeer& peer,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(1));
[[nodiscard]] bool LineStaysQuiet(PtyPeer& peer, std::chrono::milliseconds quiet);

// Real input on a control's widget, in its client coordinates.
void ClickAt(CWnd& control, QPoint point);
void Press(CWnd& control, QPoint point);
void Move(CWnd& control, QPoint point);
void Release(CWnd& control, QPoint point);
void Wheel(CWnd& control, int angleDelta);
// Centre of a control's client area.
[[nodiscard]] QPoint Centre(const CWnd& control);

// What the panel shows.
[[nodiscard]] std::string ControlText(const CTarvexDlg& panel, int id);
[[nodiscard]] std::vector<std::string> PortEntries(const CTarvexDlg& panel);
[[nodiscard]] std::string PortListText(const CTarvexDlg& panel);
[[nodiscard]] CRect ChildRect(const CTarvexDlg& panel, int id);  // in the panel's client area

// The command fields of the link record, compared as a whole.
struct CommandFields {
    std::uint8_t modeCmd;
    std::uint16_t throttleCmd;
    std::uint8_t testCmd;
    std::uint8_t ignPumpCmd;
    std::uint8_t rpmAccCmd;
    std::uint8_t rateSelection;
    friend bool operator==(const CommandFields&, const CommandFields&) = default;
};
[[nodiscard]] CommandFields Commands(const EcuLink& link);

// The ids of the fifteen readouts with their text members, in template order.
struct Readout {
    int id;
    CString CTarvexDlg::*member;
};
[[nodiscard]] const std::vector<Readout>& Readouts();

}  // namespace panel_test
