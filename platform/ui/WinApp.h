// The application object. Exactly one CWinApp-derived object exists; the
// program's entry point (AfxWinMain, called from the program's own main)
// sets up the window system, calls InitInstance, and then runs the message loop (Run) when
// InitInstance returned TRUE, or ends.
#pragma once

#include "platform/ui/Resources.h"
#include "platform/ui/Wnd.h"

class CWinApp : public CCmdTarget {
  public:
    explicit CWinApp(LPCTSTR appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance();

    [[nodiscard]] HICON LoadIcon(UINT id) const { return LoadIconResource(id); }
    // Names the settings key; nothing is stored under it.
    void SetRegistryKey(LPCTSTR key);

    CWnd* m_pMainWnd = nullptr;
    CString m_strAppName;
    CString m_strRegistryKey;

  protected:
    void OnHelp() {}

    DECLARE_MESSAGE_MAP()
};

[[nodiscard]] CWinApp* AfxGetApp();
int AfxWinMain(int argc, char** argv);

namespace tarvex::platform {

// What AfxWinMain does once the window system is up, on every backend: the
// application object gets `defaultName()` when it has no name, then
// InitInstance, then Run (or ExitInstance when InitInstance refused).
// Returns the program's exit code; 1 when there is no application object.
using ApplicationNameSource = CString (*)();
int RunApplicationObject(ApplicationNameSource defaultName);

}  // namespace tarvex::platform
