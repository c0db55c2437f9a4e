// The part of the application object that is the same on every backend:
// the one CWinApp registers itself on construction (AfxGetApp), its message
// map, the overridable members whose default does nothing, and the start
// of the object once the window system is up. Each
// backend's library compiles this file next to its own WinApp.cpp, which
// runs the message loop and the program's start (AfxWinMain).
#include "platform/ui/WinApp.h"

using namespace tarvex;

namespace {
CWinApp* g_app = nullptr;  // the one application object, set by its constructor
}  // namespace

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

int CWinApp::ExitInstance() {
    return 0;
}

void CWinApp::SetRegistryKey(LPCTSTR key) {
    m_strRegistryKey = CString(key != nullptr ? key : "");
}

CWinApp* AfxGetApp() {
    return g_app;
}

int platform::RunApplicationObject(ApplicationNameSource defaultName) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        return 1;
    }
    if (app->m_strAppName.IsEmpty()) {
        app->m_strAppName = defaultName();
    }
    if (app->InitInstance() == FALSE) {
        return app->ExitInstance();
    }
    return app->Run();
}
