#pragma once

// The one model object: the current device description, the preset and user layouts of the
// current product with their layers, and the state the PC input engine keeps in it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ClassTandemicDevice.h"
#include "ClassTandemicLayout.h"
#include "InputEvents.h"
#include "LogEvent.h"
#include "ModelHost.h"
#include "ReadAhead.h"

namespace tandemic {

class IClipboard;
class IClock;
class TEventEmitter;
class TEventHook;
class TRawInputCapture;
class TTandemicKeySetMgr;

using TLayoutList = std::vector<std::unique_ptr<TTandemicLayout>>;

// Layer numbers of TTandemicLayout::Layer.
enum TLayerNumber : int32_t {
    kLayerNone = 0,
    kLayerDefault = 1,
    kLayerBlue = 2,
    kLayerYellow = 3,
    kLayerRed = 4,
    kLayerGreen = 5,
    kLayerOrange = 6,
};

// One layout file as read: the layout, what its reading made of it, and a message to show.
struct TLayoutFileRead {
    std::unique_ptr<TTandemicLayout> layout;
    LayoutLoadResult result = LayoutLoadResult::Missing;
    std::string message;  // the newer-version text, shown on the GUI thread
};

// A listed layout whose definitions could not be read from its file when first reached: the
// file, what its reading made of it, and the message to show (empty, or the newer-version text).
using TLateLayoutFailure = std::function<void(const std::string& fileName, LayoutLoadResult result,
                                              const std::string& message)>;
// Where the layouts of one listing tell that; set by whoever keeps them, possibly after the
// listing (which may run before there is anyone to tell).
struct TLateLayoutFailures {
    TLateLayoutFailure tell;
};

// The "*.tandemiclayout" files of a folder, sorted, each listed (on several threads): what the
// list shows is read now, the definitions when first reached.
struct TLayoutFolderContents {
    std::vector<std::string> names;
    std::vector<TLayoutFileRead> files;  // one per name
    std::shared_ptr<TLateLayoutFailures> lateFailures = std::make_shared<TLateLayoutFailures>();
};
TLayoutFolderContents ReadLayoutFolder(const std::string& folder);

// The layouts a layer file puts on layers, in the order it gives them; the default layers where
// there is no file (or no user folder: no file name), or where the file is damaged (not a JSON
// object).
struct TLayerFileLayouts {
    struct Entry {
        std::string name;
        int32_t layer = 0;
    };
    std::vector<Entry> layers;
    bool defaults = false;
    bool damaged = false;
};
TLayerFileLayouts ReadLayerFileLayouts(const std::string& fileName);
// The layer file of a product's user folder (ending in '/'); none without one.
std::string LayerFileOf(const std::string& userFolder, const std::string& deviceType);

// What a load of a product reads of its layouts' definitions anyway, which a folder read ahead
// of it begins reading with the listing: the product's layouts on layers, and where the layer
// file puts none on the Default layer, the first one listed (the one the layouts tree shows).
struct TLayoutsReadAtLoad {
    std::string deviceType;
    std::string layerFile;  // see LayerFileOf
};

// A layout folder read on other threads while the program does something else: a start reads
// the user's layouts while it builds its window. The next LoadLayouts that reads this folder
// takes what was read instead of reading it again; any other drops it. With `atLoad`, the
// definitions a load reads anyway begin to be read too (see TLayoutItems::ReadAhead).
class TLayoutFolderReadAhead {
public:
    explicit TLayoutFolderReadAhead(std::string folder,
                                    std::optional<TLayoutsReadAtLoad> atLoad = {});
    const std::string& Folder() const { return folder_; }
    // Waits for the reading to end; once.
    TLayoutFolderContents Take() { return contents_.Take(); }

private:
    std::string folder_;
    TReadAhead<TLayoutFolderContents> contents_;
};

// The preset layouts' folder of a product in a data folder, ending in '/'; none without a data
// folder.
std::string PresetFolderOf(const std::string& rootPath, const std::string& deviceType);
// The folder of a product's description in a data folder, ending in '/'; none without one.
std::string DeviceFolderOf(const std::string& rootPath, const std::string& deviceName);

// A product's description as read: the description with its pictures, and what its reading
// logged, in order.
struct TDeviceRead {
    std::unique_ptr<TTandemicDevice> device;
    std::vector<std::string> log;
};
// Reads "device.json" of the product from the data folder's "devices" and decodes its pictures;
// a product without the file gets a description without views.
TDeviceRead ReadDevice(const std::string& rootPath, const std::string& name);

// A product's description read on another thread while the program does something else: a
// start decodes the product's pictures while it builds its window. The next LoadDevice of this
// product from this data folder takes what was read instead of reading again; any other drops it.
class TDeviceReadAhead {
public:
    // What else is done to the description on that thread once it is read (the window brings a
    // picture into the format it draws on); it must touch nothing shared.
    using TPrepare = std::function<void(TTandemicDevice&)>;
    TDeviceReadAhead(std::string rootPath, std::string name, TPrepare prepare = {});
    bool IsFor(const std::string& rootPath, const std::string& name) const {
        return rootPath == rootPath_ && name == name_;
    }
    // Waits for the reading to end; once.
    TDeviceRead Take() { return read_.Take(); }

private:
    std::string rootPath_;
    std::string name_;
    TReadAhead<TDeviceRead> read_;
};

inline constexpr size_t kArrowModeIndex = 0;
inline constexpr size_t kActionsModeIndex = 1;
inline constexpr size_t kScrollModeIndex = 2;

class TTandemic {
public:
    TTandemic();
    TTandemic(const TTandemic&) = delete;
    TTandemic& operator=(const TTandemic&) = delete;

    bool MainWindowVisible = false;
    std::unique_ptr<TTandemicDevice> Device;  // none before the first LoadDevice
    int32_t ViewIndex = 0;                    // read it through CurrentView()
    // Counts LoadDevice: a view of the next load may get the address of one of the last.
    uint64_t DeviceLoads = 0;
    bool PXMode = false;
    TRawInputCapture* RawInput = nullptr;  // the main window's, not owned
    int64_t KeyEventCount = 0;
    std::string RootPath;  // the program's data folder with "layouts" and "devices"
    // The user folder read ahead of the next LoadLayouts, if any (see TLayoutFolderReadAhead).
    std::unique_ptr<TLayoutFolderReadAhead> UserFolderReadAhead;
    // The same for the preset folder, and for the product's description (see TDeviceReadAhead).
    std::unique_ptr<TLayoutFolderReadAhead> PresetFolderReadAhead;
    std::unique_ptr<TDeviceReadAhead> DeviceReadAhead;
    TLayoutList PresetLayouts;
    TLayoutList UserLayouts;
    TTandemicKeySetMgr* KeySetMgr = nullptr;  // the main window's, not owned
    TLayoutList Profiles;                     // always empty
    bool ArrowMode = false;
    int32_t ArrowDevice = 0;
    bool ActionsMode = false;
    int32_t ActionsDevice = 0;
    std::array<std::string, 4> MouseActions;  // up, down, left, right
    bool ScrollMode = false;
    int32_t ScrollDevice = 0;
    int32_t ScrollAmount = 0;
    TKeyEventProc OnKeyEvent;
    TLogEvent OnLog;
    // Motion towards a mode's next step, per device (0 any other, 1 left half, 2 right half).
    std::array<float, 3> MoveAccumX{};
    std::array<float, 3> MoveAccumY{};
    int32_t Threshold = 0;  // the sensitivity of the mode switched on last
    // The sensitivity of each mode (kArrowModeIndex, kActionsModeIndex, kScrollModeIndex) as its
    // key set it; 0 until then (Threshold counts).
    std::array<int32_t, 3> ModeThreshold{};
    float LastDX = 0.0f;
    float LastDY = 0.0f;
    std::array<TTandemicLayoutItem, 256> KeyTable;
    std::vector<std::string> PendingActions;
    bool MouseFilterEnabled = false;
    int32_t MouseFilterMode = 0;

    // The main window; none means every refresh does nothing and the product is unknown.
    IModelHost* Host = nullptr;
    // Set while LoadDevice runs: the refreshed views must not write the layer file.
    bool Loading = false;
    // The special-key table is built by the input engine, which installs it here at start.
    std::function<void(TTandemic&)> OnRebuildKeyTable;

    // The input engine's parts, installed by it at start; none before.
    TEventHook* Hook = nullptr;
    TEventEmitter* Emitter = nullptr;
    IClipboard* Clipboard = nullptr;
    const IClock* Clock = nullptr;
    // Set by the main window: every key then selects its definition in the current layout and
    // is swallowed. Call KeyRouteChanged after changing it.
    bool TestKeyMode = false;
    // Set by the main window: the next key is swallowed and ends the capture. Call
    // KeyRouteChanged after changing it.
    bool CaptureKeyMode = false;
    std::function<void(int32_t virtualKey)> OnKeyCaptured;

    static bool IsPCSideAction(int32_t action) { return tandemic::IsPCSideAction(action); }

    // The view of Device at ViewIndex, or none when there is no such view.
    TTandemicDeviceView* CurrentView() const;

    // Folders of the current product, each ending in '/'.
    std::string PresetFolder() const;
    std::string UserFolder() const;
    std::string DeviceFolder(const std::string& deviceName) const;
    std::string LayoutFileName(const TTandemicLayout& layout) const;
    std::string LayerFileName() const;

    // Refills both layout lists from the preset and user folders of the current product.
    // Files of another product, of a newer format or not readable are left out.
    void LoadLayouts();
    // Writes the layout to its file and rebuilds the special-key table; false when the file
    // could not be written, with errno telling why (0 when the system gave no reason).
    bool SaveLayout(TTandemicLayout& layout);
    // Name compared with a to z folded, presets first; none when not found.
    TTandemicLayout* FindLayout(const std::string& name) const;
    bool LayoutExists(const std::string& name) const;
    // Appends the preset names, then the user names.
    void ListLayoutNames(std::vector<std::string>& strings) const;
    // The existing layout of that name, or a new user layout (a copy of basedOn when that
    // exists) written to the user folder. None for a name that cannot be a file name or when
    // the file cannot be written; errno then tells why (0 when the system gave no reason).
    TTandemicLayout* CreateLayout(const std::string& name, const std::string& basedOn,
                                  const std::string& keySet);
    // Removes the first user layout of that name and its file; false when there is none or
    // its file cannot be deleted, with errno telling why (0 when the system gave no reason).
    bool DeleteLayout(const std::string& name);
    // Writes the layout under the new name, then deletes the old file. False, with nothing
    // changed, for a name that cannot be a file name or when a file operation fails; errno then
    // tells why (0 when the system gave no reason).
    bool RenameLayout(TTandemicLayout& layout, const std::string& newName);

    // Makes the named device current and refreshes everything that depends on it.
    void LoadDevice(const std::string& name);
    // Writes Device to its "device.json"; false when there is none or it cannot be written,
    // with errno telling why (0 when the system gave no reason).
    bool SaveDevice();
    // The "device.json" of Device; empty when there is none.
    std::string DeviceFileName() const;

    // Layers of all loaded layouts from the product's layer file; flag has no effect.
    void LoadLayerAssignment(bool flag = false);
    // Writes the product's layer file; does nothing (true) while Loading. False when the file
    // cannot be written, with errno telling why; the host is told either way.
    bool SaveLayerAssignment();
    void ClearLayerAssignments();
    void ClearLayer(int32_t layer);
    // The first layout on that layer, presets first / user layouts first.
    TTandemicLayout* LayoutForLayer(int32_t layer) const;
    TTandemicLayout* LayoutForLayerUserFirst(int32_t layer) const;

    // Does nothing until the input engine installs OnRebuildKeyTable.
    void RebuildKeyTable();
    // Set by the main window while its debug log shows every key: each key passed on without
    // HandleHookKey then reaches HandlePassedKey; otherwise the key source only counts such keys,
    // and KeyEventCount takes the count when this is set again. Call KeyRouteChanged after
    // changing it.
    bool TellPassedKeys = true;
    // Which keys the hook hands to HandleHookKey follows the key table and the modes above; the
    // input engine installs the callback that tells the key source.
    std::function<void(const TTandemic&)> OnKeyRouteChanged;
    void KeyRouteChanged() const {
        if (OnKeyRouteChanged) OnKeyRouteChanged(*this);
    }

    // The special-key engine and the mouse modes; defined by the input library, which the
    // model never calls.
    bool FindSpecialKey(int32_t vk, TTandemicLayoutItem& item) const;
    int32_t HandleHookKey(const TKeyHookEvent& event);
    // A key that went on without HandleHookKey (no special key, no mode that takes every key):
    // counted and shown as HandleHookKey would.
    void HandlePassedKey(const TKeyHookEvent& event);
    // GUI thread only; an empty text is ignored. A queued text is told to OnActionQueued (the
    // macro thread, which sleeps until then).
    void QueueAction(const std::string& text);
    std::function<void()> OnActionQueued;
    void InstallKeyboardHook();
    void RemoveKeyboardHook();
    int32_t HandleMouseInput(const TMouseInputEvent& event);

    void Log(const std::string& line) const;

private:
    std::string DeviceType() const;
    void LoadLayoutList(TLayoutList& list, const std::string& folder, bool isPreset);
};

// A layout name must be usable as a file name: not empty after trimming, no '/', '\\' or
// control character, and not "." or "..".
bool IsValidLayoutName(const std::string& name);

}  // namespace tandemic
