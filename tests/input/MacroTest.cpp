/*
 * Tests for TTandemicMacro, which reads macro text and queues its plain characters on a
 * TEventEmitter. Tokens in braces produce key presses, date and time text, cursor moves between
 * monitors, program launches, pauses and a clipboard rewrite. TMacroServices gives the macro the
 * simulated screen, launcher, clipboard, clock, locale and log. Expected builds the reference
 * output by feeding Pieces through a separate emitter, so a test compares what the macro parsed,
 * not layout details. Some commands send the keys queued before them first, while monitor moves do
 * not.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <variant>

#include "MonitorMoves.h"
#include "SimulatedInputPlatform.h"
#include "classeventemitter.h"
#include "classtandemicmacros.h"

using namespace tandemic;

namespace {

using Keys = std::vector<TKeyInput>;

constexpr uint32_t kDown = 0;
constexpr uint32_t kUp = kKeyEventKeyUp;
constexpr uint32_t kExt = kKeyEventExtendedKey;

// What a macro should produce: text typed by the emitter or one key record.
struct Text {
    std::string Chars;
};
struct Key {
    int32_t Vk;
    bool Down;
};
using Piece = std::variant<Text, Key>;

// The platform simulation and the locale live for the whole test. Play builds a fresh emitter each
// time, but the clock and the clipboard keep their state across calls.
class MacroTest : public ::testing::Test {
protected:
    TSimulatedInputPlatform p;
    TMacroLocale locale = TMacroLocale::English();
    std::vector<std::string> log;
    // Sleep is left unset here, so pauses are waited out on the simulated clock. Tests that need
    // control over pauses assign services.Sleep.
    TMacroServices services{
        p.Screen, p.Launcher, p.Clipboard, p.Clock, locale, {}, [this](const std::string& line) {
            log.push_back(line);
        }};

    Keys Play(const std::string& text) { return PlayOn(p.Layout, text); }

    // The sink is cleared on every call, so each result holds only this macro's records. The Count
    // check shows that Play always leaves the emitter flushed.
    Keys PlayOn(const IKeyboardLayout& layout, const std::string& text) {
        p.Sink.Clear();
        TEventEmitter emitter(p.Sink, layout);
        TTandemicMacro macro(services, emitter);
        macro.Play(text);
        EXPECT_EQ(emitter.Count(), 0) << "everything is flushed at the end";
        return p.Sink.Keys();
    }

    // The records the pieces make, built with a separate emitter.
    static Keys Expected(const IKeyboardLayout& layout, std::initializer_list<Piece> pieces) {
        TSimulatedInputSink sink;
        TEventEmitter emitter(sink, layout);
        for (const Piece& piece : pieces) {
            if (const auto* text = std::get_if<Text>(&piece)) {
                emitter.AddText(text->Chars);
            } else {
                const Key& key = std::get<Key>(piece);
                TKeyHookEvent event;
                event.VirtualKey = key.Vk;
                event.KeyDown = key.Down;
                emitter.AddKey(event);
            }
        }
        emitter.Flush();
        return sink.Keys();
    }
    Keys Expected(std::initializer_list<Piece> pieces) const { return Expected(p.Layout, pieces); }
};

}  // namespace

TEST_F(MacroTest, HelloEnterIsOneBatchOfExactRecords) {
    // Capital H is wrapped in Shift, and the {enter} token is queued with the letters instead of
    // flushing, so everything arrives as one batch.
    Play("Hello{enter}");
    const Keys expected{{0x10, kDown}, {0x48, kDown}, {0x48, kUp},   {0x10, kUp},   {0x45, kDown},
                        {0x45, kUp},   {0x4C, kDown}, {0x4C, kUp},   {0x4C, kDown}, {0x4C, kUp},
                        {0x4F, kDown}, {0x4F, kUp},   {0x0D, kDown}, {0x0D, kUp}};
    EXPECT_EQ(p.Sink.KeyBatches(), std::vector<Keys>{expected});
}

TEST_F(MacroTest, TextsGiveTheExpectedKeys) {
    struct Case {
        std::string text;
        std::initializer_list<Piece> typed;
    };
    // A backslash escapes braces and backslashes, a trailing lone backslash and a stray } are
    // dropped, and CR LF becomes CR while a lone LF or an LF after a CR LF stays. Token names
    // ignore spaces and letter case, numbers are taken as codes (0 and negatives send nothing),
    // unknown or empty tokens are skipped, and an unclosed { drops the rest of the text. Inside
    // braces a backslash does not escape, so "{c\}" closes at the } as an unknown token. In
    // "a\r{enter}\nb" the LF after the token is dropped as well.
    const Case cases[] = {
        {"plain text 123", {Text{"plain text 123"}}},
        {"Shifted: A!?", {Text{"Shifted: A!?"}}},
        {"a\\{b\\}c", {Text{"a{b}c"}}},
        {"a\\\\b\\", {Text{"a\\b"}}},
        {"a}b", {Text{"ab"}}},
        {"one\r\ntwo\r\n", {Text{"one\rtwo\r"}}},
        {"lone\nfeed", {Text{"lone\nfeed"}}},
        {"\r\r\n", {Text{"\r\r"}}},
        {"a\r\n\nb", {Text{"a\r\nb"}}},
        {"a\r\n\n\r\nb", {Text{"a\r\n\rb"}}},
        {"a\r{enter}\nb", {Text{"a\r"}, Key{13, true}, Key{13, false}, Text{"b"}}},
        {"{enter}", {Key{13, true}, Key{13, false}}},
        {"{ ENTER }", {Key{13, true}, Key{13, false}}},
        {"{65}", {Key{65, true}, Key{65, false}}},
        {"{+65}", {Key{65, true}, Key{65, false}}},
        {"{0}{-5}", {}},
        {"{left}", {Key{37, true}, Key{37, false}}},
        {"{shift down}abc{shift up}", {Key{160, true}, Text{"abc"}, Key{160, false}}},
        {"{rshift down}x{rshift up}", {Key{161, true}, Text{"x"}, Key{161, false}}},
        {"{f13 down}{F13 up}{f24}",
         {Key{124, true}, Key{124, false}, Key{135, true}, Key{135, false}}},
        {"{f13 DOWN}{f25}{f0}", {}},
        {"a{no such key}b{profile x}c", {Text{"abc"}}},
        {"{ctrl down}{65 down}x{65 up}{ctrl up}",
         {Key{162, true}, Key{65, true}, Text{"x"}, Key{65, false}, Key{162, false}}},
        {"abc{def", {Text{"abc"}}},
        {"ab{c\\}d", {Text{"ab"}, Text{"d"}}},
        {"{{enter}", {}},
        {"x{}y", {Text{"xy"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Play(c.text), Expected(c.typed)) << c.text;
    }
}

TEST_F(MacroTest, NonAsciiAndAltGrTextOnTheGermanLayout) {
    const TSimulatedKeyboardLayout german = TSimulatedKeyboardLayout::German();
    // Non-ASCII text and a key token mix in order on the German layout.
    EXPECT_EQ(PlayOn(german, "zÄ{enter}€@ß"),
              Expected(german, {Text{"zÄ"}, Key{13, true}, Key{13, false}, Text{"€@ß"}}));
    // The euro sign is AltGr+E; the German z sits on the key Y.
    EXPECT_EQ(PlayOn(german, "€z"), (Keys{{0xA5, kExt},
                                          {0x45, kDown},
                                          {0x45, kUp},
                                          {0xA5, kExt | kUp},
                                          {0x59, kDown},
                                          {0x59, kUp}}));
}

// Non-modifier keys still held when the macro ends are released in the order they were pressed,
// and a key pressed twice is released once. A plain {65} releases the key itself, so nothing more
// is added. Keys held with ctrl, shift, alt or win stay down.
TEST_F(MacroTest, NonModifierKeysLeftDownAreReleasedAtTheEnd) {
    struct Case {
        std::string text;
        std::initializer_list<Piece> keys;
    };
    const Case cases[] = {
        {"{65 down}x", {Key{65, true}, Text{"x"}, Key{65, false}}},
        {"{65 down}{enter down}", {Key{65, true}, Key{13, true}, Key{65, false}, Key{13, false}}},
        {"{65 down}{65 down}", {Key{65, true}, Key{65, true}, Key{65, false}}},
        // Released by the macro itself: nothing more.
        {"{65 down}{65}", {Key{65, true}, Key{65, true}, Key{65, false}}},
        // Modifiers stay down.
        {"{ctrl down}{shift down}{alt down}{win down}",
         {Key{162, true}, Key{160, true}, Key{164, true}, Key{91, true}}},
        {"{ctrl down}{left down}", {Key{162, true}, Key{37, true}, Key{37, false}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Play(c.text), Expected(c.keys)) << c.text;
    }
}

// Only text made by a date token is upper-cased while {shift down} holds Shift; the literal "a" is
// typed as it stands. {shift} taps the key and does not count as holding it, so the {mabbr} after
// it keeps its case.
TEST_F(MacroTest, ShiftHeldUpperCasesDateTextsOnly) {
    p.Clock.SetLocalNow({2026, 1, 21, 10, 5, 0, 0, 3});
    EXPECT_EQ(Play("{shift down}{mname}a{shift up}{mabbr}"),
              Expected({Key{160, true}, Text{"JANUARY"}, Text{"a"}, Key{160, false}, Text{"Jan"}}));
    // A one-word Shift does not hold it.
    EXPECT_EQ(Play("{shift}{mabbr}"), Expected({Key{160, true}, Key{160, false}, Text{"Jan"}}));
}

TEST_F(MacroTest, DateAndTimeTokensUseTheStartTime) {
    struct Case {
        TLocalDateTime now;
        std::string token;
        std::string typed;
    };
    // Judging by its comment, the last field is the weekday: 3 goes with Wednesday here and 5 with
    // Friday below.
    const TLocalDateTime midnight{2026, 1, 21, 0, 5, 9, 0, 3};  // a Wednesday
    const TLocalDateTime afternoon{2007, 3, 2, 13, 45, 30, 0, 5};
    const TLocalDateTime noon{2026, 12, 3, 12, 0, 0, 0, 4};
    // At hour 0, h and hh give 12 while h24 gives 0. Both y and yy give two digits (07). dth adds
    // st, nd or rd. At 12:00, ampm gives PM. ampm and AMPM give the same result.
    const Case cases[] = {
        {midnight, "d", "21"},          {midnight, "dd", "21"},
        {midnight, "dth", "21st"},      {midnight, "dname", "Wednesday"},
        {midnight, "dabbr", "Wed"},     {midnight, "y", "26"},
        {midnight, "yy", "26"},         {midnight, "yyyy", "2026"},
        {midnight, "m", "1"},           {midnight, "mm", "01"},
        {midnight, "mname", "January"}, {midnight, "mabbr", "Jan"},
        {midnight, "h", "12"},          {midnight, "hh", "12"},
        {midnight, "h24", "0"},         {midnight, "hh24", "00"},
        {midnight, "n", "5"},           {midnight, "nn", "05"},
        {midnight, "s", "9"},           {midnight, "ss", "09"},
        {midnight, "ampm", "AM"},       {midnight, "AMPM", "AM"},
        {afternoon, "d", "2"},          {afternoon, "dd", "02"},
        {afternoon, "dth", "2nd"},      {afternoon, "y", "07"},
        {afternoon, "h", "1"},          {afternoon, "hh", "01"},
        {afternoon, "h24", "13"},       {afternoon, "ampm", "PM"},
        {afternoon, "dname", "Friday"}, {afternoon, "mname", "March"},
        {noon, "dth", "3rd"},           {noon, "h", "12"},
        {noon, "ampm", "PM"},           {noon, "mabbr", "Dec"},
    };
    for (const Case& c : cases) {
        p.Clock.SetLocalNow(c.now);
        EXPECT_EQ(Play("{" + c.token + "}"), Expected({Text{c.typed}})) << c.token;
    }

    // A pause does not move the time the text types.
    p.Clock.SetLocalNow(midnight);
    // The sleep moves the clock from minute 5 to 6, but the second {nn} still types 05, so every
    // date token uses the time taken when the macro starts.
    services.Sleep = [this](int64_t) {
        p.Clock.SetLocalNow({2026, 1, 21, 0, 6, 0, 0, 3});
        return true;
    };
    EXPECT_EQ(Play("{nn}{pause 60000}{nn}"), Expected({Text{"05"}, Text{"05"}}));
}

TEST_F(MacroTest, NamesComeFromTheLocale) {
    // The name arrays are indexed from zero: month 3 reads LongMonthNames[2] and weekday 5 reads
    // LongDayNames[5].
    locale.LongMonthNames[2] = "März";
    locale.LongDayNames[5] = "Freitag";
    locale.TimePMString = "nachm.";
    p.Clock.SetLocalNow({2007, 3, 2, 13, 45, 30, 0, 5});
    const TSimulatedKeyboardLayout german = TSimulatedKeyboardLayout::German();
    EXPECT_EQ(PlayOn(german, "{dname}, {d}. {mname} {ampm}"),
              Expected(german, {Text{"Freitag, 2. März nachm."}}));
}

TEST_F(MacroTest, SystemLocaleHasEveryName) {
    const TMacroLocale& names = TMacroLocale::System();
    for (const std::string& name : names.LongMonthNames) EXPECT_FALSE(name.empty());
    for (const std::string& name : names.ShortDayNames) EXPECT_FALSE(name.empty());
    EXPECT_FALSE(names.TimeAMString.empty());
    EXPECT_FALSE(names.TimePMString.empty());
}

// Each rectangle is the left and top corner followed by width and height, and a move lands at the
// centre of its target. For right, 1920 + 2560 / 2 = 3200 and 1440 / 2 = 720. The monitors are
// given out of order, so a neighbour is found by position, not by list position.
TEST_F(MacroTest, MonitorMovesAcrossThreeMonitors) {
    const TScreenRect left{-1280, 0, 1280, 1024};
    const TScreenRect middle{0, 0, 1920, 1080};
    const TScreenRect right{1920, 0, 2560, 1440};
    p.Screen.SetMonitors({middle, left, right});
    p.Screen.PlaceCursor({100, 100});
    EXPECT_EQ(CurrentMonitor(p.Screen), middle);

    struct Step {
        std::string token;
        TScreenPoint cursor;
    };
    const Step steps[] = {
        {"monitor right", {3200, 720}}, {"monitor right", {3200, 720}},
        {"MONITOR left", {960, 540}},   {"monitor left", {-640, 512}},
        {"monitor left", {-640, 512}},  {"monitor", {-640, 512}},
        {"monitor Left", {-640, 512}},  {"monitor up", {-640, 512}},
        {"monitor right", {960, 540}},
    };
    for (const Step& s : steps) {
        Play("{" + s.token + "}");
        EXPECT_EQ(p.Screen.CursorPos(), s.cursor) << s.token;
    }
    EXPECT_EQ(p.Screen.CursorMoves().size(), 6u);
}

TEST_F(MacroTest, MonitorStaysOnTheOnlyMonitor) {
    // On a single monitor, right and left both end at its centre. With no monitors, {monitor left}
    // makes no move, so the count stays at 2.
    p.Screen.SetMonitors({{0, 0, 1920, 1080}});
    p.Screen.PlaceCursor({10, 10});
    Play("{monitor right}");
    EXPECT_EQ(p.Screen.CursorPos(), (TScreenPoint{960, 540}));
    Play("{monitor left}");
    EXPECT_EQ(p.Screen.CursorPos(), (TScreenPoint{960, 540}));

    p.Screen.SetMonitors({});
    Play("{monitor left}");
    EXPECT_EQ(p.Screen.CursorMoves().size(), 2u);
}

// The cursor moves while "ab" is still queued (0 records sent). All 4 records arrive only when
// Play flushes at the end.
TEST_F(MacroTest, MonitorMovesBeforeQueuedKeysAreSent) {
    size_t keysAtMove = 99;
    struct RecordingScreen : TSimulatedScreen {
        std::function<void()> onMove;
        void SetCursorPos(TScreenPoint point) override {
            onMove();
            TSimulatedScreen::SetCursorPos(point);
        }
    } screen;
    screen.onMove = [&] { keysAtMove = p.Sink.Keys().size(); };
    TMacroServices local{screen, p.Launcher, p.Clipboard, p.Clock, locale, {}, {}};
    TEventEmitter emitter(p.Sink, p.Layout);
    TTandemicMacro macro(local, emitter);
    macro.Play("ab{monitor right}");
    EXPECT_EQ(keysAtMove, 0u);
    EXPECT_EQ(p.Sink.Keys().size(), 4u);
}

TEST_F(MacroTest, RunGivesProgramAndArgumentsWithoutAShell) {
    using Launch = TSimulatedLauncher::TArgumentLaunch;
    struct Case {
        std::string token;
        std::vector<Launch> launches;
    };
    // run splits its arguments into words and strips quotes, joining a quoted part to the text
    // next to it (x"y z" becomes xy z). A quote that is never closed runs to the end. runraw takes
    // the rest as one program string, with runs of spaces collapsed. Shell characters pass through
    // unchanged, an empty command launches nothing, and "running" is not read as run.
    const Case cases[] = {
        {"RUN notepad.exe readme.txt", {{"notepad.exe", {"readme.txt"}}}},
        {"run    gedit", {{"gedit", {}}}},
        {"runraw notepad.exe readme.txt", {{"notepad.exe readme.txt", {}}}},
        {"runraw   /opt/My   App/app", {{"/opt/My App/app", {}}}},
        {"run \"/opt/My App/app\" --open 'a b.txt' x\"y z\"",
         {{"/opt/My App/app", {"--open", "a b.txt", "xy z"}}}},
        {"run a 'it\"s' \"unclosed arg", {{"a", {"it\"s", "unclosed arg"}}}},
        // Nothing a shell would do happens.
        {"run sh -c $HOME;rm *|x `id` ~ >f",
         {{"sh", {"-c", "$HOME;rm", "*|x", "`id`", "~", ">f"}}}},
        {"run https://example.org/a?b=c&d", {{"https://example.org/a?b=c&d", {}}}},
        {"run", {}},
        {"runraw   ", {}},
        {"running x", {}},
    };
    for (const Case& c : cases) {
        TSimulatedLauncher launcher;
        TMacroServices local{p.Screen, launcher, p.Clipboard, p.Clock, locale, {}, {}};
        TEventEmitter emitter(p.Sink, p.Layout);
        TTandemicMacro(local, emitter).Play("{" + c.token + "}");
        EXPECT_EQ(launcher.StartedWithArguments(), c.launches) << c.token;
        EXPECT_TRUE(launcher.Started().empty()) << c.token;
    }
}

// The 4 records for "ab" were sent before the program started, and "c" came as a second batch, so
// run flushes the keys typed before it.
TEST_F(MacroTest, RunAndPauseSendTheKeysTypedBeforeThem) {
    struct OrderLauncher : TSimulatedLauncher {
        std::function<void()> onStart;
        bool StartWithArguments(const std::string& program,
                                const std::vector<std::string>& arguments) override {
            onStart();
            return TSimulatedLauncher::StartWithArguments(program, arguments);
        }
    } launcher;
    size_t keysAtStart = 0;
    launcher.onStart = [&] { keysAtStart = p.Sink.Keys().size(); };
    TMacroServices local{p.Screen, launcher, p.Clipboard, p.Clock, locale, {}, {}};
    TEventEmitter emitter(p.Sink, p.Layout);
    TTandemicMacro(local, emitter).Play("ab{run x}c");
    EXPECT_EQ(keysAtStart, 4u);
    EXPECT_EQ(p.Sink.KeyBatches().size(), 2u);
}

TEST_F(MacroTest, PauseWaitsOnTheClock) {
    Play("a{pause 250}b{pause 0}");
    EXPECT_EQ(p.Clock.Sleeps(), (std::vector<int64_t>{250, 0}));
    EXPECT_EQ(p.Clock.TickMs(), 250);
    EXPECT_EQ(p.Sink.KeyBatches(),
              (std::vector<Keys>{Expected({Text{"a"}}), Expected({Text{"b"}})}));

    for (const char* text : {"a{pause}b", "a{pause x}b", "a{pause -1}b", "a{pause 1.5}b"}) {
        Play(text);
        EXPECT_EQ(p.Sink.KeyBatches().size(), 1u) << text;
    }
    EXPECT_EQ(p.Clock.Sleeps().size(), 2u);
}

// A Sleep that returns false stops the macro: "b" is never typed, but key 65, still held, is
// released at the end.
TEST_F(MacroTest, AStoppedPauseEndsTheMacro) {
    services.Sleep = [](int64_t) { return false; };
    EXPECT_EQ(Play("{65 down}a{pause 5000}b"),
              Expected({Key{65, true}, Text{"a"}, Key{65, false}}));
}

TEST_F(MacroTest, ClearClipboardFormatWritesTheTextBack) {
    p.Clipboard.SetText("kept");
    Play("{clearclipboardformat}");
    EXPECT_EQ(p.Clipboard.Text(), "kept");
    EXPECT_EQ(p.Clipboard.Writes(), 2);
}

// An exception thrown by a command is logged with the token's text and its message, and the macro
// goes on, so "abc" is typed in full.
TEST_F(MacroTest, AFailingCommandIsLoggedAndTheMacroGoesOn) {
    struct ThrowingLauncher : TSimulatedLauncher {
        bool StartWithArguments(const std::string&, const std::vector<std::string>&) override {
            throw std::runtime_error("cannot fork");
        }
    } launcher;
    struct ThrowingClipboard : TSimulatedClipboard {
        std::string Text() const override { throw std::runtime_error("no clipboard"); }
    } clipboard;
    TMacroServices local{
        p.Screen, launcher, clipboard, p.Clock, locale, {}, [this](const std::string& line) {
            log.push_back(line);
        }};
    TEventEmitter emitter(p.Sink, p.Layout);
    TTandemicMacro(local, emitter).Play("a{run x}b{clearclipboardformat}c");
    EXPECT_EQ(p.Sink.Keys(), Expected({Text{"abc"}}));
    EXPECT_EQ(log, (std::vector<std::string>{"macro command {run x} failed: cannot fork",
                                             "macro command {clearclipboardformat} failed: "
                                             "no clipboard"}));
}

TEST(MacroWords, SplitOnBlanksAndLineBreaksKeepingQuotes) {
    // Spaces, CR and LF separate words, but a tab does not. Quote characters stay in the words,
    // and a quote that starts inside a word keeps the following space in that same word.
    EXPECT_EQ(SplitMacroWords("  a\tb  c\r\nd "), (std::vector<std::string>{"a\tb", "c", "d"}));
    EXPECT_EQ(SplitMacroWords("x \"a b\" 'c \" d' e\"f g"),
              (std::vector<std::string>{"x", "\"a b\"", "'c \" d'", "e\"f g"}));
    EXPECT_TRUE(SplitMacroWords(" \r\n ").empty());
}

TEST(MacroKeyNames, NamesAndNumbers) {
    struct Case {
        const char* name;
        int32_t vk;
    } cases[] = {
        {"shift", 160},     {"lshift", 160},  {"rshift", 161},  {"ctrl", 162}, {"rctrl", 163},
        {"alt", 164},       {"ralt", 165},    {"win", 91},      {"rwin", 92},  {"esc", 27},
        {"tab", 9},         {"capslock", 20}, {"f1", 112},      {"f24", 135},  {"printscreen", 44},
        {"insert", 45},     {"delete", 46},   {"left", 37},     {"up", 38},    {"right", 39},
        {"down", 40},       {"pageup", 33},   {"pagedown", 34}, {"end", 35},   {"home", 36},
        {"backspace", 8},   {"enter", 13},    {"65", 65},       {"-3", -3},    {"0", 0},
        {"Enter", -1},      {"f25", -1},      {"f01", -1},      {"a", -1},     {"", -1},
        {"99999999999", -1}};
    for (const Case& c : cases) EXPECT_EQ(TTandemicMacro::KeyNameToVK(c.name), c.vk) << c.name;
    // Only the side-specific codes 160 and 161 count as Shift, not the generic 16.
    EXPECT_TRUE(TTandemicMacro::IsShiftVK(160));
    EXPECT_TRUE(TTandemicMacro::IsShiftVK(161));
    EXPECT_FALSE(TTandemicMacro::IsShiftVK(16));
}
