// What the link is doing, shown to the operator: the status line under the
// port list, and the telemetry readouts greyed while telemetry is stale. The
// worker hands its state over through m_linkStatus and WM_LINK_STATUS (once a
// second and on every change); everything here runs on the UI thread.
#include "link/LinkStatus.h"
#include "panel/PanelLogic.h"
#include "panel/TarvexDlg.h"

using namespace tarvex;

namespace {

// The fourteen telemetry readouts; the protocol version is a fact of the
// controller, not a live value, and keeps its colour.
constexpr int kTelemetryReadouts[] = {
    IDC_ENGINE_STATUS,    IDC_ERROR_CODE, IDC_RPM,          IDC_TEMP,
    IDC_PUMP_VOL,         IDC_PWR_VOL,    IDC_RC_VOL,       IDC_CURRENT,
    IDC_THROTTLE_PERCENT, IDC_SWITCH,     IDC_MAX_PUMP_VOL, IDC_IGN_PUMP_VOL,
    IDC_MAX_RPM,          IDC_RPM_ACC,
};

bool IsTelemetryReadout(int id) {
    for (const int readout : kTelemetryReadouts) {
        if (readout == id) {
            return true;
        }
    }
    return false;
}

// The text's extent on one line in the font `logFont` describes at `height`
// pixels.
panel::TextExtent SingleLineExtent(CDC& measure, LOGFONT logFont, const CString& text, int height) {
    logFont.lfHeight = -height;
    CFont font;
    font.CreateFontIndirect(&logFont);
    CFont* previous = measure.SelectObject(&font);
    const CSize extent = measure.GetTextExtent(text);
    measure.SelectObject(previous);
    return panel::TextExtent{extent.cx, extent.cy};
}

}  // namespace

LRESULT CTarvexDlg::OnLinkStatus(WPARAM, LPARAM) {
    RefreshLinkStatus();
    return 0;
}

void CTarvexDlg::RefreshLinkStatus() {
    const link_status::Clock::time_point now = link_status::Clock::now();
    const link_status::Snapshot status = m_linkStatus.Read();
    if (GetDlgItem(IDC_LINK_STATUS) != nullptr) {
        const std::string text = link_status::StatusText(
            m_cbPort.GetCount() == 0, panel::ShortenedInTheMiddle(m_strPortName.str()), status, now,
            m_btnEnableCtrl.IsWindowVisible() != FALSE);
        ShowStatusText(text);
    }
    const BOOL stale = link_status::TelemetryStale(status, now) ? TRUE : FALSE;
    if (stale != m_bTelemetryStale) {
        m_bTelemetryStale = stale;
        for (const int id : kTelemetryReadouts) {
            if (CWnd* readout = GetDlgItem(id)) {
                readout->Invalidate(TRUE);
            }
        }
        if (CWnd* line = GetDlgItem(IDC_LINK_STATUS)) {
            line->Invalidate(TRUE);
        }
    }
}

HBRUSH CTarvexDlg::OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
    HBRUSH brush = CDialog::OnCtlColor(dc, control, kind);
    if (dc == nullptr || control == nullptr) {
        return brush;
    }
    const int id = control->GetDlgCtrlID();
    if (id == IDC_RECORD_MARK) {
        dc->SetTextColor(panel::kRecordMarkText);
        return brush;
    }
    if (!m_bTelemetryStale) {
        return brush;
    }
    if (IsTelemetryReadout(id)) {
        dc->SetTextColor(panel::kStaleText);
    } else if (id == IDC_LINK_STATUS) {
        // Anything but live telemetry is told in red: the operator must not
        // take a lost link for a live one at a glance.
        dc->SetTextColor(panel::kLinkNotLiveText);
    }
    return brush;
}

void CTarvexDlg::ShowStatusText(const std::string& text) {
    // A new text, or one not fitted while the panel was hidden (and no
    // layout since).
    if (text != m_strStatusText || m_fontStatus.GetSafeHandle() == nullptr) {
        m_strStatusText = text;
        FitStatusFont();
    }
}

void CTarvexDlg::FitStatusFont() {
    CWnd* line = GetDlgItem(IDC_LINK_STATUS);
    if (line == nullptr) {
        return;
    }
    // A panel not yet shown passes through its template size (its first text
    // and layout) on the way to the size it is shown at, maximised: the
    // status line is fitted once, at the layout for that size, or at the next
    // status refresh should no layout follow. Before the first layout the
    // line has no panel font to be measured against, and the layout that
    // gives it one fits it.
    if (!IsWindowVisible() || m_font.GetSafeHandle() == nullptr) {
        ShowStatusLineText(*line, m_strStatusText);
        return;
    }
    CRect box;
    line->GetClientRect(&box);
    const CSize size(box.Width(), box.Height());
    if (m_fontStatus.GetSafeHandle() == nullptr || size != m_szStatusFitted ||
        m_strStatusText != m_strStatusFittedFor) {
        m_strStatusShown = FitStatusText(size);
        m_szStatusFitted = size;
        m_strStatusFittedFor = m_strStatusText;
    }
    ShowStatusLineText(*line, m_strStatusShown);
    line->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_fontStatus)), 0);
}

// Makes m_fontStatus the largest font, up to the panel's, in which the status
// text fits `size` wrapped, so that the usual short texts ("SIM0: 50
// frames/s", "SIM0: unplugged") are as large as the readouts. A text that
// does not fit even at the smallest legible font keeps that font and is
// shortened from the end of its message. Returns the text to show.
std::string CTarvexDlg::FitStatusText(CSize size) {
    LOGFONT logFont{};
    if (CFont* dialogFont = GetFont()) {
        dialogFont->GetLogFont(&logFont);
    }
    CDC measure;
    measure.CreateCompatibleDC(nullptr);
    const auto fitsAt = [&](const CString& text, int height) {
        logFont.lfHeight = -height;
        CFont candidate;
        candidate.CreateFontIndirect(&logFont);
        CFont* previous = measure.SelectObject(&candidate);
        CRect needed(0, 0, size.cx, 0);
        measure.DrawText(text, &needed, DT_CALCRECT | DT_WORDBREAK | DT_LEFT | DT_NOPREFIX);
        measure.SelectObject(previous);
        return needed.Width() <= size.cx && needed.Height() <= size.cy;
    };
    // Never larger than the other controls' text (the dialog's font until
    // the first layout gives them theirs).
    LOGFONT panelFont = logFont;
    if (m_font.GetSafeHandle() != nullptr) {
        m_font.GetLogFont(&panelFont);
    }
    const int largest = panelFont.lfHeight < 0 ? -panelFont.lfHeight : size.cy;
    const int smallest = panel::SmallestStatusHeight(largest);
    const CString text(m_strStatusText);
    std::string shown = m_strStatusText;
    // Each height tried costs a font and a measurement: the search starts
    // from what one measurement on a single line, at the largest height,
    // says of the height that fits, and is then corrected by measuring. The
    // search runs from just below the smallest height, which it never tries,
    // so that the smallest is measured only when nothing above it fits.
    const int guess = panel::EstimatedFittingHeight(
        SingleLineExtent(measure, logFont, text, largest), largest, size.cx, size.cy);
    int height = panel::LargestFittingNear(smallest - 1, largest, guess,
                                           [&](int candidate) { return fitsAt(text, candidate); });
    if (height < smallest) {
        height = smallest;
        shown = panel::ShortenedToFit(m_strStatusText, [&](const std::string& candidate) {
            return fitsAt(CString(candidate), smallest);
        });
    }
    logFont.lfHeight = -height;
    m_fontStatus.DeleteObject();
    m_fontStatus.CreateFontIndirect(&logFont);
    return shown;
}

void CTarvexDlg::ShowStatusLineText(CWnd& line, const std::string& text) {
    CString shown;
    line.GetWindowText(shown);
    if (shown.str() != text) {
        line.SetWindowText(text.c_str());
    }
}
