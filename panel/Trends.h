// The trend window: a dialog titled "Tarvex Trends", with the strip chart
// and the list of time spans, over a history that is either the panel's own
// (filled as telemetry arrives, whether the window is open or not) or a run
// read from a record. Appending a sample is all the live history costs while
// the window is closed: the window, its timer and its painting exist only
// while it shows.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/CTrendChart.h"
#include "controls/TrendLogic.h"
#include "platform/ui/Afx.h"
#include "protocol/EcuLink.h"

namespace tarvex::panel {

struct RecordedRun;

// What a trend window draws: a history and the time it has reached.
class TrendSource {
  public:
    virtual ~TrendSource() = default;
    [[nodiscard]] virtual const controls::TrendHistory& History() const noexcept = 0;
    // Seconds on the history's clock: the present for a live history, the
    // last row for a record.
    [[nodiscard]] virtual double Now() const noexcept = 0;
    // The span a new window starts with.
    [[nodiscard]] virtual controls::TrendSpan FirstSpan() const noexcept = 0;
    // The wall clock at time t: t reads this + 1000 t milliseconds after
    // 1970 (UTC); nothing while it is not known (a record without rows).
    [[nodiscard]] virtual std::optional<std::int64_t> UtcOffsetMs(double t) const = 0;
    // The wall-clock time of time t as the record writes it (ISO 8601, UTC);
    // empty while it is not known.
    [[nodiscard]] std::string WallClockText(double t) const;
    // Whether the history grows while it is shown: only then does the
    // window repaint as time passes.
    [[nodiscard]] virtual bool Live() const noexcept = 0;
};

class CTrendsDlg : public CDialog {
  public:
    // Draws the history of `source`, which outlives the dialog, under
    // `title`. A window that stands alone ends its modal run when closed;
    // one over the panel only hides.
    CTrendsDlg(const TrendSource& source, std::string title, bool standsAlone = false);
    ~CTrendsDlg() override;
    CTrendsDlg(const CTrendsDlg&) = delete;
    CTrendsDlg& operator=(const CTrendsDlg&) = delete;

    // Shows the window and starts its repaints; the first show also places
    // it.
    void Open();

    CComboBox m_cbSpan;
    CComboBox m_cbTimeBase;
    CTrendChart m_chart;
    // The lists' font, made at each layout from the client size with the
    // chart's own rule, so that they read as its text does.
    CFont m_font;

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
    void OnTimeBaseChange();
    void OnWholeRun();
    void OnFollow();

    DECLARE_MESSAGE_MAP()

  private:
    void Hide();
    // (Re)starts the repaints at the chart's pace, while the window shows.
    void ArmRepaints();
    // The lists at the top left, in a font and at widths made for the
    // client size; the chart takes the rest.
    void PlaceChart(int cx, int cy);
    // Places `list` at x, y in m_font, as wide as its longest entry;
    // returns its right edge and bottom.
    CPoint PlaceList(CComboBox& list, int x, int y);

    const TrendSource& m_source;
    std::string m_strTitle;
    bool m_bStandsAlone;
    bool m_bPlaced = false;
};

// A run read from a record, for a window of its own.
class RecordTrends final : public TrendSource {
  public:
    explicit RecordTrends(std::unique_ptr<RecordedRun> run);
    ~RecordTrends() override;
    RecordTrends(const RecordTrends&) = delete;
    RecordTrends& operator=(const RecordTrends&) = delete;

    [[nodiscard]] const controls::TrendHistory& History() const noexcept override;
    [[nodiscard]] double Now() const noexcept override;
    [[nodiscard]] controls::TrendSpan FirstSpan() const noexcept override {
        return controls::TrendSpan::WholeRun;
    }
    [[nodiscard]] std::optional<std::int64_t> UtcOffsetMs(double t) const override;
    [[nodiscard]] bool Live() const noexcept override { return false; }
    [[nodiscard]] const RecordedRun& Run() const noexcept { return *run_; }

  private:
    std::unique_ptr<RecordedRun> run_;
};

// Opens the record at `path` in a window of its own over `owner`; a file
// that is not a record is named, with its line and reason, in a message box.
// Returns the window's data and window, kept by the caller.
struct RecordWindow {
    std::unique_ptr<RecordTrends> trends;
    std::unique_ptr<CTrendsDlg> window;
};

// What the panel keeps of the trends: the history and, once asked for, the
// window.
class PanelTrends final : public TrendSource {
  public:
    PanelTrends();
    ~PanelTrends() override;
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
    // Asks for a record file and opens it in a window of its own beside the
    // live one; several may be open.
    void OpenRecord(CWnd& panel);
    // Ends the window, for the end of the panel.
    void Destroy();

    [[nodiscard]] CTrendsDlg* Window() const noexcept { return window_.get(); }
    [[nodiscard]] const controls::TrendHistory& History() const noexcept override {
        return history_;
    }
    // Seconds on the history's clock.
    [[nodiscard]] double Now() const noexcept override;
    [[nodiscard]] controls::TrendSpan FirstSpan() const noexcept override {
        return controls::kDefaultTrendSpan;
    }
    [[nodiscard]] std::optional<std::int64_t> UtcOffsetMs(double t) const override;
    [[nodiscard]] bool Live() const noexcept override { return true; }
    [[nodiscard]] const std::vector<RecordWindow>& RecordWindows() const noexcept {
        return records_;
    }

  private:
    std::chrono::steady_clock::time_point origin_;
    // The wall clock at origin_: the history's times read as the record's.
    std::chrono::system_clock::time_point originUtc_;
    controls::TrendHistory history_;
    std::uint16_t lastCommand_ = 0;
    std::unique_ptr<CTrendsDlg> window_;
    std::vector<RecordWindow> records_;
};

}  // namespace tarvex::panel
