// One paint of the throttle stick, the way the panel sizes it: a fifth of the
// client width and 159/173 of its height, drawn off screen and copied to the
// window. Runs on Qt's offscreen platform inside a dialog's modal loop.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTimer>

#include "controls/CColorSlider.h"
#include "controls/StickLogic.h"
#include "platform/ui/Afx.h"

using namespace tarvex;

namespace {

constexpr int kStickId = 1008;

class StickHost : public CDialog {
  public:
    StickHost() : CDialog(Template(), nullptr) {}
    CColorSlider m_stick;

  protected:
    void DoDataExchange(CDataExchange* dx) override {
        CDialog::DoDataExchange(dx);
        DDX_Control(dx, kStickId, m_stick);
    }

  private:
    static const platform::DialogTemplate& Template() {
        static const platform::DialogTemplate tmpl = [] {
            platform::DialogTemplate t;
            t.cx = 264;
            t.cy = 173;
            t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
            t.fontFace = "MS Shell Dlg";
            t.pointSize = 8;
            t.items = {{"Static", "", kStickId, 203, 7, 53, 159,
                        WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_BLACKFRAME}};
            return t;
        }();
        return tmpl;
    }
};

StickHost* g_host = nullptr;

// Sizes the stick for a panel client area of range(0) x range(1) at 500 of 1000.
CColorSlider& StickFor(benchmark::State& state) {
    const int clientWidth = static_cast<int>(state.range(0));
    const int clientHeight = static_cast<int>(state.range(1));
    CColorSlider& stick = g_host->m_stick;
    stick.MoveWindow(clientWidth * 4 / 5, 0, clientWidth / 5, clientHeight * 159 / 173);
    stick.SetMax(1000);
    stick.SetPos(500);
    state.counters["stick_w"] = clientWidth / 5;
    state.counters["stick_h"] = clientHeight * 159 / 173;
    return stick;
}

// The stick's own paint: WM_PAINT into the window's pixels.
void BM_StickPaint(benchmark::State& state) {
    CColorSlider& stick = StickFor(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(stick.SendMessage(WM_PAINT));
    }
}
BENCHMARK(BM_StickPaint)->Args({1280, 800})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// The same paint through the widget's whole paint path, read back as an image.
void BM_StickPaintAndGrab(benchmark::State& state) {
    CColorSlider& stick = StickFor(state);
    for (auto _ : state) {
        QImage pixels = stick.RenderClient();
        benchmark::DoNotOptimize(pixels.constBits());
    }
}
BENCHMARK(BM_StickPaintAndGrab)
    ->Args({1280, 800})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);

// The layout arithmetic alone, without drawing.
void BM_StickPaintPlan(benchmark::State& state) {
    int value = 0;
    for (auto _ : state) {
        value = (value + 7) % 1001;
        auto plan = tarvex::controls::PlanStickPaint(256, 735, 1000, value, true);
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_StickPaintPlan);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    StickHost host;
    g_host = &host;
    QTimer::singleShot(0, [&host] {
        benchmark::RunSpecifiedBenchmarks();
        host.EndDialog(IDOK);
    });
    host.DoModal();
    benchmark::Shutdown();
    return 0;
}
