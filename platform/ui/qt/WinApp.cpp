#include "platform/ui/WinApp.h"

#include <QApplication>

#include "platform/ui/qt/TerminationSignals.h"

namespace {
CWinApp* g_app = nullptr;  // the one application object, set by its constructor
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR appName) : m_strAppName(appName != nullptr ? appName : "") {
    g_app = this;
}

CWinApp::~CWinApp() {
    if (g_app == this) {
        g_app = nullptr;
    }
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::Run() {
    const int code = QApplication::exec();
    const int exitCode = ExitInstance();
    return exitCode != 0 ? exitCode : code;
}

int CWinApp::ExitInstance() {
    return 0;
}

void CWinApp::SetRegistryKey(LPCTSTR key) {
    m_strRegistryKey = CString(key != nullptr ? key : "");
}

CWinApp* AfxGetApp() {
    return g_app;
}

int AfxWinMain(int argc, char** argv) {
    QApplication application(argc, argv);
    // Asked to end from outside, the program ends as if its windows were
    // closed: each window's destruction runs, so what it holds is released.
    const TerminationSignals termination(EndProgramOnSignal);
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        return 1;
    }
    if (app->m_strAppName.IsEmpty()) {
        app->m_strAppName = CString(QCoreApplication::applicationName().toStdString());
    }
    if (app->InitInstance() == FALSE) {
        return app->ExitInstance();
    }
    return app->Run();
}
