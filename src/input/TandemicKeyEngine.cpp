#include "TandemicKeyEngine.h"

#include <array>
#include <utility>

#include "KeyCodeTables.h"
#include "TandemicActions.h"

namespace tandemic {

namespace {

constexpr int32_t kNoUsage = 255;
constexpr uint16_t kVkControl = 0x11;
constexpr uint16_t kVkV = 0x56;

// Special keys are looked for in this order of layers; the first definition found wins.
constexpr int32_t kLayerSearchOrder[] = {kLayerDefault, kLayerYellow, kLayerBlue,
                                         kLayerRed,     kLayerGreen,  kLayerOrange};

// The HID usage of a virtual key; kNoUsage for a code without one or outside the table.
int32_t UsageOf(int32_t vk) {
    if (vk < 0 || vk > 255) return kNoUsage;
    return VkToHid[static_cast<size_t>(vk)];
}

struct TSpeedPair {
    int32_t Divisor;
    int32_t LeftDivisor;
};

constexpr TSpeedPair kNeutralSpeed{1, 1};

// The divisors a mode switched on writes: the driving half slows down by its sensitivity.
TSpeedPair SpeedFor(int32_t device, int32_t sensitivity, bool scroll) {
    switch (device) {
        case 1:
            return {1, sensitivity};
        case 2:
            return {sensitivity, 1};
        default:
            return scroll ? TSpeedPair{sensitivity, sensitivity} : TSpeedPair{10, sensitivity};
    }
}

// Whose mice a mode key's mode drives: a half (1 left, 2 right), else every mouse.
uint8_t MiceOf(const TTandemicLayoutItem& item) {
    switch (item.intsetting2) {
        case 1:
            return kTakeLeftMouse;
        case 2:
            return kTakeRightMouse;
        default:
            return kTakeEveryMouse;
    }
}

}  // namespace

bool TTandemic::FindSpecialKey(int32_t vk, TTandemicLayoutItem& item) const {
    // A key without a HID usage is not one the halves can send.
    const int32_t usage = UsageOf(vk);
    if (usage == kNoUsage) return false;
    for (const int32_t layer : kLayerSearchOrder) {
        const TTandemicLayout* layout = LayoutForLayerUserFirst(layer);
        if (layout == nullptr) continue;
        for (const TTandemicLayoutItem& candidate : layout->Items) {
            if (IsMouseModeOrMacroAction(candidate.action) && candidate.keyCode == usage) {
                item = candidate;
                return true;
            }
        }
    }
    return false;
}

void FillKeyTable(TTandemic& model) {
    // One pass over the layers' definitions by usage gives the same first match per key as
    // FindSpecialKey does for each key alone.
    std::array<const TTandemicLayoutItem*, 256> byUsage{};
    for (const int32_t layer : kLayerSearchOrder) {
        const TTandemicLayout* layout = model.LayoutForLayerUserFirst(layer);
        if (layout == nullptr) continue;
        for (const TTandemicLayoutItem& item : layout->Items) {
            if (!IsMouseModeOrMacroAction(item.action)) continue;
            if (item.keyCode < 0 || item.keyCode >= kNoUsage) continue;
            const TTandemicLayoutItem*& slot = byUsage[static_cast<size_t>(item.keyCode)];
            if (slot == nullptr) slot = &item;
        }
    }
    for (int32_t vk = 1; vk <= kLastSpecialVirtualKey; ++vk) {
        TTandemicLayoutItem& entry = model.KeyTable[static_cast<size_t>(vk)];
        const int32_t usage = UsageOf(vk);
        const TTandemicLayoutItem* found =
            usage == kNoUsage ? nullptr : byUsage[static_cast<size_t>(usage)];
        if (found != nullptr) {
            entry = *found;
        } else {
            entry.action = kaKey;
        }
    }
    model.KeyRouteChanged();
}

TKeyRoute MakeKeyRoute(const TTandemic& model) {
    TKeyRoute route;
    route.AllKeys = model.TestKeyMode || model.CaptureKeyMode;
    route.TellPassed = model.TellPassedKeys;
    for (size_t vk = 1; vk < model.KeyTable.size(); ++vk) {
        const TTandemicLayoutItem& item = model.KeyTable[vk];
        route.Special[vk] = IsMouseModeOrMacroAction(item.action);
        if (route.Special[vk] && item.action != kaMacro) route.MiceTaken[vk] = MiceOf(item);
    }
    return route;
}

void TTandemic::QueueAction(const std::string& text) {
    if (text.empty()) return;
    PendingActions.push_back(text);
    if (OnActionQueued) OnActionQueued();
}

void TTandemic::InstallKeyboardHook() {
    const bool installed = Hook != nullptr && Hook->Install();
    Log(installed ? "Keyboard Hook Installed" : "Keyboard Hook Not Installed");
}

void TTandemic::RemoveKeyboardHook() {
    if (Hook != nullptr) Hook->Uninstall();
}

int32_t TTandemic::HandleHookKey(const TKeyHookEvent& hookEvent) {
    ++KeyEventCount;
    TKeyHookEvent event = hookEvent;
    const int32_t vk = event.VirtualKey;

    if (TestKeyMode) {
        TTandemicLayout* layout = Host ? FindLayout(Host->CurrentLayoutName()) : nullptr;
        const int32_t usage = UsageOf(vk);
        if (layout != nullptr && usage != kNoUsage) layout->SelectByKeyCode(usage);
        if (Host) Host->RedrawLayout();
        return kKeySwallow;
    }
    if (CaptureKeyMode) {
        // The captured key is a virtual key, not a key position: the selection stays as it is.
        CaptureKeyMode = false;
        KeyRouteChanged();
        event.Handled = 1;
        if (OnKeyCaptured) OnKeyCaptured(vk);
    }
    if (OnKeyEvent) OnKeyEvent(event);
    if (event.Handled == 1) return kKeySwallow;

    if (event.Generated) {
        Log(" generated " + std::to_string(vk));
        return kKeyPass;
    }
    if (vk < 1 || vk > 255) return kKeyPass;
    if (!IsMouseModeOrMacroAction(KeyTable[static_cast<size_t>(vk)].action)) return kKeyPass;
    const TTandemicLayoutItem item = KeyTable[static_cast<size_t>(vk)];

    Log("special key");
    Log("special key is " + ActionToName(item.action));

    const bool down = event.KeyDown;
    const int32_t n = item.intsetting1;
    const auto setSpeed = [this](TSpeedPair pair) {
        if (RawInput == nullptr) return;
        RawInput->Divisor = pair.Divisor;
        RawInput->LeftDivisor = pair.LeftDivisor;
    };
    // Every switch, of every mode, on and off: the halves' mice follow the modes at once.
    const auto modeChanged = [this] {
        if (Hook != nullptr) Hook->MouseModeChanged();
    };
    // A mode switched on starts its steps afresh: motion left over from an earlier one would
    // make its first step come early, or late.
    const auto switchOn = [this](bool& mode, bool on) {
        if (on && !mode) MoveAccumX = MoveAccumY = {};
        mode = on;
    };

    switch (item.action) {
        case kaMacro:
            if (!down) return kKeyPass;
            Log("macro is " + item.strsetting1);
            if (n == 0) {
                QueueAction(item.strsetting1);
                return kKeySwallow;
            }
            // Without a clipboard a paste would insert whatever it held before.
            if (Clipboard == nullptr) return kKeySwallow;
            Clipboard->SetText(item.strsetting1);
            return kKeySwallowAndPaste;

        case kaToggleArrowWithMouse:
        case kaShiftArrowWithMouse:
            if (!down) {
                if (item.action == kaToggleArrowWithMouse) return kKeyPass;
                setSpeed(kNeutralSpeed);
                ArrowMode = false;
                modeChanged();
                return kKeySwallow;
            }
            switchOn(ArrowMode, item.action == kaShiftArrowWithMouse ? true : !ArrowMode);
            Threshold = n;
            ModeThreshold[kArrowModeIndex] = n;
            ArrowDevice = item.intsetting2;
            Log("mouse sens is " + std::to_string(Threshold));
            modeChanged();
            setSpeed(ArrowMode ? SpeedFor(ArrowDevice, n, false) : kNeutralSpeed);
            return kKeySwallow;

        case kaToggleActionsWithMouse:
        case kaShiftActionsWithMouse:
            if (!down) {
                if (item.action == kaToggleActionsWithMouse) return kKeyPass;
                setSpeed(kNeutralSpeed);
                ActionsMode = false;
                modeChanged();
                return kKeySwallow;
            }
            switchOn(ActionsMode, item.action == kaShiftActionsWithMouse ? true : !ActionsMode);
            Threshold = n;
            ModeThreshold[kActionsModeIndex] = n;
            ActionsDevice = item.intsetting2;
            if (ActionsMode) {
                setSpeed(SpeedFor(ActionsDevice, n, false));
                MouseActions = {item.strsetting1, item.strsetting2, item.strsetting3,
                                item.strsetting4};
            } else {
                setSpeed(kNeutralSpeed);
            }
            modeChanged();
            return kKeySwallow;

        case kaToggleScrollWithMouse:
        case kaShiftScrollWithMouse:
            if (!down) {
                if (item.action == kaToggleScrollWithMouse) return kKeyPass;
                setSpeed(kNeutralSpeed);
                ScrollMode = false;
                modeChanged();
                return kKeySwallow;
            }
            switchOn(ScrollMode, item.action == kaShiftScrollWithMouse ? true : !ScrollMode);
            Threshold = n;
            ModeThreshold[kScrollModeIndex] = n;
            ScrollDevice = item.intsetting2;
            setSpeed(ScrollMode ? SpeedFor(ScrollDevice, n, true) : kNeutralSpeed);
            modeChanged();
            return kKeySwallow;

        default:
            return kKeyPass;
    }
}

void TTandemic::HandlePassedKey(const TKeyHookEvent& hookEvent) {
    ++KeyEventCount;
    TKeyHookEvent event = hookEvent;
    // The key has gone on: a handler's Handled no longer swallows it.
    if (OnKeyEvent) OnKeyEvent(event);
    if (event.Handled != 1 && event.Generated)
        Log(" generated " + std::to_string(event.VirtualKey));
}

std::vector<std::string> TakePendingActions(TTandemic& model) {
    return std::exchange(model.PendingActions, {});
}

void SendPasteKeys(IInputSink& sink) {
    const TKeyInput keys[] = {
        {kVkControl, 0},
        {kVkV, 0},
        {kVkV, kKeyEventKeyUp},
        {kVkControl, kKeyEventKeyUp},
    };
    sink.SendKeys(keys);
}

TTandemicKeyEngine::TTandemicKeyEngine(TTandemic& model, TRawInputCapture& rawInput,
                                       const TInputPlatformRefs& platform)
    : Hook(&platform.Keys),
      Emitter(platform.Sink, platform.Layout),
      RawPipeline(rawInput, Emitter, platform.Clock),
      model_(model),
      rawInput_(rawInput),
      keys_(platform.Keys) {
    const auto log = [&model](const std::string& line) { model.Log(line); };
    Hook.OnKey = [&model](const TKeyHookEvent& event) { return model.HandleHookKey(event); };
    Hook.OnKeyPassed = [&model](const TKeyHookEvent& event) { model.HandlePassedKey(event); };
    Hook.OnMouse = [&model](const TMouseInputEvent& event) {
        return model.HandleMouseInput(event);
    };
    Emitter.OnLog = log;
    RawPipeline.OnLog = log;
    RawPipeline.HandleMouseInput = Hook.OnMouse;
    Hook.OnMouseModeChanged = [this] { TakeMiceForModes(); };

    model.Hook = &Hook;
    model.Emitter = &Emitter;
    model.Clipboard = &platform.Clipboard;
    model.Clock = &platform.Clock;
    model.RawInput = &rawInput;
    model.OnRebuildKeyTable = [](TTandemic& m) { FillKeyTable(m); };
    model.OnKeyRouteChanged = [this](const TTandemic& m) {
        keys_.SetRoute(std::make_shared<const TKeyRoute>(MakeKeyRoute(m)));
        // Keys that went on untold still count.
        model_.KeyEventCount += keys_.TakeUntoldCount();
    };
    model.KeyRouteChanged();
}

TTandemicKeyEngine::~TTandemicKeyEngine() {
    // The source must not call into the pipeline once it is gone. The mice go before the
    // keys: the halves' nodes stay taken for the keys meanwhile, and none is opened again
    // just for the mice (as the keys stopping first would).
    if (rawInput_.Registered && rawInput_.Source() != nullptr) {
        rawInput_.Source()->SetExclusive(nullptr);
        rawInput_.Source()->Stop();
        rawInput_.Registered = false;
    }
    Hook.Uninstall();
    model_.OnRebuildKeyTable = nullptr;
    model_.OnKeyRouteChanged = nullptr;
    keys_.SetRoute(nullptr);
    model_.Hook = nullptr;
    model_.Emitter = nullptr;
    model_.Clipboard = nullptr;
    model_.Clock = nullptr;
    if (model_.RawInput == &rawInput_) model_.RawInput = nullptr;
}

void TTandemicKeyEngine::RegisterRawInput() {
    rawInput_.RegisterDevices(
        [this](const TRawMouseRecord& record) { RawPipeline.HandleRawInput(record); });
    TakeMiceForModes();
}

void TTandemicKeyEngine::TakeMiceForModes() {
    IRawMouseSource* source = rawInput_.Source();
    if (source == nullptr || !rawInput_.Registered) return;
    // Which halves a mode is on for (1 left, 2 right); any other device value means both.
    bool all = false;
    std::array<bool, 3> sides{};
    const auto want = [&](bool on, int32_t device) {
        if (!on) return;
        if (device == 1 || device == 2) {
            sides[static_cast<size_t>(device)] = true;
        } else {
            all = true;
        }
    };
    want(model_.ArrowMode, model_.ArrowDevice);
    want(model_.ActionsMode, model_.ActionsDevice);
    want(model_.ScrollMode, model_.ScrollDevice);
    if (!all && !sides[1] && !sides[2]) {
        source->SetExclusive(nullptr);
        return;
    }
    const int64_t left = rawInput_.LeftDevice;
    const int64_t right = rawInput_.RightDevice;
    // A half not seen yet, or plugged in again (a new device), is known by its name, as its
    // first record will make it known.
    source->SetExclusive([=](int64_t handle, const std::string& name) {
        if (all) return true;
        const int32_t half = handle == 0       ? 0
                             : handle == right ? 2
                             : handle == left  ? 1
                                               : HalfFromDeviceName(name);
        return half != 0 && sides[static_cast<size_t>(half)];
    });
}

}  // namespace tandemic
