#include "ControlHost.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <sstream>

#include "controls/DrawingHelpers.h"

using namespace tarvex;

namespace tarvex::controls::test {
namespace {

const platform::DialogTemplate& HostTemplate() {
    static const platform::DialogTemplate tmpl = [] {
        platform::DialogTemplate t;
        t.cx = 300;
        t.cy = 250;
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
        t.caption = "Control host";
        t.fontFace = "MS Shell Dlg";
        t.pointSize = 8;
        const DWORD tileStyle = WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_BLACKFRAME;
        t.items = {
            {"Static", "", kTileId, 7, 7, 54, 39, tileStyle},
            {"Static", "", kStickId, 203, 7, 53, 159, tileStyle},
            {"Edit", "", kEditId, 70, 7, 40, 12, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP},
        };
        return t;
    }();
    return tmpl;
}

}  // namespace

BEGIN_MESSAGE_MAP(ControlHost, CDialog)
ON_EN_CHANGE(kStickId, &ThisClass::OnStickChange)
END_MESSAGE_MAP()

ControlHost::ControlHost() : CDialog(HostTemplate(), nullptr) {}

int ControlHost::CommandsFrom(UINT id, UINT code) const {
    int count = 0;
    for (const RecordedCommand& c : commands) {
        count += (c.id == id && c.code == code) ? 1 : 0;
    }
    return count;
}

BOOL ControlHost::OnInitDialog() {
    CDialog::OnInitDialog();
    // Exact pixel sizes, as the panel's layout gives them.
    m_tile.MoveWindow(10, 10, tileSize.width(), tileSize.height());
    m_stick.MoveWindow(200, 10, stickSize.width(), stickSize.height());
    return TRUE;
}

void ControlHost::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kTileId, m_tile);
    DDX_Control(dx, kStickId, m_stick);
}

LRESULT ControlHost::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        commands.push_back({HIWORD(wParam), LOWORD(wParam), lParam});
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

void ControlHost::OnStickChange() {
    stickChanges.push_back(m_stick.m_nPos + m_stick.m_nDragDelta);
}

void RunInHost(const std::function<void(ControlHost&)>& body,
               const std::function<void(ControlHost&)>& before) {
    ControlHost host;
    if (before) {
        before(host);
    }
    QTimer::singleShot(0, [&] {
        QWidget* window = host.GetWidget();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        body(host);
        host.EndDialog(IDOK);
    });
    EXPECT_EQ(host.DoModal(), IDOK);
}

QRgb ToQRgb(COLORREF colour) {
    return qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

namespace {

std::string Describe(int x, int y, QRgb got) {
    std::ostringstream text;
    text << "pixel (" << x << ", " << y << ") is #" << std::hex << (got & 0xFFFFFF);
    return text.str();
}

}  // namespace

std::string FirstPixelNot(const QImage& image, const Rect& area, COLORREF colour) {
    const QRgb want = ToQRgb(colour);
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            const QRgb got = image.pixel(x, y) & 0xFFFFFF;
            if (got != (want & 0xFFFFFF)) {
                std::ostringstream wanted;
                wanted << Describe(x, y, got) << ", not #" << std::hex << (want & 0xFFFFFF);
                return wanted.str();
            }
        }
    }
    return {};
}

int CountNot(const QImage& image, const Rect& area, COLORREF colour) {
    const QRgb want = ToQRgb(colour) & 0xFFFFFF;
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            count += (image.pixel(x, y) & 0xFFFFFF) != want ? 1 : 0;
        }
    }
    return count;
}

QImage ReferenceText(QSize size, const Rect& box, COLORREF background, COLORREF textColour,
                     const char* text, int fontHeight) {
    CDC dc;
    CBitmap bitmap;
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    if (!dc.CreateCompatibleDC(nullptr) ||
        !bitmap.CreateCompatibleBitmap(&dc, size.width(), size.height())) {
        ADD_FAILURE() << "no memory context for the reference text";
        return image;
    }
    CBitmap* previousBitmap = dc.SelectObject(&bitmap);
    FillWithColour(dc, box, background);
    const LOGFONT lf = ToLogFont(CaptionFont(fontHeight));
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* previousFont = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(textColour);
    CRect area(box.left, box.top, box.right, box.bottom);
    dc.DrawText(text, static_cast<int>(std::strlen(text)), &area, kCentredOneLine);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const COLORREF c = dc.GetPixel(x, y);
            image.setPixel(x, y, ToQRgb(c));
        }
    }
    dc.SelectObject(previousFont);
    dc.SelectObject(previousBitmap);
    return image;
}

std::string FirstDifference(const QImage& actual, const QImage& expected, const Rect& area) {
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            const QRgb got = actual.pixel(x, y) & 0xFFFFFF;
            const QRgb want = expected.pixel(x, y) & 0xFFFFFF;
            if (got != want) {
                std::ostringstream text;
                text << Describe(x, y, got) << ", expected #" << std::hex << want;
                return text.str();
            }
        }
    }
    return {};
}

}  // namespace tarvex::controls::test
