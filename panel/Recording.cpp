// Recording the run, as the panel wires it: the system menu's "Start
// recording..." (a save dialog) and "Stop recording", the rows made at each
// telemetry update, and the window title that says a recording is under way
// or why it stopped. The recording itself is panel/Recording.h.
#include <cstdio>

#include "TarvexVersion.h"
#include "panel/Recording.h"
#include "panel/TarvexDlg.h"
#include "platform/sys/SystemError.h"

using namespace tarvex;

namespace {

constexpr const char* kTitle = "Tarvex V" TARVEX_VERSION;
constexpr const char* kRecordFilter = "CSV files (*.csv)|*.csv|All files (*.*)|*.*||";

}  // namespace

void CTarvexDlg::RecordFromStart(std::unique_ptr<RecordFile> file, std::string path) {
    m_pendingRecordFile = std::move(file);
    m_strPendingRecordPath = std::move(path);
}

void CTarvexDlg::AddRecordingMenuItems(CMenu& menu) {
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, IDM_RECORD_START, "Start recording...");
    menu.AppendMenu(MF_STRING, IDM_RECORD_STOP, "Stop recording");
}

bool CTarvexDlg::OnRecordingCommand(UINT id) {
    if (id == IDM_RECORD_STOP) {
        StopRecording();
        return true;
    }
    if (id != IDM_RECORD_START) {
        return false;
    }
    if (IsRecording()) {
        return true;  // one record at a time; the title names it
    }
    CFileDialog dialog(FALSE, "csv", "run.csv", OFN_HIDEREADONLY, kRecordFilter, this);
    dialog.m_strTitle = "Start recording";
    if (dialog.DoModal() != IDOK) {
        return true;
    }
    const std::string path = dialog.GetPathName().str();
    int error = 0;
    std::unique_ptr<RecordFile> file = CreateRecordFile(path, &error);
    if (!file) {
        const std::string text =
            panel::CannotRecordText(path, IsAlreadyExistsError(error), SystemErrorText(error));
        MessageBox(m_hWnd, text.c_str(), "Start recording", MB_OK | MB_ICONWARNING);
        return true;
    }
    StartRecording(std::move(file), path);
    return true;
}

void CTarvexDlg::StartRecording(std::unique_ptr<RecordFile> file, std::string path) {
    StopRecording();
    m_recording = std::make_unique<panel::Recording>(std::move(file), std::move(path), m_frameTap);
    ShowRecordingInTitle({});
}

void CTarvexDlg::StopRecording() {
    if (!m_recording) {
        return;
    }
    // The frames decoded since the last update still get their rows.
    m_recording->RecordFrames(m_link.modeCmd, m_link.throttleCmd);
    const record::WriterReport report = m_recording->Finish();
    const std::string endText =
        panel::RecordingEndText(m_recording->Path(), report, SystemErrorText(report.systemError));
    m_recording.reset();
    if (!endText.empty()) {
        // Also for a panel that is closing, whose title nobody sees any more.
        std::fprintf(stderr, "tarvex: %s\n", endText.c_str());
    }
    if (m_hWnd != nullptr) {
        ShowRecordingInTitle(endText);
    }
}

void CTarvexDlg::RecordFrames() {
    if (m_recording && !m_recording->RecordFrames(m_link.modeCmd, m_link.throttleCmd)) {
        // A full disk, a removed drive or a disk that did not keep up: the
        // recording ends, the panel and its link go on.
        StopRecording();
    }
}

void CTarvexDlg::ShowRecordingInTitle(const std::string& endText) {
    if (m_recording) {
        SetWindowText(panel::RecordingTitle(kTitle, m_recording->Path()).c_str());
    } else if (!endText.empty()) {
        SetWindowText((std::string(kTitle) + " - " + endText).c_str());
    } else {
        SetWindowText(kTitle);
    }
}
