// A dialog that holds one trend chart, for the benchmarks that paint it: the
// chart is created and subclassed as the trend window does it, and takes
// the mouse (SS_NOTIFY) as the window's chart does.
#pragma once

#include <array>
#include <string_view>

#include "controls/CTrendChart.h"
#include "platform/ui/Afx.h"

namespace tarvex::bench {

inline constexpr int kChartId = 1101;
inline constexpr std::array<std::string_view, 3> kStates = {"Stop", "Ready", "Running"};

class ChartHost : public CDialog {
  public:
    ChartHost() : CDialog(Template(), nullptr) {}
    CTrendChart m_chart;

  protected:
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, kChartId, m_chart); }

  private:
    static const platform::DialogTemplate& Template() {
        static const platform::DialogTemplate tmpl = [] {
            platform::DialogTemplate t;
            t.cx = 600;
            t.cy = 370;
            t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
            t.fontFace = "MS Shell Dlg";
            t.pointSize = 8;
            t.items = {{"Static", "", kChartId, 0, 0, 10, 10,
                        WS_CHILD | WS_VISIBLE | SS_BLACKFRAME | SS_NOTIFY, 0}};
            return t;
        }();
        return tmpl;
    }
};

}  // namespace tarvex::bench
