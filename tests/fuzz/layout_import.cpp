// File > "Import Key Layout" (and a second start's "--install") on a file of any name and any
// content: the first field is the file's name, the rest its bytes. The product's layouts
// folder already holds layouts, so names collide. A file that is installed is copied unchanged
// under a free name and shows up in the reloaded list; one that is refused leaves the folder
// as it was.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "ClassTandemic.h"
#include "ClassTandemicLayout.h"
#include "FuzzSupport.h"
#include "LayoutFileRules.h"

using namespace tandemic;
namespace fs = std::filesystem;

namespace {

constexpr const char* kProduct = "Tandemic Crest";
constexpr const char* kLayoutExtension = ".tandemiclayout";

class Host : public IModelHost {
public:
    std::string DeviceType() const override { return kProduct; }
    std::string ProductLayoutsFolder() const override { return Folder().string() + "/"; }
    static fs::path Folder() { return fuzz::ScratchFolder() / "layouts" / kProduct; }
};

std::set<std::string> FilesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    std::string name(in.Field().substr(0, 200));
    std::replace(name.begin(), name.end(), '/', '_');
    if (name.empty() || name == "." || name == "..") name = "layout.tandemiclayout";
    const std::string_view text = in.Rest();

    Host host;
    TTandemic tandemic;
    tandemic.Host = &host;
    // Layouts the user has, one of them named as imports of "Gaming" files are; written once,
    // and every input's import is removed again below.
    static const bool written = [] {
        for (const char* existing : {"Gaming", "Gaming - Copy (1)", "layout", "QWERTY"}) {
            fuzz::WriteScratchFile(
                (fs::path("layouts") / kProduct / (std::string(existing) + kLayoutExtension))
                    .string(),
                R"({"version": 3, "name": ")" + std::string(existing) +
                    R"(", "keySet": "Standard", "deviceType": "Tandemic Crest", "keys": {}})");
        }
        return true;
    }();
    FUZZ_CHECK(written);
    tandemic.LoadLayouts();
    const std::set<std::string> before = FilesIn(Host::Folder());
    FUZZ_CHECK(tandemic.UserLayouts.size() == before.size() && before.size() == 4);

    fs::remove_all(fuzz::ScratchFolder() / "import");
    const std::string source = fuzz::WriteScratchFile("import/" + name, text);
    const LayoutImportResult result =
        CopyLayoutFileIntoFolder(tandemic, source, host.ProductLayoutsFolder(), kProduct);
    const std::set<std::string> after = FilesIn(Host::Folder());
    if (!result.Installed) {
        FUZZ_CHECK(!result.Message.empty());
        FUZZ_CHECK(after == before);
        return 0;
    }

    // One new file, the imported bytes unchanged, under the name the result gives.
    FUZZ_CHECK(after.size() == before.size() + 1);
    FUZZ_CHECK(!before.count(result.LayoutName + kLayoutExtension));
    FUZZ_CHECK(after.count(result.LayoutName + kLayoutExtension));
    FUZZ_CHECK(fs::path(result.FileName).parent_path() == Host::Folder());
    FUZZ_CHECK(ReadAll(result.FileName) == text);

    // As the command goes on: the lists and the layers read again, the new layout among them.
    tandemic.Loading = true;
    tandemic.LoadLayouts();
    tandemic.LoadLayerAssignment(false);
    tandemic.Loading = false;
    FUZZ_CHECK(tandemic.UserLayouts.size() == after.size());
    const TTandemicLayout* installed = tandemic.FindLayout(result.LayoutName);
    FUZZ_CHECK(installed != nullptr && installed->deviceType == kProduct);
    fs::remove(result.FileName);
    return 0;
}
