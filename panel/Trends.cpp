// The trend window and the panel's part in it: the history filled from the
// telemetry refresh and the throttle commands, the system-menu entry and
// the Ctrl+T shortcut.
#include "panel/Trends.h"

#include <array>
#include <span>

#include "link/LinkStatus.h"
#include "panel/TarvexDlg.h"
#include "panel/resource.h"
#include "protocol/ReadoutTexts.h"

namespace tarvex::panel {

namespace {

// The chart is told the time as often as it scrolls by about a pixel
// column; telemetry at up to 100 frames a second gains nothing from more.
constexpr UINT_PTR kRepaintTimer = 1;

const platform::DialogTemplate& TrendsTemplate() {
    static const platform::DialogTemplate tmpl = [] {
        constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
        platform::DialogTemplate t;
        t.cx = 600;
        t.cy = 370;
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
                  WS_MAXIMIZEBOX | DS_SETFONT;
        t.caption = "Tarvex Trends";
        t.fontFace = "MS Shell Dlg";
        t.pointSize = 8;
        t.items = {
            {"ComboBox", "", IDC_TREND_SPAN, 4, 4, 70, 80,
             kChild | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0},
            {"Static", "", IDC_TREND_CHART, 4, 20, 592, 346, kChild | SS_BLACKFRAME, 0},
        };
        return t;
    }();
    return tmpl;
}

}  // namespace

// ---- The window ----------------------------------------------------------------------

CTrendsDlg::CTrendsDlg(const PanelTrends& trends)
    : CDialog(TrendsTemplate(), nullptr), m_trends(trends) {}

CTrendsDlg::~CTrendsDlg() {
    DestroyWindow();
}

// clang-format off
BEGIN_MESSAGE_MAP(CTrendsDlg, CDialog)
    ON_WM_SIZE()
    ON_WM_TIMER()
    ON_CBN_SELCHANGE(IDC_TREND_SPAN, &CTrendsDlg::OnSpanChange)
END_MESSAGE_MAP()
// clang-format on

void CTrendsDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, IDC_TREND_SPAN, m_cbSpan);
    DDX_Control(dx, IDC_TREND_CHART, m_chart);
}

BOOL CTrendsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    for (std::size_t i = 0; i < controls::kTrendSpanCount; ++i) {
        const std::string name(controls::TrendSpanName(static_cast<controls::TrendSpan>(i)));
        m_cbSpan.AddString(name.c_str());
    }
    m_cbSpan.SetCurSel(static_cast<int>(controls::kDefaultTrendSpan));
    m_chart.SetSpan(controls::kDefaultTrendSpan);
    m_chart.SetHistory(&m_trends.History(), StateNames);
    CRect client;
    GetClientRect(&client);
    PlaceChart(client.Width(), client.Height());
    return TRUE;
}

void CTrendsDlg::Open() {
    m_chart.SetNow(m_trends.Now());
    ShowWindow(SW_SHOW);
    ArmRepaints();
}

void CTrendsDlg::ArmRepaints() {
    if (IsWindowVisible()) {
        SetTimer(kRepaintTimer, m_chart.RepaintPeriodMs());
    }
}

void CTrendsDlg::Hide() {
    KillTimer(kRepaintTimer);
    ShowWindow(SW_HIDE);
}

void CTrendsDlg::OnOK() {
    Hide();
}

void CTrendsDlg::OnCancel() {
    Hide();
}

void CTrendsDlg::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (type != SIZE_MINIMIZED) {
        PlaceChart(cx, cy);
        ArmRepaints();
    }
}

// The span list keeps its place at the top left; the chart takes the rest.
void CTrendsDlg::PlaceChart(int cx, int cy) {
    if (m_chart.m_hWnd == nullptr || m_cbSpan.m_hWnd == nullptr) {
        return;
    }
    CRect list;
    m_cbSpan.GetWindowRect(&list);
    ScreenToClient(&list);
    const int margin = list.left;
    const int top = list.bottom + margin;
    m_chart.MoveWindow(margin, top, std::max(cx - 2 * margin, 1), std::max(cy - top - margin, 1));
}

void CTrendsDlg::OnTimer(UINT_PTR id) {
    if (id == kRepaintTimer) {
        m_chart.SetNow(m_trends.Now());
        return;
    }
    CDialog::OnTimer(id);
}

void CTrendsDlg::OnSpanChange() {
    const int selected = m_cbSpan.GetCurSel();
    if (selected >= 0 && static_cast<std::size_t>(selected) < controls::kTrendSpanCount) {
        m_chart.SetSpan(static_cast<controls::TrendSpan>(selected));
        ArmRepaints();
    }
}

// ---- The panel's part ----------------------------------------------------------------

PanelTrends::PanelTrends()
    : origin_(std::chrono::steady_clock::now()),
      history_(std::chrono::duration<double>(link_status::kStaleAfter).count()) {}

PanelTrends::~PanelTrends() = default;

double PanelTrends::Now() const noexcept {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
}

void PanelTrends::Install(CDialog& panel) {
    if (CMenu* systemMenu = panel.GetSystemMenu(FALSE)) {
        systemMenu->AppendMenu(MF_SEPARATOR);
        systemMenu->AppendMenu(MF_STRING, IDM_TRENDS, "Trends\tCtrl+T");
    }
}

void PanelTrends::AppendFrame(const EcuLink& link) {
    controls::TrendFrame frame;
    frame.rpm = link.rpm;
    frame.temperatureC = link.temperature;
    frame.throttlePercent = link.throttlePercent;
    frame.pumpVolts = link.pumpVoltage / 10.0;
    frame.engineState = link.engineState;
    frame.commandedPercent = link.throttleCmd / 10.0;
    lastCommand_ = link.throttleCmd;
    history_.AppendFrame(Now(), frame);
}

void PanelTrends::AppendCommand(std::uint16_t throttleCmd) {
    if (throttleCmd == lastCommand_) {
        return;
    }
    lastCommand_ = throttleCmd;
    history_.AppendCommand(Now(), throttleCmd / 10.0);
}

void PanelTrends::Open(CWnd& panel) {
    if (!window_) {
        auto window = std::make_unique<CTrendsDlg>(*this);
        if (!window->Create(0, &panel)) {
            return;
        }
        window_ = std::move(window);
    }
    window_->Open();
    window_->SetFocus();
}

void PanelTrends::Destroy() {
    window_.reset();
}

}  // namespace tarvex::panel

// ---- The panel's handlers ---------------------------------------------------------------

void CTarvexDlg::OnTrends() {
    m_trends.Open(*this);
}
