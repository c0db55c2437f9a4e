// The parts of the file dialog that both backends share.
#include "platform/ui/FileDialog.h"

#include <string>

CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defaultExt, LPCTSTR fileName, DWORD flags,
                         LPCTSTR filter, CWnd* parent)
    : m_bOpenFileDialog(openFileDialog),
      m_strDefaultExt(defaultExt),
      m_strFileName(fileName),
      m_dwFlags(flags),
      m_strFilter(filter),
      m_pParentWnd(parent) {}

CString CFileDialog::GetFileName() const {
    const std::string& path = m_strPathName.str();
    const std::size_t slash = path.find_last_of("/\\");
    return CString(slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1);
}
