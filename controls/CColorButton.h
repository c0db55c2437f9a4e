// The colour caption tile: a flat tile in a fill colour with a centred
// caption, drawn over a static control of a dialog that this object
// subclasses. It only draws; every message other than WM_PAINT goes to the
// static control, which also reports clicks to the parent (STN_CLICKED) while
// the tile is enabled.
#pragma once

#include "controls/TileLayout.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"

class CColorButton : public CButton {
    DECLARE_DYNAMIC(CColorButton)
  public:
    CColorButton() = default;
    ~CColorButton() override;

    // Sets the fill colour and the caption; each change asks for a repaint.
    void SetCaption(CString caption, COLORREF fill);

    CString m_strCaption;
    COLORREF m_crFill = tarvex::controls::kTileInitialFill;

  protected:
    void OnPaint();

    DECLARE_MESSAGE_MAP()
};
