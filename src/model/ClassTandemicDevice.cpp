/*
 * Reads a product's description from a JSON file: a version and a list of views, each with a
 * picture file name and a fixed array of circular key regions. Loading decodes each view's
 * picture, then empties any region whose circle does not fit that picture. Saving writes every
 * region back, including empty ones, with two members that loading ignores. FindRegion hit-tests a
 * point against the circles, and DeviceKeyChoice turns a side, column and row into a key index.
 */
#include "ClassTandemicDevice.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

#include "AtomicFileWrite.h"

namespace tandemic {

namespace {

using Json = nlohmann::ordered_json;

// The JSON member names SaveToFile writes for a region, in the same order as its values array; the
// two must stay in step.
constexpr const char* kRegionMembers[] = {"key", "dev", "col", "row",   "x",
                                          "y",   "r",   "rot", "invert"};

// Saturates rather than wraps, so 5000000000 reads as INT32_MAX.
int32_t ClampToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Members are looked up by name; a missing or non-numeric member reads as 0.
int32_t IntMember(const Json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end()) return 0;
    const Json& v = *it;
    // Unsigned values are checked first, so that one above INT64_MAX cannot turn negative through
    // get<int64_t>; 3000000000 gives INT32_MAX.
    if (v.is_number_integer() && v.is_number_unsigned()) {
        const auto u = v.get<uint64_t>();
        return u > uint64_t{std::numeric_limits<int32_t>::max()}
                   ? std::numeric_limits<int32_t>::max()
                   : static_cast<int32_t>(u);
    }
    if (v.is_number_integer()) return ClampToInt32(v.get<int64_t>());
    // After clamping, the cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2. NaN and
    // infinities read as 0.
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d)) return 0;
        return static_cast<int32_t>(std::clamp(d, double{std::numeric_limits<int32_t>::min()},
                                               double{std::numeric_limits<int32_t>::max()}));
    }
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    // Only a string that is wholly a decimal integer counts: "42" gives 42, while "42x", " 42" and
    // "+42" give 0. A value too large for int64 makes from_chars fail, so it also gives 0.
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        int64_t parsed = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), parsed);
        if (ec == std::errc() && end == s.data() + s.size()) return ClampToInt32(parsed);
    }
    return 0;
}

std::string StringMember(const Json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

TDeviceRegion ReadRegion(const Json& element) {
    TDeviceRegion region;
    region.key = IntMember(element, "key");
    region.col = IntMember(element, "col");
    region.row = IntMember(element, "row");
    region.dev = IntMember(element, "dev");
    region.x = IntMember(element, "x");
    region.y = IntMember(element, "y");
    region.rot = IntMember(element, "rot");
    region.invert = IntMember(element, "invert");
    region.r = IntMember(element, "r");
    return region;
}

// The centre lies on the picture and the radius is no larger than the picture, so the drawing's
// arithmetic on a circle stays far from overflow. A circle running over the edge, as region
// editing places one near it, is kept; an empty region passes.
bool RegionFits(const TDeviceRegion& region, int32_t width, int32_t height) {
    // Bounds are inclusive: on a 640 x 480 picture, a centre at (640, 480) with r = 640 passes.
    return region.x >= 0 && region.x <= width && region.y >= 0 && region.y <= height &&
           region.r >= 0 && region.r <= std::max(width, height);
}

std::string KeyId(const TDeviceRegion& region) {
    char text[48];
    // "%.2d" pads each number to at least two digits, so dev 1, row 2, col 3 gives "010203". The
    // buffer holds three int32 values of up to 11 characters each.
    std::snprintf(text, sizeof text, "%.2d%.2d%.2d", region.dev, region.row, region.col);
    return text;
}

}  // namespace

double RegionDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // Subtracting in int64 keeps points at opposite ends of the int32 range from overflowing.
    const auto dx = static_cast<double>(int64_t{x2} - x1);
    const auto dy = static_cast<double>(int64_t{y2} - y1);
    return std::sqrt(dx * dx + dy * dy);
}

int32_t TTandemicDeviceView::FindRegion(int32_t X, int32_t Y) const {
    // The last region that contains the point wins, so on overlap the higher index is returned; -1
    // when none does.
    int32_t result = -1;
    for (int32_t i = 0; i < kDeviceRegionCount; ++i) {
        const TDeviceRegion& region = Regions[i];
        const int64_t r = region.r;
        // Regions with r <= 0, including those emptied by DropStrayRegions, are never hit.
        if (r <= 0) continue;
        const int64_t dx = int64_t{X} - region.x;
        const int64_t dy = int64_t{Y} - region.y;
        // Past this test both differences are below r < 2^31, so the squares cannot overflow
        // and the comparison is exact, rim included.
        if (dx >= r || -dx >= r || dy >= r || -dy >= r) continue;
        // The test is strict, so with r = 5 an offset of (3, 4) gives 25, which is not below 25,
        // and is a miss.
        if (dx * dx + dy * dy < r * r) result = i;
    }
    return result;
}

void TTandemicDeviceView::ClearRegionFlags() {
    for (TDeviceRegion& region : Regions) region.faceCache = nullptr;
}

// Returns false for an unreadable file, a non-object document or too many views. New views are
// appended to Views as it stands, without clearing it first.
bool TTandemicDevice::LoadFromFile(const std::string& FileName) {
    std::string text;
    if (!ReadWholeFile(FileName, text)) return false;
    // With exceptions off, malformed text yields a discarded value, which is not an object, so the
    // load fails.
    const Json document = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) return false;

    const auto views = document.find("views");
    const bool hasViews = views != document.end() && views->is_array();
    // This check runs before Version is set, so a rejected file leaves the device untouched.
    if (hasViews && views->size() > kMaxDeviceViews) {
        Log(FileName + ": " + std::to_string(views->size()) + " views, more than " +
            std::to_string(kMaxDeviceViews) + ": not loaded");
        return false;
    }
    Version = IntMember(document, "version");
    // A file without a "views" array still loads and sets only Version.
    if (!hasViews) return true;

    // Image paths are taken relative to DevicesFolder plus the product name, with a '/' added when
    // missing.
    std::string folder = DevicesFolder + Name;
    if (!folder.empty() && folder.back() != '/') folder += '/';

    for (const Json& element : *views) {
        auto view = std::make_unique<TTandemicDeviceView>();
        if (element.is_object()) {
            view->ImageFile = StringMember(element, "image");
            view->Name = StringMember(element, "name");
            const auto regions = element.find("regions");
            if (regions != element.end() && regions->is_array()) {
                // Regions past kDeviceRegionCount are ignored. Array slots with no entry in the
                // file keep their default value.
                const size_t count = std::min<size_t>(regions->size(), kDeviceRegionCount);
                for (size_t i = 0; i < count; ++i) {
                    // Null, an empty string or anything but an object leaves the region empty.
                    const Json& r = (*regions)[i];
                    if (r.is_object()) view->Regions[i] = ReadRegion(r);
                }
            }
        }
        if (!view->ImageFile.empty()) {
            const std::string path = folder + view->ImageFile;
            std::error_code ec;
            std::string why;
            // A missing picture file is passed over silently. Only a file that exists but will not
            // decode is logged, with the reason the decoder gave.
            if (auto picture = DecodePngFile(path, kDevicePictureLimits, &why)) {
                view->Picture = std::move(*picture);
            } else if (std::filesystem::exists(path, ec)) {
                Log("file " + path + " not loaded: " + why);
            }
        }
        // This runs even without a picture, in which case regions are checked against the largest
        // allowed picture size.
        DropStrayRegions(*view);
        Views.push_back(std::move(view));
    }
    return true;
}

void TTandemicDevice::Log(const std::string& line) const {
    if (OnLog) OnLog(line);
}

namespace {

std::pair<int32_t, int32_t> PictureSize(const TTandemicDeviceView& view) {
    // Without a picture, the decoding limits stand in as the size, so regions within those limits
    // survive.
    if (view.Picture.IsNull()) {
        return {static_cast<int32_t>(kDevicePictureLimits.MaxWidth),
                static_cast<int32_t>(kDevicePictureLimits.MaxHeight)};
    }
    return {static_cast<int32_t>(view.Picture.Width), static_cast<int32_t>(view.Picture.Height)};
}

}  // namespace

bool TTandemicDeviceView::RegionFits(const TDeviceRegion& region) const {
    const auto [width, height] = PictureSize(*this);
    return tandemic::RegionFits(region, width, height);
}

void TTandemicDevice::DropStrayRegions(TTandemicDeviceView& view) const {
    const auto [width, height] = PictureSize(view);
    std::string dropped;
    for (size_t i = 0; i < view.Regions.size(); ++i) {
        if (view.RegionFits(view.Regions[i])) continue;
        TDeviceRegion& region = view.Regions[i];
        // Only the position and radius are zeroed, while key, dev, col, row, rot and invert stay
        // as read. The zero radius takes the region out of FindRegion.
        region.x = region.y = region.r = 0;
        // The dropped indexes are collected into one log line, such as "3, 7".
        dropped += (dropped.empty() ? "" : ", ") + std::to_string(i);
    }
    if (!dropped.empty()) {
        Log("device " + Name + ", view \"" + view.Name + "\": regions off the " +
            std::to_string(width) + " x " + std::to_string(height) +
            " picture left empty: " + dropped);
    }
}

bool TTandemicDevice::SaveToFile(const std::string& FileName) const {
    Json document = Json::object();
    document["name"] = Name;
    // Version is always written as 1, whatever Version holds. "name", "view" and "kid" are
    // written, but LoadFromFile does not read them back.
    document["version"] = 1;
    Json views = Json::array();
    for (size_t v = 0; v < Views.size(); ++v) {
        const TTandemicDeviceView& view = *Views[v];
        Json object = Json::object();
        object["name"] = view.Name;
        object["image"] = view.ImageFile;
        Json regions = Json::array();
        for (const TDeviceRegion& region : view.Regions) {
            Json r = Json::object();
            r["view"] = v;
            r["kid"] = KeyId(region);
            const int32_t values[] = {region.key, region.dev, region.col, region.row,   region.x,
                                      region.y,   region.r,   region.rot, region.invert};
            for (size_t m = 0; m < std::size(kRegionMembers); ++m) r[kRegionMembers[m]] = values[m];
            regions.push_back(std::move(r));
        }
        object["regions"] = std::move(regions);
        views.push_back(std::move(object));
    }
    document["views"] = std::move(views);
    const std::string text =
        document.dump(2, ' ', /*ensure_ascii=*/true, Json::error_handler_t::replace) + "\n";
    return WriteFileAtomically(FileName, text);
}

void TTandemicDevice::ListViewNames(std::vector<std::string>& Strings) const {
    for (const auto& view : Views) Strings.push_back(view->Name);
}

TDeviceKeyChoice DeviceKeyChoice(bool right, int32_t column, int32_t row) {
    TDeviceKeyChoice choice;
    choice.Column = column;
    choice.Row = row;
    // Example: column 2, row 3 gives 2 * 6 + 3 = 15, or 81 with right set. Side is set only for
    // the right side; otherwise it keeps its default.
    choice.KeyIndex = column * 6 + row;
    if (right) {
        choice.Side = 1;
        choice.KeyIndex += 66;
    }
    return choice;
}

}  // namespace tandemic
