// Text measured and drawn in the face FaceOf gives for a QFont, laid out as
// QFontMetrics measures and QPainter::drawText draws the QFont's text: the
// same lines, the same pixels. Apart from the drawing calls because a QFont is
// drawn in the font database's engine for its pixel size, and each size the
// database is asked for costs a fontconfig match, some 2 M instructions, more
// than a few lines of text cost to draw: the framework's own text (static
// controls, a device context's text) goes through here, in faces copied to
// the sizes asked for from one the database has opened.
#pragma once

#include <QPointF>
#include <QRect>
#include <QString>

class QFont;
class QPainter;

namespace tarvex::platform {

// As QFontMetrics(font).ascent().
[[nodiscard]] int AscentOf(const QFont& font);
// As QFontMetrics(font).ascent() + descent(): the height of a line.
[[nodiscard]] int LineHeightOf(const QFont& font);
// As QFontMetrics(font).horizontalAdvance(line).
[[nodiscard]] int LineAdvanceOf(const QFont& font, const QString& line);
// As QFontMetrics(font).boundingRect(rect, flags, text), for the alignment
// flags, Qt::TextWordWrap, Qt::TextSingleLine and Qt::TextDontClip.
[[nodiscard]] QRect TextBoundsIn(const QFont& font, const QRect& rect, int flags,
                                 const QString& text);
// As QPainter::drawText(rect, flags, text) in `font`, in the painter's pen.
void DrawTextIn(QPainter& painter, const QFont& font, const QRect& rect, int flags,
                const QString& text);
// As QPainter::drawText(baseline, line) in `font`, in the painter's pen;
// above 64 pixels drawn from the glyphs' coverage rather than filled as
// outlines, as Qt does there (within a pixel of Qt's drawing, for a quarter
// of its cost).
void DrawTextLine(QPainter& painter, const QFont& font, QPointF baseline, const QString& line);

}  // namespace tarvex::platform
