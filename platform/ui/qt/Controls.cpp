#include "platform/ui/Controls.h"

#include "platform/ui/qt/NativeWindow.h"

using namespace tarvex;

HICON CStatic::SetIcon(HICON icon) {
    return m_hWnd != nullptr ? platform::SetStaticIcon(*m_hWnd, icon) : nullptr;
}

int CComboBox::AddString(LPCTSTR text) {
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}

int CComboBox::InsertString(int index, LPCTSTR text) {
    return static_cast<int>(
        SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
}

void CComboBox::ResetContent() {
    SendMessage(CB_RESETCONTENT);
}

int CComboBox::GetCount() const {
    return static_cast<int>(SendMessage(CB_GETCOUNT));
}

int CComboBox::GetCurSel() const {
    return static_cast<int>(SendMessage(CB_GETCURSEL));
}

int CComboBox::SetCurSel(int index) {
    return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index)));
}

int CComboBox::GetLBTextLen(int index) const {
    return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index)));
}

int CComboBox::GetLBText(int index, CString& text) const {
    const int length = GetLBTextLen(index);
    if (length < 0) {
        text.Empty();
        return static_cast<int>(CB_ERR);
    }
    std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
    SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<std::size_t>(length));
    text = CString(std::move(buffer));
    return length;
}

void CComboBox::GetDroppedControlRect(LPRECT rect) const {
    SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(rect));
}

BOOL CComboBox::GetDroppedState() const {
    return SendMessage(CB_GETDROPPEDSTATE) != 0 ? TRUE : FALSE;
}

void CSpinButtonCtrl::SetRange32(int lowest, int highest) {
    SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lowest), highest);
}

void CSpinButtonCtrl::GetRange32(int& lowest, int& highest) const {
    SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lowest),
                reinterpret_cast<LPARAM>(&highest));
}

int CSpinButtonCtrl::SetPos32(int position) {
    return static_cast<int>(SendMessage(UDM_SETPOS32, 0, position));
}

int CSpinButtonCtrl::GetPos32() const {
    return static_cast<int>(SendMessage(UDM_GETPOS32));
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* classes) {
    return classes != nullptr && classes->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}
