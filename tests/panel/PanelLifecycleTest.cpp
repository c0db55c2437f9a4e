// The panel's start, its state once shown, the About box and the ways it
// ends, with the link worker stopped when the window goes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "TarvexVersion.h"
#include "link/LinkPorts.h"
#include "panel/resource.h"
#include "platform/ui/qt/GdiObjects.h"
#include "tests/support/PanelHarness.h"
#include "tests/support/PtyPeer.h"

using namespace tarvex;

namespace tarvex::panel_test {
using namespace tarvex::test;
namespace {

using std::chrono::milliseconds;

// The panel as it stands at the first layout that scales its children.
struct FirstLayout {
    bool seen = false;
    CRect scaledFrom;
    std::string title;
    DWORD workerThreadId = 0;
    int stickMax = 0;
    std::string stopCaption;
    bool actionsEnabled = true;
    bool zoomed = false;
};

class ObservedPanel : public CTarvexDlg {
  public:
    FirstLayout first;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != WM_SIZE || first.seen) {
            return CTarvexDlg::WindowProc(message, wParam, lParam);
        }
        const CRect before = m_rcClient;
        const LRESULT result = CTarvexDlg::WindowProc(message, wParam, lParam);
        if (CRect(m_rcClient) != before) {
            first.seen = true;
            first.scaledFrom = before;
            CString title;
            GetWindowText(title);
            first.title = title.str();
            first.workerThreadId = m_dwWorkerThreadId;
            first.stickMax = m_throttleStick.m_nMax;
            first.stopCaption = m_btnStop.m_strCaption.str();
            first.actionsEnabled = m_btnTestStarter.IsWindowEnabled() != FALSE;
        }
        return result;
    }
};

TEST(PanelStart, TheFirstLayoutScalesFromTheTemplateOnceEverythingIsSetUp) {
    ObservedPanel panel;
    CRect templateSize(0, 0, 264, 173);
    RunPanel(panel, [&](CTarvexDlg& p) {
        p.MapDialogRect(&templateSize);
        EXPECT_TRUE(p.IsZoomed());
    });
    ASSERT_TRUE(panel.first.seen);
    EXPECT_EQ(panel.first.scaledFrom, templateSize);
    EXPECT_EQ(panel.first.title, "Tarvex V" TARVEX_VERSION);
    EXPECT_NE(panel.first.workerThreadId, 0U) << "the worker starts before the panel is shown";
    EXPECT_EQ(panel.first.stickMax, 1000);
    EXPECT_EQ(panel.first.stopCaption, "Stop");
    EXPECT_FALSE(panel.first.actionsEnabled);
}

TEST(PanelStart, ShownMaximisedWithTitleMenuTilesStickAndLockedControls) {
    RunPanel([](CTarvexDlg& panel) {
        EXPECT_TRUE(panel.IsZoomed());
        EXPECT_TRUE(panel.IsWindowVisible());
        CString title;
        panel.GetWindowText(title);
        EXPECT_EQ(title.str(), "Tarvex V" TARVEX_VERSION);
        EXPECT_EQ(panel.GetWidget()->windowTitle().toStdString(), "Tarvex V" TARVEX_VERSION);

        // The system menu ends with a separator and the About entry.
        CMenu* menu = panel.GetSystemMenu(FALSE);
        ASSERT_NE(menu, nullptr);
        const int count = menu->GetMenuItemCount();
        ASSERT_GE(count, 2);
        EXPECT_EQ(menu->GetMenuItemID(count - 2), 0U);
        EXPECT_EQ(menu->GetMenuItemID(count - 1), 0x10U);
        CString about;
        menu->GetMenuString(count - 1, about, MF_BYPOSITION);
        EXPECT_EQ(about.str(), "&About Tarvex...");

        EXPECT_NE(panel.m_hIcon, nullptr);
        EXPECT_EQ(panel.GetIcon(TRUE), panel.m_hIcon);
        EXPECT_EQ(panel.GetIcon(FALSE), panel.m_hIcon);

        // Tiles: captions in grey, "Start" at the top, "Stop" at the bottom.
        EXPECT_EQ(panel.m_btnStart.m_strCaption.str(), "Start");
        EXPECT_EQ(panel.m_btnReady.m_strCaption.str(), "Ready");
        EXPECT_EQ(panel.m_btnStop.m_strCaption.str(), "Stop");
        for (const CColorButton* tile : {&panel.m_btnStop, &panel.m_btnReady, &panel.m_btnStart}) {
            EXPECT_EQ(tile->m_crFill, 0xB4B4B4U);
            EXPECT_FALSE(tile->IsWindowEnabled());
        }
        EXPECT_LT(ChildRect(panel, IDC_MODE_START).top, ChildRect(panel, IDC_MODE_READY).top);
        EXPECT_LT(ChildRect(panel, IDC_MODE_READY).top, ChildRect(panel, IDC_MODE_STOP).top);

        EXPECT_EQ(panel.m_throttleStick.m_nMax, 1000);
        EXPECT_EQ(panel.m_throttleStick.m_nPos, 0);
        EXPECT_FALSE(panel.m_throttleStick.IsWindowEnabled());
        EXPECT_TRUE(panel.m_btnEnableCtrl.IsWindowEnabled());
        EXPECT_TRUE(panel.m_btnEnableCtrl.IsWindowVisible());
        for (const CButton* action :
             {&panel.m_btnExhaustAir, &panel.m_btnTestGlowPlug, &panel.m_btnTestFuelValve,
              &panel.m_btnTestIgniValve, &panel.m_btnTestPump, &panel.m_btnTestStarter}) {
            EXPECT_FALSE(action->IsWindowEnabled());
        }

        // Readouts empty, the rate list with its three entries at "20Hz".
        for (const Readout& r : Readouts()) {
            EXPECT_EQ(ControlText(panel, r.id), "") << r.id;
        }
        EXPECT_EQ(panel.m_cbUpdateRate.GetCount(), 3);
        EXPECT_EQ(ControlText(panel, IDC_UPDATE_RATE), "20Hz");
        EXPECT_EQ(Commands(panel.m_link), (CommandFields{0, 0, 0, 0, 0, 0}));
        EXPECT_NE(panel.m_dwWorkerThreadId, 0U);
    });
}

// ---- About box -------------------------------------------------------------------

QWidget* OpenAboutBox() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == "About Tarvex") {
            return w;
        }
    }
    return nullptr;
}

// Runs `act` on the About box once it is shown, from within the loop that
// the box's own handling runs; gives up after 30 s, closing any About box
// left, so that the test goes on. Keep the returned timer alive meanwhile.
std::unique_ptr<QTimer> OnAboutBox(const std::function<void(QWidget&)>& act) {
    auto watch = std::make_unique<QTimer>();
    watch->setInterval(10);
    const auto started = std::chrono::steady_clock::now();
    QObject::connect(watch.get(), &QTimer::timeout, [timer = watch.get(), act, started] {
        if (QWidget* about = OpenAboutBox()) {
            timer->stop();
            act(*about);
        } else if (std::chrono::steady_clock::now() - started > std::chrono::seconds(30)) {
            timer->stop();
        }
    });
    watch->start();
    return watch;
}

// Sends a system command and, should it open the About box, ends the box
// with its own OK button. Whether an About box was shown.
bool SystemCommandOpensAbout(CTarvexDlg& panel, UINT id) {
    bool opened = false;
    const auto watch = OnAboutBox([&](QWidget& about) {
        opened = true;
        for (QAbstractButton* b : about.findChildren<QAbstractButton*>()) {
            if (b->text() == "OK") {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        }
        ADD_FAILURE() << "the About box has no OK button";
        QTest::keyClick(&about, Qt::Key_Escape);
    });
    panel.SendMessage(WM_SYSCOMMAND, id, 0);
    // A command that opens nothing returns at once: give a box that would
    // open late the time to show.
    QTest::qWait(opened ? 0 : 100);
    return opened;
}

TEST(PanelAbout, SystemCommandsSixteenToThirtyOneOpenTheAboutBox) {
    RunPanel([](CTarvexDlg& panel) {
        for (UINT id = 0x10; id <= 0x1F; ++id) {
            EXPECT_TRUE(SystemCommandOpensAbout(panel, id)) << id;
            EXPECT_EQ(OpenAboutBox(), nullptr) << id;
        }
        EXPECT_FALSE(SystemCommandOpensAbout(panel, 0x20));
        EXPECT_FALSE(SystemCommandOpensAbout(panel, 0x0F));
        EXPECT_NE(panel.m_hWnd, nullptr) << "the panel goes on";
    });
}

// ---- Icon ------------------------------------------------------------------------

// The icon is compiled in as the pixels the build decoded from its PNG file:
// every pixel, colour and alpha, as Qt's own reader reads the file.
TEST(PanelIcon, IsThePixelsOfItsPngFile) {
    const QImage expected = QImage(QStringLiteral(TARVEX_APPLICATION_ICON_PNG))
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(expected.isNull());
    const auto* icon = static_cast<const platform::IconObject*>(LoadIconResource(IDR_MAINFRAME));
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(icon->image.size(), expected.size());
    int differing = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            differing += icon->image.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);
}

// ---- Minimised -------------------------------------------------------------------

// The panel's icon as the platform draws it on `background`, 32 x 32.
QImage IconOn(HICON icon, COLORREF background) {
    const int w = GetSystemMetrics(SM_CXICON);
    const int h = GetSystemMetrics(SM_CYICON);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, w, h);
    CBitmap* previous = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, w, h, background);
    dc.DrawIcon(0, 0, icon);
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const COLORREF c = dc.GetPixel(x, y);
            image.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
        }
    }
    dc.SelectObject(previous);
    return image;
}

TEST(PanelMinimised, PaintsTheIconCentredAndAnswersTheDragIcon) {
    RunPanel([](CTarvexDlg& panel) {
        // The window system hides a minimised window's children; here they
        // are hidden by hand, so that the grab shows what the panel paints.
        std::vector<CWnd*> children;
        for (CWnd* c = panel.GetWindow(GW_CHILD); c != nullptr; c = c->GetWindow(GW_HWNDNEXT)) {
            children.push_back(c);
            c->ShowWindow(SW_HIDE);
        }
        panel.ShowWindow(SW_MINIMIZE);
        ASSERT_TRUE(WaitUntil([&] { return panel.IsIconic() != FALSE; }));
        const QImage image = panel.RenderClient();
        const QImage onBlack = IconOn(panel.m_hIcon, RGB(0, 0, 0));
        const QImage onWhite = IconOn(panel.m_hIcon, RGB(255, 255, 255));
        const int x0 = (image.width() - onBlack.width() + 1) / 2;
        const int y0 = (image.height() - onBlack.height() + 1) / 2;
        // Where the icon is opaque it looks the same on any background.
        int opaque = 0;
        int matching = 0;
        for (int y = 0; y < onBlack.height(); ++y) {
            for (int x = 0; x < onBlack.width(); ++x) {
                if (onBlack.pixel(x, y) != onWhite.pixel(x, y)) {
                    continue;
                }
                ++opaque;
                const bool same =
                    (image.pixel(x0 + x, y0 + y) & 0xFFFFFF) == (onBlack.pixel(x, y) & 0xFFFFFF);
                matching += same ? 1 : 0;
            }
        }
        EXPECT_GT(opaque, 200);
        EXPECT_EQ(matching, opaque) << "the icon is not drawn at the centre of the client area";
        EXPECT_EQ(panel.SendMessage(WM_QUERYDRAGICON, 0, 0),
                  reinterpret_cast<LRESULT>(panel.m_hIcon));
        panel.ShowWindow(SW_SHOWMAXIMIZED);
        EXPECT_TRUE(WaitUntil([&] { return panel.IsZoomed() != FALSE; }));
        for (CWnd* c : children) {
            c->ShowWindow(SW_SHOW);
        }
    });
}

// ---- Endings -----------------------------------------------------------------------

// Publishes a port of its own, so that the worker opens it and the transmit
// tick writes to it.
class PanelEnding : public ::testing::Test {
  protected:
    PtyPeer peer;
    void SetUp() override { peer.Publish(LinkPortSources().virtualFolder, "AEND"); }
};

struct Ending {
    const char* name;
    std::function<void(CTarvexDlg&)> act;
    INT_PTR result;
};

TEST_F(PanelEnding, EscEnterAndTheCloseBoxEndThePanelAndStopTheLink) {
    const Ending endings[] = {
        {"Esc",
         [](CTarvexDlg& p) {
             QTest::keyClick(p.GetDlgItem(IDC_ENGINE_STATUS)->GetWidget(), Qt::Key_Escape);
         },
         IDCANCEL},
        {"Enter on a readout",
         [](CTarvexDlg& p) {
             QWidget* readout = p.GetDlgItem(IDC_ENGINE_STATUS)->GetWidget();
             readout->setFocus();
             QTest::keyClick(readout, Qt::Key_Return);
         },
         IDOK},
        {"close box", [](CTarvexDlg& p) { p.GetWidget()->close(); }, IDCANCEL},
        {"system menu close", [](CTarvexDlg& p) { p.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0); },
         IDCANCEL},
    };
    for (const Ending& e : endings) {
        bool linkRan = false;
        CTarvexDlg panel;
        const INT_PTR result = RunPanel(
            panel,
            [&](CTarvexDlg& p) {
                ASSERT_EQ(p.m_strPortName.str(), "AEND");
                linkRan = LineGetsFrames(peer);
                e.act(p);
            },
            PanelEnd::ByTheBody);
        EXPECT_EQ(result, e.result) << e.name;
        EXPECT_EQ(panel.m_hWnd, nullptr) << e.name;
        EXPECT_TRUE(linkRan) << e.name << ": no frame on the line while the panel ran";
        EXPECT_FALSE(panel.m_worker.Joinable()) << e.name << ": the worker outlived the window";
        EXPECT_TRUE(LineStaysQuiet(peer, milliseconds(300)))
            << e.name << ": the link wrote after the panel ended";
    }
}

TEST(PanelEnter, OnAFocusedPushButtonClicksItInsteadOfEnding) {
    CTarvexDlg panel;
    const INT_PTR result = RunPanel(
        panel,
        [](CTarvexDlg& p) {
            QWidget* enable = p.m_btnEnableCtrl.GetWidget();
            enable->setFocus();
            QTest::keyClick(enable, Qt::Key_Return);
            EXPECT_NE(p.m_hWnd, nullptr);
            EXPECT_EQ(p.m_link.modeCmd, 1);
            p.EndDialog(7);
        },
        PanelEnd::ByTheBody);
    EXPECT_EQ(result, 7);
}

}  // namespace
}  // namespace tarvex::panel_test
