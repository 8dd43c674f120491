#pragma once

// The macro language: plain text is typed on the keyboard layout, commands between braces press
// keys, start programs, wait, move the pointer to another monitor or type the date and time.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "IClipboard.h"
#include "IClock.h"
#include "ILauncher.h"
#include "IScreen.h"
#include "LogEvent.h"
#include "classeventemitter.h"

namespace tandemic {

// The names the date and time commands type.
struct TMacroLocale {
    std::array<std::string, 12> ShortMonthNames;  // January first
    std::array<std::string, 12> LongMonthNames;
    std::array<std::string, 7> ShortDayNames;  // Sunday first
    std::array<std::string, 7> LongDayNames;
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";

    static TMacroLocale English();
    // The user's locale (LC_TIME), read once; English where it gives no usable name.
    static const TMacroLocale& System();
};

// What a macro reaches outside its emitter; none of it is owned.
struct TMacroServices {
    IScreen& Screen;
    ILauncher& Launcher;
    IClipboard& Clipboard;
    IClock& Clock;
    const TMacroLocale& Locale;
    // Waits for a pause; false when the program is ending and the macro must stop. Empty:
    // the clock's sleep.
    std::function<bool(int64_t ms)> Sleep;
    TLogEvent OnLog;
};

// Plays one macro text through an emitter, then is thrown away.
class TTandemicMacro {
public:
    TTandemicMacro(TMacroServices& owner, TEventEmitter& emitter);

    // Never throws: a command that fails is logged and the text goes on.
    void Play(std::string_view text);
    // One command: the text between the braces, trimmed.
    void ExecuteToken(std::string_view token);
    // Queues the text, upper-cased (ASCII letters) while a Shift key is held.
    void TypeText(std::string_view text);

    // A key name or a decimal number; -1 when the name is not a key.
    static int32_t KeyNameToVK(std::string_view name);
    static bool IsShiftVK(int32_t vk) { return vk == 160 || vk == 161; }

    TMacroServices& Owner;
    TEventEmitter& Emitter;
    TLocalDateTime StartTime;
    bool ShiftHeld = false;

private:
    void Log(const std::string& line) const;
    void RunToken(std::string_view token);
    void Run(const std::vector<std::string>& words);
    bool Pause(int64_t ms);
    void TypeDateTime(std::string_view command);
    void ReleaseKeysLeftDown();

    // Keys other than modifiers pressed by a "down" command and not yet released.
    std::vector<uint16_t> keysDown_;
    bool stopped_ = false;
};

// The words of a command: blanks and line breaks separate them; a part in single or double
// quotes is not split and keeps its quotes.
std::vector<std::string> SplitMacroWords(std::string_view text);
// A word of a "run" command as the program receives it: the quotes of quoted parts removed.
std::string UnquoteMacroWord(std::string_view word);

}  // namespace tandemic
