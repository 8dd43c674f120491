#pragma once

// A main window on simulated services: a temp home folder, the generated data folders of the
// build, the simulated input platform and HID bus, and recorded message boxes. Other areas'
// tests may use it too.

#include <QStringList>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "AutoStart.h"
#include "FakeClock.h"
#include "MainUnit.h"
#include "NoHookTimeout.h"
#include "SimulatedHalf.h"
#include "SimulatedInputPlatform.h"
#include "TempFolder.h"
#include "classtandemicmacros.h"

namespace tandemic::test {

// The whole of a file the window wrote; empty when there is none.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class RecordingAutoStart : public IAutoStart {
public:
    bool IsRegistered() const override { return registered; }
    bool Register(const std::string& path) override {
        registered = true;
        programPath = path;
        return true;
    }
    bool Unregister() override {
        registered = false;
        return true;
    }
    bool registered = false;
    std::string programPath;
};

struct MainFormHarness {
    TempFolder home;
    TSimulatedInputPlatform platform;
    FakeClock hidClock;
    SimulatedHidBus bus{hidClock};
    RecordingAutoStart autoStart;
    // Replaces autoStart when set (a real start entry in a folder of the test's).
    IAutoStart* autoStartService = nullptr;
    NoHookTimeout hookTimeout;
    TMacroLocale locale = TMacroLocale::English();
    std::vector<QString> messages;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TempFolder> programFolder;

    // The program as if installed in the build's bin folder, beside the generated data.
    static std::string ProgramPath() { return std::string(TANDEMIC_TEST_BIN_DIR) + "/tandemic"; }

    // For tests that write the shipped data (preset edit mode, Save Device): a program folder of
    // their own, so suites running at the same time never read a half-edited preset. Layouts and
    // devices are copies; the read-only folders link to the build's. Call before create().
    void UsePrivateProgramFolder() {
        namespace fs = std::filesystem;
        programFolder = std::make_unique<TempFolder>();
        const fs::path bin = TANDEMIC_TEST_BIN_DIR;
        for (const char* copied : {"layouts", "devices"}) {
            fs::copy(bin / copied, programFolder->path() / copied, fs::copy_options::recursive);
        }
        for (const char* linked : {"keysets", "specialkeys", "pictures"}) {
            if (fs::exists(bin / linked)) {
                fs::create_directory_symlink(bin / linked, programFolder->path() / linked);
            }
        }
    }
    // The program as an installation lays it out: <prefix>/bin/tandemic, its data in
    // <prefix>/share/tandemic, its icon in <prefix>/share/icons/hicolor (links to the build's).
    void UseInstalledLayout() {
        namespace fs = std::filesystem;
        programFolder = std::make_unique<TempFolder>();
        installed = true;
        const fs::path bin = TANDEMIC_TEST_BIN_DIR;
        const fs::path share = programFolder->path() / "share";
        fs::create_directories(programFolder->path() / "bin");
        fs::create_directories(share / "tandemic");
        fs::create_directories(share / "icons");
        for (const char* linked : {"layouts", "devices", "keysets", "specialkeys", "pictures"}) {
            fs::create_directory_symlink(bin / linked, share / "tandemic" / linked);
        }
        fs::create_directory_symlink(bin / "icons" / "hicolor", share / "icons" / "hicolor");
    }
    bool installed = false;
    // Begun before the window, as the program's start does; none: the window begins it.
    std::shared_ptr<TStartReadAhead> readAhead;

    std::string programPath() const {
        if (!programFolder) return ProgramPath();
        return (programFolder->path() / (installed ? "bin/tandemic" : "tandemic")).string();
    }

    std::string homePath() const { return home.path().string() + "/"; }
    std::string configFile() const { return homePath() + ".tandemic3/config.ini"; }
    std::string productFolder(const std::string& product = "Tandemic Crest") const {
        return homePath() + ".tandemic3/" + product + "/";
    }

    TMainFormServices services() {
        TMainFormServices s;
        s.Gui = &platform.Gui;
        s.Keys = &platform.Keys;
        s.Mice = &platform.Mice;
        s.Sink = &platform.Sink;
        s.Layout = &platform.Layout;
        s.Clipboard = &platform.Clipboard;
        s.Screen = &platform.Screen;
        s.Launcher = &platform.Launcher;
        s.Clock = &platform.Clock;
        s.AutoStart = autoStartService != nullptr ? autoStartService : &autoStart;
        s.HookTimeout = &hookTimeout;
        s.Hid = &bus;
        s.Sleeper = &hidClock;
        s.Locale = &locale;
        return s;
    }

    // Arguments after the program name.
    TMainForm& create(const QStringList& arguments = {}) {
        TMainFormConfig config;
        config.HomeFolder = home.path().string();
        config.ProgramPath = programPath();
        config.Arguments = QStringList{QString::fromStdString(programPath())} + arguments;
        config.Services = services();
        config.StartMacroThread = false;
        // A desktop with a notification area; tests of a desktop without one clear it.
        config.TrayAvailable = true;
        config.ReadAhead = readAhead;
        form = std::make_unique<TMainForm>(std::move(config));
        form->MessageHandler = [this](const QString& text) { messages.push_back(text); };
        form->AskYesNoHandler = [this](const QString& text) {
            messages.push_back(text);
            return false;
        };
        // The window's modal dialogs are cancelled unless a test answers them.
        form->DialogHandler = [](QDialog&) { return static_cast<int>(QDialog::Rejected); };
        return *form;
    }

    ~MainFormHarness() { form.reset(); }
};

}  // namespace tandemic::test
