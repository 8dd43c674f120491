// A firmware image file ("firmware/<version>.txt") as the firmware update lists and decodes it:
// the first field is the version the file is named by, the rest its text. A decoded image is
// the whole flash and decodes the same from its own hex text.

#include <filesystem>

#include "FirmwareImages.h"
#include "FuzzSupport.h"
#include "UtilsUnit.h"

using namespace tandemic;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    const std::string version(in.Field());
    const std::string_view text = in.Rest();

    const auto decoded = DecodeFirmwareImage(text);
    if (decoded) {
        FUZZ_CHECK(decoded->size() == kFirmwareImageSize);
        FUZZ_CHECK(DecodeFirmwareImage(BytesToHex(*decoded)) == decoded);
    }

    if (version.empty() || version.size() > 100 || version.find('/') != std::string::npos) {
        return 0;
    }
    const std::filesystem::path folder = fuzz::ScratchFolder() / "firmware";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    // Another version beside it, unless the input names that one.
    fuzz::WriteScratchFile("firmware/1.1.txt", "");
    fuzz::WriteScratchFile("firmware/" + version + ".txt", text);
    const TFirmwareImageList list = LoadFirmwareImages(folder.string());
    FUZZ_CHECK(list.Images.size() + list.LeftOut.size() <= 2);
    bool listed = false;
    for (const TFirmwareImage& image : list.Images) {
        FUZZ_CHECK(DecodeFirmwareImage(image.Hex).has_value());
        if (image.Version == version) {
            listed = true;
            FUZZ_CHECK(DecodeFirmwareImage(image.Hex) == decoded);
        }
    }
    // Only what decodes is offered, and what is not offered is told.
    if (version.find('\0') == std::string::npos &&
        std::filesystem::is_regular_file(folder / (version + ".txt"), ec)) {
        FUZZ_CHECK(listed == decoded.has_value());
        bool leftOut = false;
        for (const TFirmwareFileLeftOut& file : list.LeftOut) {
            FUZZ_CHECK(!file.Reason.empty());
            if (file.FileName == version + ".txt") leftOut = true;
        }
        FUZZ_CHECK(leftOut != listed);
    }
    return 0;
}
