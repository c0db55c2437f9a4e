#include "platform/ui/Dialog.h"

#include <string>

#include "platform/ui/Resources.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/win32/DialogTemplateBuilder.h"
#include "platform/win32/WideText.h"
#include "platform/ui/win32/WindowMap.h"

using namespace tarvex;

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

void CDialog::MapDialogRect(LPRECT rect) const {
    if (rect != nullptr && m_hWnd != nullptr) {
        ::MapDialogRect(m_hWnd, rect);
    }
}

platform::DialogBaseUnits CDialog::GetBaseUnits() const {
    return m_hWnd != nullptr ? BaseUnitsOf(m_hWnd) : platform::DialogBaseUnits{};
}
