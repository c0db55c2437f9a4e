// The system's dialog for choosing a file to open or to save to, run modally
// over an owner window. Like a message box, it keeps the program's posted
// messages and timers going while it is open. The filter is written as
// "Description (*.ext)|*.ext|...||". Without OFN_OVERWRITEPROMPT the dialog
// asks nothing about a name that exists: the caller decides what to do
// with it.
#pragma once

#include "platform/ui/CString.h"
#include "platform/ui/WinUser.h"
#include "platform/ui/Wnd.h"

// The flags, with the system's values. On Windows they are macros of
// <commdlg.h>, which the program's lean set of system headers leaves out;
// where it came in first, its own stand.
#ifndef OFN_OVERWRITEPROMPT
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
#endif

class CFileDialog {
  public:
    // `openFileDialog` FALSE makes a save dialog. `defaultExt` (without the
    // dot) is added to a name typed without one.
    explicit CFileDialog(BOOL openFileDialog, LPCTSTR defaultExt = nullptr,
                         LPCTSTR fileName = nullptr, DWORD flags = 0, LPCTSTR filter = nullptr,
                         CWnd* parent = nullptr);
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    // IDOK once a file was chosen, IDCANCEL otherwise.
    INT_PTR DoModal();

    // The chosen file's full path (UTF-8).
    [[nodiscard]] CString GetPathName() const { return m_strPathName; }
    // The chosen file's name without its folder.
    [[nodiscard]] CString GetFileName() const;

    CString m_strTitle;  // the dialog's caption; empty: the system's own
    // The folder the dialog opens in; empty: the system's choice.
    CString m_strInitialDir;

  private:
    BOOL m_bOpenFileDialog;
    CString m_strDefaultExt;
    CString m_strFileName;
    DWORD m_dwFlags;
    CString m_strFilter;
    CWnd* m_pParentWnd;
    CString m_strPathName;
};
