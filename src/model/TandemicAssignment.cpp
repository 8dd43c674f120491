/*
 * Reads a key-image file name into the action and codes a key gets. The name's last extension is
 * dropped, and the extension before it is split into hex pairs for keyType, keyCode and keyExtra.
 * keyType alone then picks the action through KeyTypeToAction.
 */
#include "TandemicAssignment.h"

#include <string_view>

#include "TandemicActions.h"
#include "UtilsUnit.h"

namespace tandemic {

namespace {

// The part of a name before its last extension, within the last path component.
std::string_view WithoutExtension(std::string_view name) {
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    // A dot before the last '/' belongs to a folder: "dir.x/Mute" has no extension and comes back
    // whole.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return name;
    }
    return name.substr(0, dot);
}

std::string_view Extension(std::string_view name) {
    // The extension keeps its leading dot, or is empty when the name has none.
    return name.substr(WithoutExtension(name).size());
}

std::optional<int32_t> HexPair(std::string_view digits) {
    // An empty pair fails, so a name without an inner extension, such as "Mute.png", gives no
    // assignment.
    if (digits.empty()) return std::nullopt;
    int32_t value = 0;
    for (const char c : digits) {
        const int32_t digit = HexDigitValue(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

std::string_view Pair(std::string_view codes, size_t index) {
    const size_t start = index * 2;
    // A pair past the end of the codes comes back empty rather than out of range.
    return start < codes.size() ? codes.substr(start, 2) : std::string_view{};
}

}  // namespace

int32_t KeyTypeToAction(int32_t KeyType) {
    switch (KeyType) {
        case 0x02:
            return kaModifierKey;
        case 0x03:
            return kaMultimedia;
        case 0x05:
            return kaKeyMatrixShift;
        case 0x10:
            return kaMouseButton;
        case 0x11:
            return kaMouseScroll;
        case 0x13:
            return kaMouseFreeze;
        case 0x14:
            return kaMouseSpeed;
        case 0x15:
            return kaBacklight;
        case 0x16:
            return kaKeyMatrixSet;
        case 0x17:
            return kaKeyCombo;
        default:
            return kaKey;
    }
}

std::optional<TTandemicAssignment> AssignmentFromFileName(const std::string& FileName) {
    const std::string_view base = WithoutExtension(FileName);
    std::string_view codes = Extension(base);
    // For "Mute.0320.png", base is "Mute.0320" and codes "0320", giving keyType 3 (kaMultimedia),
    // keyCode 0x20 = 32 and keyExtra 0 from the default "00".
    if (!codes.empty()) codes.remove_prefix(1);  // the dot

    const std::string_view extra = Pair(codes, 2);
    const auto keyType = HexPair(Pair(codes, 0));
    const auto keyCode = HexPair(Pair(codes, 1));
    const auto keyExtra = HexPair(extra.empty() ? std::string_view("00") : extra);
    if (!keyType || !keyCode || !keyExtra) return std::nullopt;

    TTandemicAssignment assignment;
    assignment.name = std::string(WithoutExtension(base));
    assignment.keyType = *keyType;
    assignment.keyCode = *keyCode;
    assignment.keyExtra = *keyExtra;
    assignment.action = KeyTypeToAction(*keyType);
    return assignment;
}

}  // namespace tandemic
