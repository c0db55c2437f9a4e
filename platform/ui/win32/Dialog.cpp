#include "platform/ui/Dialog.h"

#include <string>

#include "platform/ui/Resources.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/win32/DialogTemplateBuilder.h"
#include "platform/ui/win32/WideText.h"
#include "platform/ui/win32/WindowMap.h"

using namespace tarvex;

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, &CDialog::HandleInitDialog)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

namespace {

// The resource id a "Static" with SS_ICON names with its text ("#<id>"),
// or 0.
UINT TemplateIconId(const platform::DialogItemTemplate& item) {
    const std::string& text = item.text;
    if (_stricmp(item.className.c_str(), "Static") != 0 || (item.style & SS_TYPEMASK) != SS_ICON ||
        text.size() < 2 || text.size() > 6 || text[0] != '#' ||
        text.find_first_not_of("0123456789", 1) != std::string::npos) {
        return 0;
    }
    return static_cast<UINT>(std::stoul(text.substr(1)));
}

// The icons of the template's icon statics come from the resource table,
// not from the program file. Ids may repeat (-1), so the controls are
// matched to the template by their place in the child chain.
void SetTemplateIcons(HWND dialog, const platform::DialogTemplate& tmpl) {
    HWND child = ::GetWindow(dialog, GW_CHILD);
    for (const platform::DialogItemTemplate& item : tmpl.items) {
        if (child == nullptr) {
            return;
        }
        if (const UINT id = TemplateIconId(item); id != 0) {
            if (HICON icon = LoadIconResource(id)) {
                ::SendMessageW(child, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
            }
        }
        child = ::GetWindow(child, GW_HWNDNEXT);
    }
}

platform::DialogBaseUnits BaseUnitsOf(HWND window) {
    HDC dc = ::GetDC(window);
    if (dc == nullptr) {
        return {};
    }
    auto font = reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
    HGDIOBJ before = font != nullptr ? ::SelectObject(dc, font) : nullptr;
    SIZE letters{};
    ::GetTextExtentPoint32A(dc, platform::kBaseUnitSample, 52, &letters);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    if (before != nullptr) {
        ::SelectObject(dc, before);
    }
    ::ReleaseDC(window, dc);
    return platform::BaseUnitsFromMetrics(letters.cx, metrics.tmHeight);
}

}  // namespace

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::CDialog(const platform::DialogTemplate& tmpl, CWnd* parent)
    : m_pParentWnd(parent), m_pTemplate(&tmpl) {}

// The system's modal loop runs the dialog; a dialog without a parent is
// owned by the application's main window (when that is another window), so
// that it stays above it and keeps it disabled while it runs.
INT_PTR CDialog::DoModal() {
    const platform::DialogTemplate* tmpl =
        m_pTemplate != nullptr ? m_pTemplate : platform::FindDialogTemplate(m_nIDTemplate);
    if (tmpl == nullptr || m_hWnd != nullptr) {
        return -1;
    }
    const std::vector<std::uint32_t> bytes = platform::BuildDialogTemplate(*tmpl);
    m_pTemplate = tmpl;
    m_nModalResult = -1;

    HWND owner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
    if (owner == nullptr && AfxGetApp() != nullptr && AfxGetApp()->m_pMainWnd != nullptr &&
        AfxGetApp()->m_pMainWnd != this) {
        owner = AfxGetApp()->m_pMainWnd->m_hWnd;
    }
    const INT_PTR result = ::DialogBoxIndirectParamW(
        ::GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), owner,
        &platform::DialogProcedure, reinterpret_cast<LPARAM>(this));
    m_hWnd = nullptr;
    return result;
}

void CDialog::EndDialog(int result) {
    m_nModalResult = result;
    if (m_hWnd != nullptr) {
        ::EndDialog(m_hWnd, result);
    }
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) {
    if (m_pTemplate != nullptr) {
        SetTemplateIcons(m_hWnd, *m_pTemplate);
    }
    return OnInitDialog();
}

BOOL CDialog::OnInitDialog() {
    if (m_pTemplate != nullptr) {
        for (const platform::DialogInitEntry& entry : m_pTemplate->initData) {
            HWND control = ::GetDlgItem(m_hWnd, entry.controlId);
            if (control == nullptr) {
                continue;
            }
            for (const std::string& s : entry.strings) {
                ::SendMessageW(control, CB_ADDSTRING, 0,
                               reinterpret_cast<LPARAM>(platform::Widen(s).c_str()));
            }
        }
    }
    UpdateData(FALSE);
    return TRUE;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    if (m_hWnd == nullptr) {
        return FALSE;
    }
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::MapDialogRect(LPRECT rect) const {
    if (rect != nullptr && m_hWnd != nullptr) {
        ::MapDialogRect(m_hWnd, rect);
    }
}

platform::DialogBaseUnits CDialog::GetBaseUnits() const {
    return m_hWnd != nullptr ? BaseUnitsOf(m_hWnd) : platform::DialogBaseUnits{};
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
