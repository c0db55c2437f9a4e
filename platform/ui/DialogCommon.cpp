// The part of CDialog that is the same on every backend: construction, the
// message map, data exchange and the OK and Cancel commands, written only in
// terms of the framework's own members (UpdateData, EndDialog,
// GetDlgItemText...). Each backend's library compiles this file next to its
// own Dialog.cpp, which creates the window and runs the modal loop.
#include "platform/ui/Dialog.h"

using namespace tarvex;

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, &CDialog::HandleInitDialog)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::CDialog(const platform::DialogTemplate& tmpl, CWnd* parent)
    : m_pParentWnd(parent), m_pTemplate(&tmpl) {}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    if (m_hWnd == nullptr) {
        return FALSE;
    }
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK() {
    if (UpdateData(TRUE) == FALSE) {
        return;
    }
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    if (dx == nullptr || dx->m_pDlgWnd == nullptr || control.m_hWnd != nullptr) {
        return;
    }
    control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd);
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
    if (dx == nullptr || dx->m_pDlgWnd == nullptr || dx->m_pDlgWnd->GetDlgItem(id) == nullptr) {
        return;
    }
    if (dx->m_bSaveAndValidate != FALSE) {
        dx->m_pDlgWnd->GetDlgItemText(id, value);
    } else {
        dx->m_pDlgWnd->SetDlgItemText(id, value.GetString());
    }
}
