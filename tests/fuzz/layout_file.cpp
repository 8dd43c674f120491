// A layout file ("*.tandemiclayout") as LoadFromFile reads it. A layout that loads is written
// and read back: the second load gives the same layout and the same text.

#include "ClassTandemicLayout.h"
#include "FuzzSupport.h"

using namespace tandemic;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TTandemicLayout layout;
    std::string message;
    const LayoutLoadResult result = layout.LoadFromJsonText(
        fuzz::AsText(data, size), [&](const std::string& m) { message = m; });
    FUZZ_CHECK(message.empty() == (result != LayoutLoadResult::NewerVersion));
    if (result != LayoutLoadResult::Loaded) {
        // A refused file leaves the definitions as they were.
        FUZZ_CHECK(layout.Items == TTandemicLayout().Items);
        return 0;
    }

    const std::string text = layout.ToJsonText();
    TTandemicLayout again;
    FUZZ_CHECK(again.LoadFromJsonText(text) == LayoutLoadResult::Loaded);
    FUZZ_CHECK(again.Items == layout.Items);
    FUZZ_CHECK(again.name == layout.name);
    FUZZ_CHECK(again.keySet == layout.keySet);
    FUZZ_CHECK(again.deviceType == layout.deviceType);
    FUZZ_CHECK(again.ToJsonText() == text);
    return 0;
}
