// Names of key-image files ("Alt - Right.0240.png") and of special-key pictures
// ("Arrows.13.png"), as the key-set loader and the developer tools' rename list read them.

#include <cstdio>
#include <filesystem>

#include "DevToolsLogic.h"
#include "FuzzSupport.h"
#include "TandemicAssignment.h"
#include "classtandemickeyset.h"

using namespace tandemic;

namespace {

std::string Hex(int32_t byte) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(byte));
    return text;
}

// A file of that name is made in an empty folder, so the special-key loader reads its name.
void LoadSpecialKeyNamed(const std::string& name) {
    if (name.empty() || name.size() > 200 ||
        name.find_first_of(std::string("/\0", 2)) != std::string::npos || name == "." ||
        name == "..") {
        return;
    }
    const std::filesystem::path folder = fuzz::ScratchFolder() / "specialkeys";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    fuzz::WriteScratchFile("specialkeys/" + name, "not a picture");
    TTandemicKeySetMgr mgr;
    mgr.LoadSpecialKeys(folder.string());
    for (const TSpecialKeyImage& special : mgr.SpecialKeys) FUZZ_CHECK(special.Image.IsNull());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(fuzz::AsText(data, size));

    if (const auto assignment = AssignmentFromFileName(name)) {
        for (int32_t byte : {assignment->keyType, assignment->keyCode, assignment->keyExtra}) {
            FUZZ_CHECK(byte >= 0 && byte <= 255);
        }
        // The name and codes make a file name that reads back the same.
        const std::string again = assignment->name + "." + Hex(assignment->keyType) +
                                  Hex(assignment->keyCode) + Hex(assignment->keyExtra) + ".png";
        const auto reread = AssignmentFromFileName(again);
        FUZZ_CHECK(reread.has_value());
        FUZZ_CHECK(reread->name == assignment->name && reread->action == assignment->action);
        FUZZ_CHECK(reread->keyType == assignment->keyType &&
                   reread->keyCode == assignment->keyCode &&
                   reread->keyExtra == assignment->keyExtra);
    }

    const std::vector<std::string> lines = KeySetRenameList({name});
    FUZZ_CHECK(lines.empty() || (lines.size() == 2 && lines[0] == name));

    LoadSpecialKeyNamed(name);
    return 0;
}
