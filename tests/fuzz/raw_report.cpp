// The raw report the developer tools send, typed as hex. What is accepted fits one report and
// reads back the same from its own hex text.

#include "DevToolsLogic.h"
#include "FuzzSupport.h"
#include "UtilsUnit.h"

using namespace tandemic;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto report = RawReportBytes(fuzz::AsText(data, size));
    if (!report) return 0;
    FUZZ_CHECK(report->size() <= 64);
    FUZZ_CHECK(RawReportBytes(BytesToHex(*report)) == report);
    return 0;
}
