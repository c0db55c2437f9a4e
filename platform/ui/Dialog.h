// Dialogs: templates as data, data exchange and the modal loop.
#pragma once

#include <span>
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
    ~CDialog() override;  // ends a modeless dialog's window

    virtual INT_PTR DoModal();  // -1 when the template is missing
    // A modeless dialog: creates the window and its controls from the
    // template (the one given at construction when templateId is 0), sends
    // WM_INITDIALOG and returns; the window shows when its template has
    // WS_VISIBLE or on ShowWindow. It is owned by `parent` (else by the
    // application's main window), stays above it and takes input while the
    // owner runs its modal loop. FALSE when the template is missing or the
    // window exists. It ends with DestroyWindow, which its owner's end also
    // brings about; Esc and the close box call OnCancel as in a modal
    // dialog, which a modeless dialog overrides to hide or destroy itself.
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    BOOL DestroyWindow() override;
    [[nodiscard]] bool IsModeless() const noexcept { return m_bModeless; }

    // Keyboard shortcuts: while this dialog or a modeless dialog it owns is
    // the active window, a key of the table sends this dialog WM_COMMAND
    // with the entry's command id and code 1, whichever control has the
    // focus. Replaces any earlier table.
    void SetAccelerators(std::span<const ACCEL> table);
    [[nodiscard]] std::span<const ACCEL> Accelerators() const noexcept { return m_accelerators; }
    void EndDialog(int result);
    virtual BOOL OnInitDialog();  // init data, then UpdateData(FALSE); TRUE
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    // For a dialog that lays itself out at every size (OnSize), also after a
    // change of DPI: the system's own scaling of the dialog, its controls'
    // places and their fonts on such a change is turned off, and where it
    // cannot be, the dialog is told its size once more after the system's
    // handling, so that its own layout is the one that stays. Called from
    // OnInitDialog, once the controls exist. True when the system's scaling
    // is off (or the toolkit has none); false when the layout is repeated.
    bool KeepOwnLayoutOnDpiChange();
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
    bool m_bModeless = false;
    std::vector<ACCEL> m_accelerators;
};

// Ends every dialog that runs modally, the innermost first, each as
// EndDialog(result) does, and closes any other modal window of the
// toolkit. Each DoModal then returns and destroys its window as after a
// normal close. For a program asked to end from outside; false when no
// dialog was running.
bool EndAllModalDialogs(int result);
