#include "platform/ui/Controls.h"

#include <string>

#include "platform/win32/WideText.h"

using namespace tarvex;

namespace {

LRESULT SendWide(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return window != nullptr ? ::SendMessageW(window, message, wParam, lParam) : CB_ERR;
}

}  // namespace

HICON CStatic::SetIcon(HICON icon) {
    return reinterpret_cast<HICON>(
        SendWide(m_hWnd, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0));
}

// The list's texts go through the wide messages, as UTF-8 converted.
int CComboBox::AddString(LPCTSTR text) {
    const std::wstring wide = platform::Widen(text != nullptr ? text : "");
    return static_cast<int>(
        SendWide(m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str())));
}

int CComboBox::InsertString(int index, LPCTSTR text) {
    const std::wstring wide = platform::Widen(text != nullptr ? text : "");
    return static_cast<int>(SendWide(m_hWnd, CB_INSERTSTRING, static_cast<WPARAM>(index),
                                     reinterpret_cast<LPARAM>(wide.c_str())));
}

void CComboBox::ResetContent() {
    SendWide(m_hWnd, CB_RESETCONTENT, 0, 0);
}

int CComboBox::GetCount() const {
    return static_cast<int>(SendWide(m_hWnd, CB_GETCOUNT, 0, 0));
}

int CComboBox::GetCurSel() const {
    return static_cast<int>(SendWide(m_hWnd, CB_GETCURSEL, 0, 0));
}

int CComboBox::SetCurSel(int index) {
    return static_cast<int>(SendWide(m_hWnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0));
}

int CComboBox::GetLBTextLen(int index) const {
    CString text;
    return GetLBText(index, text);
}

int CComboBox::GetLBText(int index, CString& text) const {
    text.Empty();
    const auto length = SendWide(m_hWnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) {
        return static_cast<int>(CB_ERR);
    }
    std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
    const auto copied = SendWide(m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                 reinterpret_cast<LPARAM>(wide.data()));
    if (copied < 0) {
        return static_cast<int>(CB_ERR);
    }
    wide.resize(static_cast<std::size_t>(copied));
    text = CString(platform::Narrow(wide));
    return text.GetLength();
}

void CComboBox::GetDroppedControlRect(LPRECT rect) const {
    if (rect != nullptr) {
        SendWide(m_hWnd, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(rect));
    }
}

BOOL CComboBox::GetDroppedState() const {
    return SendWide(m_hWnd, CB_GETDROPPEDSTATE, 0, 0) != 0 ? TRUE : FALSE;
}

void CSpinButtonCtrl::SetRange32(int lowest, int highest) {
    SendWide(m_hWnd, UDM_SETRANGE32, static_cast<WPARAM>(lowest), highest);
}

void CSpinButtonCtrl::GetRange32(int& lowest, int& highest) const {
    SendWide(m_hWnd, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lowest),
             reinterpret_cast<LPARAM>(&highest));
}

int CSpinButtonCtrl::SetPos32(int position) {
    return static_cast<int>(SendWide(m_hWnd, UDM_SETPOS32, 0, position));
}

int CSpinButtonCtrl::GetPos32() const {
    return static_cast<int>(SendWide(m_hWnd, UDM_GETPOS32, 0, 0));
}
