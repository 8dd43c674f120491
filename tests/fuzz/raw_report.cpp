// The raw report the developer tools send, typed as hex. The bytes must be the typed digit
// pairs, read here by a reader of their own: blanks and line breaks between them ignored, at
// most one 64-byte report, anything else refused.

#include <optional>
#include <string>

#include "DevToolsLogic.h"
#include "FuzzSupport.h"
#include "UtilsUnit.h"

using namespace tandemic;

namespace {

std::optional<std::string> TypedBytes(std::string_view text) {
    std::string bytes;
    int high = -1;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        const int value = fuzz::HexDigitValue(c);
        if (value < 0) return std::nullopt;
        if (high < 0) {
            high = value;
        } else {
            bytes += static_cast<char>(high * 16 + value);
            high = -1;
        }
    }
    if (high >= 0 || bytes.size() > 64) return std::nullopt;
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::AsText(data, size);
    const auto report = RawReportBytes(text);
    FUZZ_CHECK(report == TypedBytes(text));
    if (report) FUZZ_CHECK(RawReportBytes(BytesToHex(*report)) == report);
    return 0;
}
