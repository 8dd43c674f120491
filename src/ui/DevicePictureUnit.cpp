/*
 * Draws a device view's layout picture and supplies the colours, key faces and region lookups it
 * uses. DrawLayoutPicture starts from the view's own picture, a copy prepared ahead, or a blank
 * 1000 x 600 canvas. It then decodes the key pictures still needed in one batch and draws each
 * used region's face. The face is a tinted copy kept per layer in the key picture and remembered
 * in the region's faceCache. Marks for test mode and special actions, the selection outline and
 * optional region labels follow. NeighbourRegion moves a selection between shown regions by
 * direction.
 */
#include "DevicePictureUnit.h"

#include <QFontMetrics>
#include <QPainter>
#include <memory>

#include "KeyActionEdits.h"
#include "LayoutFileRules.h"
#include "TintUnit.h"
#include "classtandemickeyset.h"

namespace tandemic {

namespace {

// The single tint for inverted regions, whatever their layer.
const QColor kInvertedFace(40, 40, 40);
// The face colour for layers without a colour of their own.
const QColor kNoLayerFace(220, 220, 220);
const QColor kPressedMark(0, 128, 0);
const QColor kRegionOutline(0, 0, 255);
// The picture's size when a view has no picture of its own.
constexpr int kPictureWidth = 1000;
constexpr int kPictureHeight = 600;
// Faces are drawn unscaled, centred on a 32 x 32 cap.
constexpr int kFaceOffset = 16;

// Any other layer gives an invalid QColor; each caller tests isValid to pick its own fallback.
QColor LayerOwnColour(int32_t Layer) {
    switch (Layer) {
        case kLayerBlue:
            return {29, 215, 233};
        case kLayerYellow:
            return {249, 249, 91};
        case kLayerRed:
            return {255, 0, 0};
        case kLayerGreen:
            return {0, 215, 0};
        case kLayerOrange:
            return {255, 128, 0};
        default:
            return {};
    }
}

// The face copy for an inverted region or a layer; every layer keeps its own copy.
std::unique_ptr<RgbaImage>& FaceSlot(TKeyPicture& picture, int32_t Layer, bool inverted) {
    // Inverted regions share one dark copy across all layers.
    if (inverted) return picture.DarkFace;
    switch (Layer) {
        case kLayerNone:
            return picture.GreyFace;
        case kLayerBlue:
            return picture.BlueFace;
        case kLayerYellow:
            return picture.YellowFace;
        case kLayerRed:
            return picture.RedFace;
        case kLayerGreen:
            return picture.GreenFace;
        case kLayerOrange:
            return picture.OrangeFace;
        default:
            return picture.WhiteFace;
    }
}

const RgbaImage* FaceCopy(const TTandemicKeySetMgr& mgr, TKeyPicture& picture, int32_t Layer,
                          const TDeviceRegion& Region) {
    const bool inverted = Region.invert == 1;
    std::unique_ptr<RgbaImage>& slot = FaceSlot(picture, Layer, inverted);
    // Each slot is tinted once; later calls return the same copy, so the pointer stays valid while
    // the slot holds it.
    if (!slot) {
        slot = std::make_unique<RgbaImage>(mgr.Picture(picture));
        TintImage(*slot, KeyFaceTint(Layer, inverted));
    }
    return slot.get();
}

// An item belongs to a region only when device, column and row all match.
bool SameKey(const TTandemicLayoutItem& item, const TDeviceRegion& region) {
    return item.dev == region.dev && item.col == region.col && item.row == region.row;
}

void DrawDisc(QPainter& painter, const QColor& colour, int x1, int y1, int x2, int y2) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The disc fills the box between the two corners, so its size is x2 - x1 by y2 - y1.
    painter.drawEllipse(QRect(x1, y1, x2 - x1, y2 - y1));
}

void DrawRegionLabels(QPainter& painter, const TTandemicDeviceView& View, const QFont& font) {
    painter.setFont(font);
    const QFontMetrics metrics(font);
    painter.setBrush(Qt::NoBrush);
    for (const TDeviceRegion& region : View.Regions) {
        painter.setPen(kRegionOutline);
        painter.drawEllipse(QPoint(region.x, region.y), region.r, region.r);
        painter.setPen(Qt::black);
        // Device 1 is labelled R and any other device L.
        const QString side = region.dev == 1 ? QStringLiteral("R") : QStringLiteral("L");
        const int h = metrics.height();
        // Two lines centred on the region: the place line's box spans y - h/2 to y + h/2, and the
        // side line sits just above it. With h 12, ascent 9 and y 100, the baselines are 91 and
        // 103.
        painter.drawText(region.x - metrics.horizontalAdvance(side) / 2,
                         region.y - h / 2 - h + metrics.ascent(), side);
        const QString place = QStringLiteral("c%1 r%2").arg(region.col).arg(region.row);
        painter.drawText(region.x - metrics.horizontalAdvance(place) / 2,
                         region.y - h / 2 + metrics.ascent(), place);
    }
}

}  // namespace

QColor KeyFaceColour(int32_t Layer) {
    const QColor own = LayerOwnColour(Layer);
    // KeyFaceColour and LayerColour differ only in their fallback, grey here and white below.
    return own.isValid() ? own : kNoLayerFace;
}

QColor LayerColour(int32_t Layer) {
    const QColor own = LayerOwnColour(Layer);
    return own.isValid() ? own : QColor(Qt::white);
}

QColor KeyFaceTint(int32_t Layer, bool Inverted) {
    if (Inverted) return kInvertedFace;
    // Layers outside both cases take white, the same face FaceSlot files under WhiteFace.
    if (Layer == kLayerNone || LayerOwnColour(Layer).isValid()) return KeyFaceColour(Layer);
    return Qt::white;
}

std::string LayoutKeySetName(const TTandemicLayout& Layout) {
    // A layout with no key set name uses the standard set.
    return Layout.keySet.empty() ? std::string(kStandardKeySet) : Layout.keySet;
}

namespace {

// The picture a region's key shows, not decoded yet; none when it shows none.
TKeyPicture* KeyPicture(TTandemicKeySetMgr& mgr, TTandemicKeySet& set,
                        const TTandemicLayout& Layout, const TDeviceRegion& Region) {
    // The first matching item with a usable image wins. Items whose image is missing or has no
    // action are skipped, so a later item for the same key can still supply the picture.
    for (const TTandemicLayoutItem& item : Layout.Items) {
        if (!SameKey(item, Region)) continue;
        int32_t action = item.action;
        // The default action shows special picture 0 without looking in the key set.
        if (action == kaDefault) return &mgr.SpecialKeys[0];
        // PC-side keys and key combinations show the key the device sends.
        if (IsPCSideAction(action)) action = kaKey;
        TKeyImage* entry = set.FindKeyImage(action, item.keyType, item.keyCode, item.keyExtra);
        if (!entry || entry->action <= 0) continue;
        return entry;
    }
    return nullptr;
}

}  // namespace

const RgbaImage* KeyFaceImage(TTandemic& Tandemic, const TTandemicLayout& Layout, int32_t Layer,
                              const TDeviceRegion& Region) {
    if (!Tandemic.KeySetMgr) return nullptr;
    TTandemicKeySetMgr& mgr = *Tandemic.KeySetMgr;
    TTandemicKeySet* set = mgr.GetKeySet(LayoutKeySetName(Layout));
    if (!set) return nullptr;
    TKeyPicture* picture = KeyPicture(mgr, *set, Layout, Region);
    if (picture == nullptr) return nullptr;
    // The default face is left out where no special-key picture gave it.
    if (picture == &mgr.SpecialKeys[0] && mgr.Picture(*picture).IsNull()) return nullptr;
    return FaceCopy(mgr, *picture, Layer, Region);
}

const TTandemicLayoutItem* FindItemForRegion(const TTandemicLayout& Layout,
                                             const TDeviceRegion& Region) {
    // When several items share a key, the last one is returned, unlike KeyPicture, which takes the
    // first usable one.
    const TTandemicLayoutItem* found = nullptr;
    for (const TTandemicLayoutItem& item : Layout.Items) {
        if (SameKey(item, Region)) found = &item;
    }
    return found;
}

int32_t NeighbourRegion(const TTandemicDeviceView& View, int32_t From,
                        TPictureDirection Direction) {
    const auto shown = [&View](int32_t i) {
        return i >= 0 && i < kDeviceRegionCount && View.Regions[static_cast<size_t>(i)].r > 0;
    };
    int32_t best = -1;
    int64_t bestScore = 0;
    // A start that is out of range or has radius 0 picks the shown region nearest the origin by
    // squared distance, or -1 when none is shown.
    if (!shown(From)) {
        for (int32_t i = 0; i < kDeviceRegionCount; ++i) {
            if (!shown(i)) continue;
            const TDeviceRegion& r = View.Regions[static_cast<size_t>(i)];
            // The products are taken in 64 bits so that large coordinates cannot overflow.
            const int64_t score = int64_t{r.x} * r.x + int64_t{r.y} * r.y;
            if (best < 0 || score < bestScore) {
                best = i;
                bestScore = score;
            }
        }
        return best;
    }
    const TDeviceRegion& from = View.Regions[static_cast<size_t>(From)];
    for (int32_t i = 0; i < kDeviceRegionCount; ++i) {
        if (i == From || !shown(i)) continue;
        const TDeviceRegion& r = View.Regions[static_cast<size_t>(i)];
        const int64_t dx = int64_t{r.x} - from.x;
        const int64_t dy = int64_t{r.y} - from.y;
        int64_t ahead = 0;
        int64_t aside = 0;
        switch (Direction) {
            case TPictureDirection::Left:
                ahead = -dx;
                aside = dy;
                break;
            case TPictureDirection::Right:
                ahead = dx;
                aside = dy;
                break;
            case TPictureDirection::Up:
                ahead = -dy;
                aside = dx;
                break;
            case TPictureDirection::Down:
                ahead = dy;
                aside = dx;
                break;
        }
        if (aside < 0) aside = -aside;
        // Only regions strictly ahead and within 45 degrees of the direction count, and sideways
        // distance costs double. For Right from (100,100), the region at (150,120) scores 50 + 40
        // = 90 and the one at (130,100) scores 30, so the second wins. The region at (120,160) is
        // skipped because it is 60 aside and only 20 ahead.
        if (ahead <= 0 || aside > ahead) continue;
        const int64_t score = ahead + 2 * aside;
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    // With nothing in that direction, the selection stays where it is.
    return best < 0 ? From : best;
}

// Any other action gives an invalid colour, and no mark is drawn.
QColor ActionMarkColour(int32_t Action) {
    switch (Action) {
        case kaToggleArrowWithMouse:
        case kaShiftArrowWithMouse:
            return {0, 0, 255};
        case kaToggleActionsWithMouse:
        case kaShiftActionsWithMouse:
            return {0, 255, 0};
        case kaToggleScrollWithMouse:
        case kaShiftScrollWithMouse:
            return {0, 128, 192};
        case kaKeyWithModifiers:
        case kaKeyWithModifiersHeld:
            return {255, 0, 255};
        case kaMacro:
            return {255, 0, 0};
        default:
            return {};
    }
}

QImage DrawLayoutPicture(TTandemic& Tandemic, TTandemicDeviceView& View,
                         const TTandemicLayout& Layout, const TLayoutPictureOptions& Options) {
    QImage picture;
    if (View.Picture.IsNull()) {
        picture = QImage(kPictureWidth, kPictureHeight, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
    } else if (!View.FirstCanvas.IsNull() && View.FirstCanvas.Width == View.Picture.Width &&
               View.FirstCanvas.Height == View.Picture.Height) {
        // The copy made ahead is drawn on.
        picture = TakeAsCanvas(std::move(View.FirstCanvas));
    } else {
        // Brought into the drawing format once (a start reads it ahead that way): each later
        // drawing only copies it.
        PrepareForDrawing(View.Picture);
        picture = ImageView(View.Picture).copy();
    }
    // This is cleared on every drawing, so a prepared copy that was used or did not match the size
    // is never drawn on later.
    View.FirstCanvas = RgbaImage{};
    // The faces still to make are decoded together first, on several threads.
    if (Tandemic.KeySetMgr) {
        TTandemicKeySetMgr& mgr = *Tandemic.KeySetMgr;
        if (TTandemicKeySet* set = mgr.GetKeySet(LayoutKeySetName(Layout))) {
            std::vector<TKeyPicture*> pictures;
            for (const TDeviceRegion& region : View.Regions) {
                // Regions with x 0 are unused, and those already holding a face need no decoding.
                // A region whose key shows no picture still adds a null entry.
                if (region.x == 0 || region.faceCache) continue;
                pictures.push_back(KeyPicture(mgr, *set, Layout, region));
            }
            mgr.DecodePictures(pictures);
        }
    }
    QPainter painter(&picture);
    for (TDeviceRegion& region : View.Regions) {
        if (region.x == 0) continue;
        // The face is looked up once per region for the layout's layer, and later drawings reuse
        // the cached pointer.
        if (!region.faceCache)
            region.faceCache = KeyFaceImage(Tandemic, Layout, Layout.Layer, region);
        if (!region.faceCache) continue;
        painter.drawImage(region.x - kFaceOffset, region.y - kFaceOffset,
                          ImageView(*region.faceCache));
        const TTandemicLayoutItem* item = FindItemForRegion(Layout, region);
        if (!item) continue;
        if (Options.TestKeyMode && item->Selected) {
            // Regions of radius 10 get a 16-pixel disc, all others a 32-pixel one.
            const int h = region.r == 10 ? 8 : 16;
            DrawDisc(painter, kPressedMark, region.x - h, region.y - h, region.x + h, region.y + h);
        }
        if (const QColor mark = ActionMarkColour(item->action); mark.isValid()) {
            // A 6 x 6 mark just below the key's centre.
            DrawDisc(painter, mark, region.x - 2, region.y + 10, region.x + 4, region.y + 16);
            // A macro or mouse mode the PC cannot act on on this key: its mark is crossed out.
            if (!SpecialActionRuns(*item)) {
                painter.setPen(QPen(Qt::black, 2));
                // The two lines form an X of 8 x 8 pixels over the mark.
                painter.drawLine(region.x - 3, region.y + 9, region.x + 5, region.y + 17);
                painter.drawLine(region.x + 5, region.y + 9, region.x - 3, region.y + 17);
            }
        }
    }
    // A negative or out-of-range SelectedKey draws no outline.
    if (Options.SelectedKey >= 0 && Options.SelectedKey < kDeviceRegionCount) {
        const TDeviceRegion& region = View.Regions[static_cast<size_t>(Options.SelectedKey)];
        // The 2-pixel outline lies inside the key's square, as the device picture always had it.
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(Qt::NoBrush);
        // Example: with r 16 at x 100, the rectangle's edge is at 85, and the 2-pixel pen covers
        // 84 to 86, which stays inside the key's square from 84 to 116.
        painter.drawRect(QRectF(region.x - region.r + 1, region.y - region.r + 1, 2 * region.r - 2,
                                2 * region.r - 2));
    }
    if (Options.PXMode) DrawRegionLabels(painter, View, Options.Font);
    // The painter is ended so that all drawing is finished on the image before it is returned.
    painter.end();
    return picture;
}

}  // namespace tandemic
