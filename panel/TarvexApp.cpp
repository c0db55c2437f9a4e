#include "panel/TarvexApp.h"

#include "link/LinkPorts.h"
#include "panel/TarvexDlg.h"
#include "panel/Trends.h"

using namespace tarvex;

// clang-format off
BEGIN_MESSAGE_MAP(CTarvexApp, CWinApp)
    ON_COMMAND(ID_HELP, &CTarvexApp::OnHelp)  // the base's help handler
END_MESSAGE_MAP()
// clang-format on

BOOL CTarvexApp::InitInstance() {
    INITCOMMONCONTROLSEX classes{};
    classes.dwSize = sizeof classes;
    classes.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&classes);

    CWinApp::InitInstance();
    AfxEnableControlContainer();
    SetRegistryKey("Local AppWizard-Generated Applications");

    if (m_viewRun) {
        // A record is looked at without the panel: no port is listed,
        // watched or opened.
        const panel::RecordTrends trends(std::move(m_viewRun));
        panel::CTrendsDlg window(trends, m_strViewTitle, true);
        m_pMainWnd = &window;
        [[maybe_unused]] const INT_PTR ended = window.DoModal();
        m_pMainWnd = nullptr;
        return FALSE;
    }

    // Stands in for the system's notice that its set of devices changed:
    // while the panel runs, every port that appears or goes is announced to
    // the top-level windows, without detail.
    const std::unique_ptr<DeviceWatch> deviceWatch = WatchPorts(
        LinkPortSources(), [] { PostToTopLevelWindows(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0); });

    CTarvexDlg dlg;
    if (m_recordFile) {
        dlg.RecordFromStart(std::move(m_recordFile), m_strRecordPath);
    }
    m_pMainWnd = &dlg;
    [[maybe_unused]] const INT_PTR result = dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}

void CTarvexApp::RecordFromStart(std::unique_ptr<RecordFile> file, std::string path) {
    m_recordFile = std::move(file);
    m_strRecordPath = std::move(path);
}

void CTarvexApp::ViewRecord(std::unique_ptr<panel::RecordedRun> run, std::string title) {
    m_viewRun = std::move(run);
    m_strViewTitle = std::move(title);
}
