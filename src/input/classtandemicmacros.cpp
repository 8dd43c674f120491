/*
 * Interprets macro text: Play walks it character by character, gathering plain characters into
 * runs for the emitter's AddText and handing each brace-delimited command to RunToken, which logs
 * any exception from ExecuteToken so one bad command never ends the macro. ExecuteToken splits a
 * command into words, treats a first word that names a key or is a number as a key press, and
 * otherwise dispatches to program start, monitor move, clipboard, pause or the date and time
 * fields. Every date and time field comes from StartTime, read once when Play begins, and names
 * come from a TMacroLocale. Non-modifier keys pressed with "down" are released when the text ends,
 * and a pause whose wait answers false stops the rest of the text.
 */
#include "classtandemicmacros.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>

#include "MonitorMoves.h"
#include "UtilsUnit.h"

namespace tandemic {

namespace {

constexpr uint16_t kVkShift = 0x10;
constexpr uint16_t kVkMenu = 0x12;
constexpr uint16_t kVkLWin = 0x5B;
constexpr uint16_t kVkRWin = 0x5C;
constexpr uint16_t kVkLShift = 0xA0;
constexpr uint16_t kVkRMenu = 0xA5;

// Every byte up to and including the space counts, so tabs, line breaks and other control bytes
// are trimmed; bytes of UTF-8 sequences are above 32 and stay.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlankOrControl(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlankOrControl(s.back())) s.remove_suffix(1);
    return s;
}

bool IsWordSeparator(char c) { return c == ' ' || c == '\r' || c == '\n'; }

// A decimal integer with an optional sign, and nothing else.
std::optional<int32_t> ParseInteger(std::string_view s) {
    // from_chars takes no plus sign, so it is stripped first; "+-5" is refused because from_chars
    // would then read -5. A lone "+", trailing text or a value outside int32_t gives nothing.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    int32_t value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Modifiers may stay held after a macro on purpose; any other key held would auto-repeat.
bool IsModifierVK(uint16_t vk) {
    return (vk >= kVkShift && vk <= kVkMenu) || vk == kVkLWin || vk == kVkRWin ||
           (vk >= kVkLShift && vk <= kVkRMenu);
}

std::string Number(int value, int digits) {
    char text[16];
    // %0*d pads to the given width with zeros and never truncates: Number(7, 2) is "07",
    // Number(123, 2) is "123".
    std::snprintf(text, sizeof text, "%0*d", digits, value);
    return text;
}

struct TNamedKey {
    std::string_view Name;
    int32_t VirtualKey;
};

// Matched exactly against the lowercased first word; "shift" gives the same 160 that IsShiftVK
// tests, so it also sets ShiftHeld.
constexpr TNamedKey kNamedKeys[] = {
    {"shift", 160},      {"lshift", 160},  {"rshift", 161}, {"ctrl", 162},    {"lctrl", 162},
    {"rctrl", 163},      {"alt", 164},     {"lalt", 164},   {"ralt", 165},    {"win", 91},
    {"lwin", 91},        {"rwin", 92},     {"esc", 27},     {"tab", 9},       {"capslock", 20},
    {"printscreen", 44}, {"insert", 45},   {"delete", 46},  {"left", 37},     {"up", 38},
    {"right", 39},       {"down", 40},     {"pageup", 33},  {"pagedown", 34}, {"end", 35},
    {"home", 36},        {"backspace", 8}, {"enter", 13},
};

// A name of the locale, or the fallback when the locale has none or it is not UTF-8 text.
std::string LocaleName(nl_item item, locale_t locale, bool utf8, const std::string& fallback) {
    const char* name = nl_langinfo_l(item, locale);
    if (name == nullptr || *name == '\0') return fallback;
    const std::string_view text(name);
    // In a locale whose codeset is not UTF-8, a byte of 0x80 or more belongs to another encoding,
    // which AddText would misread as UTF-8.
    if (!utf8 && std::any_of(text.begin(), text.end(),
                             [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        return fallback;
    }
    return std::string(text);
}

TMacroLocale ReadSystemLocale() {
    TMacroLocale names = TMacroLocale::English();
    // The empty locale name takes the settings from the environment; LC_CTYPE is there for
    // CODESET. If no locale can be made, every name stays English.
    const locale_t locale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) return names;
    const bool utf8 = std::string_view(nl_langinfo_l(CODESET, locale)) == "UTF-8";
    // Index 0 is January and Sunday, the order of the English arrays each value falls back to.
    for (int i = 0; i < 12; ++i) {
        names.ShortMonthNames[i] = LocaleName(ABMON_1 + i, locale, utf8, names.ShortMonthNames[i]);
        names.LongMonthNames[i] = LocaleName(MON_1 + i, locale, utf8, names.LongMonthNames[i]);
    }
    for (int i = 0; i < 7; ++i) {
        names.ShortDayNames[i] = LocaleName(ABDAY_1 + i, locale, utf8, names.ShortDayNames[i]);
        names.LongDayNames[i] = LocaleName(DAY_1 + i, locale, utf8, names.LongDayNames[i]);
    }
    names.TimeAMString = LocaleName(AM_STR, locale, utf8, names.TimeAMString);
    names.TimePMString = LocaleName(PM_STR, locale, utf8, names.TimePMString);
    // The names were copied into strings before this, since the texts nl_langinfo_l returns belong
    // to the locale being freed.
    freelocale(locale);
    return names;
}

}  // namespace

TMacroLocale TMacroLocale::English() {
    return {{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
            {"January", "February", "March", "April", "May", "June", "July", "August", "September",
             "October", "November", "December"},
            {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
            {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
            "AM",
            "PM"};
}

const TMacroLocale& TMacroLocale::System() {
    // A function-local static: the locale is read on the first call only.
    static const TMacroLocale names = ReadSystemLocale();
    return names;
}

// Example: run "a b.exe" x gives three words, the middle one with its quotes. An unclosed quote
// takes the rest of the text, line breaks included, into the last word.
std::vector<std::string> SplitMacroWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (const char c : text) {
        if (quote != 0) {
            word += c;
            if (c == quote) quote = 0;
        } else if (IsWordSeparator(c)) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
            if (c == '"' || c == '\'') quote = c;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

std::string UnquoteMacroWord(std::string_view word) {
    std::string plain;
    plain.reserve(word.size());
    char quote = 0;
    // Quote characters open and close a part and are dropped; the other kind inside a quote is
    // kept, so "it's" becomes it's and a"b c"d becomes ab cd.
    for (const char c : word) {
        if (quote != 0 && c == quote) {
            quote = 0;
        } else if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
        } else {
            plain += c;
        }
    }
    return plain;
}

TTandemicMacro::TTandemicMacro(TMacroServices& owner, TEventEmitter& emitter)
    : Owner(owner), Emitter(emitter) {}

void TTandemicMacro::Play(std::string_view text) {
    try {
        // If the clock throws, StartTime keeps the value it had.
        StartTime = Owner.Clock.LocalNow();
    } catch (const std::exception& e) {
        Log(std::string("macro clock failed: ") + e.what());
    }
    std::string token;
    std::string typed;  // characters waiting for AddText, so a run of text is one call
    bool inToken = false;
    bool escape = false;
    char previous = 0;
    bool typedAny = false;

    const auto typePending = [&] {
        if (typed.empty()) return;
        try {
            Emitter.AddText(typed);
        } catch (const std::exception& e) {
            Log(std::string("macro text failed: ") + e.what());
        }
        typed.clear();
    };

    for (const char c : text) {
        // Pending text was typed before the pause that set this, and keys held down are still
        // released below.
        if (stopped_) break;
        // Pending text is typed first so text and command keep their order; a closing brace with
        // no command open runs an empty token, which does nothing.
        if (c == '}' && !escape) {
            typePending();
            RunToken(Trim(token));
            token.clear();
            inToken = false;
        } else if (inToken) {
            token += c;
        } else if (c == '{' && !escape) {
            inToken = true;
        } else if (c == '\\' && !escape) {
            escape = true;
        } else if (c == '\n' && typedAny && previous == '\r') {
            // CR LF is one Enter; a line feed after the pair is a lone one again.
            previous = 0;
        } else {
            typed += c;
            previous = c;
            typedAny = true;
            escape = false;
        }
    }
    // A token still open here is dropped.
    typePending();
    // Released before the final flush, so the releases are sent by it.
    ReleaseKeysLeftDown();
    try {
        Emitter.Flush();
    } catch (const std::exception& e) {
        Log(std::string("macro output failed: ") + e.what());
    }
}

void TTandemicMacro::RunToken(std::string_view token) {
    try {
        ExecuteToken(token);
    } catch (const std::exception& e) {
        Log("macro command {" + std::string(token) + "} failed: " + e.what());
    } catch (...) {
        Log("macro command {" + std::string(token) + "} failed");
    }
}

void TTandemicMacro::ExecuteToken(std::string_view token) {
    const std::vector<std::string> words = SplitMacroWords(token);
    if (words.empty()) return;
    // Only the first word is lowercased: key names and command names ignore case, but "down" and
    // "up" must be lowercase.
    const std::string w1 = AsciiLower(words[0]);

    // A number below 1, such as {0} or {-5}, is not a key and falls through to the commands, where
    // it types nothing.
    const int32_t vk = KeyNameToVK(w1);
    if (vk >= 1) {
        TKeyHookEvent key;
        key.VirtualKey = vk;
        const auto code = static_cast<uint16_t>(vk & 0xFFFF);
        // A lone key taps the key and ends any hold of it from an earlier "down", so it is not
        // released again at the end.
        if (words.size() == 1) {
            key.KeyDown = true;
            Emitter.AddKey(key);
            key.KeyDown = false;
            Emitter.AddKey(key);
            std::erase(keysDown_, code);
            return;
        }
        if (words[1] == "down") {
            key.KeyDown = true;
            Emitter.AddKey(key);
            if (IsShiftVK(vk)) ShiftHeld = true;
            // Modifiers are not recorded, so they stay down after the macro; a key pressed down
            // twice is recorded once.
            if (!IsModifierVK(code) &&
                std::find(keysDown_.begin(), keysDown_.end(), code) == keysDown_.end()) {
                keysDown_.push_back(code);
            }
            return;
        }
        if (words[1] == "up") {
            key.KeyDown = false;
            Emitter.AddKey(key);
            if (IsShiftVK(vk)) ShiftHeld = false;
            std::erase(keysDown_, code);
            return;
        }
    }

    // A key name with any other second word also reaches here; no key name is a command, so it
    // does nothing.
    if (w1 == "run" || w1 == "runraw") {
        Run(words);
    } else if (w1 == "monitor") {
        if (words.size() < 2) return;
        if (words[1] == "right") {
            CursorToRightMonitor(Owner.Screen);
        } else if (words[1] == "left") {
            CursorToLeftMonitor(Owner.Screen);
        }
    } else if (w1 == "clearclipboardformat") {
        // Writing the text back leaves only the plain-text form on the clipboard.
        Owner.Clipboard.SetText(Owner.Clipboard.Text());
    } else if (w1 == "pause") {
        if (words.size() < 2) return;
        // A missing, non-numeric or negative length skips the pause; the batch goes out first so
        // keys typed before it arrive before the wait.
        const std::optional<int32_t> ms = ParseInteger(words[1]);
        if (!ms || *ms < 0) return;
        Emitter.Flush();
        if (!Pause(*ms)) stopped_ = true;
    } else {
        // "profile" and every unknown command do nothing.
        TypeDateTime(w1);
    }
}

// Never through a shell: the words become the program and its argument list as they are.
void TTandemicMacro::Run(const std::vector<std::string>& words) {
    Emitter.Flush();
    std::string program;
    std::vector<std::string> arguments;
    // Lowercased here since words[0] is as typed: {RUN x} and {RunRaw x} work too.
    if (AsciiLower(words[0]) == "runraw") {
        // The rest is one program text, a path with blanks in it.
        for (size_t i = 1; i < words.size(); ++i) {
            if (i > 1) program += ' ';
            program += UnquoteMacroWord(words[i]);
        }
    } else if (words.size() > 1) {
        program = UnquoteMacroWord(words[1]);
        for (size_t i = 2; i < words.size(); ++i) arguments.push_back(UnquoteMacroWord(words[i]));
    }
    // Nothing starts when no program word was given or it held only empty quotes.
    if (program.empty()) return;
    Owner.Launcher.StartWithArguments(program, arguments);
}

bool TTandemicMacro::Pause(int64_t ms) {
    if (Owner.Sleep) return Owner.Sleep(ms);
    // The clock's sleep cannot ask the macro to stop, so this path always goes on.
    Owner.Clock.SleepMs(ms);
    return true;
}

void TTandemicMacro::TypeDateTime(std::string_view command) {
    const TLocalDateTime& t = StartTime;
    const TMacroLocale& names = Owner.Locale;
    // Hour 0 becomes 12 and 13 through 23 become 1 through 11: hour 15 types 3 with {h}.
    const int hour12 = t.Hour > 12 ? t.Hour - 12 : (t.Hour == 0 ? 12 : t.Hour);
    // The name commands index the arrays only when these hold; the numeric commands type the
    // fields whatever their values.
    const bool monthKnown = t.Month >= 1 && t.Month <= 12;
    const bool dayKnown = t.DayOfWeek >= 0 && t.DayOfWeek <= 6;

    std::string text;
    if (command == "d") {
        text = Number(t.Day, 1);
    } else if (command == "dd") {
        text = Number(t.Day, 2);
    } else if (command == "dth") {
        text = Number(t.Day, 1) + OrdinalSuffix(t.Day);
    } else if (command == "dname") {
        if (dayKnown) text = names.LongDayNames[t.DayOfWeek];
    } else if (command == "dabbr") {
        if (dayKnown) text = names.ShortDayNames[t.DayOfWeek];
    } else if (command == "y" || command == "yy") {
        // Both give the last two digits: a year ending in 7 types 07.
        text = Number(t.Year % 100, 2);
    } else if (command == "yyyy") {
        text = Number(t.Year, 4);
    } else if (command == "m") {
        text = Number(t.Month, 1);
    } else if (command == "mm") {
        text = Number(t.Month, 2);
    } else if (command == "mname") {
        if (monthKnown) text = names.LongMonthNames[t.Month - 1];
    } else if (command == "mabbr") {
        if (monthKnown) text = names.ShortMonthNames[t.Month - 1];
    } else if (command == "h") {
        text = Number(hour12, 1);
    } else if (command == "hh") {
        text = Number(hour12, 2);
    } else if (command == "h24") {
        text = Number(t.Hour, 1);
    } else if (command == "hh24") {
        text = Number(t.Hour, 2);
    } else if (command == "n") {
        text = Number(t.Minute, 1);
    } else if (command == "nn") {
        text = Number(t.Minute, 2);
    } else if (command == "s") {
        text = Number(t.Second, 1);
    } else if (command == "ss") {
        text = Number(t.Second, 2);
    } else if (command == "ampm") {
        text = t.Hour > 11 ? names.TimePMString : names.TimeAMString;
    }
    // An unknown command, or a name command whose field is out of range, types nothing.
    if (!text.empty()) TypeText(text);
}

void TTandemicMacro::TypeText(std::string_view text) {
    // Only the date and time commands come through here; plain macro text goes straight to AddText
    // and is not upper-cased.
    if (!ShiftHeld) {
        Emitter.AddText(text);
        return;
    }
    Emitter.AddText(AsciiUpper(text));
}

int32_t TTandemicMacro::KeyNameToVK(std::string_view name) {
    if (const std::optional<int32_t> number = ParseInteger(name)) return *number;
    for (const TNamedKey& key : kNamedKeys) {
        if (key.Name == name) return key.VirtualKey;
    }
    // Function keys f1 to f24 map to 112 to 135 (f5 is 116); signs and leading zeros are refused,
    // so f05, f+5 and f0 are not keys.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
        const std::optional<int32_t> n = ParseInteger(name.substr(1));
        if (n && *n >= 1 && *n <= 24 && name[1] != '+' && name[1] != '-' && name[1] != '0') {
            return 111 + *n;
        }
    }
    return -1;
}

void TTandemicMacro::ReleaseKeysLeftDown() {
    for (const uint16_t vk : keysDown_) {
        TKeyHookEvent key;
        key.VirtualKey = vk;
        key.KeyDown = false;
        // One failing release is logged and the rest are still queued.
        try {
            Emitter.AddKey(key);
        } catch (const std::exception& e) {
            Log(std::string("macro output failed: ") + e.what());
        }
    }
    keysDown_.clear();
}

void TTandemicMacro::Log(const std::string& line) const {
    if (!Owner.OnLog) return;
    try {
        Owner.OnLog(line);
    } catch (...) {
        // A failing log must not end the macro.
    }
}

}  // namespace tandemic
