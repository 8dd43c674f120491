// An Intel HEX file as the developer tools extract the firmware image from it (lines split at
// line feeds, a carriage return before one dropped). Extracting twice gives the same result; a
// clean extraction is a whole image that the firmware update accepts.

#include "FirmwareImages.h"
#include "FuzzSupport.h"
#include "IntelHexUnit.h"

using namespace tandemic;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char separator = (data[0] & 1) ? ',' : '.';
    std::string_view text = fuzz::AsText(data + 1, size - 1);
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }

    const THexExtraction first = ExtractHexImage(lines, separator);
    const THexExtraction second = ExtractHexImage(lines, separator);
    FUZZ_CHECK(first.image == second.image);
    FUZZ_CHECK(first.recordLines == second.recordLines);
    FUZZ_CHECK(first.errors == second.errors);
    FUZZ_CHECK(first.image.size() == 2 * kHexImageBytes);
    if (first.ok()) {
        const auto image = DecodeFirmwareImage(first.image);
        FUZZ_CHECK(image && image->size() == kHexImageBytes);
    }
    return 0;
}
