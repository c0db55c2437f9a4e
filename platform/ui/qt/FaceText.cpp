// A rectangle's text and single lines laid out in the face FaceOf gives, line
// by line as Qt lays out a QFont's, so that bounds and pixels are Qt's own.
#include "platform/ui/qt/FaceText.h"

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "platform/ui/qt/GdiObjects.h"

namespace tarvex::platform {
namespace {

// The width a line is laid out to when it is not wrapped, as Qt's.
constexpr qreal kUnwrappedWidth = 0x01000000;

// Qt's raster engine draws text of up to 64 pixels from its glyph cache,
// and fills the outline of every glyph as a path above that: a tile's
// caption at 89 pixels cost 2.3 M instructions a word that way. A line in
// a larger font is therefore drawn here from each glyph's coverage as the
// font engine renders it, the way the cache draws, at whole-pixel
// positions, for a quarter of the cost.
constexpr int kLargestCachedGlyphPixels = 64;

// One glyph's coverage as an image in `colour`, its alpha the coverage.
[[nodiscard]] QImage TintedCoverage(const QImage& coverage, const QColor& colour) {
    QImage tinted(coverage.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(colour);
    QPainter painter(&tinted);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, coverage);
    return tinted;
}

// A laid-out line drawn glyph by glyph from each glyph's coverage, in the
// painter's pen colour, its baseline at `baseline` rounded to a pixel.
void DrawFromCoverage(QPainter& painter, const QTextLayout& layout, const QTextLine& line,
                      QPointF baseline) {
    const QColor colour = painter.pen().color();
    const QPoint top(qRound(baseline.x()), qRound(baseline.y()) - qRound(line.ascent()));
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont face = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            const QImage coverage = face.alphaMapForGlyph(glyphs[i], QRawFont::PixelAntialiasing);
            if (coverage.isNull()) {
                continue;  // a glyph with no ink, a space
            }
            const QRectF box = face.boundingRect(glyphs[i]);
            const QPoint at = top + QPoint(qRound(positions[i].x()) + qRound(box.x()),
                                           qRound(positions[i].y()) + qRound(box.y()));
            painter.drawImage(at, TintedCoverage(coverage, colour));
        }
    }
}

// A face draws no underline, overline or strike-out: text with one is drawn
// in its QFont, as Qt draws it, lines and all.
[[nodiscard]] bool IsDecorated(const QFont& font) {
    return font.underline() || font.overline() || font.strikeOut();
}

// The text as Qt lays out a rectangle's: a carriage return or a tab is a
// space, a line feed a line break (a space on a single line).
[[nodiscard]] QString ShownText(const QString& text, int flags) {
    QString shown = text;
    const bool singleLine = (flags & Qt::TextSingleLine) != 0;
    for (QChar& c : shown) {
        if (c == u'\r' || c == u'\t' || (singleLine && c == u'\n')) {
            c = u' ';
        } else if (c == u'\n') {
            c = QChar::LineSeparator;
        }
    }
    return shown;
}

// A rectangle's text broken into lines as Qt breaks it: each line set on a
// whole pixel, the face's leading between lines. Laying out stops after the
// line that reaches `stopAtHeight` (drawing clipped to the rectangle lays out
// no line that could not be seen).
class Block {
  public:
    Block(const QRawFont& face, const QString& text, int flags, qreal width, qreal stopAtHeight)
        : layout_(ShownText(text, flags)) {
        layout_.setRawFont(face);
        layout_.setCacheEnabled(true);
        const bool wrap = (flags & Qt::TextWordWrap) != 0;
        QTextOption option;
        option.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::ManualWrap);
        if (!wrap) {
            option.setFlags(QTextOption::IncludeTrailingSpaces);
        }
        layout_.setTextOption(option);
        if (text.isEmpty()) {
            height_ = face.ascent() + face.descent();
            return;
        }
        const qreal lineWidth = wrap ? std::max<qreal>(0, width) : kUnwrappedWidth;
        const qreal leading = face.leading();
        qreal height = -leading;
        layout_.beginLayout();
        for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
            line.setLineWidth(lineWidth);
            height = std::ceil(height + leading);
            line.setPosition(QPointF(0, height));
            height += line.ascent() + line.descent();
            width_ = std::max(width_, line.naturalTextWidth());
            if (height >= stopAtHeight) {
                break;
            }
        }
        layout_.endLayout();
        height_ = height;
    }

    // Where the block lies in `rect`, aligned by `flags`.
    [[nodiscard]] QRectF BoundsIn(const QRect& rect, int flags) const {
        return {rect.x() + HorizontalOffset(flags, rect.width(), width_),
                rect.y() + VerticalOffset(flags, rect.height()), width_, height_};
    }

    // Each line aligned in `rect` by its own advance, as Qt draws them.
    void Draw(QPainter& painter, const QRect& rect, int flags) const {
        const qreal top = rect.y() + VerticalOffset(flags, rect.height());
        for (int i = 0; i < layout_.lineCount(); ++i) {
            const QTextLine line = layout_.lineAt(i);
            const qreal left =
                rect.x() + HorizontalOffset(flags, rect.width(), line.horizontalAdvance());
            line.draw(&painter, QPointF(left, top));
        }
    }

  private:
    [[nodiscard]] static qreal HorizontalOffset(int flags, qreal available, qreal used) {
        if ((flags & Qt::AlignRight) != 0) {
            return available - used;
        }
        if ((flags & Qt::AlignHCenter) != 0) {
            return (available - used) / 2;
        }
        return 0;
    }
    [[nodiscard]] qreal VerticalOffset(int flags, qreal available) const {
        if ((flags & Qt::AlignBottom) != 0) {
            return available - height_;
        }
        if ((flags & Qt::AlignVCenter) != 0) {
            return (available - height_) / 2;
        }
        return 0;
    }

    QTextLayout layout_;
    qreal width_ = 0;
    qreal height_ = 0;
};

// One line, unwrapped, its trailing spaces counted.
[[nodiscard]] QTextLine LaidOutLine(QTextLayout& layout, const QFont& font) {
    layout.setRawFont(FaceOf(font));
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(kUnwrappedWidth);
    }
    layout.endLayout();
    return line;
}

}  // namespace

int AscentOf(const QFont& font) {
    return qRound(FaceOf(font).ascent());
}

int LineHeightOf(const QFont& font) {
    const QRawFont face = FaceOf(font);
    return qRound(face.ascent()) + qRound(face.descent());
}

int LineAdvanceOf(const QFont& font, const QString& line) {
    QTextLayout layout(line);
    const QTextLine laidOut = LaidOutLine(layout, font);
    return laidOut.isValid() ? qRound(laidOut.horizontalAdvance()) : 0;
}

QRect TextBoundsIn(const QFont& font, const QRect& rect, int flags, const QString& text) {
    const Block block(FaceOf(font), text, flags, rect.width(), kUnwrappedWidth);
    return block.BoundsIn(rect, flags).toAlignedRect();
}

void DrawTextIn(QPainter& painter, const QFont& font, const QRect& rect, int flags,
                const QString& text) {
    if (IsDecorated(font)) {
        painter.save();
        painter.setFont(font);
        painter.drawText(rect, flags, text);
        painter.restore();
        return;
    }
    if (text.isEmpty()) {
        return;
    }
    const bool clipped = (flags & Qt::TextDontClip) == 0;
    const Block block(FaceOf(font), text, flags, rect.width(),
                      clipped ? rect.height() : kUnwrappedWidth);
    // Clipped only where the lines reach out of the rectangle, as Qt clips:
    // a glyph's ink may overhang lines that lie within it.
    painter.save();
    if (clipped && !QRectF(rect).contains(block.BoundsIn(rect, flags))) {
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    block.Draw(painter, rect, flags);
    painter.restore();
}

void DrawTextLine(QPainter& painter, const QFont& font, QPointF baseline, const QString& line) {
    if (IsDecorated(font)) {
        painter.save();
        painter.setFont(font);
        painter.drawText(baseline, line);
        painter.restore();
        return;
    }
    QTextLayout layout(line);
    const QTextLine laidOut = LaidOutLine(layout, font);
    if (!laidOut.isValid()) {
        return;
    }
    if (font.pixelSize() > kLargestCachedGlyphPixels) {
        DrawFromCoverage(painter, layout, laidOut, baseline);
        return;
    }
    laidOut.draw(&painter, QPointF(baseline.x(), baseline.y() - laidOut.ascent()));
}

}  // namespace tarvex::platform
