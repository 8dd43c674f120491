/*
 * Tests for TEventEmitter, which turns key events and UTF-8 text into records for an input sink.
 * Text becomes strokes that a keyboard layout chooses, and those strokes are wrapped in the
 * modifiers the layout names. Queued records stay in one batch until Flush is called or the batch
 * is full. SendKey, SendWheel and PlayMouseEvent skip the batch and go straight to the sink. Every
 * test compares what the simulated sink received with sequences built from Typed and Join, and
 * characters that cannot be typed are checked through the OnLog lines.
 */
#include <gtest/gtest.h>

#include "SimulatedInputPlatform.h"
#include "classeventemitter.h"

using namespace tandemic;

namespace {

using Keys = std::vector<TKeyInput>;
using Mouse = TSimulatedMouseAction;

// A plain press carries no flags; only key-up and the extended flag set bits, so kExtUp is both
// ORed together.
constexpr uint32_t kDown = 0;
constexpr uint32_t kUp = kKeyEventKeyUp;
constexpr uint32_t kExtDown = kKeyEventExtendedKey;
constexpr uint32_t kExtUp = kKeyEventExtendedKey | kKeyEventKeyUp;

// Only the key code and the direction are set; every other hook field keeps its default, so AddKey
// must decide the flags on its own.
TKeyHookEvent Key(int32_t vk, bool down) {
    TKeyHookEvent e;
    e.VirtualKey = vk;
    e.KeyDown = down;
    return e;
}

// Strokes of one character typed with the given modifiers.
Keys Typed(uint16_t vk, bool shift = false, bool altGr = false) {
    // Modifiers nest around the key: AltGr goes down first, as an extended right-hand key, then
    // Shift, and they are released in reverse. For example, Typed(0x41, true) gives Shift down,
    // 0x41 down, 0x41 up, Shift up.
    Keys k;
    if (altGr) k.push_back({0xA5, kExtDown});
    if (shift) k.push_back({0x10, kDown});
    k.push_back({vk, kDown});
    k.push_back({vk, kUp});
    if (shift) k.push_back({0x10, kUp});
    if (altGr) k.push_back({0xA5, kExtUp});
    return k;
}

// Concatenates the parts in the order given, so the expected records keep the order in which
// characters were typed.
Keys Join(std::initializer_list<Keys> parts) {
    Keys all;
    for (const Keys& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// One sink serves every emitter in a test and keeps all it receives, so table loops call
// sink.Clear() before each case.
class EmitterTest : public ::testing::Test {
protected:
    TSimulatedInputSink sink;
    TSimulatedKeyboardLayout us = TSimulatedKeyboardLayout::Us();
    TSimulatedKeyboardLayout german = TSimulatedKeyboardLayout::German();
    std::vector<std::string> log;

    // OnLog captures the fixture and not the emitter, so the returned copy still logs into this
    // fixture's log vector.
    TEventEmitter Emitter(const IKeyboardLayout& layout) {
        TEventEmitter e(sink, layout);
        e.OnLog = [this](const std::string& line) { log.push_back(line); };
        return e;
    }
};

}  // namespace

TEST_F(EmitterTest, AddKeyMarksOnlyTheNavigationKeysExtended) {
    struct Case {
        int32_t vk;
        uint32_t down, up;
    } cases[] = {{0x41, kDown, kUp},       {0x20, kDown, kUp},       {0x21, kExtDown, kExtUp},
                 {0x25, kExtDown, kExtUp}, {0x28, kExtDown, kExtUp}, {0x29, kDown, kUp},
                 {0x2E, kDown, kUp}};
    for (const Case& c : cases) {
        sink.Clear();
        TEventEmitter e = Emitter(us);
        e.AddKey(Key(c.vk, true));
        e.AddKey(Key(c.vk, false));
        EXPECT_TRUE(sink.Keys().empty());
        e.Flush();
        const auto vk = static_cast<uint16_t>(c.vk);
        EXPECT_EQ(sink.KeyBatches(), (std::vector<Keys>{{{vk, c.down}, {vk, c.up}}})) << c.vk;
    }
    // Only the low 16 bits of the code are sent.
    sink.Clear();
    TEventEmitter e = Emitter(us);
    // 0x10041 arrives at the sink as 0x41 down, because only the low 16 bits are kept.
    e.AddKey(Key(0x10041, true));
    e.Flush();
    EXPECT_EQ(sink.Keys(), (Keys{{0x41, kDown}}));
}

TEST_F(EmitterTest, AddTextTypesEachCharacterWithItsModifiers) {
    struct Case {
        const char* name;
        const IKeyboardLayout& layout;
        std::string text;
        Keys expected;
    } cases[] = {
        {"US aB", us, "aB", Join({Typed(0x41), Typed(0x42, true)})},
        {"US punctuation", us, "@ ~\r",
         Join({Typed(0x32, true), Typed(0x20), Typed(0xC0, true), Typed(0x0D)})},
        {"German letters on their key positions", german, "zyü",
         Join({Typed(0x59), Typed(0x5A), Typed(0xDB)})},
        {"German AltGr", german, "@€\\|",
         Join({Typed(0x51, false, true), Typed(0x45, false, true), Typed(0xBD, false, true),
               Typed(0xE2, false, true)})},
        {"German Shift", german, "°Ä", Join({Typed(0xC0, true), Typed(0xDE, true)})},
    };
    for (const Case& c : cases) {
        sink.Clear();
        TEventEmitter e = Emitter(c.layout);
        e.AddText(c.text);
        e.Flush();
        ASSERT_EQ(sink.KeyBatches().size(), 1u) << c.name;
        EXPECT_EQ(sink.Keys(), c.expected) << c.name;
    }
    EXPECT_TRUE(log.empty());
}

// This layout knows only U+2019 and asks for Shift and AltGr together. The expected order comes
// from Typed: AltGr is outermost, Shift is inside it.
TEST_F(EmitterTest, ShiftAndAltGrTogetherWrapTheKeyInOrder) {
    struct TLevel4 : IKeyboardLayout {
        std::optional<TKeyStroke> KeyForChar(char32_t ch) const override {
            if (ch != U'\u2019') return std::nullopt;
            return TKeyStroke{0x4E, kShiftStateShift | kShiftStateAltGr};
        }
    } layout;
    TEventEmitter e = Emitter(layout);
    e.AddText("\u2019");
    e.Flush();
    EXPECT_EQ(sink.Keys(), Typed(0x4E, true, true));
}

// The desktop applies its locks to what we type: the layout chooses the keys for the locks the
// keyboard shows, and whatever modifier keys it names are held around the key in its order.
TEST_F(EmitterTest, TextIsTypedForTheLocksOfTheKeyboard) {
    // KeyForChar answers nothing, so every record this test expects comes from ChordsForChar and
    // the modifier list it returns.
    struct TRecording : IKeyboardLayout {
        std::optional<TKeyStroke> KeyForChar(char32_t) const override { return std::nullopt; }
        std::vector<TKeyChord> ChordsForChar(char32_t ch, TKeyLocks locks) const override {
            // Every query is recorded, together with the locks it was given; the field is mutable
            // because ChordsForChar is const.
            asked.push_back(locks);
            // An 'A' needs no Shift while Caps Lock is on; '|' takes Shift, then the level-3
            // key beside Enter.
            if (ch == U'A')
                return {
                    {0x41, locks.CapsLock ? std::vector<uint8_t>{} : std::vector<uint8_t>{0x10}}};
            // The modifiers are pressed in the order they are listed (0x10, then 0xDC) and
            // released in reverse around 0x4A, the same in both lock cases.
            if (ch == U'|') return {{0x4A, {0x10, 0xDC}}};
            return {};
        }
        mutable std::vector<TKeyLocks> asked;
    } layout;
    // With no locks, 'A' needs Shift. With Caps Lock on ({true, false}), the layout drops Shift
    // and 'A' is typed as a bare 0x41.
    struct Case {
        TKeyLocks locks;
        Keys expected;
    } cases[] = {
        {{},
         Join({Typed(0x41, true),
               {{0x10, kDown},
                {0xDC, kDown},
                {0x4A, kDown},
                {0x4A, kUp},
                {0xDC, kUp},
                {0x10, kUp}}})},
        {{true, false},
         Join({Typed(0x41),
               {{0x10, kDown},
                {0xDC, kDown},
                {0x4A, kDown},
                {0x4A, kUp},
                {0xDC, kUp},
                {0x10, kUp}}})},
    };
    for (const Case& c : cases) {
        sink.Clear();
        sink.SetLocks(c.locks);
        layout.asked.clear();
        TEventEmitter e = Emitter(layout);
        e.AddText("A|");
        e.Flush();
        EXPECT_EQ(sink.Keys(), c.expected) << c.locks.CapsLock;
        EXPECT_EQ(layout.asked, (std::vector<TKeyLocks>{c.locks, c.locks}));
    }
}

// Bytes that cannot be typed are skipped while the letters around them still come out in order. é
// decodes but has no US key, so its code point is logged. The lone and truncated bytes turn into
// three U+FFFD entries between them, and U+FFFD cannot be typed either.
TEST_F(EmitterTest, CharactersTheLayoutCannotProduceAreSkippedAndLogged) {
    TEventEmitter e = Emitter(us);
    // é (2 bytes), a lone continuation byte, a truncated 3-byte sequence at the end.
    e.AddText(
        "a\xC3\xA9"
        "b\x80"
        "c\xE2\x82");
    e.Flush();
    EXPECT_EQ(sink.Keys(), Join({Typed(0x41), Typed(0x42), Typed(0x43)}));
    EXPECT_EQ(log, (std::vector<std::string>{"Cannot type U+00E9 on this keyboard layout",
                                             "Cannot type U+FFFD on this keyboard layout",
                                             "Cannot type U+FFFD on this keyboard layout",
                                             "Cannot type U+FFFD on this keyboard layout"}));
}

TEST_F(EmitterTest, AFullBatchIsSentFirstAndOrderIsKept) {
    TEventEmitter e = Emitter(us);
    Keys expected;
    // The letters alternate between down and up over A to Z, so every record can be told apart
    // when the order is compared.
    for (int i = 0; i < TEventEmitter::kCapacity + 5; ++i) {
        const bool down = i % 2 == 0;
        e.AddKey(Key(0x41 + i % 26, down));
        expected.push_back({static_cast<uint16_t>(0x41 + i % 26), down ? kDown : kUp});
    }
    // Adding the record after kCapacity sent the full batch by itself, with no Flush called, and
    // left the 5 extra records queued.
    ASSERT_EQ(sink.KeyBatches().size(), 1u);
    EXPECT_EQ(sink.KeyBatches()[0].size(), static_cast<size_t>(TEventEmitter::kCapacity));
    EXPECT_EQ(e.Count(), 5);
    e.Flush();
    EXPECT_EQ(sink.Keys(), expected);
}

// Each Shift-wrapped 'A' takes 4 records. 256 characters make 1024 records in the first batch, and
// the other 44 make 44 × 4 = 176 in the second.
TEST_F(EmitterTest, ALongTextNeverSplitsACharactersStrokes) {
    TEventEmitter e = Emitter(us);
    // 4 strokes per character: 256 characters fill 1024 slots, the 257th does not fit.
    const std::string text(300, 'A');
    e.AddText(text);
    e.Flush();
    const auto batches = sink.KeyBatches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].size(), 1024u);
    EXPECT_EQ(batches[1].size(), 176u);
    Keys expected;
    for (int i = 0; i < 300; ++i) expected = Join({expected, Typed(0x41, true)});
    EXPECT_EQ(sink.Keys(), expected);
}

TEST_F(EmitterTest, FlushSendsNothingWhenEmptyAndClearsTheBatch) {
    TEventEmitter e = Emitter(us);
    e.Flush();
    EXPECT_TRUE(sink.KeyBatches().empty());
    e.AddText("a");
    e.Flush();
    EXPECT_EQ(e.Count(), 0);
    EXPECT_EQ(e.Input(0), TKeyInput{});
    e.Flush();
    EXPECT_EQ(sink.KeyBatches().size(), 1u);
}

// The two immediate keys arrive as batches of one record each, and the wheel arrives as a mouse
// action, while the queued 'a' press and release (2 records) stay unsent.
TEST_F(EmitterTest, ImmediateOutputBypassesTheBatch) {
    TEventEmitter e = Emitter(us);
    e.AddText("a");
    EXPECT_TRUE(e.SendKey(0x28, true));
    EXPECT_TRUE(e.SendKey(0x28, false));
    EXPECT_TRUE(e.SendWheel(-120));
    EXPECT_EQ(sink.KeyBatches(), (std::vector<Keys>{{{0x28, kExtDown}}, {{0x28, kUp}}}));
    EXPECT_EQ(sink.Mouse(), (std::vector<Mouse>{Mouse::Turn(-120)}));
    EXPECT_EQ(e.Count(), 2);
}

// Kind selects the action: 0 moves, 1 to 6 press and release left, right and middle, 7 turns the
// wheel, and other kinds do nothing. Moves round halves to even: 0.4 becomes 0, so nothing is
// sent; 2.5 becomes 2, 3.5 becomes 4, and -2.5 becomes -2. A wheel delta of 0xFF88 is read as a
// signed 16-bit -120.
TEST_F(EmitterTest, PlayMouseEventReplaysEachKind) {
    const auto event = [](int32_t kind, float dx, float dy, int32_t wheel = 0) {
        TMouseInputEvent m;
        m.Kind = kind;
        m.DX = dx;
        m.DY = dy;
        m.WheelDelta = wheel;
        return m;
    };
    struct Case {
        TMouseInputEvent in;
        std::vector<Mouse> out;
    } cases[] = {
        {event(0, 0.4f, -0.4f), {}},
        {event(0, 2.5f, 0), {Mouse::MoveBy(2, 0)}},
        {event(0, 3.5f, -2.5f), {Mouse::MoveBy(4, -2)}},
        {event(0, -7, 12), {Mouse::MoveBy(-7, 12)}},
        {event(1, 5, 5), {Mouse::Press(TMouseButton::Left, true)}},
        {event(2, 0, 0), {Mouse::Press(TMouseButton::Left, false)}},
        {event(3, 0, 0), {Mouse::Press(TMouseButton::Right, true)}},
        {event(4, 0, 0), {Mouse::Press(TMouseButton::Right, false)}},
        {event(5, 0, 0), {Mouse::Press(TMouseButton::Middle, true)}},
        {event(6, 0, 0), {Mouse::Press(TMouseButton::Middle, false)}},
        {event(7, 3, 3, 120), {Mouse::Turn(120)}},
        {event(7, 0, 0, 0xFF88), {Mouse::Turn(-120)}},
        {event(8, 1, 1), {}},
        {event(-1, 1, 1), {}},
    };
    TEventEmitter e = Emitter(us);
    for (const Case& c : cases) {
        sink.Clear();
        e.PlayMouseEvent(c.in);
        EXPECT_EQ(sink.Mouse(), c.out) << c.in.Kind << " " << c.in.DX;
    }
    EXPECT_TRUE(sink.KeyBatches().empty());
}
