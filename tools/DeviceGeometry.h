#pragma once

// Where the keys and the wheel of each model's half lie, and the pictures of the halves.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace tandemic::datagen {

enum class Model { Glide, Crest };

QString ModelName(Model model);  // "Glide", "Crest": the word the halves' product strings carry
const std::array<std::uint8_t, 84>& ModelKeyMap(Model model);

// One physical key of a half.
struct KeySpot {
    int row = 0;
    int col = 0;
    QPointF centre;  // picture pixels, relative to the half's own origin
};

// A drawn half: its keys, its wheel and its outline, in the half's own coordinates.
struct HalfGeometry {
    Model model = Model::Crest;
    int dev = 0;  // 0 left, 1 right
    std::vector<KeySpot> keys;
    QPointF wheelUp;    // centre of the wheel's first entry (scrolls up)
    QPointF wheelDown;  // centre of its second entry
    QRectF wheel;       // the roller
    QRectF bounds;      // everything drawn, shadow included
};

// The half's geometry; the right half is the mirror image of the left.
HalfGeometry BuildHalf(Model model, int dev);

// Radius of every key and wheel region.
inline constexpr int kRegionRadius = 20;

// A view: one or two halves placed on a picture.
struct PlacedHalf {
    HalfGeometry half;
    QPointF offset;  // where the half's origin lies on the picture
};

struct ViewLayout {
    QSize size;
    std::vector<PlacedHalf> halves;
};

// The two halves side by side, or one half alone.
ViewLayout LayoutHalves(const std::vector<HalfGeometry>& halves);

// The picture of a view, on a transparent ground.
QImage DrawView(const ViewLayout& layout);

// The 225 x 177 picture of a product for the product choice.
QImage DrawProductPicture(const ViewLayout& layout, const QString& productName);

}  // namespace tandemic::datagen
