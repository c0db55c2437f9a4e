// Wrappers of the standard controls. Each is a CWnd over a control window
// created from a dialog template (class names "Button", "Static", "Edit",
// "ComboBox", "msctls_updown32"); attaching one (DDX_Control) subclasses the
// control. The controls notify their parent:
//   Button          WM_COMMAND BN_CLICKED when clicked (mouse, Space, or Enter
//                   on the focused button)
//   Static          WM_COMMAND STN_CLICKED when clicked, only with SS_NOTIFY
//                   and while enabled (a disabled window gets no mouse input)
//   ComboBox        WM_COMMAND CBN_SELCHANGE when the operator chooses another
//                   entry; never for selections made by the program
//   msctls_updown32 WM_NOTIFY UDN_DELTAPOS (NMUPDOWN) before each step: the
//                   upper arrow proposes -1, the lower +1, larger steps when an
//                   arrow is held; a non-zero handler result cancels the step
#pragma once

#include "platform/ui/Wnd.h"

class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
};

class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
  public:
    HICON SetIcon(HICON icon);
};

class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
};

// A drop-down list combo box.
class CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
  public:
    int AddString(LPCTSTR text);                // at the end; index, or CB_ERR
    int InsertString(int index, LPCTSTR text);  // -1 appends; index, or CB_ERR
    void ResetContent();
    [[nodiscard]] int GetCount() const;
    [[nodiscard]] int GetCurSel() const;  // CB_ERR when nothing is selected
    // Selects without notifying; -1 or an index out of range clears the
    // selection and returns CB_ERR.
    int SetCurSel(int index);
    int GetLBText(int index, CString& text) const;  // length, or CB_ERR
    [[nodiscard]] int GetLBTextLen(int index) const;
    // Screen rectangle of the box together with its drop-down list.
    void GetDroppedControlRect(LPRECT rect) const;
    // TRUE while the drop-down list is open.
    [[nodiscard]] BOOL GetDroppedState() const;
};

// The up-down arrow pair. The default range is 100 (lowest) to 0 (highest),
// position 0, so the upper arrow proposes a change of -1.
class CSpinButtonCtrl : public CWnd {
    DECLARE_DYNAMIC(CSpinButtonCtrl)
  public:
    void SetRange32(int lowest, int highest);
    void GetRange32(int& lowest, int& highest) const;
    int SetPos32(int position);
    [[nodiscard]] int GetPos32() const;
};

#ifndef _WIN32
// The common controls need no registration here; reports success.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* classes);
#endif
// Nothing to enable: the dialogs hold no embedded components.
void AfxEnableControlContainer();
