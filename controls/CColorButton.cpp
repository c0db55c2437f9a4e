#include "controls/CColorButton.h"

#include <utility>

#include "controls/DrawingHelpers.h"
#include "controls/TileLayout.h"
#include "platform/ui/WindowDc.h"

using namespace tarvex;

using namespace tarvex::controls;

IMPLEMENT_DYNAMIC(CColorButton, CButton)

BEGIN_MESSAGE_MAP(CColorButton, CButton)
ON_WM_PAINT()
END_MESSAGE_MAP()

// The caption is released with its member.
CColorButton::~CColorButton() = default;

void CColorButton::SetCaption(CString caption, COLORREF fill) {
    m_crFill = fill;
    InvalidateRect(nullptr, TRUE);
    m_strCaption = std::move(caption);
    InvalidateRect(nullptr, TRUE);
}

void CColorButton::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const TilePaintPlan plan = PlanTilePaint(client.Width(), client.Height());

    CBrush fill;
    fill.CreateSolidBrush(m_crFill);
    const CRect fillArea = ToCRect(plan.fill);
    dc.FillRect(&fillArea, &fill);
    DrawOutline(dc, plan.outline);

    // Every paint makes its own font, so a font given to the window changes
    // nothing here.
    const LOGFONT lf = ToLogFont(plan.font);
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* previousFont = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    // The text colour stays the context's default, black.
    CRect captionBox = ToCRect(plan.captionBox);
    dc.DrawText(m_strCaption.GetString(), m_strCaption.GetLength(), &captionBox, kCentredOneLine);

    dc.SelectObject(previousFont);
    font.DeleteObject();
    fill.DeleteObject();
}
