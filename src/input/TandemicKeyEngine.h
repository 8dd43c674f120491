#pragma once

// The special-key engine of the model object: the per-virtual-key table of PC-side actions,
// the hook callback that carries them out, and the wiring of the model to the keyboard hook,
// the emitter and the raw mouse pipeline.

#include <cstdint>
#include <string>
#include <vector>

#include "ClassEventHook.h"
#include "ClassRawInput.h"
#include "ClassTandemic.h"
#include "IClipboard.h"
#include "IClock.h"
#include "IInputSink.h"
#include "IKeySource.h"
#include "IKeyboardLayout.h"
#include "KeyRoute.h"
#include "classeventemitter.h"

namespace tandemic {

// The highest virtual key the special-key table covers (F24).
inline constexpr int32_t kLastSpecialVirtualKey = 0x87;

// Refills KeyTable entries 1 to 135 from the layouts of the six layers (what
// TTandemic::RebuildKeyTable runs once the engine is attached).
void FillKeyTable(TTandemic& model);

// The keys HandleHookKey must decide: those with a PC-side action in KeyTable, or every key
// while the test-key or capture mode is on. Any other key it would pass unchanged; the model hears
// of those only while TellPassedKeys is set.
TKeyRoute MakeKeyRoute(const TTandemic& model);

// Empties the macro queue and returns its texts, oldest first. GUI thread only: the macro thread
// has it run there (IGuiDispatcher::InvokeAndWait), so the queue needs no lock.
std::vector<std::string> TakePendingActions(TTandemic& model);

// Ctrl+V as one unit, unmarked like a user's keys: pastes the clipboard that a macro key with
// the paste option filled.
void SendPasteKeys(IInputSink& sink);

// The platform services the engine works through.
struct TInputPlatformRefs {
    IKeySource& Keys;
    IInputSink& Sink;
    const IKeyboardLayout& Layout;
    IClipboard& Clipboard;
    const IClock& Clock;
};

// Owns the model object's keyboard hook, its emitter and the raw mouse pipeline, and wires them
// to the model: keys of the halves reach TTandemic::HandleHookKey (special keys, decided there)
// or TTandemic::HandlePassedKey (the others, passed on by the key source at once), raw mouse
// records reach TTandemic::HandleMouseInput, and the model's RebuildKeyTable fills the table and
// hands the key source the new route. Lives as long as the model; detaches itself when destroyed.
class TTandemicKeyEngine {
public:
    TTandemicKeyEngine(TTandemic& model, TRawInputCapture& rawInput,
                       const TInputPlatformRefs& platform);
    ~TTandemicKeyEngine();
    TTandemicKeyEngine(const TTandemicKeyEngine&) = delete;
    TTandemicKeyEngine& operator=(const TTandemicKeyEngine&) = delete;

    // Starts the raw mouse source (once); its records then go through the pipeline to the
    // mouse modes.
    void RegisterRawInput();
    // Takes the mice of the halves a mode is on for from the system, and gives the others back.
    void TakeMiceForModes();

    TEventHook Hook;
    TEventEmitter Emitter;
    TRawInputPipeline RawPipeline;

private:
    TTandemic& model_;
    TRawInputCapture& rawInput_;
    IKeySource& keys_;
};

}  // namespace tandemic
