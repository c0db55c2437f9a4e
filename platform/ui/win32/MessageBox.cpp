#include "platform/ui/MessageBox.h"

#include "platform/ui/WinApp.h"
#include "platform/win32/WideText.h"

using namespace tarvex;

// The system's own message box: it runs its own modal loop, in which the
// owner's timers and posted messages go on, and it takes the texts as UTF-16.
int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type) {
    const std::wstring wideText = platform::Widen(text != nullptr ? text : "");
    const std::wstring wideCaption = platform::Widen(caption != nullptr ? caption : "Error");
    return ::MessageBoxW(owner, wideText.c_str(), wideCaption.c_str(), type);
}

int AfxMessageBox(LPCTSTR text, UINT type, UINT /*helpId*/) {
    CWinApp* app = AfxGetApp();
    CWnd* main = app != nullptr ? app->m_pMainWnd : nullptr;
    const CString caption = app != nullptr ? app->m_strAppName : CString();
    return MessageBox(main != nullptr ? main->m_hWnd : nullptr, text, caption.GetString(), type);
}
