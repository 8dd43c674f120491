/*
 * Turns key, text and mouse requests into calls on the input sink. Wheel turns, single keys and
 * mouse events go out at once, while AddKey and AddText queue key records in a fixed array that
 * Flush hands to the sink as one span. Queue sends a full array before adding, so records keep
 * their order across batches, and AddText flushes first when one character's strokes would not fit
 * in what is left. AddText decodes UTF-8 with NextCodePoint and asks the keyboard layout, under
 * the sink's current lock state, for the chords that type each code point.
 */
#include "classeventemitter.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace tandemic {

namespace {

constexpr char32_t kInvalid = 0xFFFD;

// Nearest integer, halves to even; motion beyond what a move carries goes as far as it can
// (a float near the int limit rounds past it), never the other way.
int32_t RoundedMotion(float value) {
    // The bounds are doubles, which hold every int32_t exactly, so the comparisons below are
    // exact: 3e9 clamps to 2147483647, 2.5 rounds to 2 and -1.5 to -2.
    constexpr double kMin = std::numeric_limits<int32_t>::min();
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    const double rounded = std::nearbyint(static_cast<double>(value));
    // NaN compares false against both bounds and would reach the cast, so it becomes no motion
    // instead.
    if (std::isnan(rounded)) return 0;
    return static_cast<int32_t>(rounded < kMin ? kMin : rounded > kMax ? kMax : rounded);
}

// Next code point of UTF-8 text; a malformed sequence gives U+FFFD and skips one byte.
char32_t NextCodePoint(std::string_view text, size_t& pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    int length;
    char32_t cp;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        // A two-byte lead keeps five payload bits: 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9.
        length = 2, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07;
    } else {
        ++pos;
        return kInvalid;
    }
    // A sequence cut off by the end of the text gives one replacement and resumes at the next
    // byte, so nothing past the end is read.
    if (pos + length > text.size()) {
        ++pos;
        return kInvalid;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char c = byte(pos + i);
        // Only the lead is skipped, so a byte that is not a continuation is read again as a lead
        // of its own.
        if ((c & 0xC0) != 0x80) {
            ++pos;
            return kInvalid;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // The smallest value each length may encode, indexed by length: overlong forms such as 0xC0
    // 0x80 (value 0 in two bytes) are refused, as are values past U+10FFFF and UTF-16 surrogates.
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kInvalid;
    }
    pos += length;
    return cp;
}

bool IsExtendedKey(uint16_t vk) { return vk >= 0x21 && vk <= 0x28; }

// The right-hand Ctrl and Alt are the extended ones of their pairs.
uint32_t ModifierFlags(uint8_t vk) {
    return vk == kVkAltGrKey || vk == 0xA3 ? kKeyEventExtendedKey : 0;
}

}  // namespace

TEventEmitter::TEventEmitter(IInputSink& sink, const IKeyboardLayout& layout)
    : sink_(sink), layout_(layout) {}

bool TEventEmitter::SendKey(uint16_t vk, bool down) {
    const TKeyInput key{vk, down ? kKeyEventExtendedKey : kKeyEventKeyUp};
    sink_.SendKeys({&key, 1});
    return true;
}

bool TEventEmitter::SendWheel(int32_t amount) {
    sink_.TurnWheel(amount);
    return true;
}

void TEventEmitter::PlayMouseEvent(const TMouseInputEvent& event) {
    switch (event.Kind) {
        case kMouseMove: {
            const int32_t dx = RoundedMotion(event.DX);
            const int32_t dy = RoundedMotion(event.DY);
            // A move that rounds to zero on both axes, such as 0.4 by -0.3, makes no sink call.
            if (dx != 0 || dy != 0) sink_.MoveMouse(dx, dy);
            break;
        }
        case kMouseLeftDown:
        case kMouseLeftUp:
            sink_.PressMouseButton(TMouseButton::Left, event.Kind == kMouseLeftDown);
            break;
        case kMouseRightDown:
        case kMouseRightUp:
            sink_.PressMouseButton(TMouseButton::Right, event.Kind == kMouseRightDown);
            break;
        case kMouseMiddleDown:
        case kMouseMiddleUp:
            sink_.PressMouseButton(TMouseButton::Middle, event.Kind == kMouseMiddleDown);
            break;
        case kMouseWheel:
            // Only the low 16 bits count, read as signed: 0x0078 turns by 120 and 0xFF88 by -120.
            sink_.TurnWheel(static_cast<int16_t>(event.WheelDelta & 0xFFFF));
            break;
        default:
            break;
    }
}

void TEventEmitter::AddKey(const TKeyHookEvent& event) {
    // Only the low 16 bits of the key code are kept; a release carries the key-up flag and a press
    // carries none.
    const auto vk = static_cast<uint16_t>(event.VirtualKey & 0xFFFF);
    uint32_t flags = event.KeyDown ? 0 : kKeyEventKeyUp;
    if (IsExtendedKey(vk)) flags |= kKeyEventExtendedKey;
    Queue(vk, flags);
}

void TEventEmitter::AddText(std::string_view text) {
    // The desktop applies its locks to our keys as well: the keys are chosen for them.
    const TKeyLocks locks = sink_.Locks();
    size_t pos = 0;
    while (pos < text.size()) {
        const char32_t ch = NextCodePoint(text, pos);
        const std::vector<TKeyChord> chords = layout_.ChordsForChar(ch, locks);
        // pos has already moved past the character, so the loop goes on with the next one.
        if (chords.empty()) {
            char line[64];
            std::snprintf(line, sizeof line, "Cannot type U+%04X on this keyboard layout",
                          static_cast<unsigned>(ch));
            Log(line);
            continue;
        }
        // Keep one character's strokes in one batch.
        int32_t records = 0;
        // Each chord costs a press and a release of its key plus a press and a release of every
        // held modifier: a chord with one modifier held counts 4.
        for (const TKeyChord& chord : chords) {
            records += 2 + 2 * static_cast<int32_t>(chord.Held.size());
        }
        // After this flush the character fits whole in the empty batch; when it already fits in
        // what is left, Queue never fills up before its last record.
        if (Count_ + records > kCapacity) Flush();
        for (const TKeyChord& chord : chords) {
            // Modifiers go down in order, the key is tapped, then the modifiers come up in reverse
            // order.
            for (const uint8_t held : chord.Held) Queue(held, ModifierFlags(held));
            Queue(chord.VirtualKey, 0);
            Queue(chord.VirtualKey, kKeyEventKeyUp);
            for (auto held = chord.Held.rbegin(); held != chord.Held.rend(); ++held) {
                Queue(*held, ModifierFlags(*held) | kKeyEventKeyUp);
            }
        }
    }
}

void TEventEmitter::Flush() {
    if (Count_ == 0) return;
    sink_.SendKeys({Inputs_.data(), static_cast<size_t>(Count_)});
    // Cleared slots read as empty records through Input() after a send.
    std::fill_n(Inputs_.begin(), Count_, TKeyInput{});
    Count_ = 0;
}

void TEventEmitter::Queue(uint16_t vk, uint32_t flags) {
    // A full array is sent before the new record, so nothing is dropped.
    if (Count_ == kCapacity) Flush();
    Inputs_[Count_++] = TKeyInput{vk, flags};
}

void TEventEmitter::Log(const std::string& line) const {
    if (OnLog) OnLog(line);
}

}  // namespace tandemic
