#include "platform/ui/WindowDc.h"

// The window's own paint: BeginPaint validates the update region and hands
// out a context clipped to it; EndPaint shows the caret again and ends it.
CPaintDC::CPaintDC(CWnd* window) : m_hWnd(window != nullptr ? window->m_hWnd : nullptr) {
    if (m_hWnd != nullptr) {
        m_hDC = ::BeginPaint(m_hWnd, &m_ps);
    }
}

CPaintDC::~CPaintDC() {
    if (m_hWnd != nullptr) {
        ::EndPaint(m_hWnd, &m_ps);
    }
    m_hDC = nullptr;  // released by EndPaint, not deleted
}

CClientDC::CClientDC(CWnd* window) : m_hWnd(window != nullptr ? window->m_hWnd : nullptr) {
    if (m_hWnd != nullptr) {
        m_hDC = ::GetDC(m_hWnd);
    }
}

CClientDC::~CClientDC() {
    if (m_hDC != nullptr) {
        ::ReleaseDC(m_hWnd, m_hDC);
    }
    m_hDC = nullptr;
}
