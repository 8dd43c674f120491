// The name a layout file is installed under when a second start hands it over (or File >
// "Import Key Layout" opens it): a file name of any path and bytes, with layouts of some names
// loaded and files of some names in the product folder. Decided here on its own, the name is
// the file's name without folder and extension when it is free, else the first free
// "<name> - Copy (n)" for n up to 100, else none. A free name can be a layout's: not empty or
// only blanks, not "." or "..", no "/", "\" or control character, short enough that its file
// name fits 255 bytes; no loaded layout has it (ASCII letter case ignored) and no file is
// named after it.

#include <filesystem>
#include <memory>

#include "ClassTandemic.h"
#include "FuzzSupport.h"
#include "LayoutFileRules.h"

using namespace tandemic;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kExtension = ".tandemiclayout";

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool CanBeLayoutName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.size() + kExtension.size() > 255) {
        return false;
    }
    bool onlyBlanks = true;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
        onlyBlanks = onlyBlanks && c == ' ';
    }
    return !onlyBlanks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    const uint8_t copies = in.Byte() % 104;
    const uint8_t kinds = in.Byte();
    const std::string fileName(in.Field().substr(0, 600));
    std::vector<std::string> others;
    while (!in.Empty() && others.size() < 4) others.emplace_back(in.Field().substr(0, 300));

    const fs::path folder = fuzz::ScratchFolder() / "product";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string folderText = folder.string() + "/";

    std::string stem = fileName.substr(fileName.rfind('/') + 1);
    if (const size_t dot = stem.rfind('.'); dot != std::string::npos) stem.resize(dot);

    // Names in use: the given ones and the first copies of the stem, as loaded layouts, as
    // files, or both.
    std::vector<std::string> taken = others;
    for (int n = 1; n <= copies; ++n) taken.push_back(stem + " - Copy (" + std::to_string(n) + ")");
    if (kinds & 0x80) taken.push_back(stem);
    TTandemic model;
    std::vector<std::string> loaded;
    std::vector<std::string> files;
    for (size_t i = 0; i < taken.size(); ++i) {
        const unsigned kind = (kinds >> (2 * (i % 3))) & 3;
        if (kind != 1) {
            model.UserLayouts.push_back(std::make_unique<TTandemicLayout>());
            model.UserLayouts.back()->name = taken[i];
            loaded.push_back(Lower(taken[i]));
        }
        if (kind != 0 && CanBeLayoutName(taken[i])) {
            fuzz::WriteScratchFile("product/" + taken[i] + std::string(kExtension), "{}");
            files.push_back(taken[i]);
        }
    }

    const auto isFree = [&](const std::string& name) {
        if (!CanBeLayoutName(name)) return false;
        for (const std::string& l : loaded) {
            if (l == Lower(name)) return false;
        }
        for (const std::string& f : files) {
            if (f == name) return false;
        }
        return true;
    };
    std::string expected;
    if (isFree(stem)) {
        expected = stem;
    } else if (CanBeLayoutName(stem)) {
        for (int n = 1; n <= 100 && expected.empty(); ++n) {
            const std::string name = stem + " - Copy (" + std::to_string(n) + ")";
            if (isFree(name)) expected = name;
        }
    }
    FUZZ_CHECK(ChooseImportName(model, folderText, fileName) == expected);
    return 0;
}
