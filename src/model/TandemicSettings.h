#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "AutoStart.h"
#include "LogEvent.h"

namespace tandemic {

// Section "tandemic" of "config.ini", as the main window holds it.
struct TandemicSettings {
    std::string Tab;               // caption of the selected picture tab
    std::string DeviceType;        // the product being edited; "Tandemic Crest" when none stored
    std::string StoredDeviceType;  // "DeviceType" exactly as read; empty on a first run
    bool AutoStart = true;
    std::string MatrixExePath;
    int32_t RawInputMouseMode = 3;
    int32_t RawInputMouseMultiplier = 10;
    int32_t AccelerationPlan = 1;
    std::string LayoutsFolder;  // the settings dialog's text; DefaultLayoutsFolder when none stored
    bool EnableKeyboardHook = true;
};

// Section "window-state": the main window's bounds and panel sizes in pixels.
struct WindowState {
    int32_t Top = 0;
    int32_t Left = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t LayoutPanelWidth = 0;
    int32_t TopPanelHeight = 0;
    int32_t BottomPanelHeight = 0;
};

// What the first show of the window applies of a stored WindowState: nothing when width and
// height are both 0; the panels only when all three sizes are positive. The window's own width
// limits still hold the applied width.
struct WindowGeometryPlan {
    bool ApplyBounds = false;  // top, left, width, height in this order
    bool ApplyPanels = false;  // layouts panel width, top and bottom panel heights
};
WindowGeometryPlan PlanWindowGeometry(const WindowState& state);

// The window-state values are read into -kMaxWindowStateValue..kMaxWindowStateValue.
inline constexpr int32_t kMaxWindowStateValue = 32767;

inline constexpr const char* kDefaultDeviceType = "Tandemic Crest";

// The products the program knows, in the order the product choice shows them.
inline constexpr std::array<const char*, 4> kProductNames = {
    "Tandemic Crest", "Tandemic Glide", "Tandemic Glide and Crest", "Tandemic Crest and Glide"};

// The products the program knows; "DeviceType" names a folder, so nothing else is taken.
bool IsKnownDeviceType(const std::string& name);

// The settings file and the folders derived from it, for one user's home folder. Folder texts
// end in '/'. Failures come back as results; the values then fall back to their defaults.
class SettingsStore {
public:
    SettingsStore(std::string homeFolder, std::string programPath, IAutoStart& autoStart);

    std::string ConfigFolder() const;  // home + ".tandemic3/"
    std::string ConfigFile() const;    // also reported to OnLog
    std::string DefaultLayoutsFolder() const;
    // The settings' layouts folder when it names an existing folder, else DefaultLayoutsFolder.
    std::string LayoutsRootFolder(const TandemicSettings& settings) const;
    std::string ProductLayoutsFolder(const TandemicSettings& settings) const;

    // Fills every field from section "tandemic" (defaults for what is missing or malformed).
    // False when the per-user folder cannot be created or the file cannot be read.
    bool LoadSettings(TandemicSettings& settings) const;
    // Reads section "window-state" (0 for what is missing); false as for LoadSettings.
    bool LoadWindowGeometry(WindowState& state) const;
    // Writes both sections, keeping everything else in the file; false when not written, with
    // errno telling why. Without `withDeviceType` the file's "DeviceType" stays as it is.
    bool SaveSettings(const TandemicSettings& settings, const WindowState& state,
                      bool withDeviceType = true) const;

    // Why nothing can be saved in the per-user folder (it cannot be created or written: a
    // read-only home), as an errno value; 0 when it can.
    int WriteProblem() const;

    bool IsAutoStartRegistered() const;
    // Sets settings.AutoStart, registers or removes the autostart entry and saves the settings
    // (also when the entry could not be changed). False when either step failed.
    bool SetAutoStart(TandemicSettings& settings, const WindowState& state, bool value) const;

    TLogEvent OnLog;

private:
    bool MakeConfigFolder() const;

    std::string homeFolder_;
    std::string programPath_;
    IAutoStart* autoStart_;
};

}  // namespace tandemic
