// The settings file "config.ini" as the program reads it at start. Whatever it holds, the
// settings written back read the same (line breaks inside a value become blanks), and a parsed file
// writes the text it parses back to.

#include <tuple>

#include "FuzzSupport.h"
#include "IniFile.h"
#include "TandemicSettings.h"

using namespace tandemic;

namespace {

class NoAutoStart : public IAutoStart {
public:
    bool IsRegistered() const override { return false; }
    bool Register(const std::string&) override { return false; }
    bool Unregister() override { return true; }
};

// StoredDeviceType is left out: a first run stores the default product.
auto Fields(const TandemicSettings& s) {
    return std::tie(s.Tab, s.DeviceType, s.AutoStart, s.MatrixExePath, s.RawInputMouseMode,
                    s.RawInputMouseMultiplier, s.AccelerationPlan, s.LayoutsFolder,
                    s.EnableKeyboardHook);
}

auto Fields(const WindowState& w) {
    return std::tie(w.Top, w.Left, w.Width, w.Height, w.LayoutPanelWidth, w.TopPanelHeight,
                    w.BottomPanelHeight);
}

// What a written value reads back as: a line break inside it would start a new line, so it is
// written as a blank.
TandemicSettings AsWritten(TandemicSettings s) {
    for (std::string* text : {&s.Tab, &s.DeviceType, &s.MatrixExePath, &s.LayoutsFolder}) {
        for (char& c : *text) {
            if (c == '\r' || c == '\n') c = ' ';
        }
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::AsText(data, size);

    IniFile ini;
    ini.Parse(text);
    const std::string written = ini.Text();
    IniFile again;
    again.Parse(written);
    FUZZ_CHECK(again.Text() == written);

    NoAutoStart autoStart;
    const SettingsStore store(fuzz::ScratchFolder().string() + "/home/", "/opt/tandemic/tandemic",
                              autoStart);
    fuzz::WriteScratchFile("home/.tandemic3/config.ini", text);
    TandemicSettings settings;
    WindowState state;
    FUZZ_CHECK(store.LoadSettings(settings));
    FUZZ_CHECK(store.LoadWindowGeometry(state));
    (void)PlanWindowGeometry(state);

    FUZZ_CHECK(store.SaveSettings(settings, state));
    TandemicSettings reread;
    WindowState rereadState;
    FUZZ_CHECK(store.LoadSettings(reread));
    FUZZ_CHECK(store.LoadWindowGeometry(rereadState));
    FUZZ_CHECK(Fields(reread) == Fields(AsWritten(settings)));
    FUZZ_CHECK(Fields(rereadState) == Fields(state));
    return 0;
}
