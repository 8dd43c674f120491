/*
 * Draws review pictures from a data tree the generator wrote: for each product, the first view of
 * its device with the faces of its QWERTY layout laid on the keys, then a sheet per category of
 * the Standard key set, a sheet of the special keys and a row showing the badge. WritePreviews
 * loads the key sets and special keys once and hands them to every step. Each step reads its files
 * from the data folder, writes one PNG to the output folder, and stops the run with a message at
 * the first thing it cannot read or write.
 */
#include "DataPreview.h"

#include <QImage>
#include <QPainter>
#include <cstdio>

#include "ClassTandemicDevice.h"
#include "ClassTandemicLayout.h"
#include "PixelFont.h"
#include "classtandemickeyset.h"

namespace fs = std::filesystem;

namespace tandemic::datagen {

namespace {

// Each of these needs its device.json and QWERTY layout in the data tree; a missing one fails the
// run.
constexpr const char* kPreviewProducts[] = {"Tandemic Crest", "Tandemic Glide",
                                            "Tandemic Glide and Crest", "Tandemic Crest and Glide"};

bool Fail(const std::string& message) {
    std::fprintf(stderr, "tandemic_datagen: %s\n", message.c_str());
    return false;
}

// A key picture recoloured as the device picture shows it: one flat colour, each pixel keeping
// its opacity.
QImage Tinted(const RgbaImage& image, const QColor& colour) {
    // The QImage only wraps the pixel memory; convertToFormat makes a new image, so the loop below
    // changes that copy and leaves the RgbaImage as it was.
    QImage tinted(reinterpret_cast<const uchar*>(image.Pixels.data()), image.Width, image.Height,
                  image.Stride(), QImage::Format_RGBA8888);
    tinted = tinted.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < tinted.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(tinted.scanLine(y));
        for (int x = 0; x < tinted.width(); ++x) {
            // Format_ARGB32 is not premultiplied, so the flat colour can sit beside any alpha
            // unchanged.
            line[x] = qRgba(colour.red(), colour.green(), colour.blue(), qAlpha(line[x]));
        }
    }
    return tinted;
}

const RgbaImage* FaceFor(const TTandemicKeySetMgr& keySets, const TTandemicKeySet& set,
                         const TTandemicLayoutItem& item) {
    // Action 0 shows special key 0. Other items are looked up by action, type, code and extra, and
    // a missing or empty picture gives nullptr, so the caller draws nothing.
    if (item.action == 0) {
        return keySets.SpecialKeys[0].Image.IsNull() ? nullptr : &keySets.SpecialKeys[0].Image;
    }
    const TKeyImage* image =
        set.FindKeyImage(item.action, item.keyType, item.keyCode, item.keyExtra);
    return image == nullptr || image->Image.IsNull() ? nullptr : &image->Image;
}

bool WriteDevicePreview(const fs::path& data, const fs::path& out, const std::string& product,
                        const TTandemicKeySetMgr& keySets) {
    TTandemicDevice device;
    device.Name = product;
    device.DevicesFolder = (data / "devices").string() + "/";
    // Fails when the device cannot be loaded, has no views, or its first view has an empty
    // picture.
    if (!device.LoadFromFile((data / "devices" / product / "device.json").string()) ||
        device.Views.empty() || device.Views[0]->Picture.IsNull()) {
        return Fail("cannot read the device " + product);
    }
    TTandemicLayout layout;
    layout.name = "QWERTY";
    if (layout.LoadFromFile((data / "layouts" / product / "QWERTY.tandemiclayout").string()) !=
        LayoutLoadResult::Loaded) {
        return Fail("cannot read the QWERTY layout of " + product);
    }
    // The key set is the one the layout names, not necessarily Standard.
    const TTandemicKeySet* set = keySets.GetKeySet(layout.keySet);
    if (set == nullptr) {
        return Fail("no key-image set " + layout.keySet);
    }
    const TTandemicDeviceView& view = *device.Views[0];
    const QImage picture =
        QImage(reinterpret_cast<const uchar*>(view.Picture.Pixels.data()), view.Picture.Width,
               view.Picture.Height, view.Picture.Stride(), QImage::Format_RGBA8888)
            .convertToFormat(QImage::Format_ARGB32);
    QImage shot(picture.size(), QImage::Format_ARGB32);
    shot.fill(QColor(239, 239, 239));
    QPainter p(&shot);
    p.drawImage(0, 0, picture);
    for (const TDeviceRegion& region : view.Regions) {
        // Regions with x 0 are treated as having no key and skipped.
        if (region.x == 0) {
            continue;
        }
        // The layout entry is found from the region's own dev, row and column.
        const int index = KeyPositionIndex(region.dev, region.row, region.col);
        const RgbaImage* face = FaceFor(keySets, *set, layout.Items[index]);
        if (face != nullptr) {
            // The face's top-left corner goes 16 pixels up and left of the region's centre.
            p.drawImage(region.x - 16, region.y - 16, Tinted(*face, Qt::white));
        }
    }
    p.end();
    const fs::path file = out / (product + ".png");
    // Fail always returns false, so the result is the save's, and a failure also prints a message.
    return shot.save(QString::fromStdString(file.string()), "PNG") ||
           Fail("cannot write " + file.string());
}

// A category's caps: each on a dark key in white as on the device, twice as large to show the
// detail, and untinted at 24 x 24 on a light row as the assignments tree draws it.
bool WriteCategoryPreview(const fs::path& out, const TTandemicKeySetCategory& category) {
    constexpr int kCell = 200;
    constexpr int kRow = 96;
    constexpr int kColumns = 4;
    // Rounded-up division: 9 pictures in 4 columns need (9 + 3) / 4 = 3 rows.
    const int rows = (static_cast<int>(category.Images.size()) + kColumns - 1) / kColumns;
    // Adds 8 pixels of margin on each side.
    QImage sheet(kColumns * kCell + 16, rows * kRow + 16, QImage::Format_ARGB32);
    sheet.fill(QColor(250, 250, 250));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing, true);
    for (size_t i = 0; i < category.Images.size(); ++i) {
        const TKeyImage& image = category.Images[i];
        // Cells fill row by row: picture 5 goes to column 1, row 1, at x 208, y 104.
        const int x = 8 + static_cast<int>(i % kColumns) * kCell;
        const int y = 8 + static_cast<int>(i / kColumns) * kRow;
        const QImage white = Tinted(image.Image, Qt::white);
        p.setPen(QColor(28, 29, 33));
        p.setBrush(QColor(60, 62, 68));
        // The small key shows the face at its own size; the large one scales it to 64 x 64.
        p.drawRoundedRect(QRectF(x + 0.5, y + 20.5, 40, 40), 6, 6);
        p.drawImage(x + 4, y + 24, white);
        p.drawRoundedRect(QRectF(x + 48.5, y + 0.5, 80, 80), 12, 12);
        p.drawImage(QRect(x + 56, y + 8, 64, 64), white);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRect(x + 136, y + 26, 40, 30));
        const RgbaImage& raw = image.Image;
        // Draws the untinted picture at 24 x 24 on a white patch.
        p.drawImage(QRectF(x + 144, y + 29, 24, 24),
                    QImage(reinterpret_cast<const uchar*>(raw.Pixels.data()), raw.Width, raw.Height,
                           raw.Stride(), QImage::Format_RGBA8888));
        // The name goes under the cell, 84 pixels below its top.
        DrawPixelText(p, QString::fromStdString(image.name), x, y + 84, 1, QColor(40, 40, 40));
    }
    p.end();
    const fs::path file = out / ("Key faces - " + category.name + ".png");
    return sheet.save(QString::fromStdString(file.string()), "PNG") ||
           Fail("cannot write " + file.string());
}

// The special-key pictures and the badge, drawn like the key faces.
bool WriteSpecialKeyPreview(const fs::path& data, const fs::path& out,
                            const TTandemicKeySetMgr& keySets) {
    TTandemicKeySetCategory special;
    special.name = "Special keys";
    for (int n = 0; n < kSpecialKeyCount; ++n) {
        // Missing special keys are left out, and each picture is named by its number.
        if (!keySets.SpecialKeys[n].Image.IsNull()) {
            TKeyImage image;
            image.name = std::to_string(n);
            image.Image = keySets.SpecialKeys[n].Image;
            special.Images.push_back(std::move(image));
        }
    }
    if (!WriteCategoryPreview(out, special)) {
        return false;
    }
    // Reads the badge the generator wrote into the data folder.
    const QImage badge(QString::fromStdString((data / "pictures" / "Badge.png").string()));
    if (badge.isNull()) {
        return Fail("cannot read the badge picture");
    }
    QImage row(360, 30, QImage::Format_ARGB32);
    row.fill(Qt::white);
    QPainter p(&row);
    p.drawImage(QRect(220, 5, 120, 20), badge);
    DrawPixelTextCentred(p, QStringLiteral("Actions with Mouse"), 280, 15, 1, Qt::black);
    DrawPixelText(p, QStringLiteral("F5"), 57, 11, 1, Qt::black);
    p.end();
    return row.save(QString::fromStdString((out / "Badge.png").string()), "PNG") ||
           Fail("cannot write the badge preview");
}

}  // namespace

bool WritePreviews(const fs::path& dataFolder, const fs::path& outFolder) {
    TTandemicKeySetMgr keySets;
    // The key-set loader's log messages are discarded.
    keySets.OnLog = [](const std::string&) {};
    keySets.LoadKeySets((dataFolder / "keysets").string() + "/");
    keySets.LoadSpecialKeys((dataFolder / "specialkeys").string() + "/");
    const TTandemicKeySet* standard = keySets.GetKeySet("Standard");
    // Only the Standard set must exist; each device preview looks up the set its layout names.
    if (standard == nullptr) {
        return Fail("no key-image set Standard in " + dataFolder.string());
    }
    std::error_code ec;
    // An error here is not checked; it surfaces when the first picture fails to save.
    fs::create_directories(outFolder, ec);
    for (const char* product : kPreviewProducts) {
        if (!WriteDevicePreview(dataFolder, outFolder, product, keySets)) {
            return false;
        }
    }
    for (const auto& category : standard->Categories) {
        if (!WriteCategoryPreview(outFolder, category)) {
            return false;
        }
    }
    return WriteSpecialKeyPreview(dataFolder, outFolder, keySets);
}

}  // namespace tandemic::datagen
