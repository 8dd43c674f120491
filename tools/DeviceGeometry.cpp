/*
 * Turns a model's key map into pixel geometry for one keyboard half, lays one or two halves out on
 * a picture and paints them with Qt. BuildHalf walks the key map grid and places each present key
 * from its column, its row plus the column's stagger, or a per-model override. It converts key
 * units to whole pixels, mirrored for the right half, then adds the wheel and measures the case
 * outline. LayoutHalves gives each finished half an offset on a shared picture, DrawView paints
 * every half at its offset, and DrawProductPicture shrinks that view onto a fixed-size card. The
 * case outline is rebuilt from the keys and wheel wherever it is needed, so the measured bounds
 * and the painted case agree.
 */
#include "DeviceGeometry.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "DeviceKeyMaps.h"
#include "PixelFont.h"

namespace tandemic::datagen {

namespace {

// Key pitch and key size in pixels: circles of radius 20 on a 44-pixel pitch never touch.
constexpr double kPitch = 44.0;
constexpr double kKeySize = 40.0;
// How far the case reaches beyond the keys, and the gap between two halves on a picture.
constexpr double kCaseMargin = 14.0;
// The shadow is painted 2 px right (0.4 × 5) and 5 px down, and BuildHalf widens each half's
// bounds by 5 on the right and bottom so the shadow stays on the picture.
constexpr double kShadow = 5.0;
constexpr double kPictureMargin = 10.0;
constexpr double kHalfGap = 56.0;

// Column stagger in key units: the middle finger's column sits highest.
constexpr double kStagger[kKeyMapColumns] = {0.35, 0.35, 0.15, 0.0,  0.1,  0.25, 0.35,
                                             0.35, 0.35, 0.35, 0.35, 0.35, 0.35, 0.35};

struct ModelShape {
    // Keys off the grid (thumb keys), in key units for the left half.
    struct Special {
        int row;
        int col;
        double x;
        double y;
    };
    std::vector<Special> specials;
    double wheelX;        // wheel centre, key units
    double wheelTop;      // first wheel entry's centre
    QPointF labelCentre;  // where the model's name is printed, key units
};

ModelShape ShapeOf(Model model) {
    if (model == Model::Glide) {
        return ModelShape{{{5, 9, 9.0, 4.95}}, 9.05, 0.8, QPointF(5.0, 5.25)};
    }
    return ModelShape{{{3, 7, 6.65, 3.6}}, 8.05, 0.8, QPointF(3.9, 4.45)};
}

// Key units to whole pixels: region centres are integers, and the keys are drawn round them.
QPointF Units(double x, double y, int dev) {
    // Each coordinate is rounded on its own, and any dev other than 0 negates x, so a right half
    // spreads into negative x. Example: x = 6.65 gives 6.65 × 44 = 292.6, rounded to 293, or −293
    // on the right half.
    return QPointF(std::round((dev == 0 ? x : -x) * kPitch), std::round(y * kPitch));
}

QRectF KeyRect(const QPointF& centre) {
    return QRectF(centre.x() - kKeySize / 2, centre.y() - kKeySize / 2, kKeySize, kKeySize);
}

// The case: the convex hull of the keys and the wheel, grown by the case margin with round corners.
QPainterPath CaseOutline(const HalfGeometry& half) {
    // The hull is taken over the four corners of every key square and of the wheel rectangle; the
    // wheel alone guarantees at least four points, so the reverse sweep below never starts from an
    // empty list.
    std::vector<QPointF> points;
    auto addRect = [&points](const QRectF& r) {
        points.push_back(r.topLeft());
        points.push_back(r.topRight());
        points.push_back(r.bottomLeft());
        points.push_back(r.bottomRight());
    };
    for (const auto& key : half.keys) {
        addRect(KeyRect(key.centre));
    }
    addRect(half.wheel);
    // Andrew's monotone chain.
    std::sort(points.begin(), points.end(), [](const QPointF& a, const QPointF& b) {
        return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
    });
    // Sign of the turn from o to a to b; the pops below drop any point whose turn is zero or of
    // the wrong sign, so collinear corners along a straight edge are removed.
    auto cross = [](const QPointF& o, const QPointF& a, const QPointF& b) {
        return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
    };
    std::vector<QPointF> hull(2 * points.size());
    size_t k = 0;
    for (const auto& p : points) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
        hull[k++] = p;
    }
    // Second sweep, right to left, starting from the next-to-last point; t = k + 1 keeps the pops
    // from eating into the chain the first sweep built.
    for (size_t i = points.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    QPainterPath polygon;
    polygon.addPolygon(QPolygonF(QList<QPointF>(hull.begin(), hull.end())));
    polygon.closeSubpath();
    // Stroking with width 2 × 14 reaches 14 px either side of the hull's edge, and uniting the
    // stroke with the filled polygon keeps only the outward growth. The round joins give the
    // rounded corners, and simplified() merges everything into a single outline.
    QPainterPathStroker stroker;
    stroker.setWidth(2 * kCaseMargin);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setCapStyle(Qt::RoundCap);
    return stroker.createStroke(polygon).united(polygon).simplified();
}

QPointF LabelCentre(const HalfGeometry& half) {
    const QPointF c = ShapeOf(half.model).labelCentre;
    return Units(c.x(), c.y(), half.dev);
}

// Paint order matters because each later layer covers the earlier ones: shadow, case and highlight
// first, then the keys, the wheel and last the label.
void DrawHalf(QPainter& p, const HalfGeometry& half) {
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath outline = CaseOutline(half);
    const QRectF box = outline.boundingRect();

    // Shadow, then the case with light from above.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawPath(outline.translated(kShadow * 0.4, kShadow));
    QLinearGradient body(box.topLeft(), box.bottomLeft());
    body.setColorAt(0.0, QColor(66, 69, 76));
    body.setColorAt(1.0, QColor(38, 40, 45));
    p.setBrush(body);
    p.setPen(QPen(QColor(22, 23, 26), 1.5));
    p.drawPath(outline);
    p.setPen(QPen(QColor(255, 255, 255, 28), 1.0));
    p.setBrush(Qt::NoBrush);
    // The outline shifted 1.2 px down and cut by the original, then stroked in faint white, shows
    // a thin light line just inside the top edge.
    p.drawPath(outline.translated(0, 1.2).intersected(outline));

    // Keys.
    for (const auto& key : half.keys) {
        const QRectF r = KeyRect(key.centre);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(18, 19, 22));
        p.drawRoundedRect(r.translated(0, 1.5), 6, 6);
        QLinearGradient cap(r.topLeft(), r.bottomLeft());
        cap.setColorAt(0.0, QColor(78, 81, 89));
        cap.setColorAt(1.0, QColor(56, 58, 64));
        p.setBrush(cap);
        p.setPen(QPen(QColor(28, 29, 33), 1.0));
        p.drawRoundedRect(r, 6, 6);
        p.setPen(QPen(QColor(255, 255, 255, 30), 1.0));
        p.setBrush(Qt::NoBrush);
        // The inner highlight is inset 1.5 px and its corner radius drops from 6 to 4.5, so its
        // corners follow the cap's.
        p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 4.5, 4.5);
    }

    // The wheel: a ridged roller in a dark slot.
    const QRectF slot = half.wheel.adjusted(-3, -3, 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(16, 17, 19));
    p.drawRoundedRect(slot, 8, 8);
    QLinearGradient roller(half.wheel.topLeft(), half.wheel.topRight());
    roller.setColorAt(0.0, QColor(70, 72, 78));
    roller.setColorAt(0.5, QColor(150, 154, 162));
    roller.setColorAt(1.0, QColor(70, 72, 78));
    p.setBrush(roller);
    p.drawRoundedRect(half.wheel, 6, 6);
    p.setPen(QPen(QColor(40, 41, 46, 200), 1.2));
    for (double y = half.wheel.top() + 5; y < half.wheel.bottom() - 3; y += 4.5) {
        p.drawLine(QPointF(half.wheel.left() + 2, y), QPointF(half.wheel.right() - 2, y));
    }

    // The model's name, so that the halves of a mixed pair can be told apart.
    const QPointF label = LabelCentre(half);
    DrawPixelTextCentred(p, QStringLiteral("Tandemic ") + ModelName(half.model), label.x(),
                         label.y(), 1, QColor(150, 154, 164));
}

}  // namespace

QString ModelName(Model model) {
    return model == Model::Glide ? QStringLiteral("Glide") : QStringLiteral("Crest");
}

const std::array<std::uint8_t, 84>& ModelKeyMap(Model model) {
    return model == Model::Glide ? GlideKeyMap : CrestKeyMap;
}

HalfGeometry BuildHalf(Model model, int dev) {
    HalfGeometry half;
    half.model = model;
    half.dev = dev;
    const ModelShape shape = ShapeOf(model);
    const auto& map = ModelKeyMap(model);
    for (int row = 0; row < kKeyMapRows; ++row) {
        for (int col = 0; col < kKeyMapColumns; ++col) {
            if (map[row * kKeyMapColumns + col] == kNoKey) {
                continue;
            }
            double x = col;
            double y = row + kStagger[col];
            for (const auto& s : shape.specials) {
                if (s.row == row && s.col == col) {
                    x = s.x;
                    y = s.y;
                }
            }
            half.keys.push_back(KeySpot{row, col, Units(x, y, dev)});
        }
    }
    half.wheelUp = Units(shape.wheelX, shape.wheelTop, dev);
    half.wheelDown = Units(shape.wheelX, shape.wheelTop + 1.0, dev);
    const double wheelWidth = 26.0;
    // The roller is 26 px wide and reaches 28 px beyond both entry centres. Example with wheelTop
    // 0.8: up y = round(35.2) = 35 and down y = round(79.2) = 79, so the rectangle spans y 7 to
    // 107.
    half.wheel = QRectF(half.wheelUp.x() - wheelWidth / 2, half.wheelUp.y() - 28.0, wheelWidth,
                        (half.wheelDown.y() - half.wheelUp.y()) + 56.0);
    // CaseOutline reads half.wheel, so the bounds can only be measured after the wheel is set.
    const QRectF box = CaseOutline(half).boundingRect();
    half.bounds = box.adjusted(0, 0, kShadow, kShadow);
    return half;
}

// Halves go left to right in the order given. Each offset moves its half's bounds to the current x
// and to the top margin, which also brings a mirrored right half, whose bounds start at negative
// x, onto the picture.
ViewLayout LayoutHalves(const std::vector<HalfGeometry>& halves) {
    ViewLayout layout;
    double x = kPictureMargin;
    double height = 0;
    for (const auto& half : halves) {
        layout.halves.push_back(
            PlacedHalf{half, QPointF(x - half.bounds.left(), kPictureMargin - half.bounds.top())});
        x += half.bounds.width() + kHalfGap;
        height = std::max(height, half.bounds.height());
    }
    // Takes back the gap added after the last half and adds the right margin, so a single half of
    // width W gives a picture 10 + W + 10 wide.
    x += kPictureMargin - kHalfGap;
    // Halves of different height hang from the same top line; centres are whole pixels.
    for (auto& placed : layout.halves) {
        placed.offset = QPointF(std::round(placed.offset.x()), std::round(placed.offset.y()));
    }
    layout.size = QSize(static_cast<int>(std::ceil(x)),
                        static_cast<int>(std::ceil(height + 2 * kPictureMargin)));
    return layout;
}

QImage DrawView(const ViewLayout& layout) {
    QImage image(layout.size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    for (const auto& placed : layout.halves) {
        p.save();
        p.translate(placed.offset);
        DrawHalf(p, placed.half);
        p.restore();
    }
    return image;
}

QImage DrawProductPicture(const ViewLayout& layout, const QString& productName) {
    QImage image(225, 177, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient card(0, 0, 0, 177);
    card.setColorAt(0.0, QColor(250, 251, 253));
    card.setColorAt(1.0, QColor(222, 226, 233));
    p.setPen(QPen(QColor(180, 186, 196), 1.0));
    p.setBrush(card);
    p.drawRoundedRect(QRectF(0.5, 0.5, 224, 176), 8, 8);

    // The view is fitted into 209 × 112 with its aspect kept, then centred across the card and
    // within the band from y 12 to 124.
    const QImage device =
        DrawView(layout).scaled(209, 112, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    p.drawImage(QPointF((225 - device.width()) / 2, 12 + (112 - device.height()) / 2), device);

    // Drops the nine-character prefix tested just above so that the model word alone is printed
    // large; any name without that prefix is printed whole.
    const QString model =
        productName.startsWith(QStringLiteral("Tandemic ")) ? productName.mid(9) : productName;
    DrawPixelTextCentred(p, QStringLiteral("Tandemic"), 112.5, 139, 1, QColor(110, 116, 128));
    DrawPixelTextCentred(p, model, 112.5, 157, 2, QColor(40, 44, 52));
    return image;
}

}  // namespace tandemic::datagen
