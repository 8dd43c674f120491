/*
 * Paints the small cap pictures for keys. DrawKeyFace draws a cap and then a catalogue legend,
 * DrawSpecialKey draws the caps of the numbered actions that SpecialKeys lists, and DrawBadge and
 * DrawProgramIcon draw two further fixed images. Every face starts as a fresh transparent image,
 * and all key marks use one grey ink, with the cap body at low alpha. Shapes are built as painter
 * paths in fixed coordinates around (16, 16) and are filled or stroked through two helpers, so the
 * ink and pen style are set in one place.
 */
#include "KeyFaces.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>
#include <cmath>

#include "PixelFont.h"

namespace tandemic::datagen {

namespace {

// The ink only matters where the tree shows a picture untinted (on a light row); on the device
// picture every face is recoloured and only the opacity counts.
const QColor kInk(70, 70, 70);
// Out of 255, so the cap body is only a faint wash under the fully opaque marks.
constexpr int kCapBodyAlpha = 48;

QImage NewFace() {
    QImage image(kFaceSize, kFaceSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

QColor InkWithAlpha(int alpha) {
    QColor c = kInk;
    c.setAlpha(alpha);
    return c;
}

// The cap is a 30 × 30 square at (1, 1), leaving a 1 px margin, and its outline is inset a further
// 0.25 px. The dashed form skips the body fill. Its dash pattern counts in pen widths, so 2-on-2
// at width 1.5 gives 3 px dashes with 3 px gaps.
void DrawCap(QPainter& p, bool dashed = false) {
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF cap(1.0, 1.0, 30.0, 30.0);
    if (!dashed) {
        p.setPen(Qt::NoPen);
        p.setBrush(InkWithAlpha(kCapBodyAlpha));
        p.drawRoundedRect(cap, 5.0, 5.0);
    }
    QPen pen(kInk, 1.5);
    if (dashed) {
        pen.setDashPattern({2.0, 2.0});
    }
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(cap.adjusted(0.25, 0.25, -0.25, -0.25), 5.0, 5.0);
}

void FillPath(QPainter& p, const QPainterPath& path) {
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPath(path);
}

void StrokePath(QPainter& p, const QPainterPath& path, double width) {
    QPen pen(kInk, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

QPainterPath Polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

// An upward arrow centred on (cx, cy), turned by degrees (90 points right).
QPainterPath Arrow(double cx, double cy, double size, double degrees) {
    // The arrow is built from half its size: the tip sits at −h, the two barbs at ±0.8h just above
    // the centre, and a shaft 0.6h wide runs down to +h. With size 18 and no turn, ArrowUp's tip
    // lands at (16, 7).
    const double h = size / 2.0;
    QPainterPath up = Polygon({{0, -h},
                               {h * 0.8, -h * 0.05},
                               {h * 0.3, -h * 0.05},
                               {h * 0.3, h},
                               {-h * 0.3, h},
                               {-h * 0.3, -h * 0.05},
                               {-h * 0.8, -h * 0.05}});
    // Qt applies the later call to each point first, so the arrow is turned about its own centre
    // and then moved to (cx, cy).
    QTransform t;
    t.translate(cx, cy);
    t.rotate(degrees);
    return t.map(up);
}

// A vertical base at x from top to bottom with its tip at tipX halfway down; a tipX left of x
// makes the triangle point left.
QPainterPath Triangle(double x, double top, double bottom, double tipX) {
    return Polygon({{x, top}, {x, bottom}, {tipX, (top + bottom) / 2.0}});
}

void DrawSpeaker(QPainter& p) {
    FillPath(p, Polygon({{5, 13}, {9, 13}, {14, 8.5}, {14, 23.5}, {9, 19}, {5, 19}}));
}

void DrawPlusMinus(QPainter& p, double cx, double cy, bool plus) {
    QPainterPath path;
    path.moveTo(cx - 3.5, cy);
    path.lineTo(cx + 3.5, cy);
    if (plus) {
        path.moveTo(cx, cy - 3.5);
        path.lineTo(cx, cy + 3.5);
    }
    StrokePath(p, path, 2.0);
}

void DrawSun(QPainter& p, double cx, double cy, double r) {
    QPainterPath body;
    body.addEllipse(QPointF(cx, cy), r, r);
    FillPath(p, body);
    QPainterPath rays;
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4.0;
        rays.moveTo(cx + std::cos(a) * (r + 2.0), cy + std::sin(a) * (r + 2.0));
        rays.lineTo(cx + std::cos(a) * (r + 4.5), cy + std::sin(a) * (r + 4.5));
    }
    StrokePath(p, rays, 1.5);
}

// A mouse seen from above, its buttons split at y = split.
void DrawMouse(QPainter& p, const QRectF& body, int filledButton, bool wheel) {
    // The buttons end 42% of the way down, and the outline's corner radius is half the width, so
    // both ends are fully round.
    const double split = body.top() + body.height() * 0.42;
    const double mid = body.center().x();
    QPainterPath outline;
    outline.addRoundedRect(body, body.width() / 2.0, body.width() / 2.0);
    // 1 fills the left button, 2 the right and 0 neither; intersecting with the outline clips the
    // button rectangle to the rounded body.
    if (filledButton != 0) {
        QPainterPath button;
        if (filledButton == 1) {
            button.addRect(QRectF(body.left(), body.top(), mid - body.left(), split - body.top()));
        } else {
            button.addRect(QRectF(mid, body.top(), body.right() - mid, split - body.top()));
        }
        FillPath(p, outline.intersected(button));
    }
    QPainterPath lines = outline;
    lines.moveTo(body.left(), split);
    lines.lineTo(body.right(), split);
    lines.moveTo(mid, body.top());
    lines.lineTo(mid, split);
    StrokePath(p, lines, 1.5);
    if (wheel) {
        QPainterPath w;
        w.addRoundedRect(QRectF(mid - 1.5, body.top() + 3.0, 3.0, split - body.top() - 5.0), 1.5,
                         1.5);
        FillPath(p, w);
    }
}

void DrawIcon(QPainter& p, Icon icon) {
    switch (icon) {
        case Icon::None:
            break;
        case Icon::ArrowUp:
            FillPath(p, Arrow(16, 16, 18, 0));
            break;
        case Icon::ArrowRight:
            FillPath(p, Arrow(16, 16, 18, 90));
            break;
        case Icon::ArrowDown:
            FillPath(p, Arrow(16, 16, 18, 180));
            break;
        case Icon::ArrowLeft:
            FillPath(p, Arrow(16, 16, 18, 270));
            break;
        case Icon::PlayPause: {
            QPainterPath path = Triangle(6.5, 10, 22, 15);
            path.addRect(QRectF(18, 10, 3, 12));
            path.addRect(QRectF(23, 10, 3, 12));
            FillPath(p, path);
            break;
        }
        case Icon::Stop: {
            QPainterPath path;
            path.addRect(QRectF(10, 10, 12, 12));
            FillPath(p, path);
            break;
        }
        case Icon::NextTrack: {
            QPainterPath path = Triangle(6, 10, 22, 13.5);
            path.addPath(Triangle(13.5, 10, 22, 21));
            path.addRect(QRectF(22, 10, 3, 12));
            FillPath(p, path);
            break;
        }
        case Icon::PreviousTrack: {
            // Mirror image of NextTrack about x = 16: 6 ↔ 26, 13.5 ↔ 18.5, 21 ↔ 11, and the bar at
            // 22–25 ↔ 7–10.
            QPainterPath path = Triangle(26, 10, 22, 18.5);
            path.addPath(Triangle(18.5, 10, 22, 11));
            path.addRect(QRectF(7, 10, 3, 12));
            FillPath(p, path);
            break;
        }
        case Icon::Mute: {
            DrawSpeaker(p);
            QPainterPath cross;
            cross.moveTo(18, 12.5);
            cross.lineTo(25, 19.5);
            cross.moveTo(25, 12.5);
            cross.lineTo(18, 19.5);
            StrokePath(p, cross, 2.0);
            break;
        }
        case Icon::VolumeUp:
        case Icon::VolumeDown:
            DrawSpeaker(p);
            DrawPlusMinus(p, 21.5, 16, icon == Icon::VolumeUp);
            break;
        case Icon::Power: {
            QPainterPath ring;
            // Qt measures arc angles counter-clockwise from three o'clock. Starting at 120° and
            // sweeping 300° leaves the gap from 60° to 120°, centred at the top, where the stem
            // passes through.
            ring.arcMoveTo(QRectF(8.5, 9, 15, 15), 120);
            ring.arcTo(QRectF(8.5, 9, 15, 15), 120, 300);
            ring.moveTo(16, 7);
            ring.lineTo(16, 15.5);
            StrokePath(p, ring, 2.2);
            break;
        }
        case Icon::Sleep: {
            QPainterPath moon;
            moon.addEllipse(QPointF(16, 16), 9, 9);
            QPainterPath bite;
            bite.addEllipse(QPointF(21, 12), 8, 8);
            FillPath(p, moon.subtracted(bite));
            break;
        }
        case Icon::Mail: {
            QPainterPath env;
            env.addRect(QRectF(6.5, 9.5, 19, 13));
            env.moveTo(6.5, 9.5);
            env.lineTo(16, 17);
            env.lineTo(25.5, 9.5);
            StrokePath(p, env, 1.5);
            break;
        }
        case Icon::Calculator: {
            QPainterPath body;
            body.addRoundedRect(QRectF(9.5, 6.5, 13, 19), 1.5, 1.5);
            StrokePath(p, body, 1.5);
            QPainterPath keys;
            keys.addRect(QRectF(12, 9, 8, 4));
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    keys.addRect(QRectF(12 + c * 3, 15 + r * 3, 2, 2));
                }
            }
            FillPath(p, keys);
            break;
        }
        case Icon::Computer: {
            QPainterPath screen;
            screen.addRoundedRect(QRectF(6.5, 7.5, 19, 13), 1.5, 1.5);
            StrokePath(p, screen, 1.5);
            QPainterPath stand;
            stand.addRect(QRectF(14.5, 21, 3, 2.5));
            stand.addRect(QRectF(11, 23.5, 10, 2));
            FillPath(p, stand);
            break;
        }
        case Icon::House: {
            QPainterPath house = Polygon({{16, 6.5},
                                          {26, 15},
                                          {23, 15},
                                          {23, 25},
                                          {18.5, 25},
                                          {18.5, 19},
                                          {13.5, 19},
                                          {13.5, 25},
                                          {9, 25},
                                          {9, 15},
                                          {6, 15}});
            FillPath(p, house);
            break;
        }
        case Icon::Search: {
            QPainterPath glass;
            glass.addEllipse(QPointF(14, 14), 5.5, 5.5);
            StrokePath(p, glass, 2.0);
            QPainterPath handle;
            handle.moveTo(18.5, 18.5);
            handle.lineTo(24.5, 24.5);
            StrokePath(p, handle, 3.0);
            break;
        }
        case Icon::Star: {
            QPolygonF star;
            for (int i = 0; i < 10; ++i) {
                // Ten points at 36° steps, starting straight up at −90° because y grows downwards,
                // alternate between radius 10 for the tips and 4.2 for the inner corners.
                const double r = (i % 2 == 0) ? 10.0 : 4.2;
                const double a = -M_PI / 2.0 + i * M_PI / 5.0;
                star << QPointF(16 + std::cos(a) * r, 16.5 + std::sin(a) * r);
            }
            QPainterPath path;
            path.addPolygon(star);
            path.closeSubpath();
            FillPath(p, path);
            break;
        }
        case Icon::Refresh: {
            QPainterPath arc;
            arc.arcMoveTo(QRectF(8.5, 8.5, 15, 15), 60);
            arc.arcTo(QRectF(8.5, 8.5, 15, 15), 60, 270);
            StrokePath(p, arc, 2.2);
            // The head at the arc's start, pointing along the turn.
            FillPath(p, Polygon({{17.5, 5.0}, {23.5, 9.5}, {17.0, 12.5}}));
            break;
        }
        case Icon::BrightnessUp:
        case Icon::BrightnessDown:
            DrawSun(p, 13, 16, 3.5);
            DrawPlusMinus(p, 24.5, 16, icon == Icon::BrightnessUp);
            break;
        case Icon::MouseLeft:
            DrawMouse(p, QRectF(10.5, 6.5, 11, 19), 1, false);
            break;
        case Icon::MouseRight:
            DrawMouse(p, QRectF(10.5, 6.5, 11, 19), 2, false);
            break;
        case Icon::MouseMiddle:
            DrawMouse(p, QRectF(10.5, 6.5, 11, 19), 0, true);
            break;
        case Icon::ScrollUp:
        case Icon::ScrollDown:
            // The mouse moves left and shrinks to leave room for the 13-unit arrow at x 23, turned
            // 0° for up and 180° for down.
            DrawMouse(p, QRectF(6.5, 8.5, 10, 17), 0, true);
            FillPath(p, Arrow(23, 17, 13, icon == Icon::ScrollUp ? 0 : 180));
            break;
    }
}

// Up to two lines of small text, centred together.
void DrawLines(QPainter& p, const QString& line1, const QString& line2, double cy) {
    // A single line sits on cy; two lines sit 5 above and 5 below it.
    if (line2.isEmpty()) {
        DrawPixelTextCentred(p, line1, 16, cy, 1, kInk);
        return;
    }
    DrawPixelTextCentred(p, line1, 16, cy - 5, 1, kInk);
    DrawPixelTextCentred(p, line2, 16, cy + 5, 1, kInk);
}

// An icon takes precedence, and its text fields are then not drawn. Without one, a big legend with
// a caption comes next, then a big legend alone at scale 2, and only when big is empty the one or
// two small lines. "Backspace" has no big legend, so it prints "Back" over "space".
void DrawLegend(QPainter& p, const Legend& legend) {
    const QString big = QString::fromUtf8(legend.big);
    const QString line1 = QString::fromUtf8(legend.line1);
    const QString line2 = QString::fromUtf8(legend.line2);
    if (legend.icon != Icon::None) {
        DrawIcon(p, legend.icon);
    } else if (!big.isEmpty() && !line1.isEmpty()) {
        // A small caption over a big legend ("F" over "12", "pad" over "7").
        DrawPixelTextCentred(p, line1, 16, 8, 1, kInk);
        DrawPixelTextCentred(p, big, 16, 20.5, 2, kInk);
    } else if (!big.isEmpty()) {
        DrawPixelTextCentred(p, big, 16, 16, 2, kInk);
    } else {
        DrawLines(p, line1, line2, 16);
    }
}

// The mode pictures fill the upper part of the cap; "toggle" or "hold" is printed below them.

// Four arrowheads round a dot: the pointer moves the cursor keys.
void DrawArrowMode(QPainter& p) {
    // Four arrowheads, each turned a further 90° about (16, 11), with tips 8.5 from the centre,
    // surround a 2-unit dot.
    QPainterPath heads;
    for (int i = 0; i < 4; ++i) {
        QTransform t;
        t.translate(16, 11);
        t.rotate(i * 90.0);
        heads.addPath(t.map(Polygon({{0, -8.5}, {3.5, -4.5}, {-3.5, -4.5}})));
    }
    heads.addEllipse(QPointF(16, 11), 2.0, 2.0);
    FillPath(p, heads);
}

void DrawActionsMode(QPainter& p) {
    FillPath(p, Polygon({{18, 2.5}, {11, 11.5}, {15.5, 11.5}, {13.5, 19}, {21.5, 9}, {17, 9}}));
}

void DrawScrollMode(QPainter& p) {
    QPainterPath wheel;
    wheel.addRoundedRect(QRectF(12.5, 6.5, 7, 9), 3, 3);
    StrokePath(p, wheel, 1.5);
    QPainterPath ridges;
    // Three ridges at y 9, 11 and 13 inside the 7 × 9 wheel, with arrowheads pointing up to y 2
    // and down to y 20.
    for (double y = 9; y <= 13; y += 2) {
        ridges.moveTo(14.5, y);
        ridges.lineTo(17.5, y);
    }
    StrokePath(p, ridges, 1.0);
    QPainterPath heads = Polygon({{16, 2}, {19, 5}, {13, 5}});
    heads.addPath(Polygon({{16, 20}, {19, 17}, {13, 17}}));
    FillPath(p, heads);
}

// Action numbers with their display names. DrawSpecialKey chooses each picture from the number
// alone, and any number it does not handle separately gets the scroll picture.
const SpecialKey kSpecialKeys[] = {
    {0, "Default"},
    {13, "Arrow with Mouse"},
    {14, "Actions with Mouse"},
    {15, "Scroll with Mouse"},
    {16, "Macro"},
    {18, "Arrow with Mouse - Hold"},
    {19, "Actions with Mouse - Hold"},
    {20, "Scroll with Mouse - Hold"},
};

}  // namespace

QImage DrawKeyFace(const Legend& legend) {
    QImage image = NewFace();
    QPainter p(&image);
    DrawCap(p);
    DrawLegend(p, legend);
    return image;
}

QImage DrawSpecialKey(int action) {
    QImage image = NewFace();
    QPainter p(&image);
    if (action == 0) {
        // A key left to the device's default: an empty, dashed cap, so that it recedes.
        DrawCap(p, true);
        return image;
    }
    DrawCap(p);
    if (action == 16) {
        DrawPixelTextCentred(p, QStringLiteral("Macro"), 16, 12, 1, kInk);
        FillPath(p, Triangle(13, 18.5, 26.5, 20));
        return image;
    }
    // Numbers from 18 up are the hold forms: subtracting 5 maps 18, 19 and 20 onto 13, 14 and 15,
    // so one switch serves both forms. Any number that reaches the default, such as 15, 20 or an
    // unlisted 17, gets the scroll picture, and only numbers from 18 up print "hold".
    const bool hold = action >= 18;
    switch (hold ? action - 5 : action) {
        case 13:
            DrawArrowMode(p);
            break;
        case 14:
            DrawActionsMode(p);
            break;
        default:
            DrawScrollMode(p);
            break;
    }
    DrawPixelTextCentred(p, hold ? QStringLiteral("hold") : QStringLiteral("toggle"), 16, 24.5, 1,
                         kInk);
    return image;
}

std::span<const SpecialKey> SpecialKeys() { return kSpecialKeys; }

// A 120 × 20 rounded plate. The rectangle is inset by half a pixel so the 1 px border falls on
// whole pixels, and the fill darkens from white at the top to blue-grey at the bottom.
QImage DrawBadge() {
    QImage image(120, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient fill(0, 0, 0, 20);
    fill.setColorAt(0.0, QColor(255, 255, 255));
    fill.setColorAt(0.5, QColor(236, 240, 246));
    fill.setColorAt(1.0, QColor(214, 221, 232));
    p.setPen(QPen(QColor(138, 150, 170), 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, 119, 19), 6, 6);
    return image;
}

QImage DrawProgramIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Drawn on a 32-unit grid, so every size has the same shape.
    p.scale(size / 32.0, size / 32.0);
    const QColor body(0x20, 0x60, 0xB0);
    const QColor ball(0xF2, 0xF5, 0xFA);
    p.setPen(Qt::NoPen);
    // Two rounded bodies, each 13 units wide, stand at x 1 and 18 with a 4-unit gap between them;
    // each carries a light disc 6.5 in from its left edge, low on the body.
    for (const qreal left : {1.0, 18.0}) {
        p.setBrush(body);
        p.drawRoundedRect(QRectF(left, 6, 13, 20), 3, 3);
        p.setBrush(ball);
        p.drawEllipse(QPointF(left + 6.5, 20), 2.6, 2.6);
    }
    return image;
}

}  // namespace tandemic::datagen
