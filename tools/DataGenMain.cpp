// Writes the data folders the program reads beside its executable: device descriptions with
// their pictures, the key-image set "Standard", the special-key pictures, the preset layouts, the
// pictures of the product choice and of the tree's badge, and the program's icon.
//
// Usage: tandemic_datagen <output folder>
//        tandemic_datagen --preview <data folder> <docs folder>   (pictures for review)
//        tandemic_datagen --help
// The folders it owns are replaced as a whole, so a key dropped from a table leaves no stale file.

#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>

#include "ClassTandemicDevice.h"
#include "ClassTandemicLayout.h"
#include "DataPreview.h"
#include "DeviceGeometry.h"
#include "DeviceKeyMaps.h"
#include "KeyCatalogue.h"
#include "KeyFaces.h"
#include "PresetTables.h"
#include "TandemicAssignment.h"

namespace fs = std::filesystem;
using namespace tandemic;
using namespace tandemic::datagen;

namespace {

// A product is two halves: dev 0 takes the left model, dev 1 the right.
struct Product {
    const char* name;
    Model left;
    Model right;
};

// Each name becomes the folder under devices and layouts, the file name under pictures/products
// and the deviceType of its layouts; the mixed pairs appear in both orders.
constexpr Product kProducts[] = {
    {"Tandemic Crest", Model::Crest, Model::Crest},
    {"Tandemic Glide", Model::Glide, Model::Glide},
    {"Tandemic Glide and Crest", Model::Glide, Model::Crest},
    {"Tandemic Crest and Glide", Model::Crest, Model::Glide},
};

// main removes these six folders before writing; anything else in the output folder is left as it
// is.
constexpr const char* kOwnedFolders[] = {"devices", "keysets", "specialkeys",
                                         "layouts", "icons",   "pictures"};

constexpr int kWheelEntry = 132;  // 132, 133 left wheel; 134, 135 right wheel
// The first entry after the four wheel entries; BuildPreset marks it and every later entry up to
// kLayoutItemCount as an unset setting.
constexpr int kSpareEntry = 136;

// Prints and returns false, so a caller can return Fail(...) in one step.
bool Fail(const std::string& message) {
    std::fprintf(stderr, "tandemic_datagen: %s\n", message.c_str());
    return false;
}

bool SavePng(const QImage& image, const fs::path& file) {
    std::error_code ec;
    // A failure to create the folder is not reported here; it shows up as the save failing.
    fs::create_directories(file.parent_path(), ec);
    if (!image.save(QString::fromStdString(file.string()), "PNG")) {
        return Fail("cannot write " + file.string());
    }
    return true;
}

Model ModelOfHalf(const Product& product, int dev) {
    // Any dev other than 0 is taken as the right half.
    return dev == 0 ? product.left : product.right;
}

bool IsPhysicalKey(Model model, int row, int col) {
    // Bounds are checked before the row-major lookup row * kKeyMapColumns + col, so a position
    // outside the map counts as no key instead of reading past it.
    return row >= 0 && row < kKeyMapRows && col >= 0 && col < kKeyMapColumns &&
           ModelKeyMap(model)[row * kKeyMapColumns + col] != kNoKey;
}

// ---- key images ----

bool WriteKeySets(const fs::path& out) {
    // Duplicates are caught by the (type, code, extra) triple and by name; the first one ends the
    // run, with the pictures of earlier keys already written.
    std::set<std::tuple<int, int, int>> codes;
    std::set<std::string> names;
    for (const KeyEntry& key : StandardKeys()) {
        if (!codes.insert({key.keyType, key.keyCode, key.keyExtra}).second) {
            return Fail(std::string("two keys send the codes of ") + key.name);
        }
        if (!names.insert(key.name).second) {
            return Fail(std::string("two keys are named ") + key.name);
        }
        const fs::path file =
            out / "keysets" / "Standard" / key.category / KeyImageFileName(key).toStdString();
        if (!SavePng(DrawKeyFace(key.legend), file)) {
            return false;
        }
    }
    return true;
}

bool WriteSpecialKeys(const fs::path& out) {
    for (const SpecialKey& special : SpecialKeys()) {
        const std::string file =
            std::string(special.name) + "." + std::to_string(special.number) + ".png";
        if (!SavePng(DrawSpecialKey(special.number), out / "specialkeys" / file)) {
            return false;
        }
    }
    return true;
}

// ---- devices ----

struct ViewPlan {
    // The view's name, which BuildView also uses for the picture's file name.
    QString name;
    std::vector<int> devs;  // the halves it shows
};

std::vector<ViewPlan> ViewsOf(const Product& product) {
    if (product.left == product.right) {
        // Two halves of one model make a single view with both halves, named by the model.
        return {{ModelName(product.left), {0, 1}}};
    }
    // A mixed pair: both halves, then each half under its model's name, so that "Match" in the
    // save dialog finds the half the picture shows.
    return {{ModelName(product.left) + " and " + ModelName(product.right), {0, 1}},
            {ModelName(product.left), {0}},
            {ModelName(product.right), {1}}};
}

ViewLayout LayoutOf(const Product& product, const std::vector<int>& devs) {
    // Each half is built with its own dev so it knows its side; LayoutHalves then places them, so
    // a one-half view holds just that half.
    std::vector<HalfGeometry> halves;
    for (const int dev : devs) {
        halves.push_back(BuildHalf(ModelOfHalf(product, dev), dev));
    }
    return LayoutHalves(halves);
}

TDeviceRegion Region(int index, const QPointF& centre) {
    // The region's dev, column and row come from the index; the centre is truncated to whole
    // pixels and the radius is fixed.
    const TKeyPosition pos = KeyPositionFromIndex(index);
    TDeviceRegion region;
    region.key = index;
    region.dev = pos.dev;
    region.col = pos.col;
    region.row = pos.row;
    region.x = static_cast<int32_t>(centre.x());
    region.y = static_cast<int32_t>(centre.y());
    region.r = kRegionRadius;
    return region;
}

std::unique_ptr<TTandemicDeviceView> BuildView(const ViewPlan& plan, const ViewLayout& layout) {
    auto view = std::make_unique<TTandemicDeviceView>();
    view->Name = plan.name.toStdString();
    view->ImageFile = view->Name + ".png";
    // Positions without a key keep an empty circle; they still say which key they stand for.
    for (int i = 0; i < kDeviceRegionCount; ++i) {
        const TKeyPosition pos = KeyPositionFromIndex(i);
        view->Regions[i].key = i;
        view->Regions[i].dev = pos.dev;
        view->Regions[i].col = pos.col;
        view->Regions[i].row = pos.row;
    }
    for (const PlacedHalf& placed : layout.halves) {
        const HalfGeometry& half = placed.half;
        for (const KeySpot& key : half.keys) {
            // The index comes from the half's own dev, so a view of only the right half still
            // fills the dev 1 entries.
            const int index = KeyPositionIndex(half.dev, key.row, key.col);
            // Key centres are in the half's coordinates; the placement offset moves them into the
            // view picture.
            view->Regions[index] = Region(index, placed.offset + key.centre);
        }
        // Dev 0 fills entries 132 and 133 and dev 1 fills 134 and 135, with wheel-up first.
        const int wheel = kWheelEntry + 2 * half.dev;
        view->Regions[wheel] = Region(wheel, placed.offset + half.wheelUp);
        view->Regions[wheel + 1] = Region(wheel + 1, placed.offset + half.wheelDown);
    }
    return view;
}

bool WriteDevices(const fs::path& out) {
    for (const Product& product : kProducts) {
        const fs::path folder = out / "devices" / product.name;
        std::error_code ec;
        // Errors here are ignored; a missing folder makes the picture save fail.
        fs::create_directories(folder, ec);
        TTandemicDevice device;
        device.Name = product.name;
        device.DevicesFolder = (out / "devices").string() + "/";
        for (const ViewPlan& plan : ViewsOf(product)) {
            const ViewLayout layout = LayoutOf(product, plan.devs);
            auto view = BuildView(plan, layout);
            // The view is moved into the device only after its picture is saved, and a failed save
            // ends the run before device.json is written.
            if (!SavePng(DrawView(layout), folder / view->ImageFile)) {
                return false;
            }
            device.Views.push_back(std::move(view));
        }
        if (!device.SaveToFile((folder / "device.json").string())) {
            return Fail("cannot write " + (folder / "device.json").string());
        }
        // The product picture always shows both halves, whatever views the product has.
        const QImage picture = DrawProductPicture(LayoutOf(product, {0, 1}), product.name);
        if (!SavePng(picture,
                     out / "pictures" / "products" / (std::string(product.name) + ".png"))) {
            return false;
        }
    }
    // One badge picture serves all products and is written after the last one.
    return SavePng(DrawBadge(), out / "pictures" / "Badge.png");
}

// ---- preset layouts ----

bool SetKey(TTandemicLayoutItem& item, const char* name) {
    const KeyEntry* key = FindStandardKey(name);
    if (key == nullptr) {
        return Fail(std::string("no key image named ") + name);
    }
    // The action follows from the key type; the description is the key's name.
    item.action = KeyTypeToAction(key->keyType);
    item.desc = key->name;
    item.keyType = key->keyType;
    item.keyCode = key->keyCode;
    item.keyExtra = key->keyExtra;
    return true;
}

// Fills layout from the preset tables for both halves and checks them: each named key must sit on
// a physical key of that half's model, no position may be named twice, and a layer marked complete
// must name every physical key. Positions a layer does not name keep the values the layout started
// with.
bool BuildPreset(const Product& product, int layer, TTandemicLayout& layout) {
    for (int dev = 0; dev < 2; ++dev) {
        const Model model = ModelOfHalf(product, dev);
        std::set<int> named;
        for (const PresetKey& key : PresetKeys(layer, model, dev)) {
            if (!IsPhysicalKey(model, key.row, key.col)) {
                return Fail(std::string(kPresetLayers[layer].layoutName) + " names " + key.name +
                            " where the " + ModelName(model).toStdString() + " has no key");
            }
            const int index = KeyPositionIndex(dev, key.row, key.col);
            if (!named.insert(index).second) {
                return Fail(std::string(kPresetLayers[layer].layoutName) + " names two keys at " +
                            std::to_string(index));
            }
            if (!SetKey(layout.Items[index], key.name)) {
                return false;
            }
        }
        if (kPresetLayers[layer].complete) {
            for (int row = 0; row < kKeyMapRows; ++row) {
                for (int col = 0; col < kKeyMapColumns; ++col) {
                    if (IsPhysicalKey(model, row, col) &&
                        !named.count(KeyPositionIndex(dev, row, col))) {
                        return Fail(std::string(kPresetLayers[layer].layoutName) + " leaves a " +
                                    ModelName(model).toStdString() + " key without a name");
                    }
                }
            }
        }
    }
    // Every layer scrolls with the wheels: the halves take the wheel codes of each layer as they
    // are, with no fall-back to the Default layer.
    for (int i = 0; i < 4; ++i) {
        // i runs from 0 to 3 over entries 132 to 135; even entries scroll up and odd ones down,
        // matching the wheel-up and wheel-down order BuildView uses.
        TTandemicLayoutItem& wheel = layout.Items[kWheelEntry + i];
        if (!SetKey(wheel, i % 2 == 0 ? "Scroll Up" : "Scroll Down")) {
            return false;
        }
    }
    // The settings entries as a layout file without them reads: not set.
    for (int i = kSpareEntry; i < kLayoutItemCount; ++i) {
        layout.Items[i].action = kaKey;
        layout.Items[i].keyType = kKeyTypeUnsetSetting;
        layout.Items[i].keyCode = 0;
    }
    return true;
}

// Writes one file per product and layer, layouts/<product>/<layer name>.tandemiclayout, each using
// the Standard key set.
bool WriteLayouts(const fs::path& out) {
    for (const Product& product : kProducts) {
        for (int layer = 0; layer < static_cast<int>(std::size(kPresetLayers)); ++layer) {
            TTandemicLayout layout;
            layout.name = kPresetLayers[layer].layoutName;
            layout.keySet = "Standard";
            layout.deviceType = product.name;
            if (!BuildPreset(product, layer, layout)) {
                return false;
            }
            const fs::path file =
                out / "layouts" / product.name / (layout.name + ".tandemiclayout");
            if (!layout.SaveToFile(file.string())) {
                return Fail("cannot write " + file.string());
            }
        }
    }
    return true;
}

}  // namespace

// The icon in the sizes of the desktop's icon theme, in the theme's own folder layout.
bool WriteIcons(const fs::path& out) {
    for (const int size : kProgramIconSizes) {
        // A size of 48 gives icons/hicolor/48x48/apps/tandemic.png.
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        if (!SavePng(DrawProgramIcon(size),
                     out / "icons" / "hicolor" / folder / "apps" / "tandemic.png")) {
            return false;
        }
    }
    return true;
}

constexpr const char* kUsage =
    "usage: tandemic_datagen <output folder>\n"
    "       tandemic_datagen --preview <data folder> <docs folder>\n"
    "       tandemic_datagen --help\n";

int main(int argc, char* argv[]) {
    // Empty when no argument was given, so the comparisons below need no argc check.
    const std::string first = argc > 1 ? argv[1] : "";
    // Help is given only when it is the sole argument.
    if (argc == 2 && (first == "--help" || first == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 4 && first == "--preview") {
        return WritePreviews(argv[2], argv[3]) ? 0 : 1;
    }
    // An option is never taken for a folder name: a misspelt one would get a data tree of its
    // own (a folder starting with '-' is given as ./-name).
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // A lone - is not an option; --preview passes here so that a wrong argument count with it
        // falls through to the usage below.
        if (argument.size() > 1 && argument[0] == '-' && argument != "--preview") {
            std::fprintf(stderr, "tandemic_datagen: unknown option %s\n%s", argument.c_str(),
                         kUsage);
            return 2;
        }
    }
    // Covers no argument, more than one folder, and --preview with the wrong count.
    if (argc != 2 || first == "--preview") {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // A relative folder is resolved against the current directory.
    const fs::path out = fs::absolute(argv[1]);
    for (const char* folder : kOwnedFolders) {
        std::error_code ec;
        // A folder that does not exist is no error for remove_all; only a real failure stops the
        // run, before anything is written.
        fs::remove_all(out / folder, ec);
        if (ec) {
            Fail("cannot clear " + (out / folder).string() + ": " + ec.message());
            return 1;
        }
    }
    // The && chain stops at the first failing step; files written by earlier steps are kept.
    const bool ok = WriteKeySets(out) && WriteSpecialKeys(out) && WriteDevices(out) &&
                    WriteLayouts(out) && WriteIcons(out);
    return ok ? 0 : 1;
}
