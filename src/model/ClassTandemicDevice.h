#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LogEvent.h"
#include "RgbaImage.h"

namespace tandemic {

constexpr int kDeviceRegionCount = 144;
// No product has more than three views; a description with more than this is damaged.
constexpr size_t kMaxDeviceViews = 16;

// One circular key region of a device view. Empty (never placed or deleted) means x, y, r = 0.
struct TDeviceRegion {
    int32_t key = 0;
    int32_t dev = 0;
    int32_t col = 0;
    int32_t row = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t r = 0;
    int32_t rot = 0;
    int32_t invert = 0;
    // Key face last drawn here, owned by the key-set manager; null means choose again.
    const RgbaImage* faceCache = nullptr;
};

double RegionDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// One picture of the device with a circle per key position index.
class TTandemicDeviceView {
public:
    std::string Name;
    std::string ImageFile;  // relative to the device folder
    RgbaImage Picture;      // null when the file is missing or unreadable
    // A copy of Picture made ahead (by a start, on another thread) for its first drawing to draw
    // on, which takes it; null otherwise.
    RgbaImage FirstCanvas;
    std::array<TDeviceRegion, kDeviceRegionCount> Regions{};

    // The region whose circle contains the point (the rim is outside); the highest index wins
    // where circles overlap; -1 when none.
    int32_t FindRegion(int32_t X, int32_t Y) const;
    void ClearRegionFlags();
    // Whether the region may stay in the view: its centre on the picture (on the largest picture
    // a view may have, without one) and its radius no larger than the picture.
    bool RegionFits(const TDeviceRegion& region) const;
};

// A product model's description: its views, read from and written to "device.json".
class TTandemicDevice {
public:
    int32_t Version = 0;
    std::string Name;  // the device's folder name under "devices"
    std::vector<std::unique_ptr<TTandemicDeviceView>> Views;
    std::string DevicesFolder;  // with a trailing delimiter
    TLogEvent OnLog;            // what of the file is refused

    // Appends the views of the file and loads their pictures. False, with nothing changed, when
    // the file is missing, is not a JSON object or has more than kMaxDeviceViews views. A region
    // whose circle does not lie within its view's picture is left empty.
    bool LoadFromFile(const std::string& FileName);
    // Writes every view with all 144 regions. False when the file cannot be written.
    bool SaveToFile(const std::string& FileName) const;
    // Appends the view names in order; the list is not cleared first.
    void ListViewNames(std::vector<std::string>& Strings) const;

private:
    void Log(const std::string& line) const;
    void DropStrayRegions(TTandemicDeviceView& view) const;
};

// What the "Device Key" dialog makes of its choices.
struct TDeviceKeyChoice {
    int32_t Side = 0;
    int32_t Column = 0;
    int32_t Row = 0;
    int32_t KeyIndex = 0;
};
TDeviceKeyChoice DeviceKeyChoice(bool right, int32_t column, int32_t row);

}  // namespace tandemic
