// A PNG picture as the program decodes key faces, special keys and device pictures.

#include "FuzzSupport.h"
#include "RgbaImage.h"

using namespace tandemic;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = fuzz::WriteScratchFile("picture.png", fuzz::AsText(data, size));
    const auto image = DecodePngFile(file);
    if (!image) return 0;
    FUZZ_CHECK(image->Width > 0 && image->Height > 0);
    FUZZ_CHECK(image->Pixels.size() == size_t(image->Width) * size_t(image->Height) * 4);
    return 0;
}
