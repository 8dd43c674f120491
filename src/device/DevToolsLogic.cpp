/*
 * Turns what the developer tools window holds as typed text or ticked boxes into bytes, hex text,
 * address writes and file contents, without talking to a device. Small helpers in the unnamed
 * namespace check hex digits, trim and parse whole numbers, and wrap a byte as a one-character
 * string; the public functions build on them. Each function works only on its arguments, so they
 * share no state and need no call order. MouseModeWrites checks every field before it builds any
 * write, and HexFileLines repairs the UTF-8 before it splits lines.
 */
#include "DevToolsLogic.h"

#include <charconv>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "ClassTandemicLayout.h"
#include "UtilsUnit.h"

namespace tandemic {

namespace {

bool IsHexDigit(char c) { return HexDigitValue(c) >= 0; }

bool IsHexText(std::string_view text) {
    for (char c : text) {
        if (!IsHexDigit(c)) return false;
    }
    return true;
}

char Bit(bool value) { return value ? '1' : '0'; }

std::string_view TrimmedSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Accepts spaces and tabs around the number, one leading '+' and a minus sign, and only when
// from_chars uses up the whole rest. For example " +30 " gives 30, while "30x", "++3", "" and a
// value too large for int give none.
std::optional<int> WholeNumber(std::string_view text) {
    text = TrimmedSpaces(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// A raw byte as a one-character string, the form the address writes and BytesToHex take.
std::string Byte(uint8_t value) { return std::string(1, static_cast<char>(value)); }

}  // namespace

TBitsFields BitsToByteFields(std::string_view bits) {
    // Empty bits give an empty decimal and no hex, so the hex field keeps its text.
    if (bits.empty()) return {};
    const uint8_t value = BinStrToByte(bits);
    return {std::to_string(value), BytesToHex(Byte(value))};
}

std::string KeyTypeBits(bool right, bool win, bool alt, bool shift, bool ctrl) {
    // For example right with only CTRL set gives "1001" + "0001" = "10010001".
    return std::string(right ? "1001" : "1000") + Bit(win) + Bit(alt) + Bit(shift) + Bit(ctrl);
}

std::optional<std::string> RawReportBytes(std::string_view hexText) {
    std::string digits;
    for (char c : hexText) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (!IsHexDigit(c)) return std::nullopt;
        digits += c;
    }
    // 128 digits is one 64-byte report. An odd count means a half byte and is refused.
    if (digits.size() % 2 != 0 || digits.size() > 2 * 64) return std::nullopt;
    return HexToStr(digits);
}

namespace {

// UTF-8 text with every byte that does not begin a well-formed sequence replaced by U+FFFD.
std::string WellFormedUtf8(std::string_view bytes) {
    const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::string text;
    text.reserve(bytes.size());
    // A byte-order mark is dropped only at the very start, never in the middle.
    size_t pos = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (pos < bytes.size()) {
        const unsigned char lead = at(pos);
        size_t length = 0;
        char32_t least = 0;
        char32_t cp = 0;
        // Continuation bytes 80..BF and the leads C0, C1 and F5..FF keep length 0 and so become
        // U+FFFD.
        if (lead < 0x80) {
            length = 1, cp = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, least = 0x80, cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, least = 0x800, cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, least = 0x10000, cp = lead & 0x07;
        }
        // A sequence cut off by the end of the bytes is not sound.
        bool sound = length != 0 && pos + length <= bytes.size();
        for (size_t i = 1; sound && i < length; ++i) {
            sound = (at(pos + i) & 0xC0) == 0x80;
            cp = cp << 6 | (at(pos + i) & 0x3F);
        }
        // `least` refuses overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogates such as
        // ED A0 80 (0xD800) and F4 90 80 80 (0x110000, above the limit) are refused as well.
        sound = sound && cp >= least && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        if (!sound) {
            text += "\xEF\xBF\xBD";
            // Stepping one byte lets the next byte be checked again as a lead, so "\xC0\xAF"
            // becomes two U+FFFD.
            ++pos;
            continue;
        }
        text.append(bytes.substr(pos, length));
        pos += length;
    }
    return text;
}

}  // namespace

std::vector<std::string> HexFileLines(std::string_view content) {
    const std::string text = WellFormedUtf8(content);
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        // With no line feed left, end is npos and substr takes the rest of the text.
        std::string_view line = std::string_view(text).substr(start, end - start);
        // "a\n" gives ["a"], "" gives no lines, and "a\n\n" gives ["a", ""].
        if (end == std::string::npos && line.empty()) break;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

std::vector<int> DeviceConfigurationDpis() {
    std::vector<int> dpis;
    // 10 values here, then 15 and 12 in the next two loops, and 2 more: 39 in all.
    for (int dpi = 100; dpi <= 1000; dpi += 100) dpis.push_back(dpi);
    for (int dpi = 1200; dpi <= 4000; dpi += 200) dpis.push_back(dpi);
    for (int dpi = 4500; dpi <= 10000; dpi += 500) dpis.push_back(dpi);
    dpis.push_back(11000);
    dpis.push_back(12000);
    return dpis;
}

TMouseModeWrites MouseModeWrites(const TMouseModeForm& form) {
    TMouseModeWrites result;
    if (form.layer < 0 || form.layer >= kMouseModeLayers) {
        result.error = "Choose a layer";
        return result;
    }
    const std::string* directions[] = {&form.up, &form.down, &form.left, &form.right};
    for (const std::string* text : directions) {
        // A text shorter than four characters is refused. For "01520" only "0152" is checked and
        // written.
        const std::string_view code = std::string_view(*text).substr(0, 4);
        if (code.size() != 4 || !IsHexText(code)) {
            result.error = "'" + *text + "' is not a four-digit hex code";
            return result;
        }
    }
    const std::optional<int> distance = WholeNumber(form.distance);
    if (!distance) {
        result.error = "'" + form.distance + "' is not a valid integer value";
        return result;
    }
    // The half keeps one byte: a larger or negative number would arrive as another distance.
    if (*distance < 0 || *distance > kMaxMouseModeDistance) {
        result.error = "'" + form.distance + "' is out of range: the distance threshold is 0 to " +
                       std::to_string(kMaxMouseModeDistance);
        return result;
    }
    // The cast is safe after the range check. Directions and the distance take 2 bytes per layer,
    // while ortho takes 1. For layer 2, up goes to 0xFF00736F + 4 = 0xFF007373.
    const auto layer = static_cast<uint32_t>(form.layer);
    const auto code = [](const std::string& text) { return HexToStr(text.substr(0, 4)); };
    // The distance goes out as a zero high byte, then its low byte. For 30 that is 0x00, 0x1E at
    // 0xFF00735D + 2·layer and the address after it.
    result.writes = {
        {kMouseModeEnabledAddress, Byte(form.enabled ? 0x01 : 0x00)},
        {kMouseModeUpAddress + 2 * layer, code(form.up)},
        {kMouseModeDownAddress + 2 * layer, code(form.down)},
        {kMouseModeLeftAddress + 2 * layer, code(form.left)},
        {kMouseModeRightAddress + 2 * layer, code(form.right)},
        {kMouseModeOrthoAddress + layer, Byte(form.ortho ? 0x01 : 0x00)},
        {kMouseModeDistanceAddress + 2 * layer, Byte(0x00)},
        {kMouseModeDistanceAddress + 2 * layer + 1, Byte(static_cast<uint8_t>(*distance & 0xFF))},
    };
    return result;
}

std::string TestSaveJsonText() {
    using nlohmann::ordered_json;
    ordered_json keys = ordered_json::array();
    // Only the first 8 of the 14 entries in each row get x and y of 10; the other 6 stay empty
    // objects.
    for (int row = 0; row < 6; ++row) {
        ordered_json entries = ordered_json::array();
        for (int column = 0; column < 14; ++column) {
            ordered_json entry = ordered_json::object();
            if (column < 8) {
                entry["x"] = 10;
                entry["y"] = 10;
            }
            entries.push_back(std::move(entry));
        }
        keys.push_back(std::move(entries));
    }
    ordered_json document = ordered_json::object();
    document["type"] = "Tandemic Crest - Left";
    document["version"] = 3;
    document["debounce"] = 5;
    document["keys"] = std::move(keys);
    // ordered_json keeps the keys in the order they were set. The dump indents by 2 spaces and
    // escapes any non-ASCII text.
    return document.dump(2, ' ', true);
}

std::vector<std::string> KeySetRenameList(const std::vector<std::string>& files) {
    namespace fs = std::filesystem;
    std::vector<std::string> lines;
    for (const std::string& file : files) {
        const fs::path path(file);
        std::string extension = path.extension().string();
        // Lower-cases ASCII letters so ".PNG" and ".Png" also match.
        for (char& c : extension) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (extension != ".png") continue;
        fs::path base = path;
        base.replace_extension();
        const std::string codeExtension = base.extension().string();
        // For "a.7504.png" the base is "a.7504" and its extension ".7504". Anything under 3
        // characters, such as "." or ".7", has fewer than two digits.
        if (codeExtension.size() < 3) continue;  // no code part: nothing to convert
        const std::string code = codeExtension.substr(1);
        if (code.size() % 2 != 0 || !IsHexText(code)) continue;
        std::string converted = KeyCodeToText(HexToStr(code));
        if (converted[2] == '\0') converted.resize(2);
        fs::path renamed = base;
        // Only the code part of the name is replaced, keeping the path; "a.7504" becomes
        // "a.010405.png".
        renamed.replace_extension("." + BytesToHex(converted) + ".png");
        // The lines come in pairs: the old path, then its new name.
        lines.push_back(file);
        lines.push_back(renamed.string());
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    // An empty list gives empty text.
    for (const std::string& line : lines) text += line + '\n';
    return text;
}

}  // namespace tandemic
