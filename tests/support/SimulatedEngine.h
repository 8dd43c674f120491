#pragma once

// The model wired to the simulated input platform through the special-key engine, as the main
// window wires it to the real one.

#include "ClassRawInput.h"
#include "ClassTandemic.h"
#include "SimulatedInputPlatform.h"
#include "TandemicKeyEngine.h"

namespace tandemic {

struct TSimulatedEngine {
    TSimulatedInputPlatform platform;
    TTandemic model;
    TRawInputCapture rawInput{&platform.Mice};
    TTandemicKeyEngine engine{model, rawInput,
                              TInputPlatformRefs{platform.Keys, platform.Sink, platform.Layout,
                                                 platform.Clipboard, platform.Clock}};
};

}  // namespace tandemic
