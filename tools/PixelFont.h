#pragma once

// A small bitmap font of our own, so that the pictures need no system font and come out the same
// on every machine. Glyphs are 7 pixels above the baseline and 2 below, of varying width.

#include <QColor>
#include <QPainter>
#include <QString>

namespace tandemic::datagen {

inline constexpr int kGlyphAscent = 7;
inline constexpr int kGlyphHeight = 9;

// Width in font pixels of a line at scale 1 (one pixel between glyphs).
int PixelTextWidth(const QString& text);

// Draws text with its top-left corner at (x, y); every font pixel becomes a scale x scale square.
void DrawPixelText(QPainter& painter, const QString& text, double x, double y, int scale,
                   const QColor& colour);

// Draws text centred on (cx, cy), the centre taken between the top and the baseline.
void DrawPixelTextCentred(QPainter& painter, const QString& text, double cx, double cy, int scale,
                          const QColor& colour);

}  // namespace tandemic::datagen
