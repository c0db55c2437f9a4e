// Dialogs: templates as data, data exchange and the modal loop.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Wnd.h"

class CDataExchange {
  public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) noexcept
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    BOOL m_bSaveAndValidate;  // TRUE: controls to members
    CWnd* m_pDlgWnd;
};

// Kind control: on the first exchange attaches `control` to the dialog's
// control with this id (subclassing it). Kind text: copies between `value`
// and the control's window text, in the exchange's direction.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_Text(CDataExchange* dx, int id, CString& value);

// A modal dialog. DoModal creates the window and its controls from the
// template (dialog units converted with the base units of the template's
// font, which every control gets), sends WM_INITDIALOG (OnInitDialog), shows
// the window (also when its template lacks WS_VISIBLE), runs the modal loop
// until EndDialog, destroys the window (WM_DESTROY) and
// returns the result. Endings: Esc is IDCANCEL; Enter is a click on the
// focused push button, else IDOK; the close box and the system menu's Close
// are WM_SYSCOMMAND SC_CLOSE, then WM_CLOSE, then IDCANCEL. OnOK copies the
// controls into the members (UpdateData(TRUE)) before it ends the dialog.
// Posted messages and timers of every window are delivered during the loop.
class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
  public:
    CDialog() = default;
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    CDialog(const tarvex::platform::DialogTemplate& tmpl, CWnd* parent);

    virtual INT_PTR DoModal();  // -1 when the template is missing
    void EndDialog(int result);
    virtual BOOL OnInitDialog();  // init data, then UpdateData(FALSE); TRUE
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    // Converts a rectangle from dialog units to pixels with this dialog's font.
    void MapDialogRect(LPRECT rect) const;
    [[nodiscard]] tarvex::platform::DialogBaseUnits GetBaseUnits() const;

  protected:
    virtual void DoDataExchange(CDataExchange* dx);
    virtual void OnOK();
    virtual void OnCancel();
    LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);

    UINT m_nIDTemplate = 0;
    INT_PTR m_nModalResult = -1;
    CWnd* m_pParentWnd = nullptr;

    DECLARE_MESSAGE_MAP()

  private:
    const tarvex::platform::DialogTemplate* m_pTemplate = nullptr;  // when given directly
};

// Ends every dialog that runs modally, the innermost first, each as
// EndDialog(result) does, and closes any other modal window of the
// toolkit. Each DoModal then returns and destroys its window as after a
// normal close. For a program asked to end from outside; false when no
// dialog was running.
bool EndAllModalDialogs(int result);
