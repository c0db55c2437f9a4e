// Proportional resizing through the panel's real WM_SIZE handling: every
// child scaled edge by edge from the last layout's client size, and a font
// whose height follows the client width for the text-bearing controls.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/PanelHarness.h"

namespace panel_test {
using namespace tarvex::test;
namespace {

struct Child {
    CWnd* window;
    std::string className;
    CRect rect;  // in the panel's client area; combo boxes with their list
};

std::vector<Child> Children(const CTarvexDlg& panel) {
    std::vector<Child> children;
    for (CWnd* c = panel.GetWindow(GW_CHILD); c != nullptr; c = c->GetWindow(GW_HWNDNEXT)) {
        char name[64] = {};
        GetClassName(c->m_hWnd, name, sizeof name);
        CRect rect;
        if (std::strcmp(name, "ComboBox") == 0) {
            c->SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&rect));
        } else {
            c->GetWindowRect(&rect);
        }
        panel.ScreenToClient(&rect);
        children.push_back({c, name, rect});
    }
    return children;
}

std::string Describe(const Child& c) {
    return c.className + " " + std::to_string(c.window->GetDlgCtrlID());
}

void ExpectSameGeometry(const std::vector<Child>& before, const std::vector<Child>& after) {
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].rect, before[i].rect) << Describe(before[i]);
    }
}

HFONT FontOf(const CWnd& window) {
    const CFont* font = window.GetFont();
    return font != nullptr ? font->m_hObject : nullptr;
}

LONG FontHeight(const CFont& font) {
    LOGFONT lf{};
    font.GetLogFont(&lf);
    return lf.lfHeight;
}

CRect ClientOf(const CTarvexDlg& panel) {
    CRect client;
    panel.GetClientRect(&client);
    return client;
}

TEST(PanelLayout, ScalesTheExampleChildAndSetsTheFontHeight) {
    RunPanel([](CTarvexDlg& panel) {
        panel.m_rcClient = {0, 0, 396, 282};
        panel.GetDlgItem(IDC_ENGINE_STATUS)->MoveWindow(10, 200, 81, 30, FALSE);
        SendSize(panel, SIZE_RESTORED, 1920, 1017);
        const CRect edit = ChildRect(panel, IDC_ENGINE_STATUS);
        EXPECT_EQ(edit.left, 48);
        EXPECT_EQ(edit.right, 441);
        EXPECT_EQ(edit.Width(), 393);
        EXPECT_EQ(edit.top, 721);
        EXPECT_EQ(edit.bottom, 230 * 1017 / 282);
        EXPECT_EQ(FontHeight(panel.m_font), -48);
        // The layout records the client area it found, not the size reported.
        const CRect client = ClientOf(panel);
        EXPECT_EQ(CRect(panel.m_rcClient), client);
    });
}

TEST(PanelLayout, EveryChildIsScaledEdgeByEdgeHiddenOnesAndListsIncluded) {
    RunPanel([](CTarvexDlg& panel) {
        SendCommand(panel, IDC_ENABLE_CTRL, BN_CLICKED);  // hides "Enable Ctrl"
        ASSERT_FALSE(panel.m_btnEnableCtrl.IsWindowVisible());
        const CRect client = ClientOf(panel);
        const int w = client.Width();
        const int h = client.Height();
        // From a previous size of 3/4 of the client to the client: every
        // edge grows by 4/3, truncated.
        panel.m_rcClient = {0, 0, w * 3 / 4, h * 3 / 4};
        const int pw = w * 3 / 4;
        const int ph = h * 3 / 4;
        const std::vector<Child> before = Children(panel);
        SendSize(panel, SIZE_RESTORED, w, h);
        const std::vector<Child> after = Children(panel);
        ASSERT_EQ(before.size(), after.size());
        ASSERT_EQ(before.size(), 46U);  // 30 controls and 16 labels
        for (std::size_t i = 0; i < before.size(); ++i) {
            const CRect& b = before[i].rect;
            const CRect want(b.left * w / pw, b.top * h / ph, b.right * w / pw, b.bottom * h / ph);
            EXPECT_EQ(after[i].rect, want) << Describe(before[i]);
        }
    });
}

TEST(PanelLayout, TextControlsGetTheFontTheUpDownsKeepTheirs) {
    RunPanel([](CTarvexDlg& panel) {
        const CRect client = ClientOf(panel);
        panel.m_rcClient = client;
        SendSize(panel, SIZE_RESTORED, client.Width(), client.Height());
        const HFONT font = panel.m_font.m_hObject;
        ASSERT_NE(font, nullptr);
        int upDowns = 0;
        for (const Child& c : Children(panel)) {
            if (c.className == "msctls_updown32") {
                ++upDowns;
                EXPECT_NE(FontOf(*c.window), font) << Describe(c);
            } else {
                EXPECT_EQ(FontOf(*c.window), font) << Describe(c);
            }
        }
        EXPECT_EQ(upDowns, 2);
    });
}

TEST(PanelLayout, FontHeightIsAFortiethOfTheNewWidth) {
    struct Case {
        int cx;
        LONG lfHeight;
    };
    const Case cases[] = {{1920, -48}, {1000, -25}, {79, -1}, {39, 0}, {800, -20}};
    RunPanel([&](CTarvexDlg& panel) {
        for (const Case& c : cases) {
            panel.m_rcClient = ClientOf(panel);
            SendSize(panel, SIZE_RESTORED, c.cx, 300);
            EXPECT_EQ(FontHeight(panel.m_font), c.lfHeight) << c.cx;
            EXPECT_EQ(FontOf(*panel.GetDlgItem(IDC_RPM)), panel.m_font.m_hObject) << c.cx;
        }
    });
}

TEST(PanelLayout, MinimisedChangesNothing) {
    RunPanel([](CTarvexDlg& panel) {
        const std::vector<Child> before = Children(panel);
        const RECT rcBefore = panel.m_rcClient;
        const HFONT font = panel.m_font.m_hObject;
        const LONG height = FontHeight(panel.m_font);
        SendSize(panel, SIZE_MINIMIZED, 100, 50);
        ExpectSameGeometry(before, Children(panel));
        EXPECT_EQ(CRect(panel.m_rcClient), CRect(rcBefore));
        EXPECT_EQ(panel.m_font.m_hObject, font);
        EXPECT_EQ(FontHeight(panel.m_font), height);
    });
}

TEST(PanelLayout, TheSameSizeLeavesChildrenButRenewsTheFont) {
    RunPanel([](CTarvexDlg& panel) {
        const CRect client = ClientOf(panel);
        panel.m_rcClient = client;
        CFont other;
        LOGFONT lf{};
        lf.lfHeight = -7;
        std::strcpy(lf.lfFaceName, "Sans");
        other.CreateFontIndirect(&lf);
        panel.GetDlgItem(IDC_ERROR_CODE)->SetFont(&other, FALSE);
        const std::vector<Child> before = Children(panel);
        SendSize(panel, SIZE_RESTORED, client.Width(), client.Height());
        ExpectSameGeometry(before, Children(panel));
        EXPECT_EQ(FontOf(*panel.GetDlgItem(IDC_ERROR_CODE)), panel.m_font.m_hObject);
        EXPECT_EQ(FontHeight(panel.m_font), -(client.Width() / 40));
    });
}

// A previous size of nothing gives no ratio: the layout waits for a size it
// can scale from instead of dividing by zero.
TEST(PanelLayout, APreviousSizeOfNothingIsSkipped) {
    for (const RECT previous : {RECT{0, 0, 0, 0}, RECT{0, 0, 300, 0}, RECT{0, 0, 0, 200}}) {
        RunPanel([&](CTarvexDlg& panel) {
            panel.m_rcClient = previous;
            const std::vector<Child> before = Children(panel);
            const HFONT font = panel.m_font.m_hObject;
            SendSize(panel, SIZE_RESTORED, 640, 480);
            ExpectSameGeometry(before, Children(panel));
            EXPECT_EQ(CRect(panel.m_rcClient), CRect(previous));
            EXPECT_EQ(panel.m_font.m_hObject, font);
        });
    }
}

// Restoring the maximised panel scales everything back to the template's
// size, each edge within a pixel of where it started.
TEST(PanelLayout, RestoreAndMaximiseScaleThroughTheRealWindow) {
    CTarvexDlg panel;
    RunPanel(panel, [](CTarvexDlg& p) {
        const CRect maximised = ClientOf(p);
        const CRect startMaximised = ChildRect(p, IDC_MODE_START);
        p.ShowWindow(SW_RESTORE);
        ASSERT_TRUE(WaitUntil([&] { return CRect(p.m_rcClient) != maximised; }))
            << "no layout after the restore";
        const CRect restored = ClientOf(p);
        EXPECT_EQ(CRect(p.m_rcClient), restored);
        EXPECT_LT(restored.Width(), maximised.Width());
        // Template 264 x 173 dialog units in the panel's own font.
        CRect templateSize(0, 0, 264, 173);
        p.MapDialogRect(&templateSize);
        EXPECT_EQ(restored, templateSize);
        CRect tile(7, 48, 7 + 54, 48 + 39);  // "Start" in dialog units
        p.MapDialogRect(&tile);
        const CRect start = ChildRect(p, IDC_MODE_START);
        EXPECT_LE(tile.left - start.left, 1);
        EXPECT_GE(tile.left - start.left, 0);
        EXPECT_LE(tile.bottom - start.bottom, 2);
        EXPECT_GE(tile.bottom - start.bottom, 0);

        p.ShowWindow(SW_SHOWMAXIMIZED);
        ASSERT_TRUE(WaitUntil([&] { return CRect(p.m_rcClient) == maximised; }));
        // Back to the maximised size, within the pixels lost to truncation.
        const CRect again = ChildRect(p, IDC_MODE_START);
        EXPECT_GT(again.Height(), start.Height());
        for (const auto& [was, is] :
             {std::pair{startMaximised.left, again.left}, std::pair{startMaximised.top, again.top},
              std::pair{startMaximised.right, again.right},
              std::pair{startMaximised.bottom, again.bottom}}) {
            EXPECT_LE(was - is, 3);
            EXPECT_GE(was - is, 0);
        }
    });
}

}  // namespace
}  // namespace panel_test
