// A dialog for tests: built from a template given as data, it records every
// message it receives and runs a test's steps once its modal loop runs.
#pragma once

#include <QTimer>
#include <functional>
#include <vector>

#include "platform/ui/Afx.h"

namespace tarvex::platform::test {

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline DialogItemTemplate Item(const char* cls, const char* text, int id, short x, short y,
                               short cx, short cy, DWORD style) {
    return DialogItemTemplate{cls, text, id, x, y, cx, cy, WS_CHILD | WS_VISIBLE | style, 0};
}

inline DialogTemplate BasicTemplate() {
    DialogTemplate t;
    t.cx = 200;
    t.cy = 120;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX | WS_VISIBLE | DS_MODALFRAME;
    t.caption = "Test";
    t.fontFace = "MS Shell Dlg";
    t.pointSize = 15;
    t.weight = FW_BOLD;
    return t;
}

class TestDialog : public CDialog {
  public:
    explicit TestDialog(const DialogTemplate& t) : CDialog(t, nullptr) {}

    std::function<void(TestDialog&)> running;     // after the loop starts
    std::function<void(TestDialog&)> initialise;  // inside OnInitDialog
    std::function<void(CDataExchange*)> exchange;
    std::vector<Received> received;
    int timeoutMs = 5000;

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (initialise) {
            initialise(*this);
        }
        if (running) {
            QTimer::singleShot(0, [this] { running(*this); });
        }
        // A test that forgets to end its dialog fails instead of hanging.
        QTimer::singleShot(timeoutMs, [this] {
            if (m_hWnd != nullptr) {
                EndDialog(-2);
            }
        });
        return TRUE;
    }
    void DoDataExchange(CDataExchange* dx) override {
        if (exchange) {
            exchange(dx);
        }
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        received.push_back({message, wParam, lParam});
        return CDialog::WindowProc(message, wParam, lParam);
    }
    [[nodiscard]] int Count(UINT message, WPARAM wParam) const {
        int n = 0;
        for (const auto& r : received) {
            n += (r.message == message && r.wParam == wParam) ? 1 : 0;
        }
        return n;
    }
    [[nodiscard]] int Count(UINT message) const {
        int n = 0;
        for (const auto& r : received) {
            n += r.message == message ? 1 : 0;
        }
        return n;
    }
    using CDialog::OnCancel;
};

}  // namespace tarvex::platform::test
