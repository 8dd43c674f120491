// A key-image set as LoadKeySet reads it from disk, its folders and files named by the input:
// entries of a kind byte (folder or file; for a file, a picture or damaged bytes) and a path
// "<category>/<file>" inside the set. Listed here on its own, every sub-folder of the set must
// be a category and nothing else, in name order (ASCII letter case ignored, then bytes), each
// with exactly its files ending ".png" in any letter case whose name carries codes, in the same
// order, with those codes; a picture decodes, damaged bytes leave the entry without an image.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "FuzzSupport.h"
#include "PngFixtures.h"
#include "TandemicAssignment.h"
#include "classtandemickeyset.h"

using namespace tandemic;
namespace fs = std::filesystem;

namespace {

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

bool NameOrder(const std::string& a, const std::string& b) {
    const std::string ua = Upper(a);
    const std::string ub = Upper(b);
    if (ua != ub) {
        return std::lexicographical_compare(
            ua.begin(), ua.end(), ub.begin(), ub.end(), [](char x, char y) {
                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
            });
    }
    return a < b;
}

bool UsableName(std::string_view name) {
    return !name.empty() && name.size() <= 120 && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos;
}

const std::string& PictureBytes() {
    static const std::string bytes = [] {
        const fs::path path = fuzz::ScratchFolder() / "template.png";
        if (!test::WriteSolidPng(path, 3, 2, 0x336699FF)) std::abort();
        std::ifstream in(path, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), {}};
    }();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    const bool deferred = in.Byte() & 1;
    const fs::path set = fuzz::ScratchFolder() / "keysets" / "Standard";
    fs::remove_all(fuzz::ScratchFolder() / "keysets");
    fs::create_directories(set);

    // What is on disk: folders, and files with whether they hold a picture.
    std::set<std::string> folders;
    std::map<std::string, std::map<std::string, bool>> files;  // category -> name -> picture
    std::set<std::string> nested;
    for (int entries = 0; !in.Empty() && entries < 24; ++entries) {
        const uint8_t kind = in.Byte();
        const std::string_view path = in.Field();
        const size_t slash = path.find('/');
        const std::string category(path.substr(0, slash));
        if (!UsableName(category)) continue;
        std::error_code ec;
        if (slash == std::string_view::npos) {
            if (kind & 1) {
                // A file beside the categories is no category.
                if (folders.count(category)) continue;
                std::ofstream(set / category) << "x";
                files[""][category] = false;
            } else if (!files[""].count(category)) {
                fs::create_directories(set / category, ec);
                folders.insert(category);
            }
            continue;
        }
        const std::string name(path.substr(slash + 1));
        if (!UsableName(name) || files[""].count(category)) continue;
        fs::create_directories(set / category, ec);
        folders.insert(category);
        if (kind & 1) {
            // A folder inside a category, even one named like a picture, is not a key image.
            if (files[category].count(name)) continue;
            fs::create_directories(set / category / name, ec);
            nested.insert(category + "/" + name);
            continue;
        }
        if (nested.count(category + "/" + name)) continue;
        const bool picture = kind & 2;
        std::ofstream out(set / category / name, std::ios::binary);
        out << (picture ? PictureBytes() : std::string("not a picture"));
        files[category][name] = picture;
    }

    TTandemicKeySetMgr manager;
    manager.DecodeWhenDrawn = deferred;
    TTandemicKeySet keySet;
    manager.LoadKeySet(keySet, set.string());

    std::vector<std::string> categories(folders.begin(), folders.end());
    std::sort(categories.begin(), categories.end(), NameOrder);
    FUZZ_CHECK(keySet.Categories.size() == categories.size());
    for (size_t c = 0; c < categories.size(); ++c) {
        const TTandemicKeySetCategory& category = keySet.Categories[c];
        FUZZ_CHECK(category.name == categories[c]);
        std::vector<std::string> pictures;
        for (const auto& [name, picture] : files[categories[c]]) {
            if (name.size() >= 4 && Upper(name.substr(name.size() - 4)) == ".PNG" &&
                AssignmentFromFileName(name)) {
                pictures.push_back(name);
            }
        }
        std::sort(pictures.begin(), pictures.end(), NameOrder);
        FUZZ_CHECK(category.Images.size() == pictures.size());
        for (size_t i = 0; i < pictures.size(); ++i) {
            const TKeyImage& image = category.Images[i];
            const auto assignment = AssignmentFromFileName(pictures[i]);
            FUZZ_CHECK(image.name == assignment->name && image.keyType == assignment->keyType &&
                       image.keyCode == assignment->keyCode &&
                       image.keyExtra == assignment->keyExtra &&
                       image.action == KeyTypeToAction(assignment->keyType));
            const std::string path = set.string() + "/" + categories[c] + "/" + pictures[i];
            const bool picture = files[categories[c]][pictures[i]];
            if (deferred) {
                FUZZ_CHECK(image.Image.IsNull() && image.PendingFiles.size() == 1 &&
                           image.PendingFiles[0] == path);
            } else {
                FUZZ_CHECK(image.Image.IsNull() != picture);
                if (picture) FUZZ_CHECK(image.Image.Width == 3 && image.Image.Height == 2);
            }
        }
    }
    return 0;
}
