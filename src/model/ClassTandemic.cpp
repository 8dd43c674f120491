#include "ClassTandemic.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "AtomicFileWrite.h"
#include "UtilsUnit.h"

namespace tandemic {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLayoutExtension = ".tandemiclayout";

// Keys of the layer file, in the order they are read and written; a layout named under several
// keys ends on the last of them.
constexpr struct {
    const char* key;
    int32_t layer;
} kLayerKeys[] = {
    {"FN_Default", kLayerDefault}, {"FN_Yellow", kLayerYellow}, {"FN_Blue", kLayerBlue},
    {"FN_Red", kLayerRed},         {"FN_Green", kLayerGreen},   {"FN_Orange", kLayerOrange},
};

std::string WithDelimiter(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

bool IsControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

// The one place that clears the loading flag, on every way out of LoadDevice.
class LoadingScope {
public:
    explicit LoadingScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~LoadingScope() { flag_ = false; }
    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

bool IsValidLayoutName(const std::string& name) {
    bool onlyBlank = true;
    for (char c : name) {
        if (c == '/' || c == '\\' || IsControl(c)) return false;
        if (c != ' ') onlyBlank = false;
    }
    return !onlyBlank && name != "." && name != "..";
}

TTandemic::TTandemic() = default;

TTandemicDeviceView* TTandemic::CurrentView() const {
    if (!Device || ViewIndex < 0 || static_cast<size_t>(ViewIndex) >= Device->Views.size()) {
        return nullptr;
    }
    return Device->Views[static_cast<size_t>(ViewIndex)].get();
}

std::string TTandemic::DeviceType() const { return Host ? Host->DeviceType() : std::string(); }

std::string PresetFolderOf(const std::string& rootPath, const std::string& deviceType) {
    // No data folder yet: no folder at all, rather than one relative to wherever we run.
    if (rootPath.empty()) return {};
    return WithDelimiter(WithDelimiter(rootPath) + "layouts/" + deviceType);
}

std::string TTandemic::PresetFolder() const { return PresetFolderOf(RootPath, DeviceType()); }

std::string TTandemic::UserFolder() const {
    return WithDelimiter(Host ? Host->ProductLayoutsFolder() : std::string());
}

std::string DeviceFolderOf(const std::string& rootPath, const std::string& deviceName) {
    if (rootPath.empty()) return {};
    return WithDelimiter(WithDelimiter(rootPath) + "devices/" + deviceName);
}

std::string TTandemic::DeviceFolder(const std::string& deviceName) const {
    return DeviceFolderOf(RootPath, deviceName);
}

std::string TTandemic::LayoutFileName(const TTandemicLayout& layout) const {
    return (layout.IsPreset ? PresetFolder() : UserFolder()) + layout.name + kLayoutExtension;
}

std::string TTandemic::LayerFileName() const { return UserFolder() + DeviceType() + ".json"; }

void TTandemic::Log(const std::string& line) const {
    if (OnLog) OnLog(line);
}

void TTandemic::RebuildKeyTable() {
    if (OnRebuildKeyTable) OnRebuildKeyTable(*this);
}

namespace {

// Lists the files on several threads: the top of each file is read, the definitions only when
// first reached (see TTandemicLayout::ListFromFile). Each file is read by exactly one worker into
// its own slot, so the results keep the listing's order.
std::vector<TLayoutFileRead> ReadLayoutFiles(const std::string& folder,
                                             const std::vector<std::string>& names,
                                             const std::shared_ptr<TLateLayoutFailures>& late) {
    std::vector<TLayoutFileRead> files(names.size());
    constexpr size_t kFilesPerThread = 32;
    ForEachOnThreads(names.size(), kFilesPerThread, [&](size_t i) {
        TLayoutFileRead& file = files[i];
        file.layout = std::make_unique<TTandemicLayout>();
        file.layout->name =
            names[i].substr(0, names[i].size() - std::string_view(kLayoutExtension).size());
        const std::string fileName = folder + names[i];
        file.result = file.layout->ListFromFile(
            fileName, [&file](const std::string& text) { file.message = text; },
            [fileName, late](LayoutLoadResult result, const std::string& message) {
                if (late->tell) late->tell(fileName, result, message);
            });
        // A small file was read whole: its definitions wait packed until first reached.
        file.layout->Items.Pack();
    });
    return files;
}

}  // namespace

TLayoutFolderContents ReadLayoutFolder(const std::string& folder) {
    TLayoutFolderContents contents;
    if (folder.empty()) return contents;
    FindFiles(folder + "*" + kLayoutExtension, contents.names);
    contents.files = ReadLayoutFiles(folder, contents.names, contents.lateFailures);
    return contents;
}

TLayerFileLayouts ReadLayerFileLayouts(const std::string& fileName) {
    TLayerFileLayouts read;
    std::error_code ec;
    nlohmann::json document;
    read.defaults = fileName.empty() || !fs::exists(fileName, ec);
    if (!read.defaults) {
        std::string text;
        if (ReadWholeFile(fileName, text)) document = nlohmann::json::parse(text, nullptr, false);
        // Treated as missing, so a damaged file still gives the usual layers.
        read.damaged = document.is_discarded() || !document.is_object();
        read.defaults = read.damaged;
    }
    if (read.defaults) {
        read.layers = {{"QWERTY", kLayerDefault},
                       {"QWERTY - Blue", kLayerBlue},
                       {"QWERTY - Yellow", kLayerYellow}};
        return read;
    }
    for (const auto& entry : kLayerKeys) {
        const auto it = document.find(entry.key);
        if (it == document.end() || !it->is_string()) continue;
        const std::string& name = it->get_ref<const std::string&>();
        if (!name.empty()) read.layers.push_back({name, entry.layer});
    }
    return read;
}

std::string LayerFileOf(const std::string& userFolder, const std::string& deviceType) {
    return userFolder.empty() ? std::string() : WithDelimiter(userFolder) + deviceType + ".json";
}

namespace {

// Begins reading the definitions a load of the product reads anyway (see TLayoutsReadAtLoad).
void ReadAheadWhatLoadReads(TLayoutFolderContents& contents, const TLayoutsReadAtLoad& atLoad) {
    const TLayerFileLayouts layerFile = ReadLayerFileLayouts(atLoad.layerFile);
    bool first = std::none_of(layerFile.layers.begin(), layerFile.layers.end(),
                              [](const auto& entry) { return entry.layer == kLayerDefault; });
    for (TLayoutFileRead& file : contents.files) {
        if (file.result != LayoutLoadResult::Loaded || file.layout->deviceType != atLoad.deviceType)
            continue;
        const bool onLayer = std::any_of(
            layerFile.layers.begin(), layerFile.layers.end(), [&file](const auto& entry) {
                return EqualsIgnoringCase(entry.name, file.layout->name);
            });
        if (onLayer || first) file.layout->Items.ReadAhead();
        first = false;
    }
}

}  // namespace

TLayoutFolderReadAhead::TLayoutFolderReadAhead(std::string folder,
                                               std::optional<TLayoutsReadAtLoad> atLoad)
    : folder_(std::move(folder)), contents_([folder = folder_, atLoad = std::move(atLoad)] {
          TLayoutFolderContents contents = ReadLayoutFolder(folder);
          if (atLoad) ReadAheadWhatLoadReads(contents, *atLoad);
          return contents;
      }) {}

TDeviceRead ReadDevice(const std::string& rootPath, const std::string& name) {
    TDeviceRead read;
    read.device = std::make_unique<TTandemicDevice>();
    TTandemicDevice& device = *read.device;
    device.Name = name;
    device.DevicesFolder = WithDelimiter(rootPath) + "devices/";
    if (!rootPath.empty()) {
        const std::string file = DeviceFolderOf(rootPath, name) + "device.json";
        std::error_code ec;
        if (fs::exists(file, ec)) {
            device.OnLog = [&read](const std::string& line) { read.log.push_back(line); };
            device.LoadFromFile(file);
            device.OnLog = nullptr;
        }
    }
    return read;
}

TDeviceReadAhead::TDeviceReadAhead(std::string rootPath, std::string name, TPrepare prepare)
    : rootPath_(std::move(rootPath)),
      name_(std::move(name)),
      read_([rootPath = rootPath_, name = name_, prepare = std::move(prepare)] {
          TDeviceRead read = ReadDevice(rootPath, name);
          if (prepare) prepare(*read.device);
          return read;
      }) {}

namespace {

// Starts reading folder, unless it is being read already (a start reads ahead of its load).
void ReadFolderAhead(std::unique_ptr<TLayoutFolderReadAhead>& readAhead, const std::string& folder,
                     const TLayoutsReadAtLoad& atLoad) {
    if (folder.empty() || (readAhead && readAhead->Folder() == folder)) return;
    readAhead = std::make_unique<TLayoutFolderReadAhead>(folder, atLoad);
}

}  // namespace

void TTandemic::LoadLayoutList(TLayoutList& list, const std::string& folder, bool isPreset) {
    list.clear();
    if (folder.empty()) return;
    TLayoutFolderContents contents;
    std::unique_ptr<TLayoutFolderReadAhead>& readAhead =
        isPreset ? PresetFolderReadAhead : UserFolderReadAhead;
    if (readAhead && readAhead->Folder() == folder) {
        contents = readAhead->Take();
        readAhead.reset();
    } else {
        contents = ReadLayoutFolder(folder);
    }
    // Told in the words a damaged file gets when the whole folder is read at once.
    contents.lateFailures->tell = [this](const std::string& fileName, LayoutLoadResult result,
                                         const std::string& message) {
        if (!message.empty() && Host) Host->ShowMessage(message);
        if (result != LayoutLoadResult::NewerVersion) Log("layout file not readable: " + fileName);
    };
    const std::string deviceType = DeviceType();
    for (size_t i = 0; i < contents.files.size(); ++i) {
        TLayoutFileRead& file = contents.files[i];
        if (!file.message.empty() && Host) Host->ShowMessage(file.message);
        if (file.result == LayoutLoadResult::Unreadable)
            Log("layout file not readable: " + folder + contents.names[i]);
        // A layout that was not read would be saved back empty over its file at the next edit.
        if (file.result != LayoutLoadResult::Loaded) continue;
        file.layout->IsPreset = isPreset;
        if (file.layout->deviceType == deviceType) list.push_back(std::move(file.layout));
    }
}

void TTandemic::LoadLayouts() {
    LoadLayoutList(PresetLayouts, PresetFolder(), true);
    LoadLayoutList(UserLayouts, UserFolder(), false);
    // A read of another folder than the one listed would be stale at any later load.
    PresetFolderReadAhead.reset();
    UserFolderReadAhead.reset();
    RebuildKeyTable();
}

bool TTandemic::SaveLayout(TTandemicLayout& layout) {
    const std::string folder = layout.IsPreset ? PresetFolder() : UserFolder();
    errno = 0;
    const bool saved = !folder.empty() && layout.SaveToFile(LayoutFileName(layout));
    const int error = errno;
    if (saved) layout.Modified = false;
    RebuildKeyTable();
    errno = error;  // why the save failed, for the caller's message
    return saved;
}

TTandemicLayout* TTandemic::FindLayout(const std::string& name) const {
    for (const TLayoutList* list : {&PresetLayouts, &UserLayouts}) {
        for (const auto& layout : *list) {
            if (EqualsIgnoringCase(layout->name, name)) return layout.get();
        }
    }
    return nullptr;
}

bool TTandemic::LayoutExists(const std::string& name) const { return FindLayout(name) != nullptr; }

void TTandemic::ListLayoutNames(std::vector<std::string>& strings) const {
    for (const auto& layout : PresetLayouts) strings.push_back(layout->name);
    for (const auto& layout : UserLayouts) strings.push_back(layout->name);
}

TTandemicLayout* TTandemic::CreateLayout(const std::string& name, const std::string& basedOn,
                                         const std::string& keySet) {
    errno = 0;  // set below where the system said why
    if (!IsValidLayoutName(name)) return nullptr;
    if (TTandemicLayout* existing = FindLayout(name)) return existing;
    const TTandemicLayout* base = FindLayout(basedOn);
    std::unique_ptr<TTandemicLayout> layout =
        base ? base->Clone() : std::make_unique<TTandemicLayout>();
    layout->name = name;
    layout->keySet = keySet;
    layout->deviceType = DeviceType();
    const std::string folder = UserFolder();
    if (folder.empty()) return nullptr;
    // A file of that name that is not listed (a newer format, unreadable, another product's)
    // would be overwritten.
    const std::string fileName = folder + name + kLayoutExtension;
    std::error_code ec;
    if (fs::exists(fileName, ec) || ec) {
        errno = ec ? ec.value() : EEXIST;
        return nullptr;
    }
    if (!layout->SaveToFile(fileName)) return nullptr;
    UserLayouts.push_back(std::move(layout));
    return UserLayouts.back().get();
}

bool TTandemic::DeleteLayout(const std::string& name) {
    errno = 0;
    for (auto it = UserLayouts.begin(); it != UserLayouts.end(); ++it) {
        if (!EqualsIgnoringCase((*it)->name, name)) continue;
        // The file of the layout removed, whatever the letter case of the name asked for.
        std::error_code ec;
        fs::remove(UserFolder() + (*it)->name + kLayoutExtension, ec);
        if (ec) {
            errno = ec.value();
            return false;  // kept, or it would come back at the next load
        }
        UserLayouts.erase(it);
        return true;
    }
    return false;
}

bool TTandemic::RenameLayout(TTandemicLayout& layout, const std::string& newName) {
    errno = 0;  // set below where the system said why
    if (!IsValidLayoutName(newName)) return false;
    const std::string folder = layout.IsPreset ? PresetFolder() : UserFolder();
    if (folder.empty()) return false;
    const std::string oldFile = folder + layout.name + kLayoutExtension;
    const std::string newFile = folder + newName + kLayoutExtension;

    // Another file under the new name (a layout that is not listed, or one the caller did not
    // check for) is never overwritten. On a folder that ignores letter case, a rename in case
    // only finds its own file there.
    const auto sameFile = [&] {
        std::error_code ec;
        return fs::equivalent(oldFile, newFile, ec);
    };
    if (newFile != oldFile) {
        std::error_code ec;
        if ((fs::exists(newFile, ec) || ec) && !sameFile()) {
            errno = ec ? ec.value() : EEXIST;
            return false;
        }
    }

    // The new file first: a failure leaves the layout and its old file as they were.
    const std::string oldName = layout.name;
    layout.name = newName;
    if (!layout.SaveToFile(newFile)) {
        const int error = errno;
        layout.name = oldName;
        errno = error;
        return false;
    }
    // Where the old name still leads to the file just written, removing it would remove that.
    if (newFile != oldFile && !sameFile()) {
        std::error_code ec;
        fs::remove(oldFile, ec);
        if (ec) {
            // Why the old file stayed is the reason told, not how the new one was taken back.
            const int error = ec.value();
            fs::remove(newFile, ec);
            layout.name = oldName;
            errno = error;
            return false;
        }
    }
    return true;
}

void TTandemic::LoadDevice(const std::string& name) {
    const LoadingScope loading(Loading);
    ++DeviceLoads;
    IModelHost fallback;
    IModelHost& host = Host ? *Host : fallback;
    // Nothing may show the old layouts once they are gone (a message of the listing below lets
    // the window paint); the tree is filled once the layers are known.
    host.ClearLayoutsTree();
    // The layout folders are listed on other threads while the description is read here.
    const TLayoutsReadAtLoad atLoad{DeviceType(), LayerFileOf(UserFolder(), DeviceType())};
    ReadFolderAhead(PresetFolderReadAhead, PresetFolder(), atLoad);
    ReadFolderAhead(UserFolderReadAhead, UserFolder(), atLoad);
    Device.reset();
    TDeviceRead read = DeviceReadAhead && DeviceReadAhead->IsFor(RootPath, name)
                           ? DeviceReadAhead->Take()
                           : ReadDevice(RootPath, name);
    // A read of another product would be stale at any later load.
    DeviceReadAhead.reset();
    Device = std::move(read.device);
    for (const std::string& line : read.log) Log(line);
    Device->OnLog = [this](const std::string& line) { Log(line); };

    LoadLayouts();
    std::vector<std::string> viewNames;
    Device->ListViewNames(viewNames);
    host.SetViewTabs(viewNames);
    host.ViewTabChanged();
    host.SetLayoutEditable(true);
    host.FillLayoutsTree();
    host.FillAssignmentsTree();
    host.ScrollLayoutsTree();
    host.RedrawLayout();
    LoadLayerAssignment(false);
    RebuildKeyTable();
    // What was read ahead and not reached by now is read from its file when it is, as any
    // other layout.
    for (const TLayoutList* list : {&PresetLayouts, &UserLayouts}) {
        for (const auto& layout : *list) layout->Items.ForgetReadAhead();
    }
}

bool TTandemic::SaveDevice() {
    errno = 0;
    const std::string fileName = DeviceFileName();
    return !fileName.empty() && Device->SaveToFile(fileName);
}

std::string TTandemic::DeviceFileName() const {
    const std::string folder = Device ? DeviceFolder(Device->Name) : std::string();
    return folder.empty() ? folder : folder + "device.json";
}

void TTandemic::LoadLayerAssignment(bool /*flag*/) {
    ClearLayerAssignments();

    const std::string fileName = LayerFileName();
    const TLayerFileLayouts file = ReadLayerFileLayouts(LayerFileOf(UserFolder(), DeviceType()));
    if (file.damaged) Log("layer file not readable, using the default layers: " + fileName);
    for (const TLayerFileLayouts::Entry& entry : file.layers) {
        if (TTandemicLayout* layout = FindLayout(entry.name)) layout->Layer = entry.layer;
    }
    if (!file.defaults && Host) Host->RepaintLayoutsTree();
}

bool TTandemic::SaveLayerAssignment() {
    if (Loading) return true;
    const std::string folder = UserFolder();
    if (folder.empty()) return false;
    errno = 0;
    bool saved = CreateFolders(folder);
    if (saved) {
        nlohmann::ordered_json document = nlohmann::ordered_json::object();
        for (const auto& entry : kLayerKeys) {
            const TTandemicLayout* layout = LayoutForLayer(entry.layer);
            document[entry.key] = layout ? layout->name : std::string();
        }
        const std::string text =
            document.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
        saved = WriteFileAtomically(LayerFileName(), text);
    }
    const int error = saved ? 0 : errno;
    // Every caller writes the file in passing (a layer picked, a tab changed): the host says
    // why it failed, in one place for all of them.
    if (Host) Host->LayerFileSaved(saved, error);
    errno = error;
    return saved;
}

void TTandemic::ClearLayerAssignments() {
    for (const TLayoutList* list : {&PresetLayouts, &UserLayouts}) {
        for (const auto& layout : *list) layout->Layer = kLayerNone;
    }
}

void TTandemic::ClearLayer(int32_t layer) {
    for (const TLayoutList* list : {&PresetLayouts, &UserLayouts}) {
        for (const auto& layout : *list) {
            if (layout->Layer == layer) layout->Layer = kLayerNone;
        }
    }
}

TTandemicLayout* TTandemic::LayoutForLayer(int32_t layer) const {
    for (const TLayoutList* list : {&PresetLayouts, &UserLayouts}) {
        for (const auto& layout : *list) {
            if (layout->Layer == layer) return layout.get();
        }
    }
    return nullptr;
}

TTandemicLayout* TTandemic::LayoutForLayerUserFirst(int32_t layer) const {
    for (const TLayoutList* list : {&UserLayouts, &PresetLayouts}) {
        for (const auto& layout : *list) {
            if (layout->Layer == layer) return layout.get();
        }
    }
    return nullptr;
}

}  // namespace tandemic
