// Cost of delivering a message through the message tables: a hit at the end
// of a derived class's table of 23 entries, a hit in the base's table, a
// WM_COMMAND matched by code and id, a miss that falls through the whole
// chain to the default processing, and a SendMessage to a real window.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "platform/ui/Afx.h"

using namespace tarvex;

namespace {

class BaseDlg : public CDialog {
  public:
    BaseDlg() = default;
    explicit BaseDlg(const platform::DialogTemplate& t) : CDialog(t, nullptr) {}

  protected:
    LRESULT OnBaseUser(WPARAM, LPARAM) { return ++hits; }
    DECLARE_MESSAGE_MAP()

  public:
    LRESULT hits = 0;
};

BEGIN_MESSAGE_MAP(BaseDlg, CDialog)
ON_MESSAGE(WM_USER + 50, &BaseDlg::OnBaseUser)
END_MESSAGE_MAP()

class PanelLike : public BaseDlg {
  public:
    using BaseDlg::BaseDlg;

  protected:
    void OnCmd() { ++hits; }
    void OnNote(NMHDR*, LRESULT* r) { *r = ++hits; }
    LRESULT OnUpdate(WPARAM, LPARAM) { return ++hits; }
    void OnSize(UINT, int, int) { ++hits; }
    void OnTimer(UINT_PTR) { ++hits; }
    void OnSysCommand(UINT, LPARAM) { ++hits; }
    BOOL OnDeviceChange(UINT, DWORD_PTR) { return static_cast<BOOL>(++hits); }
    HCURSOR OnQueryDragIcon() { return nullptr; }
    void OnPaint() { ++hits; }
    void OnDestroy() { ++hits; }
    DECLARE_MESSAGE_MAP()
};

// Shaped like a panel's table: 23 entries, the last a WM_COMMAND.
BEGIN_MESSAGE_MAP(PanelLike, BaseDlg)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_DEVICECHANGE()
ON_WM_QUERYDRAGICON()
ON_WM_DESTROY()
ON_MESSAGE(WM_USER + 1, &PanelLike::OnUpdate)
ON_CBN_SELCHANGE(1000, &PanelLike::OnCmd)
ON_WM_TIMER()
ON_STN_CLICKED(1005, &PanelLike::OnCmd)
ON_STN_CLICKED(1006, &PanelLike::OnCmd)
ON_STN_CLICKED(1007, &PanelLike::OnCmd)
ON_CONTROL(EN_CHANGE, 1008, &PanelLike::OnCmd)
ON_BN_CLICKED(1025, &PanelLike::OnCmd)
ON_BN_CLICKED(1024, &PanelLike::OnCmd)
ON_BN_CLICKED(1026, &PanelLike::OnCmd)
ON_BN_CLICKED(1027, &PanelLike::OnCmd)
ON_BN_CLICKED(1028, &PanelLike::OnCmd)
ON_BN_CLICKED(1029, &PanelLike::OnCmd)
ON_NOTIFY(UDN_DELTAPOS, 1030, &PanelLike::OnNote)
ON_NOTIFY(UDN_DELTAPOS, 1031, &PanelLike::OnNote)
ON_WM_SIZE()
ON_BN_CLICKED(1034, &PanelLike::OnCmd)
ON_CBN_SELCHANGE(1035, &PanelLike::OnCmd)
END_MESSAGE_MAP()

void Dispatch(benchmark::State& state, UINT message, WPARAM wParam, LPARAM lParam) {
    PanelLike panel;
    for (auto _ : state) {
        benchmark::DoNotOptimize(panel.WindowProc(message, wParam, lParam));
    }
    state.counters["handled"] = static_cast<double>(panel.hits);
}

void BM_FirstEntry(benchmark::State& s) {
    Dispatch(s, WM_SYSCOMMAND, 0x10, 0);
}
void BM_LastEntryCommand(benchmark::State& s) {
    Dispatch(s, WM_COMMAND, MAKEWPARAM(1035, CBN_SELCHANGE), 0);
}
void BM_UserMessage(benchmark::State& s) {
    Dispatch(s, WM_USER + 1, 0, 0);
}
void BM_NotifyEntry(benchmark::State& s) {
    static NMUPDOWN n{{nullptr, 1031, UDN_DELTAPOS}, 0, -1};
    Dispatch(s, WM_NOTIFY, 1031, reinterpret_cast<LPARAM>(&n));
}
void BM_BaseTableEntry(benchmark::State& s) {
    Dispatch(s, WM_USER + 50, 0, 0);
}
void BM_MissToDefault(benchmark::State& s) {
    Dispatch(s, WM_USER + 99, 0, 0);
}

// Through a real window: SendMessage on the handle of a running dialog,
// measured from inside its initialisation while the window exists.
class MeasuredPanel : public PanelLike {
  public:
    MeasuredPanel(const platform::DialogTemplate& t, benchmark::State& s)
        : PanelLike(t), state(s) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        for (auto _ : state) {
            benchmark::DoNotOptimize(::SendMessage(m_hWnd, WM_USER + 1, 0, 0));
        }
        EndDialog(IDOK);
        return TRUE;
    }
    benchmark::State& state;
};

void BM_SendToWindow(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    platform::DialogTemplate t;
    t.cx = 100;
    t.cy = 60;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.fontFace = "MS Shell Dlg";
    t.pointSize = 8;
    MeasuredPanel panel(t, state);
    panel.DoModal();
}

BENCHMARK(BM_FirstEntry);
BENCHMARK(BM_LastEntryCommand);
BENCHMARK(BM_UserMessage);
BENCHMARK(BM_NotifyEntry);
BENCHMARK(BM_BaseTableEntry);
BENCHMARK(BM_MissToDefault);
BENCHMARK(BM_SendToWindow);

}  // namespace
