// Proportional resizing through the panel's real WM_SIZE handling: every
// child scaled edge by edge from the last layout's client size, and a font
// whose height follows the client width for the text-bearing controls.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cstring>
#include <random>
#include <string>

#include "panel/PanelLogic.h"
#include "tests/support/PanelHarness.h"

using namespace tarvex;

namespace tarvex::panel_test {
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

// Makes the next layout a first one: every child is anchored where it
// stands, for the client size in m_rcClient.
void StartAfresh(CTarvexDlg& panel, const RECT& previousClient) {
    panel.m_layoutReference.Clear();
    panel.m_rcClient = previousClient;
}

TEST(PanelLayout, ScalesTheExampleChildAndSetsTheFontHeight) {
    RunPanel([](CTarvexDlg& panel) {
        StartAfresh(panel, {0, 0, 396, 282});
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

        // Through other sizes and back: the same numbers, nothing lost to
        // the truncations on the way.
        for (const CSize size : {CSize(700, 500), CSize(333, 211), CSize(2501, 1399)}) {
            SendSize(panel, SIZE_RESTORED, size.cx, size.cy);
            EXPECT_EQ(ChildRect(panel, 1011), CRect(10 * size.cx / 396, 200 * size.cy / 282,
                                                    91 * size.cx / 396, 230 * size.cy / 282));
        }
        SendSize(panel, SIZE_RESTORED, 1920, 1017);
        EXPECT_EQ(ChildRect(panel, 1011), edit);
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
        StartAfresh(panel, {0, 0, w * 3 / 4, h * 3 / 4});
        const int pw = w * 3 / 4;
        const int ph = h * 3 / 4;
        const std::vector<Child> before = Children(panel);
        SendSize(panel, SIZE_RESTORED, w, h);
        const std::vector<Child> after = Children(panel);
        ASSERT_EQ(before.size(), after.size());
        // 30 controls, 16 labels, the status line and the recording's mark
        ASSERT_EQ(before.size(), 48U);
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
            } else if (c.window->GetDlgCtrlID() == IDC_LINK_STATUS) {
                // A font of its own, sized so that its texts fit.
                EXPECT_EQ(FontOf(*c.window), panel.m_fontStatus.m_hObject);
                EXPECT_LE(FontHeight(panel.m_font), FontHeight(panel.m_fontStatus));
            } else if (c.window->GetDlgCtrlID() == IDC_RECORD_MARK) {
                // Sized to its strip.
                EXPECT_EQ(FontOf(*c.window), panel.m_fontRecordMark.m_hObject);
            } else {
                EXPECT_EQ(FontOf(*c.window), font) << Describe(c);
            }
        }
        EXPECT_EQ(upDowns, 2);
    });
}

TEST(PanelLayout, FontHeightIsAFortiethOfTheNewWidthUpToATwentiethOfItsHeight) {
    struct Case {
        int cx;
        int cy;
        LONG lfHeight;
    };
    const Case cases[] = {{1920, 1080, -48}, {1000, 800, -25}, {79, 79, -1},
                          {39, 39, 0},       {800, 600, -20},  {1920, 300, -15}};
    RunPanel([&](CTarvexDlg& panel) {
        for (const Case& c : cases) {
            panel.m_rcClient = ClientOf(panel);
            SendSize(panel, SIZE_RESTORED, c.cx, c.cy);
            EXPECT_EQ(FontHeight(panel.m_font), c.lfHeight) << c.cx << " x " << c.cy;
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
        EXPECT_EQ(FontHeight(panel.m_font),
                  panel::FontHeightForClient(client.Width(), client.Height()));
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

// The template's controls in pixels, at the panel's template size: the
// places from which a first layout scales. Combo boxes with their lists.
struct TemplatePlaces {
    CRect client;
    std::vector<CRect> children;  // in template order, the order of the chain
};

TemplatePlaces PlacesOfTheTemplate(const CTarvexDlg& panel) {
    const platform::DialogTemplate* t = platform::FindDialogTemplate(CTarvexDlg::IDD);
    TemplatePlaces places;
    places.client = CRect(0, 0, t->cx, t->cy);
    panel.MapDialogRect(&places.client);
    for (const platform::DialogItemTemplate& item : t->items) {
        CRect r(item.x, item.y, item.x + item.cx, item.y + item.cy);
        panel.MapDialogRect(&r);
        places.children.push_back(r);
    }
    return places;
}

// What a first layout at cx x cy gives: every template place scaled edge by
// edge from the template size.
std::vector<CRect> FirstLayoutAt(const TemplatePlaces& places, int cx, int cy) {
    const int w = places.client.Width();
    const int h = places.client.Height();
    std::vector<CRect> rects;
    for (const CRect& r : places.children) {
        rects.emplace_back(r.left * cx / w, r.top * cy / h, r.right * cx / w, r.bottom * cy / h);
    }
    return rects;
}

void ExpectFirstLayout(const CTarvexDlg& panel, const TemplatePlaces& places, int cx, int cy,
                       const std::string& path) {
    const std::vector<Child> now = Children(panel);
    std::vector<CRect> want = FirstLayoutAt(places, cx, cy);
    ASSERT_EQ(now.size(), want.size());
    // The status line starts below the port list's box where the box's font
    // makes it reach into the line's scaled place.
    CRect portBox;
    panel.m_cbPort.GetWindowRect(&portBox);
    panel.ScreenToClient(&portBox);
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i].window->GetDlgCtrlID() == IDC_LINK_STATUS) {
            CRect enable;
            panel.GetDlgItem(IDC_ENABLE_CTRL)->GetWindowRect(&enable);
            panel.ScreenToClient(&enable);
            const CRect& r = want[i];
            const panel::Rect placed = panel::StatusLineBelow({r.left, r.top, r.right, r.bottom},
                                                              portBox.bottom, enable.top);
            want[i] = CRect(placed.left, placed.top, placed.right, placed.bottom);
        }
    }
    for (std::size_t i = 0; i < now.size(); ++i) {
        EXPECT_EQ(now[i].rect, want[i])
            << Describe(now[i]) << " at " << cx << " x " << cy << " after " << path;
    }
    EXPECT_EQ(FontHeight(panel.m_font), panel::FontHeightForClient(cx, cy));
}

// The layout at a size does not depend on the sizes before it: random walks
// through sizes, minimised states and sizes of nothing, ending at a size S,
// give what a first layout at S gives.
TEST(PanelLayout, AnyPathOfSizesEndingAtASizeGivesTheFirstLayoutAtThatSize) {
    RunPanel([](CTarvexDlg& panel) {
        const TemplatePlaces places = PlacesOfTheTemplate(panel);
        ASSERT_GT(places.client.Width(), 0);
        const CSize ends[] = {{1920, 1017}, {1024, 577}, {1280, 777}, {3840, 2097}, {397, 283}};
        std::mt19937 random(20240611);
        std::uniform_int_distribution<int> width(1, 4000);
        std::uniform_int_distribution<int> height(1, 2200);
        std::uniform_int_distribution<int> kind(0, 9);
        for (const CSize end : ends) {
            std::string path;
            for (int step = 0; step < 40; ++step) {
                const int k = kind(random);
                if (k == 0) {
                    SendSize(panel, SIZE_MINIMIZED, 0, 0);
                    path += "min ";
                } else if (k == 1) {
                    SendSize(panel, SIZE_RESTORED, 0, height(random));
                    path += "zero ";
                } else {
                    const int cx = width(random);
                    const int cy = height(random);
                    SendSize(panel, SIZE_RESTORED, cx, cy);
                    path += std::to_string(cx) + "x" + std::to_string(cy) + " ";
                }
            }
            SendSize(panel, SIZE_RESTORED, end.cx, end.cy);
            ExpectFirstLayout(panel, places, end.cx, end.cy, path);
        }
    });
}

// The rows of a picture that hold dark ink: first and last, -1 for none.
std::pair<int, int> InkRows(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 110) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

// The panel maximised on screens from 1024 x 600 to 3840 x 2160: every
// control is high enough for the font the layout gives it, every label shows
// all the ink of its text, and the arrows are arrows, not dots.
TEST(PanelLayout, NoTextIsCutAndTheArrowsShowAtEveryScreenSize) {
    RunPanel([](CTarvexDlg& panel) {
        for (const CSize client :
             {CSize(1024, 577), CSize(1280, 777), CSize(1920, 1017), CSize(3840, 2097)}) {
            SendSize(panel, SIZE_MAXIMIZED, client.cx, client.cy);
            const std::string at = std::to_string(client.cx) + " x " + std::to_string(client.cy);
            for (const Child& c : Children(panel)) {
                QWidget* w = c.window->GetWidget();
                const QFontMetrics metrics(w->font());
                if (c.className == "ComboBox" || c.className == "Button") {
                    EXPECT_GE(w->height(), w->sizeHint().height()) << Describe(c) << " at " << at;
                } else if (c.className == "Edit") {
                    EXPECT_GE(w->height(), w->minimumSizeHint().height())
                        << Describe(c) << " at " << at;
                } else if (c.className == "Static" && c.window->GetDlgCtrlID() == -1) {
                    CString text;
                    c.window->GetWindowText(text);
                    // The same text with the same font, set in plenty of room.
                    QImage roomy(w->width(), 3 * metrics.height(), QImage::Format_RGB32);
                    roomy.fill(Qt::white);
                    {
                        QPainter p(&roomy);
                        p.setFont(w->font());
                        p.setPen(Qt::black);
                        p.drawText(0, metrics.height() + metrics.ascent(),
                                   QString::fromStdString(text.str()));
                    }
                    const auto [roomyTop, roomyBottom] = InkRows(roomy);
                    const auto [top, bottom] = InkRows(w->grab().toImage());
                    // A row either way is the smoothing of the edges; a
                    // cut takes the descenders, several rows.
                    EXPECT_GE(bottom - top, roomyBottom - roomyTop - 1)
                        << "the label \"" << text.str() << "\" is cut at " << at;
                } else if (c.className == "msctls_updown32") {
                    const QImage arrows = w->grab().toImage();
                    const auto [top, bottom] =
                        InkRows(arrows.copy(3, 3, arrows.width() - 6, arrows.height() / 2 - 6));
                    EXPECT_GE(bottom - top + 1, arrows.height() / 10)
                        << Describe(c) << " at " << at;
                }
            }
        }
    });
}

// The recording's mark, shown with a long count, overlaps no other control
// and shows its whole text at every size from 1024 x 600 to 3840 x 2160,
// 4:3 to 32:9.
TEST(PanelLayout, TheRecordingMarkFitsItsStripBesideEveryControl) {
    RunPanel([](CTarvexDlg& panel) {
        CWnd* mark = panel.GetDlgItem(IDC_RECORD_MARK);
        ASSERT_NE(mark, nullptr);
        mark->SetWindowText("REC 123456789");
        mark->ShowWindow(SW_SHOW);
        for (const CSize client :
             {CSize(1024, 577), CSize(1280, 777), CSize(1920, 1017), CSize(3840, 2097),
              CSize(1024, 745), CSize(3840, 1057), CSize(800, 577)}) {
            SendSize(panel, SIZE_MAXIMIZED, client.cx, client.cy);
            const std::string at = std::to_string(client.cx) + " x " + std::to_string(client.cy);
            const CRect place = ChildRect(panel, IDC_RECORD_MARK);
            for (const Child& c : Children(panel)) {
                if (c.window == mark) {
                    continue;
                }
                const bool overlaps = place.left < c.rect.right && c.rect.left < place.right &&
                                      place.top < c.rect.bottom && c.rect.top < place.bottom;
                EXPECT_FALSE(overlaps) << "the mark overlaps " << Describe(c) << " at " << at;
            }
            const QFontMetrics metrics(mark->GetWidget()->font());
            EXPECT_LE(metrics.horizontalAdvance("REC 123456789"), place.Width()) << at;
            EXPECT_LE(metrics.height(), place.Height()) << at;
        }
    });
}

// Restoring the maximised panel puts every control back on its template
// place, and maximising again gives the first maximised layout exactly.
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
        EXPECT_EQ(ChildRect(p, IDC_MODE_START), tile);
        const TemplatePlaces places = PlacesOfTheTemplate(p);
        ExpectFirstLayout(p, places, restored.Width(), restored.Height(), "a restore");

        p.ShowWindow(SW_SHOWMAXIMIZED);
        ASSERT_TRUE(WaitUntil([&] { return CRect(p.m_rcClient) == maximised; }));
        EXPECT_EQ(ChildRect(p, IDC_MODE_START), startMaximised);
        ExpectFirstLayout(p, places, maximised.Width(), maximised.Height(), "a maximise");
    });
}

}  // namespace
}  // namespace tarvex::panel_test
