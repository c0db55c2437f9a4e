// Proportional resizing: every child is scaled from the client size of the
// last layout to the new one, and the text-bearing controls get a font whose
// height follows the client width.
#include <cstring>

#include "panel/PanelLogic.h"
#include "panel/TarvexDlg.h"

namespace {

// Class names are compared over the whole name, so that a longer name that
// merely begins with one of these does not match.
bool ClassIs(const char* name, const char* wanted) {
    return std::strcmp(name, wanted) == 0;
}

bool TakesPanelFont(const char* className) {
    return ClassIs(className, "ComboBox") || ClassIs(className, "Edit") ||
           ClassIs(className, "Static") || ClassIs(className, "Button");
}

}  // namespace

void CTarvexDlg::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);

    CWnd* child = GetWindow(GW_CHILD);
    if (type == SIZE_MINIMIZED || child == nullptr) {
        return;
    }
    // Nothing can be laid out in a client area of nothing, and a layout to it
    // would leave every child and m_rcClient at zero size, from which no
    // later size could be scaled: the panel would stay empty for good. Such
    // a size is passed over like a minimised window.
    if (cx <= 0 || cy <= 0) {
        return;
    }
    const int previousWidth = m_rcClient.right - m_rcClient.left;
    const int previousHeight = m_rcClient.bottom - m_rcClient.top;
    // A client area that shrank to nothing gives no ratio to scale by; the
    // layout waits for a size it can scale from.
    if (previousWidth == 0 || previousHeight == 0) {
        return;
    }

    LOGFONT logFont{};
    if (CFont* dialogFont = GetFont()) {
        dialogFont->GetLogFont(&logFont);
    }
    logFont.lfHeight = panel::FontHeightForClientWidth(cx);
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&logFont);

    for (; child != nullptr; child = child->GetWindow(GW_HWNDNEXT)) {
        char className[64] = {};
        GetClassName(child->GetSafeHwnd(), className, sizeof className);

        CRect rect;
        if (ClassIs(className, "ComboBox")) {
            child->SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&rect));
        } else {
            child->GetWindowRect(&rect);
        }
        ScreenToClient(&rect);

        const panel::Rect scaled = panel::ScaleRect({rect.left, rect.top, rect.right, rect.bottom},
                                                    cx, cy, previousWidth, previousHeight);
        child->MoveWindow(scaled.left, scaled.top, scaled.right - scaled.left,
                          scaled.bottom - scaled.top, FALSE);
        // The status line gets a font of its own below, sized to its texts.
        if (TakesPanelFont(className) && child->GetDlgCtrlID() != IDC_LINK_STATUS) {
            child->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), 0);
        }
    }

    GetClientRect(&m_rcClient);
    // The status line's text must fit its new rectangle.
    FitStatusFont();
    Invalidate(TRUE);
}
