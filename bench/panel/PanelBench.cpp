// The panel's costs on the UI thread: one refresh (WM_ECU_UPDATE through
// SendMessage, with telemetry that changes every time), one layout of every
// child at 1920 x 1080 (WM_SIZE), and the transmit tick's period and jitter
// through the framework's timer, armed from another thread as the link
// worker arms it. The real panel on Qt's offscreen platform, its screen
// 1920 x 1080.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "panel/TarvexDlg.h"
#include "panel/resources/PanelResources.h"

using namespace tarvex;

namespace {

using Clock = std::chrono::steady_clock;

CTarvexDlg* g_panel = nullptr;

void BM_Refresh(benchmark::State& state) {
    CTarvexDlg& panel = *g_panel;
    std::uint32_t step = 0;
    for (auto _ : state) {
        // Every readout gets a new text, as with a running engine.
        ++step;
        panel.m_link.rpm = 10000 + step % 90000;
        panel.m_link.temperature = static_cast<std::int16_t>(step % 700);
        panel.m_link.engineState = step % 12;
        panel.m_link.pumpVoltage = step % 200;
        panel.m_link.current = step % 300;
        benchmark::DoNotOptimize(panel.SendMessage(WM_ECU_UPDATE, 0, 0));
    }
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMicrosecond);

// A refresh and the repaint of the whole window that follows it, as the
// operator sees it: every readout asks the panel for its text colour as it
// paints. Telemetry stale (no port) and live take the same path; stale
// readouts are drawn in grey.
void BM_RefreshAndRepaint(benchmark::State& state) {
    CTarvexDlg& panel = *g_panel;
    std::uint32_t step = 0;
    for (auto _ : state) {
        ++step;
        panel.m_link.rpm = 10000 + step % 90000;
        panel.m_link.temperature = static_cast<std::int16_t>(step % 700);
        panel.m_link.current = step % 300;
        panel.SendMessage(WM_ECU_UPDATE, 0, 0);
        panel.GetWidget()->repaint();
    }
}
BENCHMARK(BM_RefreshAndRepaint)->Unit(benchmark::kMicrosecond);

void BM_Layout1920x1080(benchmark::State& state) {
    CTarvexDlg& panel = *g_panel;
    // The window's real client size: each layout scales from the last one,
    // so the size sent must be the one the children were laid out for.
    CRect client;
    panel.GetClientRect(&client);
    for (auto _ : state) {
        panel.SendMessage(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(client.Width(), client.Height()));
    }
    state.counters["client_w"] = client.Width();
    state.counters["client_h"] = client.Height();
}
BENCHMARK(BM_Layout1920x1080)->Unit(benchmark::kMicrosecond);

// A dialog with nothing but the transmit timer, recording when it ticks.
class TickDialog : public CDialog {
  public:
    TickDialog() : CDialog(Template(), nullptr) {}
    std::vector<Clock::time_point> ticks;
    std::size_t wanted = 0;

  protected:
    void OnTimer(UINT_PTR) {
        ticks.push_back(Clock::now());
        if (ticks.size() >= wanted) {
            KillTimer(0);
            EndDialog(IDOK);
        }
    }
    DECLARE_MESSAGE_MAP()

  private:
    static const platform::DialogTemplate& Template() {
        static const platform::DialogTemplate tmpl = [] {
            platform::DialogTemplate t;
            t.cx = 100;
            t.cy = 60;
            t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
            t.fontFace = "MS Shell Dlg";
            t.pointSize = 8;
            return t;
        }();
        return tmpl;
    }
};

BEGIN_MESSAGE_MAP(TickDialog, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[at];
}

// 500 ticks (10 s) of the 20 ms timer armed from a worker thread: the
// intervals between ticks, in ms.
void BM_TransmitTickPeriod(benchmark::State& state) {
    std::vector<double> periods;
    for (auto _ : state) {
        TickDialog dialog;
        dialog.wanted = 501;
        QTimer::singleShot(0, [&dialog] {
            std::thread arm([&dialog] { dialog.SetTimer(0, 20); });
            arm.join();
        });
        dialog.DoModal();
        for (std::size_t i = 1; i < dialog.ticks.size(); ++i) {
            periods.push_back(
                std::chrono::duration<double, std::milli>(dialog.ticks[i] - dialog.ticks[i - 1])
                    .count());
        }
    }
    state.counters["p50_ms"] = Percentile(periods, 0.50);
    state.counters["p99_ms"] = Percentile(periods, 0.99);
    state.counters["max_ms"] = *std::max_element(periods.begin(), periods.end());
    state.counters["min_ms"] = *std::min_element(periods.begin(), periods.end());
}
BENCHMARK(BM_TransmitTickPeriod)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    // A private runtime folder: no virtual port, so the panel's link waits
    // for a name and nothing but the UI thread's own work is measured.
    QTemporaryDir runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().toUtf8().constData(), 1);
    std::ofstream(runtime.filePath("screens.json").toStdString())
        << R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920, "height": 1080,
                            "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + runtime.filePath("screens.json").toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RegisterPanelResources();

    CTarvexDlg panel;
    g_panel = &panel;
    QTimer::singleShot(0, [&panel] {
        // The maximised size arrives a little after the window is shown.
        QElapsedTimer waited;
        waited.start();
        CRect client;
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            panel.GetClientRect(&client);
        } while (client.Width() < 1900 && waited.elapsed() < 5000);
        benchmark::RunSpecifiedBenchmarks();
        panel.EndDialog(IDCANCEL);
    });
    panel.DoModal();
    g_panel = nullptr;
    benchmark::Shutdown();
    return 0;
}
