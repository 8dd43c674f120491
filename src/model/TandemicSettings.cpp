/*
 * Keeps one user's settings in config.ini in the per-user folder and derives the layouts folders
 * from them. Every load and save first builds the config file path, which reports it to OnLog,
 * creates the folder, and then goes through IniFile. Loads fill the caller's structs, clamping the
 * window values and replacing an unknown product by the default. A save writes both sections on
 * top of the file just read. Autostart changes go through the IAutoStart given at construction and
 * are followed by a save.
 */
#include "TandemicSettings.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "AtomicFileWrite.h"
#include "IniFile.h"
#include "UtilsUnit.h"

namespace tandemic {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMain = "tandemic";
constexpr const char* kWindow = "window-state";

}  // namespace

bool IsKnownDeviceType(const std::string& name) {
    // An exact, case-sensitive match against the four product names.
    for (const char* product : kProductNames) {
        if (name == product) return true;
    }
    return false;
}

WindowGeometryPlan PlanWindowGeometry(const WindowState& state) {
    WindowGeometryPlan plan;
    // Width 800 with Height 0 still applies the bounds; the panels follow only when all three
    // panel sizes are above 0.
    plan.ApplyBounds = state.Width != 0 || state.Height != 0;
    plan.ApplyPanels = plan.ApplyBounds && state.LayoutPanelWidth > 0 && state.TopPanelHeight > 0 &&
                       state.BottomPanelHeight > 0;
    return plan;
}

// Only a pointer to autoStart is kept, so it must outlive the store.
SettingsStore::SettingsStore(std::string homeFolder, std::string programPath, IAutoStart& autoStart)
    : homeFolder_(std::move(homeFolder)),
      programPath_(std::move(programPath)),
      autoStart_(&autoStart) {}

std::string SettingsStore::ConfigFolder() const {
    return WithTrailingSlash(homeFolder_) + ".tandemic3/";
}

std::string SettingsStore::ConfigFile() const {
    std::string file = ConfigFolder() + "config.ini";
    // Each load and save calls this, so each logs the path once.
    if (OnLog) OnLog(file);
    return file;
}

std::string SettingsStore::DefaultLayoutsFolder() const { return ConfigFolder(); }

std::string SettingsStore::LayoutsRootFolder(const TandemicSettings& settings) const {
    std::error_code ec;
    // The error_code overload turns a missing or unreadable folder into false instead of an
    // exception, so an empty or vanished setting falls back to the default folder.
    if (!settings.LayoutsFolder.empty() && fs::is_directory(settings.LayoutsFolder, ec)) {
        return WithTrailingSlash(settings.LayoutsFolder);
    }
    return DefaultLayoutsFolder();
}

std::string SettingsStore::ProductLayoutsFolder(const TandemicSettings& settings) const {
    return LayoutsRootFolder(settings) + settings.DeviceType + "/";
}

bool SettingsStore::MakeConfigFolder() const { return CreateFolders(ConfigFolder()); }

int SettingsStore::WriteProblem() const {
    // The errno left by the failed folder creation is returned as is.
    if (!MakeConfigFolder()) return errno;
    return ::access(ConfigFolder().c_str(), W_OK) == 0 ? 0 : errno;
}

bool SettingsStore::LoadSettings(TandemicSettings& settings) const {
    const std::string file = ConfigFile();
    bool ok = MakeConfigFolder();
    IniFile ini;
    // Load is written first so it runs even when folder creation failed, and the fields below are
    // still filled.
    ok = ini.Load(file) && ok;

    settings.Tab = ini.ReadString(kMain, "Tab", "");
    settings.StoredDeviceType = ini.ReadString(kMain, "DeviceType", "");
    // Only a known product reaches DeviceType, which names a folder in ProductLayoutsFolder;
    // StoredDeviceType keeps the raw text, empty on a first run.
    settings.DeviceType = IsKnownDeviceType(settings.StoredDeviceType) ? settings.StoredDeviceType
                                                                       : kDefaultDeviceType;
    settings.AutoStart = ini.ReadBool(kMain, "AutoStart", true);
    settings.MatrixExePath = ini.ReadString(kMain, "MatrixExePath", "");
    settings.RawInputMouseMode = ini.ReadInteger(kMain, "RawInputMouseMode", 3);
    settings.RawInputMouseMultiplier = ini.ReadInteger(kMain, "RawInputMouseMultiplier", 10);
    settings.AccelerationPlan = ini.ReadInteger(kMain, "AccelerationPlan", 1);
    settings.LayoutsFolder = ini.ReadString(kMain, "LayoutsFolder", DefaultLayoutsFolder());
    settings.EnableKeyboardHook = ini.ReadBool(kMain, "EnableKeyboardHook", true);
    return ok;
}

bool SettingsStore::LoadWindowGeometry(WindowState& state) const {
    const std::string file = ConfigFile();
    bool ok = MakeConfigFolder();
    IniFile ini;
    ok = ini.Load(file) && ok;

    // A hand-edited value near the ends of the integer range would overflow the window's
    // position arithmetic; no screen reaches beyond these.
    const auto read = [&ini](const char* key) {
        // For example, 100000 reads as 32767 and -40000 as -32767.
        return std::clamp(ini.ReadInteger(kWindow, key, 0), -kMaxWindowStateValue,
                          kMaxWindowStateValue);
    };
    state.Top = read("top");
    state.Left = read("left");
    state.Width = read("width");
    state.Height = read("height");
    state.LayoutPanelWidth = read("layout-panel-width");
    state.TopPanelHeight = read("top-panel-height");
    state.BottomPanelHeight = read("bottom-panel-height");
    return ok;
}

bool SettingsStore::SaveSettings(const TandemicSettings& settings, const WindowState& state,
                                 bool withDeviceType) const {
    const std::string file = ConfigFile();
    if (!MakeConfigFolder()) return false;
    IniFile ini;
    // An unreadable file is not replaced: what it holds would be lost.
    errno = 0;
    // errno is cleared first so that a failed Load that sets nothing still returns with EIO, as
    // the header promises.
    if (!ini.Load(file)) {
        if (errno == 0) errno = EIO;
        return false;
    }

    ini.WriteString(kMain, "Tab", settings.Tab);
    // When left out, the loaded file's DeviceType is saved back unchanged.
    if (withDeviceType) ini.WriteString(kMain, "DeviceType", settings.DeviceType);
    ini.WriteBool(kMain, "AutoStart", settings.AutoStart);
    ini.WriteString(kMain, "MatrixExePath", settings.MatrixExePath);
    ini.WriteInteger(kMain, "RawInputMouseMode", settings.RawInputMouseMode);
    ini.WriteInteger(kMain, "RawInputMouseMultiplier", settings.RawInputMouseMultiplier);
    ini.WriteInteger(kMain, "AccelerationPlan", settings.AccelerationPlan);
    ini.WriteInteger(kWindow, "top", state.Top);
    ini.WriteInteger(kWindow, "left", state.Left);
    ini.WriteInteger(kWindow, "width", state.Width);
    ini.WriteInteger(kWindow, "height", state.Height);
    ini.WriteInteger(kWindow, "layout-panel-width", state.LayoutPanelWidth);
    ini.WriteInteger(kWindow, "top-panel-height", state.TopPanelHeight);
    ini.WriteInteger(kWindow, "bottom-panel-height", state.BottomPanelHeight);
    ini.WriteString(kMain, "LayoutsFolder", settings.LayoutsFolder);
    ini.WriteBool(kMain, "EnableKeyboardHook", settings.EnableKeyboardHook);
    return ini.Save(file);
}

bool SettingsStore::IsAutoStartRegistered() const { return autoStart_->IsRegistered(); }

bool SettingsStore::SetAutoStart(TandemicSettings& settings, const WindowState& state,
                                 bool value) const {
    settings.AutoStart = value;
    // Registration is done before the save and both always run, so a failed entry change still
    // leaves the new AutoStart saved.
    const bool changed = value ? autoStart_->Register(programPath_) : autoStart_->Unregister();
    const bool saved = SaveSettings(settings, state);
    return changed && saved;
}

}  // namespace tandemic
