#include "ClassTandemicLayout.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>

namespace tandemic {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Members are read leniently, the way the files have always been read: a missing member is 0 or
// empty, and a member of another JSON type is converted rather than rejected.
int32_t AsInt32(const json& value) {
    // Wider values keep their low 32 bits, as a 32-bit field would.
    const auto low32 = [](uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); };
    switch (value.type()) {
        case json::value_t::number_integer:
            return low32(static_cast<uint64_t>(value.get<int64_t>()));
        case json::value_t::number_unsigned:
            return low32(value.get<uint64_t>());
        case json::value_t::number_float: {
            const double d = value.get<double>();
            if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return 0;
            return low32(static_cast<uint64_t>(static_cast<int64_t>(d)));
        }
        case json::value_t::boolean:
            return value.get<bool>() ? 1 : 0;
        case json::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            int64_t parsed = 0;
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), parsed);
            if (error != std::errc() || end != text.data() + text.size()) return 0;
            return low32(static_cast<uint64_t>(parsed));
        }
        default:
            return 0;
    }
}

std::string AsText(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return value.dump();
}

const json* Member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

int32_t IntMember(const json& object, const char* key) {
    const json* value = Member(object, key);
    return value ? AsInt32(*value) : 0;
}

std::string TextMember(const json& object, const char* key) {
    const json* value = Member(object, key);
    return value ? AsText(*value) : std::string();
}

uint8_t ByteMember(const json& object, const char* key) {
    return static_cast<uint8_t>(static_cast<uint32_t>(IntMember(object, key)) & 0xFFu);
}

// An absent member, a null and an empty string all mean "no entry".
bool EntryPresent(const json* entry) {
    if (entry == nullptr || entry->is_null()) return false;
    return !(entry->is_string() && entry->get_ref<const std::string&>().empty());
}

void ReadEntry(TTandemicLayoutItem& item, int index, const json& entry, int32_t fileVersion) {
    // dev, row and col follow from the index whatever the file says.
    const TKeyPosition position = KeyPositionFromIndex(index);
    item.dev = position.dev;
    item.row = position.row;
    item.col = position.col;
    item.action = IntMember(entry, "action");
    item.desc = TextMember(entry, "desc");
    uint8_t keyType = ByteMember(entry, "keyType");
    uint8_t keyCode = ByteMember(entry, "keyCode");
    uint8_t keyExtra = ByteMember(entry, "keyExtra");
    if (fileVersion <= 2) ConvertLegacyKeyCode(keyType, keyCode, keyExtra);
    item.keyType = keyType;
    item.keyCode = keyCode;
    item.keyExtra = keyExtra;
    item.intsetting1 = IntMember(entry, "intsetting1");
    item.intsetting2 = IntMember(entry, "intsetting2");
    item.intsetting3 = IntMember(entry, "intsetting3");
    item.intsetting4 = IntMember(entry, "intsetting4");
    item.strsetting1 = TextMember(entry, "strsetting1");
    item.strsetting2 = TextMember(entry, "strsetting2");
    item.strsetting3 = TextMember(entry, "strsetting3");
    item.strsetting4 = TextMember(entry, "strsetting4");
}

// Defaults for entries a file does not carry: the wheels scroll, the spare entries are unset.
void DefaultMissingEntry(TTandemicLayoutItem& item, int index) {
    if (index >= 132 && index <= 135) {
        item.action = kaMouseScroll;
        item.dev = 1;
        item.keyType = 17;
        item.col = 11;
        item.row = index - 132;
        item.keyCode = (index == 132 || index == 134) ? 1 : 255;
    } else if (index >= 136) {
        const TKeyPosition position = KeyPositionFromIndex(index);
        item.action = kaKey;
        item.keyType = 28;
        item.keyCode = 0;
        item.dev = position.dev;
        item.row = position.row;
        item.col = position.col;
    }
}

}  // namespace

TTandemicLayout::TTandemicLayout() {
    for (int i = 0; i < kLayoutItemCount; ++i) {
        const TKeyPosition position = KeyPositionFromIndex(i);
        Items[i].dev = position.dev;
        Items[i].row = position.row;
        Items[i].col = position.col;
    }
}

void TTandemicLayout::SetItem(int32_t action, int32_t index, const std::string& desc,
                              int32_t keyType, int32_t keyCode, int32_t keyExtra) {
    Modified = false;
    if (index < 0 || index >= kLayoutItemCount) return;
    TTandemicLayoutItem& item = Items[index];
    if (item.action == action && item.desc == desc && item.keyType == keyType &&
        item.keyCode == keyCode && item.keyExtra == keyExtra) {
        return;
    }
    // A macro assigned over a macro keeps the code the key already sends.
    const bool keepCode = item.action == kaMacro && action == kaMacro;
    // Choosing a plain key for a PC-side key only changes the code the key sends.
    const bool keepAction =
        action == kaKey &&
        (item.action == kaKey || item.action == kaToggleArrowWithMouse ||
         item.action == kaToggleActionsWithMouse || item.action == kaToggleScrollWithMouse ||
         item.action == kaMacro || item.action == kaShiftArrowWithMouse ||
         item.action == kaShiftActionsWithMouse || item.action == kaShiftScrollWithMouse);
    Modified = true;
    if (!keepAction) item.action = action;
    item.desc = desc;
    item.keyType = keyType;
    item.keyExtra = keyExtra;
    if (!keepCode) item.keyCode = keyCode;
}

void TTandemicLayout::ClearSelection() {
    for (auto& item : Items) item.Selected = false;
}

void TTandemicLayout::SelectByKeyCode(int32_t code) {
    for (auto& item : Items) {
        if (item.keyType == 1 && item.keyCode == code) {
            item.Selected = true;
            return;
        }
    }
}

std::unique_ptr<TTandemicLayout> TTandemicLayout::Clone() const {
    auto copy = std::make_unique<TTandemicLayout>();
    copy->name = name;
    copy->keySet = keySet;
    copy->IsPreset = false;
    copy->Layer = 0;
    copy->Modified = true;
    for (int i = 0; i < kLayoutItemCount; ++i) {
        copy->Items[i] = Items[i];
        copy->Items[i].Selected = false;
    }
    return copy;
}

std::string TTandemicLayout::ToJsonText() const {
    ordered_json keys = ordered_json::object();
    for (int i = 0; i < kLayoutItemCount; ++i) {
        const TTandemicLayoutItem& item = Items[i];
        ordered_json entry = ordered_json::object();
        entry["dev"] = item.dev;
        entry["col"] = item.col;
        entry["row"] = item.row;
        entry["action"] = item.action;
        entry["desc"] = item.desc;
        entry["keyType"] = item.keyType;
        entry["keyCode"] = item.keyCode;
        entry["keyExtra"] = item.keyExtra;
        entry["intsetting1"] = item.intsetting1;
        entry["intsetting2"] = item.intsetting2;
        entry["intsetting3"] = item.intsetting3;
        entry["intsetting4"] = item.intsetting4;
        entry["strsetting1"] = item.strsetting1;
        entry["strsetting2"] = item.strsetting2;
        entry["strsetting3"] = item.strsetting3;
        entry["strsetting4"] = item.strsetting4;
        keys[std::to_string(i)] = std::move(entry);
    }
    ordered_json document = ordered_json::object();
    document["version"] = kLayoutFileVersion;
    document["name"] = name;
    document["keySet"] = keySet;
    document["deviceType"] = deviceType;
    document["keys"] = std::move(keys);
    // Non-ASCII escaped; a text that is not valid UTF-8 is written with replacement characters
    // instead of failing the save.
    return document.dump(2, ' ', true, ordered_json::error_handler_t::replace);
}

bool TTandemicLayout::SaveToFile(const std::string& fileName) const {
    const fs::path path(fileName);
    std::error_code ec;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec) return false;
    }
    const std::string text = ToJsonText();
    // Write beside the target and rename over it, so a failed write never leaves half a file.
    const fs::path temporary = fs::path(fileName + ".tmp");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out) {
            fs::remove(temporary, ec);
            return false;
        }
    }
    fs::rename(temporary, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    }
    return true;
}

LayoutLoadResult TTandemicLayout::LoadFromFile(const std::string& fileName,
                                               const TMessageEvent& showMessage) {
    std::error_code ec;
    if (!fs::exists(fs::path(fileName), ec) || ec) return LayoutLoadResult::Missing;
    std::ifstream in(fs::path(fileName), std::ios::binary);
    if (!in) return LayoutLoadResult::Unreadable;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return LayoutLoadResult::Unreadable;
    return LoadFromJsonText(text, showMessage);
}

LayoutLoadResult TTandemicLayout::LoadFromJsonText(std::string_view text,
                                                   const TMessageEvent& showMessage) {
    const json document = json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) return LayoutLoadResult::Unreadable;

    std::string fileKeySet = TextMember(document, "keySet");
    std::string fileDeviceType = TextMember(document, "deviceType");
    if (fileDeviceType.empty()) fileDeviceType = "Tandemic Crest";
    const int32_t fileVersion = IntMember(document, "version");

    if (fileVersion > kLayoutFileVersion) {
        keySet = std::move(fileKeySet);
        deviceType = std::move(fileDeviceType);
        version = fileVersion;
        if (showMessage) showMessage("Can't Load File Version " + std::to_string(fileVersion));
        return LayoutLoadResult::NewerVersion;
    }

    const json* keys = Member(document, "keys");
    if (keys == nullptr || !keys->is_object()) return LayoutLoadResult::Unreadable;

    keySet = fileKeySet.empty() ? std::string("Standard") : std::move(fileKeySet);
    deviceType = std::move(fileDeviceType);
    version = fileVersion;
    for (int i = 0; i < kLayoutItemCount; ++i) {
        const json* entry = Member(*keys, std::to_string(i).c_str());
        if (EntryPresent(entry)) {
            ReadEntry(Items[i], i, *entry, fileVersion);
        } else {
            DefaultMissingEntry(Items[i], i);
        }
    }
    Modified = false;
    return LayoutLoadResult::Loaded;
}

void ConvertLegacyKeyCode(uint8_t& keyType, uint8_t& keyCode, uint8_t& keyExtra) {
    const uint8_t oldType = keyType;
    switch (oldType) {
        case 5:
            keyType = 32;
            return;
        case 17:
            if (keyCode == 1) {
                keyCode = 0;
            } else if (keyCode == 255) {
                keyCode = 1;
            }
            return;
        case 19:
            keyType = 33;
            if (keyCode >= 1 && keyCode <= 4) {
                keyCode = static_cast<uint8_t>(4 - keyCode);
                keyExtra = 1;
            } else if (keyCode >= 5 && keyCode <= 8) {
                keyCode = static_cast<uint8_t>(8 - keyCode);
            }
            return;
        case 21:
            keyType = 34;
            if (keyCode == 0) keyCode = 2;
            return;
        case 22:
            keyType = 32;
            keyExtra = 1;
            return;
        case 23:
            keyType = 2;
            return;
        case 26:
            keyType = 1;
            return;
        default:
            break;
    }
    // Old key types 112..159 were plain key codes with four flag bits folded into the type.
    if (oldType >= 112 && oldType <= 127) {
        keyType = 1;
        keyExtra = static_cast<uint8_t>(oldType - 112);
    } else if (oldType >= 128 && oldType <= 143) {
        keyType = 1;
        keyExtra = static_cast<uint8_t>(oldType - 128);
    } else if (oldType >= 144 && oldType <= 159) {
        keyType = 1;
        keyExtra = static_cast<uint8_t>((oldType - 144) * 16);
    }
}

std::string KeyCodeToText(std::string_view code) {
    uint8_t keyType = code.size() > 0 ? static_cast<uint8_t>(code[0]) : 0;
    uint8_t keyCode = code.size() > 1 ? static_cast<uint8_t>(code[1]) : 0;
    uint8_t keyExtra = 0;
    ConvertLegacyKeyCode(keyType, keyCode, keyExtra);
    return std::string{static_cast<char>(keyType), static_cast<char>(keyCode),
                       static_cast<char>(keyExtra)};
}

}  // namespace tandemic
