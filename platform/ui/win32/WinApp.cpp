#include "platform/ui/WinApp.h"

#include <string>

#include "platform/ui/win32/TimerResolution.h"
#include "platform/win32/WideText.h"

using namespace tarvex;

namespace {

// The program file's name without folder and extension.
CString ProgramName() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    const std::size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    if (const std::size_t dot = name.rfind(L'.'); dot != std::wstring::npos) {
        name.resize(dot);
    }
    return CString(platform::Narrow(name));
}

}  // namespace

// The thread's message loop, until WM_QUIT.
int CWinApp::Run() {
    MSG message{};
    int code = 0;
    for (;;) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            code = static_cast<int>(message.wParam);
            break;
        }
        if (got == -1) {
            code = 1;
            break;
        }
        HWND main = m_pMainWnd != nullptr ? m_pMainWnd->m_hWnd : nullptr;
        if (main == nullptr || ::IsDialogMessageW(main, &message) == FALSE) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    const int exitCode = ExitInstance();
    return exitCode != 0 ? exitCode : code;
}

// The window timers tick with a 1 ms resolution while the program runs (its
// dialogs are modal loops of their own, inside the application object).
int AfxWinMain(int, char**) {
    const platform::TimerResolution resolution;
    return platform::RunApplicationObject(&ProgramName);
}
