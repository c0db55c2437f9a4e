// The framework's own text, measured and drawn in the faces FaceOf gives:
// the same bounds as QFontMetrics and the same pixels as QPainter::drawText,
// hinted and unhinted, wrapped and single-line, in every alignment; a face
// made at one size after another of its face is a copy, kept for the next
// paint, and only a few are kept.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <cstdio>
#include <string>

#include "platform/ui/qt/FaceText.h"
#include "platform/ui/qt/GdiObjects.h"

namespace tarvex::platform::test {
namespace {

// A font as the framework makes it.
QFont FontOf(const char* face, LONG height, LONG weight, bool italic) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
    return QFontFromLogFont(lf);
}

struct FontCase {
    const char* name;
    QFont font;
};

// The default GUI font and the dialog's (hinted), a panel's text and the
// stick's italic caption (unhinted, copies of a face opened at another size:
// the panel's font and the tiles' caption are opened first).
std::vector<FontCase> Fonts() {
    EXPECT_TRUE(FaceOf(FontOf("MS Shell Dlg", -48, FW_BOLD, false)).isValid());
    EXPECT_TRUE(FaceOf(FontOf("Times New Roman", -89, FW_BOLD, true)).isValid());
    return {
        {"gui 11 px", FontOf("MS Shell Dlg", -11, FW_NORMAL, false)},
        {"bold 20 px", FontOf("MS Shell Dlg", -20, FW_BOLD, false)},
        {"bold 41 px", FontOf("MS Shell Dlg", -41, FW_BOLD, false)},
        {"serif bold italic 57 px", FontOf("Times New Roman", -57, FW_BOLD, true)},
        // The same sizes, upright and of normal weight: faces of their own.
        {"serif bold 57 px", FontOf("Times New Roman", -57, FW_BOLD, false)},
        {"normal 41 px", FontOf("MS Shell Dlg", -41, FW_NORMAL, false)},
    };
}

QImage Blank() {
    QImage image(640, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

const QString kTexts[] = {
    "No serial port found",
    "SIM0: 50 frames/s",
    "",
    "trailing  ",
    "  leading",
    "Tab\tand\nline feed",
    "A&B && C",
    "a long text that wraps over several lines of the box, surely",
};
const QRect kRects[] = {QRect(3, 4, 600, 150), QRect(5, 2, 170, 140), QRect(0, 0, 90, 30),
                        QRect(7, 9, 400, 12)};
const int kFlags[] = {
    Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
    Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
    Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap,
    Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
    Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
    Qt::AlignRight | Qt::AlignVCenter | Qt::TextWordWrap,
    Qt::AlignLeft | Qt::AlignTop,
};

std::string Describe(const FontCase& font, const QString& text, const QRect& rect, int flags) {
    char where[96];
    std::snprintf(where, sizeof where, " in %dx%d at %d,%d, flags 0x%x", rect.width(),
                  rect.height(), rect.x(), rect.y(), flags);
    return std::string(font.name) + ": \"" + text.toStdString() + "\"" + where;
}

TEST(FaceText, RectangleTextHasQtsBoundsAndPixels) {
    int compared = 0;
    for (const FontCase& font : Fonts()) {
        for (const QString& text : kTexts) {
            for (const QRect& rect : kRects) {
                for (const int flags : kFlags) {
                    const std::string what = Describe(font, text, rect, flags);
                    EXPECT_EQ(TextBoundsIn(font.font, rect, flags, text),
                              QFontMetrics(font.font).boundingRect(rect, flags, text))
                        << what;
                    QImage qt = Blank();
                    QImage ours = Blank();
                    {
                        QPainter p(&qt);
                        p.setFont(font.font);
                        p.setPen(QColor(200, 0, 0));
                        p.drawText(rect, flags, text);
                    }
                    {
                        QPainter p(&ours);
                        p.setPen(QColor(200, 0, 0));
                        DrawTextIn(p, font.font, rect, flags, text);
                    }
                    EXPECT_TRUE(ours == qt) << what;
                    ++compared;
                }
            }
        }
    }
    EXPECT_EQ(compared, 6 * 8 * 4 * 7);
}

TEST(FaceText, LinesHaveQtsMetricsAndPixels) {
    const QString lines[] = {"Throttle:0%", "trailing  ", "W", ""};
    for (const FontCase& font : Fonts()) {
        const QFontMetrics metrics(font.font);
        EXPECT_EQ(AscentOf(font.font), metrics.ascent()) << font.name;
        EXPECT_EQ(LineHeightOf(font.font), metrics.ascent() + metrics.descent()) << font.name;
        for (const QString& line : lines) {
            const std::string what = std::string(font.name) + ": \"" + line.toStdString() + "\"";
            EXPECT_EQ(LineAdvanceOf(font.font, line), metrics.horizontalAdvance(line)) << what;
            QImage qt = Blank();
            QImage ours = Blank();
            {
                QPainter p(&qt);
                p.setFont(font.font);
                p.setPen(Qt::blue);
                p.drawText(QPointF(4, 90), line);
            }
            {
                QPainter p(&ours);
                p.setPen(Qt::blue);
                DrawTextLine(p, font.font, QPointF(4, 90), line);
            }
            EXPECT_TRUE(ours == qt) << what;
        }
    }
}

TEST(FaceText, UnderlinedTextIsDrawnWithItsLine) {
    QFont font = FontOf("MS Shell Dlg", -30, FW_NORMAL, false);
    font.setUnderline(true);
    const QRect rect(2, 2, 300, 60);
    QImage qt = Blank();
    QImage ours = Blank();
    {
        QPainter p(&qt);
        p.setFont(font);
        p.drawText(rect, Qt::AlignLeft | Qt::AlignTop, "under");
    }
    {
        QPainter p(&ours);
        DrawTextIn(p, font, rect, Qt::AlignLeft | Qt::AlignTop, "under");
    }
    EXPECT_TRUE(ours == qt);
}

TEST(FaceOf, ASizeMadeAfterAnotherIsKeptAndOnlyAFewAreKept) {
    const QFont first = FontOf("Times New Roman", -70, FW_BOLD, true);
    const QFont second = FontOf("Times New Roman", -33, FW_BOLD, true);
    const QRawFont firstFace = FaceOf(first);
    const QRawFont secondFace = FaceOf(second);
    ASSERT_TRUE(firstFace.isValid());
    ASSERT_TRUE(secondFace.isValid());
    EXPECT_EQ(secondFace.pixelSize(), 33);
    EXPECT_TRUE(FaceOf(second) == secondFace) << "made again, the same face";
    EXPECT_TRUE(FaceOf(first) == firstFace);
    EXPECT_EQ(FaceOf(first).pixelSize(), 70) << "the face copied from keeps its own size";
    // Sixteen other sizes later, the first two have gone with their glyphs.
    for (int size = 80; size < 96; ++size) {
        (void)FaceOf(FontOf("Times New Roman", -size, FW_BOLD, true));
    }
    EXPECT_FALSE(FaceOf(second) == secondFace);
    EXPECT_EQ(FaceOf(second).pixelSize(), 33);
}

}  // namespace
}  // namespace tarvex::platform::test
