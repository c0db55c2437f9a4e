// The trend window: a modeless dialog over the panel, titled "Tarvex
// Trends", with the strip chart and the list of time spans; and the history
// it draws, which the panel fills as telemetry arrives, whether the window is
// open or not. Appending a sample is all it costs while the window is
// closed: the window, its timer and its painting exist only while it shows.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "controls/CTrendChart.h"
#include "controls/TrendLogic.h"
#include "platform/ui/Afx.h"
#include "protocol/EcuLink.h"

namespace tarvex::panel {

class PanelTrends;

class CTrendsDlg : public CDialog {
  public:
    // Draws the history of `trends`, which outlives the dialog.
    explicit CTrendsDlg(const PanelTrends& trends);
    ~CTrendsDlg() override;
    CTrendsDlg(const CTrendsDlg&) = delete;
    CTrendsDlg& operator=(const CTrendsDlg&) = delete;

    // Shows the window and starts its repaints; the first show also places
    // it.
    void Open();

    CComboBox m_cbSpan;
    CTrendChart m_chart;

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // Esc, Enter and the close box hide the window and stop its repaints;
    // the history goes on.
    void OnOK() override;
    void OnCancel() override;
    void OnSize(UINT type, int cx, int cy);
    void OnTimer(UINT_PTR id);
    void OnSpanChange();

    DECLARE_MESSAGE_MAP()

  private:
    void Hide();
    // (Re)starts the repaints at the chart's pace, while the window shows.
    void ArmRepaints();
    void PlaceChart(int cx, int cy);

    const PanelTrends& m_trends;
    bool m_bPlaced = false;
};

// What the panel keeps of the trends: the history and, once asked for, the
// window.
class PanelTrends {
  public:
    PanelTrends();
    ~PanelTrends();
    PanelTrends(const PanelTrends&) = delete;
    PanelTrends& operator=(const PanelTrends&) = delete;

    // Adds a separator and "Trends" to the panel's system menu, and Ctrl+T
    // to its shortcuts.
    void Install(CDialog& panel);
    // A valid telemetry frame arrived; the link's commanded throttle rides
    // along.
    void AppendFrame(const EcuLink& link);
    // The commanded throttle changed (0..1000).
    void AppendCommand(std::uint16_t throttleCmd);
    // Opens the window (made on first use) over `panel`.
    void Open(CWnd& panel);
    // Ends the window, for the end of the panel.
    void Destroy();

    [[nodiscard]] CTrendsDlg* Window() const noexcept { return window_.get(); }
    [[nodiscard]] const controls::TrendHistory& History() const noexcept { return history_; }
    // Seconds on the history's clock.
    [[nodiscard]] double Now() const noexcept;

  private:
    std::chrono::steady_clock::time_point origin_;
    controls::TrendHistory history_;
    std::uint16_t lastCommand_ = 0;
    std::unique_ptr<CTrendsDlg> window_;
};

}  // namespace tarvex::panel
