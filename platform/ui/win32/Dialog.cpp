#include "platform/ui/Dialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/Accelerators.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/win32/DialogDpiScaling.h"
#include "platform/ui/win32/DialogTemplateBuilder.h"
#include "platform/ui/win32/WindowMap.h"
#include "platform/win32/WideText.h"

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

// The owner a dialog gets: its parent, else the application's main window
// when that is another window.
HWND OwnerOf(CWnd* parent, const CWnd* self) {
    if (parent != nullptr) {
        return parent->m_hWnd;
    }
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->m_pMainWnd != nullptr && app->m_pMainWnd != self
               ? app->m_pMainWnd->m_hWnd
               : nullptr;
}

// ---- Keyboard shortcuts ---------------------------------------------------------
//
// The system's dialog loop hands every message to the thread's message
// filter hooks (MSGF_DIALOGBOX) before the dialog sees it; one hook there
// finds the shortcuts of the dialogs that have a table, in every dialog
// loop of the thread. The dialogs with tables live on the UI thread only.

std::vector<CDialog*> g_withAccelerators;
HHOOK g_filterHook = nullptr;

bool IsDown(int virtualKey) {
    return (::GetKeyState(virtualKey) & 0x8000) != 0;
}

// The dialog whose table holds the press: the dialog of the window that has
// the focus, or the dialog that owns that one.
bool RunAccelerator(const MSG& msg) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) {
        return false;
    }
    const platform::KeyPress press{static_cast<WORD>(msg.wParam), IsDown(VK_CONTROL),
                                   IsDown(VK_SHIFT), IsDown(VK_MENU)};
    HWND root = ::GetAncestor(msg.hwnd, GA_ROOT);
    for (HWND window = root; window != nullptr; window = ::GetWindow(window, GW_OWNER)) {
        for (CDialog* dialog : g_withAccelerators) {
            if (dialog->m_hWnd != window) {
                continue;
            }
            if (const auto command = platform::FindAccelerator(dialog->Accelerators(), press)) {
                ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(*command, 1), 0);
                return true;
            }
        }
    }
    return false;
}

LRESULT CALLBACK MessageFilter(int code, WPARAM wParam, LPARAM lParam) {
    if (code == MSGF_DIALOGBOX && lParam != 0 &&
        RunAccelerator(*reinterpret_cast<const MSG*>(lParam))) {
        return 1;  // taken: the dialog does not see the key
    }
    return ::CallNextHookEx(g_filterHook, code, wParam, lParam);
}

}  // namespace

void CDialog::SetAccelerators(std::span<const ACCEL> table) {
    m_accelerators.assign(table.begin(), table.end());
    std::erase(g_withAccelerators, this);
    if (!m_accelerators.empty()) {
        g_withAccelerators.push_back(this);
    }
    if (g_filterHook == nullptr && !g_withAccelerators.empty()) {
        g_filterHook =
            ::SetWindowsHookExW(WH_MSGFILTER, &MessageFilter, nullptr, ::GetCurrentThreadId());
    }
}

// ---- Modeless dialogs -------------------------------------------------------------

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    const platform::DialogTemplate* tmpl =
        templateId == 0 ? m_pTemplate : platform::FindDialogTemplate(templateId);
    if (tmpl == nullptr || m_hWnd != nullptr) {
        return FALSE;
    }
    if (templateId != 0) {
        m_nIDTemplate = templateId;
    }
    const std::vector<std::uint32_t> bytes = platform::BuildDialogTemplate(*tmpl);
    m_pTemplate = tmpl;
    m_pParentWnd = parent;
    m_bModeless = true;
    // The window attaches to this object in its WM_INITDIALOG, before the
    // call returns; the system's dialog loop of the owner dispatches its
    // messages.
    HWND window = ::CreateDialogIndirectParamW(
        ::GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()),
        OwnerOf(parent, this), &platform::DialogProcedure, reinterpret_cast<LPARAM>(this));
    if (window == nullptr) {
        m_bModeless = false;
        return FALSE;
    }
    return TRUE;
}

CDialog::~CDialog() {
    std::erase(g_withAccelerators, this);
    DestroyWindow();
}

// The system destroys the windows a window owns along with it.
BOOL CDialog::DestroyWindow() {
    if (!m_bModeless || m_hWnd == nullptr) {
        return CWnd::DestroyWindow();
    }
    m_bModeless = false;
    return ::DestroyWindow(m_hWnd);
}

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

    const HWND owner = OwnerOf(m_pParentWnd, this);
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

bool CDialog::KeepOwnLayoutOnDpiChange() {
    if (m_hWnd == nullptr) {
        return false;
    }
    if (platform::TurnOffDialogDpiScaling(m_hWnd)) {
        return true;
    }
    platform::LayOutAgainAfterDpiChanges(m_hWnd);
    return false;
}

void CDialog::MapDialogRect(LPRECT rect) const {
    if (rect != nullptr && m_hWnd != nullptr) {
        ::MapDialogRect(m_hWnd, rect);
    }
}

platform::DialogBaseUnits CDialog::GetBaseUnits() const {
    return m_hWnd != nullptr ? BaseUnitsOf(m_hWnd) : platform::DialogBaseUnits{};
}
