// Device contexts on a window: the one a WM_PAINT handler draws with, and
// one for the client area outside a paint. Apart from Gdi.h because they are
// where drawing meets the window objects: Gdi.h knows nothing of CWnd.
#pragma once

#include "platform/ui/Gdi.h"
#include "platform/ui/Wnd.h"

// The context of a WM_PAINT handler: begins the paint on construction and
// ends it on destruction; the window's pixels are shown when the paint ends.
class CPaintDC : public CDC {
  public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps{};

  private:
    HWND m_hWnd = nullptr;
};

// A context on a window's client area outside a paint.
class CClientDC : public CDC {
  public:
    explicit CClientDC(CWnd* window);
    ~CClientDC() override;

  private:
    HWND m_hWnd = nullptr;
};
