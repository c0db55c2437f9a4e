#include "platform/ui/WindowDc.h"

#include <QImage>
#include <QWidget>
#include <memory>

#include "platform/ui/qt/NativeWindow.h"

CPaintDC::CPaintDC(CWnd* window) : m_hWnd(window != nullptr ? window->m_hWnd : nullptr) {
    AttachToWindowSurface(m_hWnd);
    m_ps.hdc = m_hDC;
    m_ps.fErase = TRUE;
    if (m_hWnd != nullptr) {
        const std::shared_ptr<QImage> surface = m_hWnd->Surface();
        m_ps.rcPaint = RECT{0, 0, surface->width(), surface->height()};
    }
}

CPaintDC::~CPaintDC() {
    DeleteDC();
    // Outside a paint event the new pixels reach the screen with the next one.
    if (m_hWnd != nullptr && !m_hWnd->InPaintEvent() && m_hWnd->Widget() != nullptr) {
        m_hWnd->Widget()->update();
    }
}

CClientDC::CClientDC(CWnd* window) : m_hWnd(window != nullptr ? window->m_hWnd : nullptr) {
    AttachToWindowSurface(m_hWnd);
}

CClientDC::~CClientDC() {
    DeleteDC();
    if (m_hWnd != nullptr && m_hWnd->Widget() != nullptr) {
        m_hWnd->Widget()->update();
    }
}
