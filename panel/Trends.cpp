// The trend window and the panel's part in it: the history filled from the
// telemetry refresh and the throttle commands, the system-menu entry and
// the Ctrl+T shortcut.
#include "panel/Trends.h"

#include <array>
#include <cmath>
#include <span>
#include <string>
#include <variant>

#include "link/LinkStatus.h"
#include "panel/RecordedRun.h"
#include "panel/TarvexDlg.h"
#include "panel/resource.h"
#include "protocol/ReadoutTexts.h"
#include "protocol/WireCodes.h"

namespace tarvex::panel {

namespace {

// Home shows the whole run; End follows the present again, as choosing a
// span does.
constexpr ACCEL kTrendKeys[] = {
    {FVIRTKEY, VK_HOME, IDC_TREND_WHOLE_RUN},
    {FVIRTKEY, VK_END, IDC_TREND_FOLLOW},
};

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
            {"ComboBox", "", IDC_TREND_TIME_BASE, 78, 4, 90, 60,
             kChild | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0},
            {"Static", "", IDC_TREND_CHART, 4, 20, 592, 346, kChild | SS_BLACKFRAME | SS_NOTIFY, 0},
        };
        return t;
    }();
    return tmpl;
}

}  // namespace

// ---- The window ----------------------------------------------------------------------

CTrendsDlg::CTrendsDlg(const TrendSource& source, std::string title, bool standsAlone)
    : CDialog(TrendsTemplate(), nullptr),
      m_source(source),
      m_strTitle(std::move(title)),
      m_bStandsAlone(standsAlone) {}

CTrendsDlg::~CTrendsDlg() {
    DestroyWindow();
}

// clang-format off
BEGIN_MESSAGE_MAP(CTrendsDlg, CDialog)
    ON_WM_SIZE()
    ON_WM_TIMER()
    ON_CBN_SELCHANGE(IDC_TREND_SPAN, &CTrendsDlg::OnSpanChange)
    ON_CBN_SELCHANGE(IDC_TREND_TIME_BASE, &CTrendsDlg::OnTimeBaseChange)
    ON_ACCELERATOR(IDC_TREND_WHOLE_RUN, &CTrendsDlg::OnWholeRun)
    ON_ACCELERATOR(IDC_TREND_FOLLOW, &CTrendsDlg::OnFollow)
END_MESSAGE_MAP()
// clang-format on

void CTrendsDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, IDC_TREND_SPAN, m_cbSpan);
    DDX_Control(dx, IDC_TREND_TIME_BASE, m_cbTimeBase);
    DDX_Control(dx, IDC_TREND_CHART, m_chart);
}

BOOL CTrendsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetAccelerators(kTrendKeys);
    for (std::size_t i = 0; i < controls::kTrendSpanCount; ++i) {
        const std::string name(controls::TrendSpanName(static_cast<controls::TrendSpan>(i)));
        m_cbSpan.AddString(name.c_str());
    }
    const controls::TrendSpan span = m_source.FirstSpan();
    m_cbSpan.SetCurSel(static_cast<int>(span));
    m_chart.SetSpan(span);
    m_chart.SetHistory(&m_source.History(), StateNames);
    m_chart.SetErrorNames(ErrorNames);
    for (std::size_t i = 0; i < controls::kTimeBaseCount; ++i) {
        const std::string name(controls::TimeBaseName(static_cast<controls::TimeBase>(i)));
        m_cbTimeBase.AddString(name.c_str());
    }
    m_cbTimeBase.SetCurSel(static_cast<int>(controls::TimeBase::RunTime));
    m_chart.SetWallClock([this](double t) { return m_source.WallClockText(t); });
    m_chart.SetUtcOffset([this](double t) { return m_source.UtcOffsetMs(t); });
    m_chart.SetNow(m_source.Now());
    SetWindowText(m_strTitle.c_str());
    CRect client;
    GetClientRect(&client);
    PlaceChart(client.Width(), client.Height());
    return TRUE;
}

void CTrendsDlg::Open() {
    m_chart.SetNow(m_source.Now());
    ShowWindow(SW_SHOW);
    ArmRepaints();
}

void CTrendsDlg::ArmRepaints() {
    if (m_source.Live() && IsWindowVisible()) {
        SetTimer(kRepaintTimer, m_chart.RepaintPeriodMs());
    }
}

void CTrendsDlg::Hide() {
    KillTimer(kRepaintTimer);
    ShowWindow(SW_HIDE);
}

void CTrendsDlg::OnOK() {
    OnCancel();
}

void CTrendsDlg::OnCancel() {
    if (m_bStandsAlone) {
        KillTimer(kRepaintTimer);
        EndDialog(IDCANCEL);
        return;
    }
    Hide();
}

void CTrendsDlg::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (type != SIZE_MINIMIZED) {
        PlaceChart(cx, cy);
        ArmRepaints();
    }
}

void CTrendsDlg::PlaceChart(int cx, int cy) {
    if (m_chart.m_hWnd == nullptr || m_cbSpan.m_hWnd == nullptr || m_cbTimeBase.m_hWnd == nullptr ||
        cx <= 0 || cy <= 0) {
        return;
    }
    const int fontHeight = controls::PlanTrendLayout(cx, cy).fontHeight;
    LOGFONT logFont{};
    if (CFont* dialogFont = GetFont()) {
        dialogFont->GetLogFont(&logFont);
    }
    logFont.lfHeight = -fontHeight;
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&logFont);
    const int margin = std::max(4, fontHeight / 2);
    const CPoint span = PlaceList(m_cbSpan, margin, margin);
    const CPoint base = PlaceList(m_cbTimeBase, span.x + margin, margin);
    const int top = std::max(span.y, base.y) + margin;
    m_chart.MoveWindow(margin, top, std::max(cx - 2 * margin, 1), std::max(cy - top - margin, 1));
}

CPoint CTrendsDlg::PlaceList(CComboBox& list, int x, int y) {
    list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
    int widest = 0;
    {
        CClientDC dc(&list);
        CFont* previous = dc.SelectObject(&m_font);
        for (int i = 0; i < list.GetCount(); ++i) {
            CString text;
            list.GetLBText(i, text);
            widest = std::max(widest, static_cast<int>(dc.GetTextExtent(text).cx));
        }
        dc.SelectObject(previous);
    }
    LOGFONT logFont{};
    m_font.GetLogFont(&logFont);
    const int font = static_cast<int>(-logFont.lfHeight);
    // Room for the arrow and the box's edges; the height given is that of
    // the box with its open list, the box itself follows its font.
    list.MoveWindow(x, y, widest + font * 3, font * 2 * (list.GetCount() + 2));
    CRect placed;
    list.GetWindowRect(&placed);
    ScreenToClient(&placed);
    return {placed.right, placed.bottom};
}

void CTrendsDlg::OnTimer(UINT_PTR id) {
    if (id == kRepaintTimer) {
        m_chart.SetNow(m_source.Now());
        return;
    }
    CDialog::OnTimer(id);
}

void CTrendsDlg::OnWholeRun() {
    m_chart.ShowWholeRun();
}

void CTrendsDlg::OnFollow() {
    m_chart.Follow();
    ArmRepaints();
}

void CTrendsDlg::OnTimeBaseChange() {
    const int selected = m_cbTimeBase.GetCurSel();
    if (selected >= 0 && static_cast<std::size_t>(selected) < controls::kTimeBaseCount) {
        m_chart.SetTimeBase(static_cast<controls::TimeBase>(selected));
    }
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
      originUtc_(std::chrono::system_clock::now()),
      history_(std::chrono::duration<double>(link_status::kStaleAfter).count()) {}

PanelTrends::~PanelTrends() = default;

std::string TrendSource::WallClockText(double t) const {
    const std::optional<std::int64_t> offset = UtcOffsetMs(t);
    if (!offset) {
        return {};
    }
    return record::UtcText(
        record::Utc{std::chrono::milliseconds{*offset + std::llround(t * 1000.0)}});
}

std::optional<std::int64_t> PanelTrends::UtcOffsetMs(double /*t*/) const {
    return std::chrono::floor<std::chrono::milliseconds>(originUtc_).time_since_epoch().count();
}

double PanelTrends::Now() const noexcept {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
}

void PanelTrends::Install(CDialog& panel) {
    if (CMenu* systemMenu = panel.GetSystemMenu(FALSE)) {
        systemMenu->AppendMenu(MF_SEPARATOR);
        systemMenu->AppendMenu(MF_STRING, IDM_TRENDS, "Trends\tCtrl+T");
        systemMenu->AppendMenu(MF_STRING, IDM_OPEN_RECORD, "Open record...");
    }
}

void PanelTrends::AppendFrame(const EcuLink& link) {
    controls::TrendFrame frame;
    frame.rpm = link.rpm;
    frame.temperatureC = link.temperature;
    frame.throttlePercent = link.throttlePercent;
    frame.pumpVolts = link.pumpVoltage / 10.0;
    frame.engineState = link.engineState;
    frame.errorCode = link.errorCode;
    frame.commandedPercent = link.throttleCmd / 10.0;
    // A field whose frame has not come since the controller was last
    // forgotten still holds the reset's zero: it is not drawn as a value.
    frame.hasStatus = link.HasReported(wire::kStatusFrame);
    frame.hasVoltage = link.HasReported(wire::kVoltageFrame);
    frame.hasThrottle = link.HasReported(wire::kThrottleFrame);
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
        auto window = std::make_unique<CTrendsDlg>(*this, "Tarvex Trends");
        if (!window->Create(0, &panel)) {
            return;
        }
        window_ = std::move(window);
    }
    window_->Open();
    window_->SetFocus();
}

void PanelTrends::OpenRecord(CWnd& panel) {
    CFileDialog dialog(TRUE, "csv", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                       "CSV files (*.csv)|*.csv|All files (*.*)|*.*||", &panel);
    if (dialog.DoModal() != IDOK) {
        return;
    }
    const std::string path(dialog.GetPathName().GetString());
    auto loaded = LoadRecordedRun(path);
    if (auto* fault = std::get_if<std::string>(&loaded)) {
        ::MessageBox(panel.m_hWnd, fault->c_str(), "Open record", MB_OK | MB_ICONERROR);
        return;
    }
    // Windows closed since go now: a record's curves are its whole run.
    std::erase_if(records_, [](const RecordWindow& open) {
        return open.window->m_hWnd == nullptr || !open.window->IsWindowVisible();
    });
    RecordWindow record;
    auto& run = std::get<std::unique_ptr<RecordedRun>>(loaded);
    const std::string title = RecordedRunTitle(path, *run);
    record.trends = std::make_unique<RecordTrends>(std::move(run));
    record.window = std::make_unique<CTrendsDlg>(*record.trends, title);
    if (!record.window->Create(0, &panel)) {
        return;
    }
    record.window->Open();
    record.window->SetFocus();
    records_.push_back(std::move(record));
}

void PanelTrends::Destroy() {
    records_.clear();
    window_.reset();
}

// ---- A recorded run ---------------------------------------------------------------------

RecordTrends::RecordTrends(std::unique_ptr<RecordedRun> run) : run_(std::move(run)) {}

RecordTrends::~RecordTrends() = default;

const controls::TrendHistory& RecordTrends::History() const noexcept {
    return run_->history;
}

double RecordTrends::Now() const noexcept {
    return run_->lastTime;
}

}  // namespace tarvex::panel

// ---- The panel's handlers ---------------------------------------------------------------

void CTarvexDlg::OnTrends() {
    m_trends.Open(*this);
}

namespace tarvex::panel {

std::optional<std::int64_t> RecordTrends::UtcOffsetMs(double t) const {
    return run_->UtcOffsetMsAt(t);
}

}  // namespace tarvex::panel
