// The file dialog on Win32: the common dialog's GetOpenFileNameW and
// GetSaveFileNameW, whose own modal loop keeps the owner's timers going.
#include "platform/ui/FileDialog.h"

#include <string>

#include "platform/WindowsHeaders.h"

#include <commdlg.h>

#include "platform/win32/WideText.h"

INT_PTR CFileDialog::DoModal() {
    // The filter's '|' separators become the NULs the system expects; it
    // ends with two.
    std::wstring filter = tarvex::platform::Widen(m_strFilter.str());
    for (wchar_t& c : filter) {
        if (c == L'|') {
            c = L'\0';
        }
    }
    filter.append(2, L'\0');
    const std::wstring defaultExt = tarvex::platform::Widen(m_strDefaultExt.str());
    const std::wstring title = tarvex::platform::Widen(m_strTitle.str());
    const std::wstring initialDir = tarvex::platform::Widen(m_strInitialDir.str());
    std::wstring file = tarvex::platform::Widen(m_strFileName.str());
    file.resize(32768, L'\0');  // the longest path the system takes

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
    ofn.lpstrFilter = m_strFilter.IsEmpty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn.lpstrInitialDir = initialDir.empty() ? nullptr : initialDir.c_str();
    ofn.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
    ofn.Flags = m_dwFlags | OFN_EXPLORER | OFN_NOCHANGEDIR |
                (m_bOpenFileDialog ? OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST : OFN_PATHMUSTEXIST);
    const BOOL chosen = m_bOpenFileDialog ? ::GetOpenFileNameW(&ofn) : ::GetSaveFileNameW(&ofn);
    if (!chosen) {
        return IDCANCEL;
    }
    m_strPathName = tarvex::platform::Narrow(file.c_str()).c_str();
    return IDOK;
}
