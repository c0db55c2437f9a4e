// Recording the run, as the panel wires it: the system menu's "Start
// recording..." (a save dialog opened in the user's documents folder) and
// "Stop recording", each enabled only when it applies; the rows made at each
// telemetry update; the red mark with the row count above the port list; and
// the window title that says a recording is under way or how it ended. The
// window's thread never waits for the disk: a recording stopped here, or
// that stopped by itself, ends on its writer's thread, which posts
// WM_RECORDING_ENDED when done. The recording itself is panel/Recording.h.
#include <cstdio>

#include "TarvexVersion.h"
#include "panel/Recording.h"
#include "panel/TarvexDlg.h"
#include "platform/sys/DocumentsFolder.h"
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
    menu.AppendMenu(MF_STRING | MF_GRAYED, IDM_RECORD_STOP, "Stop recording");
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
        return true;  // one record at a time; the menu offers only its stop
    }
    CFileDialog dialog(FALSE, "csv", "run.csv", OFN_HIDEREADONLY, kRecordFilter, this);
    dialog.m_strTitle = "Start recording";
    dialog.m_strInitialDir = DocumentsFolder().c_str();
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
    const WPARAM number = ++m_nRecording;
    m_recording = std::make_unique<panel::Recording>(
        std::move(file), std::move(path), m_frameTap, m_recordWriterOptions,
        [this, number] { PostMessage(WM_RECORDING_ENDED, number, 0); });
    ShowRecordingInTitle({});
    ShowRecordingState();
}

void CTarvexDlg::StopRecording() {
    if (!m_recording) {
        return;
    }
    m_recording->Stop();
    LetRecordingEnd();
}

void CTarvexDlg::LetRecordingEnd() {
    const std::string path = m_recording->Path();
    m_endingRecordings.emplace(m_nRecording, std::move(m_recording));
    ShowRecordingState();
    if (m_hWnd != nullptr) {
        SetWindowText((std::string(kTitle) + " - saving " + path).c_str());
    }
}

void CTarvexDlg::RecordFrames() {
    if (!m_recording) {
        return;
    }
    if (!m_recording->RecordFrames()) {
        // A disk that did not keep up, or frames the panel could not take:
        // the recording ends on its writer's thread, the panel and its link
        // go on.
        LetRecordingEnd();
        return;
    }
    ShowRecordingState();
}

LRESULT CTarvexDlg::OnRecordingEnded(WPARAM wParam, LPARAM) {
    std::unique_ptr<panel::Recording> ended;
    if (m_recording && wParam == m_nRecording) {
        // Ended by itself (a failed write, a lost file): the frames still
        // waiting are counted lost.
        m_recording->Stop();
        ended = std::move(m_recording);
        ShowRecordingState();
    } else if (const auto it = m_endingRecordings.find(wParam); it != m_endingRecordings.end()) {
        ended = std::move(it->second);
        m_endingRecordings.erase(it);
    }
    if (!ended) {
        return 0;
    }
    const record::WriterReport report = ended->Report();
    const std::string endText =
        panel::RecordingEndText(ended->Path(), report, SystemErrorText(report.systemError));
    // The writer's thread posted this as its last act: its end is at hand.
    ended.reset();
    ShowRecordingInTitle(endText);
    return 0;
}

void CTarvexDlg::FinishRecordingsAtClose() {
    if (m_recording) {
        LetRecordingEnd();
    }
    for (auto& [number, recording] : m_endingRecordings) {
        const record::WriterReport report = recording->Finish();
        const std::string endText =
            panel::RecordingEndText(recording->Path(), report, SystemErrorText(report.systemError));
        // The title is gone with the window: the command line is told.
        std::fprintf(stderr, "tarvex: %s\n", endText.c_str());
    }
    m_endingRecordings.clear();
}

void CTarvexDlg::ShowRecordingInTitle(const std::string& endText) {
    if (m_hWnd == nullptr) {
        return;
    }
    std::string title = kTitle;
    if (m_recording) {
        title = panel::RecordingTitle(kTitle, m_recording->Path());
    }
    if (!endText.empty()) {
        title += " - " + endText;
    }
    SetWindowText(title.c_str());
}

void CTarvexDlg::ShowRecordingState() {
    if (m_hWnd == nullptr) {
        return;
    }
    if (CWnd* mark = GetDlgItem(IDC_RECORD_MARK)) {
        if (m_recording) {
            const std::string text = panel::RecordingMark(m_recording->RowsRecorded());
            CString shown;
            mark->GetWindowText(shown);
            if (shown.str() != text) {
                mark->SetWindowText(text.c_str());
            }
            if (!mark->IsWindowVisible()) {
                FitRecordMarkFont();
                mark->ShowWindow(SW_SHOW);
            }
        } else if (mark->IsWindowVisible()) {
            mark->ShowWindow(SW_HIDE);
        }
    }
    if (CMenu* menu = GetSystemMenu(FALSE)) {
        menu->EnableMenuItem(IDM_RECORD_START,
                             MF_BYCOMMAND | (m_recording ? MF_GRAYED : MF_ENABLED));
        menu->EnableMenuItem(IDM_RECORD_STOP,
                             MF_BYCOMMAND | (m_recording ? MF_ENABLED : MF_GRAYED));
    }
}

// The mark's font fills three quarters of its strip's height, whatever the
// panel's font: the strip is lower than a line of the readouts.
void CTarvexDlg::FitRecordMarkFont() {
    CWnd* mark = GetDlgItem(IDC_RECORD_MARK);
    if (mark == nullptr) {
        return;
    }
    CRect box;
    mark->GetClientRect(&box);
    LOGFONT logFont{};
    if (CFont* dialogFont = GetFont()) {
        dialogFont->GetLogFont(&logFont);
    }
    logFont.lfHeight = -(box.Height() * 3 / 4 > 1 ? box.Height() * 3 / 4 : 1);
    logFont.lfWeight = FW_BOLD;
    m_fontRecordMark.DeleteObject();
    m_fontRecordMark.CreateFontIndirect(&logFont);
    mark->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_fontRecordMark)),
                      0);
}
