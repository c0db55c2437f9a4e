// Proportional resizing: every child is scaled from its anchor (where it
// stood when the layout first met it, and for which client size) to the new
// client size, and the text-bearing controls get a font whose height follows
// the client width. Scaling from the anchor, not from the last layout, makes
// the layout at a size the same whatever sizes came before: a window dragged
// by its border through many sizes and maximised again looks as it did when
// first maximised.
#include <cstring>
#include <utility>
#include <vector>

#include "panel/PanelLogic.h"
#include "panel/TarvexDlg.h"

using namespace tarvex;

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

// A child met for the first time is anchored where it stands now, a place
// made for the client size of the last layout (the template's size at the
// first one). A combo box is taken with its drop-down list.
panel::LayoutAnchor CTarvexDlg::AnchorOf(CWnd& child, const char* className, int clientWidth,
                                         int clientHeight) const {
    if (const panel::LayoutAnchor* known = m_layoutReference.Find(child.GetSafeHwnd())) {
        return *known;
    }
    CRect rect;
    if (ClassIs(className, "ComboBox")) {
        child.SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&rect));
    } else {
        child.GetWindowRect(&rect);
    }
    ScreenToClient(&rect);
    return panel::LayoutAnchor{child.GetSafeHwnd(),
                               {rect.left, rect.top, rect.right, rect.bottom},
                               clientWidth,
                               clientHeight};
}

// The port list's box keeps the height its font needs, which at wide or
// short sizes reaches below the place scaled for it: the status line then
// starts under the box (down to "Enable Ctrl" at most), never behind it.
void CTarvexDlg::KeepStatusLineBelowPortList() {
    CWnd* line = GetDlgItem(IDC_LINK_STATUS);
    CWnd* enable = GetDlgItem(IDC_ENABLE_CTRL);
    if (line == nullptr || enable == nullptr) {
        return;
    }
    CRect port;
    m_cbPort.GetWindowRect(&port);  // the box, without its list
    ScreenToClient(&port);
    CRect status;
    line->GetWindowRect(&status);
    ScreenToClient(&status);
    CRect below;
    enable->GetWindowRect(&below);
    ScreenToClient(&below);
    const panel::Rect placed = panel::StatusLineBelow(
        {status.left, status.top, status.right, status.bottom}, port.bottom, below.top);
    if (placed.top != status.top || placed.bottom != status.bottom) {
        line->MoveWindow(placed.left, placed.top, placed.right - placed.left,
                         placed.bottom - placed.top, FALSE);
    }
}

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
    // Children met for the first time are anchored for the size of the last
    // layout; a client area of nothing there gives them no ratio to scale
    // by, and the layout waits for a size it can scale from.
    if (previousWidth == 0 || previousHeight == 0) {
        return;
    }

    LOGFONT logFont{};
    if (CFont* dialogFont = GetFont()) {
        dialogFont->GetLogFont(&logFont);
    }
    logFont.lfHeight = panel::FontHeightForClient(cx, cy);
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&logFont);

    std::vector<panel::LayoutAnchor> anchors;
    for (; child != nullptr; child = child->GetWindow(GW_HWNDNEXT)) {
        char className[64] = {};
        GetClassName(child->GetSafeHwnd(), className, sizeof className);

        const panel::LayoutAnchor anchor =
            AnchorOf(*child, className, previousWidth, previousHeight);
        anchors.push_back(anchor);
        if (const auto place = panel::PlaceFromAnchor(anchor, cx, cy)) {
            child->MoveWindow(place->left, place->top, place->right - place->left,
                              place->bottom - place->top, FALSE);
        }
        // The status line and the recording's mark get fonts of their own
        // below, sized to their texts and boxes.
        if (TakesPanelFont(className) && child->GetDlgCtrlID() != IDC_LINK_STATUS &&
            child->GetDlgCtrlID() != IDC_RECORD_MARK) {
            child->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), 0);
        }
    }
    m_layoutReference.Keep(std::move(anchors));

    GetClientRect(&m_rcClient);
    KeepStatusLineBelowPortList();
    // The status line's text must fit its new rectangle.
    FitStatusFont();
    FitRecordMarkFont();
    Invalidate(TRUE);
}
