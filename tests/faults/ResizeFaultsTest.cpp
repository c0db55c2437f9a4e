// Resizing the panel to tiny and zero sizes, minimising and restoring it:
// no crash, no division by zero, and a layout that comes back.
#include <cstdio>

#include "tests/support/PanelHarness.h"

using namespace tarvex;

namespace tarvex::faults {
using namespace tarvex::test;
namespace {

struct Layout {
    CRect client;
    std::vector<CRect> children;
};

Layout LayoutOf(const CTarvexDlg& dlg) {
    Layout layout;
    dlg.GetClientRect(&layout.client);
    for (CWnd* child = dlg.GetWindow(GW_CHILD); child != nullptr;
         child = child->GetWindow(GW_HWNDNEXT)) {
        CRect rect;
        child->GetWindowRect(&rect);
        dlg.ScreenToClient(&rect);
        layout.children.push_back(rect);
    }
    return layout;
}

// Built by appending: at -O3 GCC 12 takes "(" + std::to_string(...) for an
// overlapping memcpy inside std::string (-Wrestrict, a known false positive),
// which fails a build with warnings as errors.
std::string Describe(const CRect& r) {
    std::string text = "(";
    text += std::to_string(r.left);
    text += ", ";
    text += std::to_string(r.top);
    text += ", ";
    text += std::to_string(r.right);
    text += ", ";
    text += std::to_string(r.bottom);
    text += ")";
    return text;
}

void ExpectSameLayout(const Layout& before, const Layout& after, const char* what) {
    ASSERT_EQ(before.children.size(), after.children.size());
    EXPECT_EQ(Describe(before.client), Describe(after.client)) << what;
    for (std::size_t i = 0; i < before.children.size(); ++i) {
        EXPECT_EQ(Describe(before.children[i]), Describe(after.children[i]))
            << what << ": child " << i;
    }
}

// Lets the size change and its WM_SIZE go through.
void Settle() {
    QTest::qWait(60);
}

void Maximise(CTarvexDlg& dlg) {
    dlg.SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    Settle();
}

class Resizing : public PanelFaultTest {};

TEST_F(Resizing, MinimisingAndRestoringLeavesTheLayoutAsItWas) {
    CTarvexDlg dlg;
    RunPanel(dlg, [](CTarvexDlg& panel) {
        Settle();
        ASSERT_TRUE(panel.IsZoomed());
        const Layout before = LayoutOf(panel);
        const RECT rcBefore = panel.m_rcClient;
        for (int round = 0; round < 3; ++round) {
            panel.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
            Settle();
            ASSERT_TRUE(panel.IsIconic());
            EXPECT_EQ(panel.m_rcClient.right, rcBefore.right);
            EXPECT_EQ(panel.m_rcClient.bottom, rcBefore.bottom);
            // The minimised window paints its icon.
            EXPECT_FALSE(panel.RenderClient().isNull());
            Maximise(panel);
            ASSERT_FALSE(panel.IsIconic());
            ExpectSameLayout(before, LayoutOf(panel), "after minimise and restore");
        }
    });
}

// Fifty rounds of minimising, restoring and maximising through the real
// window: the maximised layout and the restored one come back exactly each
// time, none of the truncations of one layout carried into the next.
TEST_F(Resizing, FiftyMinimiseRestoreMaximiseCyclesChangeNothing) {
    CTarvexDlg dlg;
    RunPanel(dlg, [](CTarvexDlg& panel) {
        Settle();
        ASSERT_TRUE(panel.IsZoomed());
        const Layout maximised = LayoutOf(panel);
        panel.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
        Settle();
        const Layout restored = LayoutOf(panel);
        ASSERT_NE(Describe(restored.client), Describe(maximised.client));
        for (int round = 0; round < 50; ++round) {
            panel.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
            Settle();
            panel.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
            Settle();
            ExpectSameLayout(restored, LayoutOf(panel), "restored");
            Maximise(panel);
            ExpectSameLayout(maximised, LayoutOf(panel), "maximised");
            panel.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
            Settle();
            if (::testing::Test::HasFailure()) {
                std::printf("[ figures  ] first change in round %d\n", round);
                return;
            }
        }
    });
}

struct TinySize {
    const char* name;
    int cx;
    int cy;
};

// A restored window's size, to go back to after the tiny one.
const QSize kNormal(360, 240);

class ResizingToTinySizes : public PanelFaultTest,
                            public ::testing::WithParamInterface<TinySize> {};

TEST_P(ResizingToTinySizes, NothingBreaksAndEveryChildStaysInsideTheClientArea) {
    const TinySize size = GetParam();
    CTarvexDlg dlg;
    RunPanel(dlg, [&](CTarvexDlg& panel) {
        QWidget* window = panel.GetWidget();
        window->showNormal();
        window->resize(kNormal);
        Settle();
        const Layout before = LayoutOf(panel);
        ASSERT_EQ(before.client.Width(), kNormal.width());
        window->resize(size.cx, size.cy);
        Settle();
        const Layout tiny = LayoutOf(panel);
        std::printf("[ figures  ] %s: client %s\n", size.name, Describe(tiny.client).c_str());
        (void)panel.RenderClient();  // paints at the tiny size

        window->resize(kNormal);
        Settle();
        const Layout after = LayoutOf(panel);
        EXPECT_EQ(Describe(after.client), Describe(before.client));
        EXPECT_EQ(panel.m_rcClient.right - panel.m_rcClient.left, after.client.Width());
        EXPECT_EQ(panel.m_rcClient.bottom - panel.m_rcClient.top, after.client.Height());
        for (std::size_t i = 0; i < after.children.size(); ++i) {
            const CRect& r = after.children[i];
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= after.client.right &&
                        r.bottom <= after.client.bottom)
                << "child " << i << " at " << Describe(r) << " outside the client area";
        }
        // Every layout scales from the same places, so back at the old size
        // every child is exactly where it was, whatever the tiny size did.
        ExpectSameLayout(before, after, "after a tiny size");
        EXPECT_FALSE(panel.RenderClient().isNull());
    });
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ResizingToTinySizes,
    ::testing::Values(TinySize{"zero_by_zero", 0, 0}, TinySize{"zero_width", 0, 300},
                      TinySize{"zero_height", 300, 0}, TinySize{"one_by_one", 1, 1},
                      TinySize{"three_by_two", 3, 2}, TinySize{"narrow_strip", 300, 4},
                      TinySize{"thin_column", 4, 200}),
    CaseName());

}  // namespace
}  // namespace tarvex::faults
