// Events of a half's input node, as the Linux backend feeds them to the translator, and the raw
// mouse records it makes, through the raw-input pipeline, the mouse modes and the virtual
// pointer. The input is a few settings, then events of 7 bytes (type, code, value).
// Whatever the device sends, motion and wheel never come out in the other direction.

#include <linux/input.h>

#include "ClassRawInput.h"
#include "ClassTandemic.h"
#include "EvdevTranslator.h"
#include "FuzzSupport.h"
#include "SimulatedInputPlatform.h"
#include "classeventemitter.h"

using namespace tandemic;

namespace {

int Sign(int64_t v) { return (v > 0) - (v < 0); }

class FixedClock : public IClock {
public:
    int64_t TickMs() const override { return 1000; }
    TLocalDateTime LocalNow() const override { return {}; }
    void SleepMs(int64_t) override {}
};

// Checks every record against the exact motion of its frame, then hands it on as the main
// window does.
class Checker : public TEvdevTranslator::Output {
public:
    Checker(TRawInputPipeline& pipeline, TSimulatedInputSink& sink, bool pointerOnly)
        : pipeline_(pipeline), sink_(sink), pointerOnly_(pointerOnly) {}

    int64_t SumX = 0, SumY = 0, SumWheel = 0;

    void Key(uint16_t, int32_t, const TKeyHookEvent&) override {}
    void ForwardPointer(std::span<const input_event> frame) override {
        FUZZ_CHECK(!frame.empty() && frame.back().type == EV_SYN);
    }
    void Mouse(const TRawMouseRecord& record) override {
        if (record.ButtonFlags == 0) {
            FUZZ_CHECK(Sign(record.LastX) == Sign(SumX) && Sign(record.LastY) == Sign(SumY));
        } else if (record.ButtonFlags == kRawWheel) {
            const auto data = static_cast<int16_t>(record.ButtonData);
            FUZZ_CHECK(Sign(data) == Sign(SumWheel));
        }
        const size_t before = sink_.Mouse().size();
        pipeline_.HandleRawInput(record);
        const auto after = sink_.Mouse();
        // Without a mouse mode a taken half's record is replayed: a move never goes the other
        // way.
        if (pointerOnly_ && record.ButtonFlags == 0 && after.size() > before) {
            const TSimulatedMouseAction& move = after.back();
            FUZZ_CHECK(move.What == TSimulatedMouseAction::Move);
            FUZZ_CHECK(Sign(move.DX) * Sign(record.LastX) >= 0);
            FUZZ_CHECK(Sign(move.DY) * Sign(record.LastY) >= 0);
        }
    }

private:
    TRawInputPipeline& pipeline_;
    TSimulatedInputSink& sink_;
    bool pointerOnly_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    const uint8_t flags = in.Byte();
    const uint8_t modes = in.Byte();

    TSimulatedInputSink sink;
    const TSimulatedKeyboardLayout layout = TSimulatedKeyboardLayout::Us();
    TEventEmitter emitter(sink, layout);
    FixedClock clock;
    TSimulatedRawMouseSource source;
    source.SetDeviceName(7, "Tandemic Crest Left");
    TRawInputCapture capture(&source);
    capture.Mode = flags & 1;
    capture.Multiplier = in.Byte();  // tenths, 0 to 25.5 times
    capture.LeftDivisor = in.Byte();
    capture.Divisor = in.Byte();

    TTandemic tandemic;
    tandemic.Emitter = &emitter;
    tandemic.Clock = &clock;
    tandemic.RawInput = &capture;
    tandemic.MouseFilterEnabled = modes & 1;
    tandemic.MouseFilterMode = (modes >> 1) & 7;
    tandemic.ArrowMode = modes & 0x10;
    tandemic.ActionsMode = modes & 0x20;
    tandemic.ScrollMode = modes & 0x40;
    tandemic.MouseActions = {"up", "down", "left", "right"};
    tandemic.Threshold = in.Byte();
    TRawInputPipeline pipeline(capture, emitter, clock);
    pipeline.HandleMouseInput = [&](const TMouseInputEvent& e) {
        return tandemic.HandleMouseInput(e);
    };
    const bool pointerOnly = (modes & 0x71) == 0 && capture.Multiplier >= 0;

    TModifierState modifiers;
    TEvdevTranslator::Options options;
    options.DeviceHandle = 7;
    options.Keys = flags & 2;
    options.Mouse = true;
    options.ForwardPointer = flags & 4;
    // A half taken for a mode: what the modes leave is replayed.
    options.Exclusive = flags & 8;
    TEvdevTranslator translator(options, modifiers);
    Checker checker(pipeline, sink, pointerOnly);

    static constexpr uint16_t kTypes[] = {EV_SYN, EV_KEY, EV_REL, EV_ABS, EV_MSC, EV_LED};
    while (!in.Empty()) {
        input_event event{};
        const uint8_t type = in.Byte();
        event.type = kTypes[type % std::size(kTypes)];
        // Mostly the codes a mouse sends; any code now and then.
        const uint16_t code = in.U16();
        event.code = (type & 0x80) ? code : code % 16;
        if (event.type == EV_KEY && !(type & 0x80)) event.code = BTN_LEFT + code % 8;
        event.value = in.I32();
        if (event.type == EV_REL) {
            if (event.code == REL_X) checker.SumX += event.value;
            if (event.code == REL_Y) checker.SumY += event.value;
            if (event.code == REL_WHEEL) checker.SumWheel += event.value;
        }
        translator.Feed(event, checker);
        if (event.type == EV_SYN && (event.code == SYN_REPORT || event.code == SYN_DROPPED)) {
            checker.SumX = checker.SumY = checker.SumWheel = 0;
        }
    }
    translator.ReleaseModifiers();
    FUZZ_CHECK(modifiers.AltDown == 0 && modifiers.CtrlDown == 0);
    return 0;
}
