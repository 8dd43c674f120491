// A macro text as a special key plays it: typed text, key commands, pauses, program starts,
// monitor moves and the date and time. Playing never throws, sends everything it queued and
// leaves no key other than a modifier held down. The keys it sends, played on the fake layout
// with the modifiers they hold, must give the strokes of what the macro types: its plain text
// (escapes, CR LF as one Enter), the date and time, and the keys its commands press, read
// here by a reader of the language of its own.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "FuzzSupport.h"
#include "SimulatedInputPlatform.h"
#include "classeventemitter.h"
#include "classtandemicmacros.h"

using namespace tandemic;

namespace {

bool IsModifier(uint16_t vk) {
    return (vk >= 0x10 && vk <= 0x12) || (vk >= 0xA0 && vk <= 0xA5) || vk == 0x5B || vk == 0x5C;
}

// The shift state the held modifier keys give: Shift 1, Ctrl 2, Alt 4 (the right Alt is the
// level-3 key, Ctrl and Alt), Win 8.
uint8_t HeldState(const std::set<uint16_t>& held) {
    uint8_t state = 0;
    for (const uint16_t vk : held) {
        if (vk == 0x10 || vk == 0xA0 || vk == 0xA1) state |= 1;
        if (vk == 0x11 || vk == 0xA2 || vk == 0xA3) state |= 2;
        if (vk == 0x12 || vk == 0xA4) state |= 4;
        if (vk == 0xA5) state |= 6;
        if (vk == 0x5B || vk == 0x5C) state |= 8;
    }
    return state;
}

using Stroke = std::pair<uint16_t, uint8_t>;  // key, shift state

// What the sent keys type: a stroke for every key other than a modifier pressed.
std::vector<Stroke> PlayedStrokes(const std::vector<TKeyInput>& keys) {
    std::vector<Stroke> strokes;
    std::set<uint16_t> held;
    for (const TKeyInput& key : keys) {
        const bool down = !(key.Flags & kKeyEventKeyUp);
        if (IsModifier(key.VirtualKey)) {
            if (down) {
                held.insert(key.VirtualKey);
            } else {
                held.erase(key.VirtualKey);
            }
        } else if (down) {
            strokes.emplace_back(key.VirtualKey, HeldState(held));
        }
    }
    return strokes;
}

std::string_view TrimControls(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
    return s;
}

std::optional<int32_t> Integer(std::string_view s) {
    if (s.starts_with('+')) {
        s.remove_prefix(1);
        if (s.starts_with('-')) return std::nullopt;
    }
    int32_t value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    char quote = 0;
    bool inWord = false;
    for (const char c : text) {
        if (quote == 0 && (c == ' ' || c == '\r' || c == '\n')) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
        } else if (c == quote) {
            quote = 0;
        }
        word += c;
        inWord = true;
    }
    if (inWord) words.push_back(word);
    return words;
}

std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

int32_t KeyOfName(const std::string& name) {
    if (const auto number = Integer(name)) return *number;
    static const std::map<std::string, int32_t> kNames = {
        {"shift", 160}, {"lshift", 160},  {"rshift", 161},     {"ctrl", 162},    {"lctrl", 162},
        {"rctrl", 163}, {"alt", 164},     {"lalt", 164},       {"ralt", 165},    {"win", 91},
        {"lwin", 91},   {"rwin", 92},     {"esc", 27},         {"tab", 9},       {"capslock", 20},
        {"insert", 45}, {"delete", 46},   {"printscreen", 44}, {"left", 37},     {"up", 38},
        {"right", 39},  {"down", 40},     {"pageup", 33},      {"pagedown", 34}, {"end", 35},
        {"home", 36},   {"backspace", 8}, {"enter", 13}};
    if (const auto it = kNames.find(name); it != kNames.end()) return it->second;
    for (int n = 1; n <= 24; ++n) {
        if (name == "f" + std::to_string(n)) return 111 + n;
    }
    return -1;
}

std::string DateTimeText(const std::string& command, const TLocalDateTime& t) {
    static const char* kMonths[] = {"January",   "February", "March",    "April",
                                    "May",       "June",     "July",     "August",
                                    "September", "October",  "November", "December"};
    static const char* kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};
    const auto number = [](int value, int digits) {
        char text[16];
        std::snprintf(text, sizeof text, "%0*d", digits, value);
        return std::string(text);
    };
    const int hour12 = t.Hour % 12 == 0 ? 12 : t.Hour % 12;
    const int ones = t.Day % 10;
    const std::string suffix = (t.Day / 10 == 1 || ones == 0 || ones > 3) ? "th"
                               : ones == 1                                ? "st"
                               : ones == 2                                ? "nd"
                                                                          : "rd";
    const std::map<std::string, std::string> texts = {
        {"d", number(t.Day, 1)},
        {"dd", number(t.Day, 2)},
        {"dth", number(t.Day, 1) + suffix},
        {"dname", kDays[t.DayOfWeek]},
        {"dabbr", std::string(kDays[t.DayOfWeek], 3)},
        {"y", number(t.Year % 100, 2)},
        {"yy", number(t.Year % 100, 2)},
        {"yyyy", number(t.Year, 4)},
        {"m", number(t.Month, 1)},
        {"mm", number(t.Month, 2)},
        {"mname", kMonths[t.Month - 1]},
        {"mabbr", std::string(kMonths[t.Month - 1], 3)},
        {"h", number(hour12, 1)},
        {"hh", number(hour12, 2)},
        {"h24", number(t.Hour, 1)},
        {"hh24", number(t.Hour, 2)},
        {"n", number(t.Minute, 1)},
        {"nn", number(t.Minute, 2)},
        {"s", number(t.Second, 1)},
        {"ss", number(t.Second, 2)},
        {"ampm", t.Hour >= 12 ? "PM" : "AM"}};
    const auto it = texts.find(command);
    return it == texts.end() ? std::string() : it->second;
}

// What a macro types, as strokes on the layout.
class ExpectedStrokes {
public:
    ExpectedStrokes(const IKeyboardLayout& layout, const TLocalDateTime& now, bool pausesRefused)
        : layout_(layout), now_(now), pausesRefused_(pausesRefused) {}

    // A macro text read from the left as a small grammar:
    //
    //   macro    = part* unclosed?
    //   part     = plain | linefeed | escaped | command | stray
    //   plain    = a run of bytes other than "{", "}", "\" and line feed, typed as they are
    //   linefeed = "\n", typed unless the last byte typed is a carriage return that has not
    //              taken a line feed yet: CR LF is one Enter (commands between them or not),
    //              and CR LF LF is an Enter and a lone line feed
    //   escaped  = "\" byte, the byte typed as it is, be it a brace, a "\" or a line feed; a
    //              line feed that a typed CR takes stands outside this, and the escape goes on
    //              to the byte after it; a "\" with no byte left types nothing
    //   command  = "{" not-"}"* "}"; a "\" or a "{" within is a character of the command, so
    //              "\}" ends it too
    //   stray    = "}", an empty command: nothing typed, nothing run
    //   unclosed = "{" not-"}"* at the end of the text, neither typed nor run
    //
    // The bytes typed between two commands go to the layout as one text.
    std::vector<Stroke> Of(std::string_view macro) {
        std::string pending;
        char lastTyped = 0;
        // The line feed right after a CR is the CR's: the CR then no longer takes one.
        const auto crTakes = [&](size_t feed) {
            if (lastTyped != '\r' || feed >= macro.size() || macro[feed] != '\n') return false;
            lastTyped = 0;
            return true;
        };
        const auto typeBytes = [&](std::string_view bytes) {
            if (bytes.empty()) return;
            pending += bytes;
            lastTyped = bytes.back();
        };
        const auto runCommand = [&](std::string_view command) {
            Type(pending);
            pending.clear();
            Command(TrimControls(command));
        };
        size_t at = 0;
        while (at < macro.size() && !stopped_) {
            const size_t mark = std::min(macro.find_first_of("{}\\\n", at), macro.size());
            typeBytes(macro.substr(at, mark - at));
            if (mark == macro.size()) break;
            const char kind = macro[mark];
            at = mark + 1;
            if (kind == '\n') {
                if (!crTakes(mark)) typeBytes("\n");
            } else if (kind == '\\') {
                const size_t escaped = crTakes(at) ? at + 1 : at;
                if (escaped >= macro.size()) break;
                typeBytes(macro.substr(escaped, 1));
                at = escaped + 1;
            } else if (kind == '}') {
                runCommand({});
            } else {
                const size_t close = macro.find('}', at);
                if (close == std::string_view::npos) break;
                runCommand(macro.substr(at, close - at));
                at = close + 1;
            }
        }
        Type(pending);
        return strokes_;
    }

private:
    void Type(std::string_view text) {
        for (const char32_t ch : fuzz::CodePoints(text, std::nullopt)) {
            const std::optional<TKeyStroke> key = layout_.KeyForChar(ch);
            if (!key) continue;
            strokes_.emplace_back(key->VirtualKey, key->ShiftState | HeldState(held_));
            // The keys held for the character are let go after it, held before or not.
            if ((key->ShiftState & 6) == 6) held_.erase(kVkAltGrKey);
            if (key->ShiftState & 1) held_.erase(kVkShiftKey);
        }
    }

    void Command(std::string_view token) {
        const std::vector<std::string> words = Words(token);
        if (words.empty()) return;
        const std::string first = Lower(words[0]);
        const int32_t vk = KeyOfName(first);
        if (vk >= 1) {
            const auto code = static_cast<uint16_t>(vk & 0xFFFF);
            if (words.size() == 1) {
                // A modifier pressed and let go is up afterwards, also one held before.
                if (IsModifier(code)) {
                    held_.erase(code);
                } else {
                    strokes_.emplace_back(code, HeldState(held_));
                }
                return;
            }
            if (words[1] == "down") {
                if (IsModifier(code)) {
                    held_.insert(code);
                } else {
                    strokes_.emplace_back(code, HeldState(held_));
                }
                if (vk == 160 || vk == 161) shiftHeld_ = true;
                return;
            }
            if (words[1] == "up") {
                held_.erase(code);
                if (vk == 160 || vk == 161) shiftHeld_ = false;
                return;
            }
        }
        if (first == "pause") {
            if (words.size() < 2) return;
            const auto ms = Integer(words[1]);
            if (ms && *ms >= 0 && pausesRefused_) stopped_ = true;
            return;
        }
        if (first == "run" || first == "runraw" || first == "monitor") return;
        std::string text = DateTimeText(first, now_);
        if (shiftHeld_) {
            for (char& c : text) {
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            }
        }
        Type(text);
    }

    const IKeyboardLayout& layout_;
    const TLocalDateTime now_;
    const bool pausesRefused_;
    std::vector<Stroke> strokes_;
    std::set<uint16_t> held_;
    bool shiftHeld_ = false;
    bool stopped_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    TSimulatedInputPlatform p;
    if (flags & 1) p.Screen.SetMonitors({{0, 0, 1920, 1080}, {1920, -200, 1280, 1024}});
    const TSimulatedKeyboardLayout layout =
        (flags & 2) ? TSimulatedKeyboardLayout::German() : TSimulatedKeyboardLayout::Us();
    p.Launcher.SetResult(flags & 4);
    if (flags & 16) p.Clock.SetLocalNow({1999, 12, 3, 0, 7, 9, 0, 5});
    if (flags & 32) p.Clock.SetLocalNow({2031, 8, 22, 23, 59, 58, 0, 6});
    const TMacroLocale locale = TMacroLocale::English();
    // Pauses end at once; a refused pause (the program ending) now and then.
    TMacroServices services{p.Screen,
                            p.Launcher,
                            p.Clipboard,
                            p.Clock,
                            locale,
                            [&](int64_t) { return !(flags & 8); },
                            [](const std::string&) {}};
    TEventEmitter emitter(p.Sink, layout);
    TTandemicMacro macro(services, emitter);
    const std::string_view text = fuzz::AsText(data + 1, size - 1);
    try {
        macro.Play(text);
    } catch (...) {
        FUZZ_CHECK(!"Play threw");
    }
    FUZZ_CHECK(emitter.Count() == 0);

    const std::vector<TKeyInput> keys = p.Sink.Keys();
    std::map<uint16_t, bool> down;
    for (const TKeyInput& key : keys) down[key.VirtualKey] = !(key.Flags & kKeyEventKeyUp);
    for (const auto& [vk, held] : down) FUZZ_CHECK(!held || IsModifier(vk));

    ExpectedStrokes expected(layout, p.Clock.LocalNow(), flags & 8);
    FUZZ_CHECK(PlayedStrokes(keys) == expected.Of(text));
    return 0;
}
