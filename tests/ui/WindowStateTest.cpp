// The settings and the window's place across every way a run ends and starts, and the channel a
// second start hands its parameters through.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "IniFile.h"
#include "MainFormHarness.h"
#include "NetworkModule.h"
#include "SingleInstance.h"
#include "TandemicActions.h"
#include "changeproductunit.h"

using namespace tandemic;
using namespace tandemic::test;
namespace fs = std::filesystem;

namespace {

void WriteConfig(const MainFormHarness& h, const std::string& text) {
    fs::create_directories(h.homePath() + ".tandemic3");
    std::ofstream(h.configFile()) << text;
}

WindowState SavedWindowState(const MainFormHarness& h) {
    IniFile ini;
    EXPECT_TRUE(ini.Load(h.configFile()));
    const auto read = [&ini](const char* key) { return ini.ReadInteger("window-state", key, -1); };
    return {read("top"),
            read("left"),
            read("width"),
            read("height"),
            read("layout-panel-width"),
            read("top-panel-height"),
            read("bottom-panel-height")};
}

bool operator==(const WindowState& a, const WindowState& b) {
    return a.Top == b.Top && a.Left == b.Left && a.Width == b.Width && a.Height == b.Height &&
           a.LayoutPanelWidth == b.LayoutPanelWidth && a.TopPanelHeight == b.TopPanelHeight &&
           a.BottomPanelHeight == b.BottomPanelHeight;
}

QRect ScreenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// Sets an environment variable for the scope of a test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        had_ = std::getenv(name) != nullptr;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_) {
            ::setenv(name_, old_.c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// A private runtime folder, as a desktop session gives each user.
struct RuntimeFolder {
    TempFolder folder;
    ScopedEnv env{"XDG_RUNTIME_DIR", folder.path().string()};
    RuntimeFolder() { ::chmod(folder.path().c_str(), 0700); }
    std::string path(const QString& name) const {
        return folder.path().string() + "/" + name.toStdString();
    }
};

// A socket file nobody listens on: what a program killed without cleaning up leaves behind.
void MakeStaleSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

QString UniqueInstanceName(const char* tag) {
    return QString("TandemicTest%1%2").arg(tag).arg(QCoreApplication::applicationPid());
}

// A form that listens for second starts under name, from its creation or (`atOnce` false) from
// FinishStart.
TMainForm& CreateListening(MainFormHarness& h, const QString& name,
                           const QStringList& arguments = {"--minimize"}, bool atOnce = true) {
    TMainFormConfig config;
    config.HomeFolder = h.home.path().string();
    config.ProgramPath = MainFormHarness::ProgramPath();
    config.Arguments = QStringList{QString::fromStdString(config.ProgramPath)} + arguments;
    config.Services = h.services();
    config.StartMacroThread = false;
    config.SingleInstance = atOnce;
    config.InstanceName = name;
    config.TrayAvailable = true;
    h.form = std::make_unique<TMainForm>(config);
    h.form->MessageHandler = [&h](const QString& text) { h.messages.push_back(text); };
    // A shown window offers the product choice: cancelled, as every dialog here.
    h.form->DialogHandler = [](QDialog&) { return int(QDialog::Rejected); };
    h.form->AskYesNoHandler = [](const QString&) { return false; };
    return *h.form;
}

bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Every end of a run keeps the settings

namespace {

// Runs the program as a child with `home` until it listens for second starts (the last step of
// the window's creation), then sends it `signal`; the test fails unless it ends normally.
void RunThenSignal(const TempFolder& home, int signal) {
    const std::string program = MainFormHarness::ProgramPath();
    ASSERT_TRUE(fs::exists(program));
    TempFolder runtime;
    ::chmod(runtime.path().c_str(), 0700);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home.path().string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path().string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QString::fromStdString(program), {});
    ASSERT_TRUE(child.waitForStarted(5000));
    const fs::path socket = runtime.path() / "Tandemic3";
    QElapsedTimer timer;
    timer.start();
    while (!fs::exists(socket) && timer.elapsed() < 20000) QTest::qWait(50);
    ASSERT_TRUE(fs::exists(socket)) << child.readAll().toStdString();
    // Past the start-up timers: a first run has its product choice open by now.
    QTest::qWait(500);

    ::kill(static_cast<pid_t>(child.processId()), signal);
    ASSERT_TRUE(child.waitForFinished(20000)) << signal;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "signal " << signal;
    EXPECT_EQ(child.exitCode(), 0);
    // The channel is closed with the program.
    EXPECT_FALSE(fs::exists(socket));
}

}  // namespace

TEST(EndOfRun, TerminationSignalsEndTheProgramAndSaveTheSettings) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        TempFolder home;
        // The product was chosen in an earlier run; nothing else is in the file yet.
        home.write(".tandemic3/config.ini", "[tandemic]\nDeviceType=Tandemic Glide\n");
        RunThenSignal(home, signal);
        const std::string saved = home.read(".tandemic3/config.ini");
        EXPECT_NE(saved.find("DeviceType=Tandemic Glide\n"), std::string::npos) << saved;
        EXPECT_NE(saved.find("RawInputMouseMode=3\n"), std::string::npos) << saved;
        EXPECT_NE(saved.find("[window-state]\n"), std::string::npos) << saved;
    }
}

TEST(EndOfRun, AFirstRunEndedBeforeAProductWasChosenAsksAgainNextTime) {
    TempFolder home;
    RunThenSignal(home, SIGTERM);
    // The other settings are kept, but no product the user never chose.
    const std::string saved = home.read(".tandemic3/config.ini");
    EXPECT_NE(saved.find("[window-state]\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("DeviceType"), std::string::npos) << saved;

    MainFormHarness h;
    fs::create_directories(h.home.path() / ".tandemic3");
    fs::copy_file(home.path() / ".tandemic3/config.ini", h.configFile());
    TMainForm& next = h.create();
    EXPECT_TRUE(next.StoredDeviceType().empty());
}

TEST(EndOfRun, TheProductChoiceIsStoredAtOnce) {
    MainFormHarness h;
    TMainForm& form = h.create();
    form.DialogHandler = [&form](QDialog& dialog) {
        if (&dialog != static_cast<QDialog*>(form.ChangeProductForm)) return int(QDialog::Rejected);
        form.ChangeProductForm->ImageClick(1);  // "Tandemic Glide"
        return dialog.result();
    };
    form.show();
    form.timerShowTimer();  // the first run's product choice
    ASSERT_EQ(form.DeviceType(), "Tandemic Glide");
    EXPECT_NE(ReadFile(h.configFile()).find("DeviceType=Tandemic Glide\n"), std::string::npos);

    // A run that ends without "Exit" (the process is simply gone) still knows the product.
    h.form.reset();
    int choices = 0;
    TMainForm& next = h.create();
    next.DialogHandler = [&choices](QDialog&) {
        ++choices;
        return int(QDialog::Rejected);
    };
    EXPECT_EQ(next.DeviceType(), "Tandemic Glide");
    next.show();
    next.timerShowTimer();
    EXPECT_EQ(choices, 0);
}

// ---------------------------------------------------------------------------------------------
// Window state

TEST(WindowState, ANeverShownWindowWritesBackWhatItRead) {
    const WindowState stored{90, 67, 700, 500, 280, 300, 150};
    for (QAction* (*exit)(TMainForm&) :
         {+[](TMainForm& f) { return f.mnuTrayExit; }, +[](TMainForm& f) { return f.mnuExit; }}) {
        MainFormHarness h;
        WriteConfig(h,
                    "[tandemic]\nDeviceType=Tandemic Crest\n[window-state]\ntop=90\nleft=67\n"
                    "width=700\nheight=500\nlayout-panel-width=280\ntop-panel-height=300\n"
                    "bottom-panel-height=150\n");
        TMainForm& form = h.create({"--minimize"});
        ASSERT_FALSE(form.isVisible());
        // Other saves of the hidden run (a mode change) keep them as well.
        form.rbRawModeClick(2);
        EXPECT_TRUE(SavedWindowState(h) == stored);
        exit(form)->trigger();
        EXPECT_TRUE(SavedWindowState(h) == stored) << ReadFile(h.configFile());
    }

    // A first run started hidden and never shown stores no made-up geometry either.
    MainFormHarness first;
    TMainForm& form = first.create({"--minimize"});
    form.mnuTrayExit->trigger();
    EXPECT_TRUE(SavedWindowState(first) == (WindowState{0, 0, 0, 0, 0, 0, 0}))
        << ReadFile(first.configFile());
}

TEST(WindowState, AShownWindowStoresWhereItIsAndComesBackThereEveryStart) {
    MainFormHarness h;
    WriteConfig(h, "[tandemic]\nDeviceType=Tandemic Crest\n");
    {
        TMainForm& form = h.create();
        form.show();
        form.setGeometry(60, 70, 640, 480);
        form.mnuExit->trigger();
    }
    const WindowState first = SavedWindowState(h);
    EXPECT_EQ(first.Left, 60);
    EXPECT_EQ(first.Top, 70);
    EXPECT_EQ(first.Width, 640);
    EXPECT_EQ(first.Height, 480);
    for (int run = 0; run < 3; ++run) {
        h.form.reset();
        TMainForm& form = h.create();
        form.show();
        EXPECT_EQ(form.geometry(), QRect(60, 70, 640, 480)) << "run " << run;
        form.mnuExit->trigger();
        EXPECT_TRUE(SavedWindowState(h) == first) << "run " << run;
    }
}

TEST(WindowState, TheWindowOpensOnAScreenThatExists) {
    const QRect area = ScreenArea();
    struct Case {
        const char* what;
        std::string state;
    };
    const Case cases[] = {
        {"first start, wider than the screen", ""},
        {"first start in debug mode", ""},
        {"on a screen that was unplugged", "top=1500\nleft=4000\nwidth=640\nheight=480\n"},
        {"left of every screen", "top=100\nleft=-3000\nwidth=640\nheight=480\n"},
        {"larger than the screen", "top=10\nleft=10\nwidth=3000\nheight=2000\n"},
        {"hand-edited extremes",
         "top=2147483647\nleft=-2147483648\nwidth=2147483647\nheight=2147483647\n"
         "layout-panel-width=2147483647\ntop-panel-height=-2147483648\n"
         "bottom-panel-height=2147483647\n"},
        {"extremes the other way", "top=-2147483648\nleft=2147483647\nwidth=1\nheight=-5\n"},
    };
    for (const Case& c : cases) {
        MainFormHarness h;
        WriteConfig(h, "[tandemic]\nDeviceType=Tandemic Crest\n[window-state]\n" + c.state);
        TMainForm& form =
            h.create(std::string(c.what).find("debug") != std::string::npos ? QStringList{"--debug"}
                                                                            : QStringList{});
        form.show();
        EXPECT_TRUE(area.contains(form.frameGeometry()))
            << c.what << ": " << form.frameGeometry().x() << "," << form.frameGeometry().y() << " "
            << form.frameGeometry().width() << "x" << form.frameGeometry().height();
    }
}

TEST(WindowState, ScreenAreaIsTheOneHoldingTheWindowElseTheNearest) {
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1280, 720);  // shorter: below it is no screen
    const QList<QRect> screens{left, right};
    struct Case {
        QRect window;
        QRect area;
    };
    const Case cases[] = {
        {{100, 100, 800, 600}, left},    {{1800, 100, 800, 600}, right},  // mostly on the right one
        {{2000, 900, 800, 600}, right},  // in the gap below the right one
        {{5000, 100, 800, 600}, right},  // a third screen that is gone
        {{-4000, 3000, 800, 600}, left},
    };
    for (const Case& c : cases) {
        const QRect area = ScreenAreaFor(c.window, screens);
        EXPECT_EQ(area, c.area) << c.window.x() << "," << c.window.y();
        EXPECT_TRUE(area.contains(KeepOnScreenRect(c.window, area)));
    }
    EXPECT_TRUE(ScreenAreaFor({0, 0, 10, 10}, {}).isEmpty());
}

TEST(WindowState, TheLayoutsPanelStartsAtItsFormHeight) {
    MainFormHarness h;
    WriteConfig(h, "[tandemic]\nDeviceType=Tandemic Crest\n");
    TMainForm& form = h.create();
    form.show();
    EXPECT_EQ(form.pnTop->height(), 325);
    EXPECT_EQ(form.pnLayouts->width(), 333);
}

TEST(WindowState, TheStoredPictureTabIsSelectedWithItsView) {
    MainFormHarness h;
    WriteConfig(h, "[tandemic]\nTab=Glide\nDeviceType=Tandemic Crest and Glide\n");
    TMainForm& form = h.create();
    ASSERT_EQ(form.TabControl1->count(), 3);
    EXPECT_EQ(form.TabControl1->tabText(form.TabControl1->currentIndex()), "Glide");
    EXPECT_EQ(form.Tandemic->ViewIndex, 2);
    form.show();
    form.mnuExit->trigger();
    EXPECT_NE(ReadFile(h.configFile()).find("Tab=Glide\n"), std::string::npos);

    // A name no view has leaves the first view.
    MainFormHarness other;
    WriteConfig(other, "[tandemic]\nTab=Side View\nDeviceType=Tandemic Crest and Glide\n");
    EXPECT_EQ(other.create().Tandemic->ViewIndex, 0);
}

// ---------------------------------------------------------------------------------------------
// Single instance

// The program calls FinishStart once the window is drawn: the never-shown action panel comes
// then, filled as the window always filled it, and the channel for second starts opens. A
// second call builds nothing twice.
TEST(SingleInstance, FinishStartBuildsTheActionPanelAndOpensTheChannelOnce) {
    RuntimeFolder runtime;
    const QString name = UniqueInstanceName("Finish");
    MainFormHarness h;
    TMainForm& form = CreateListening(h, name, {"--minimize"}, false);
    EXPECT_EQ(form.UniqueInstance1, nullptr);
    EXPECT_EQ(form.pnlActions, nullptr);

    form.FinishStart();
    form.FinishStart();
    ASSERT_TRUE(form.UniqueInstance1 != nullptr && form.UniqueInstance1->isListening());
    EXPECT_EQ(form.UniqueInstance1->fullServerName().toStdString(), runtime.path(name));
    ASSERT_NE(form.pnlActions, nullptr);
    EXPECT_FALSE(form.pnlActions->isVisibleTo(&form));
    EXPECT_EQ(form.pnlActions->findChildren<QComboBox*>().size(), 15);
    auto* actions = form.pnlActions->findChild<QComboBox*>("cmbActions");
    auto* keys = form.pnlActions->findChild<QComboBox*>("cmbVKeys");
    ASSERT_TRUE(actions != nullptr && keys != nullptr);
    ASSERT_EQ(actions->count(), static_cast<int>(ActionDisplayNames.size()));
    EXPECT_EQ(actions->currentIndex(), 0);
    EXPECT_EQ(actions->itemText(20), QString::fromUtf8(ActionDisplayNames[20]));
    ASSERT_EQ(keys->count(), 255);
    EXPECT_EQ(keys->itemText(0), QString::fromUtf8(VirtualKeyNames[0]));
    EXPECT_EQ(keys->itemText(13),
              QString::fromUtf8(VirtualKeyNames[13]) + " (virtual key code 13)");
    EXPECT_EQ(keys->itemText(254),
              QString::fromUtf8(VirtualKeyNames[254]) + " (virtual key code 254)");
}

TEST(SingleInstance, TheSocketLiesInTheUsersRuntimeFolder) {
    RuntimeFolder runtime;
    const QString name = UniqueInstanceName("Own");
    MainFormHarness h;
    TMainForm& form = CreateListening(h, name);
    ASSERT_TRUE(form.UniqueInstance1 != nullptr && form.UniqueInstance1->isListening());
    EXPECT_EQ(form.UniqueInstance1->fullServerName().toStdString(), runtime.path(name));
    EXPECT_TRUE(IsOwnSocket(runtime.path(name)));
    EXPECT_EQ(SingleInstanceSocketPath(name.toStdString()), runtime.path(name));

    // A runtime folder others may enter is not trusted: a folder of the user's own is used.
    ::chmod(runtime.folder.path().c_str(), 0755);
    const std::string fallback = SingleInstanceSocketPath(name.toStdString());
    EXPECT_EQ(
        fallback.rfind(
            QDir::tempPath().toStdString() + "/tandemic-" + std::to_string(::geteuid()) + "/", 0),
        0u)
        << fallback;
    struct stat st {};
    ASSERT_EQ(::lstat(fs::path(fallback).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_TRUE(SingleInstanceSocketPath("a/b").empty());
}

TEST(SingleInstance, AStaleSocketIsReplacedAndAnotherUsersIsNeverUsed) {
    RuntimeFolder runtime;
    const QString name = UniqueInstanceName("Stale");
    MakeStaleSocket(runtime.path(name));
    ASSERT_TRUE(IsOwnSocket(runtime.path(name)));
    EXPECT_FALSE(SendToRunningInstance({}, name, 200));
    {
        MainFormHarness h;
        TMainForm& form = CreateListening(h, name);
        ASSERT_TRUE(form.UniqueInstance1 != nullptr);
        EXPECT_TRUE(form.UniqueInstance1->isListening());
        EXPECT_TRUE(SendToRunningInstance({}, name));
        EXPECT_TRUE(WaitFor([&] { return form.isVisible(); }));
    }

    if (::geteuid() != 0) GTEST_SKIP() << "giving a socket to another user needs root";
    MakeStaleSocket(runtime.path(name));
    ASSERT_EQ(::lchown(runtime.path(name).c_str(), 65534, 65534), 0);
    EXPECT_FALSE(IsOwnSocket(runtime.path(name)));
    EXPECT_FALSE(SendToRunningInstance({}, name, 200));
    MainFormHarness h;
    TMainForm& form = CreateListening(h, name);
    EXPECT_FALSE(form.UniqueInstance1 != nullptr && form.UniqueInstance1->isListening());
    EXPECT_TRUE(fs::exists(fs::symlink_status(runtime.path(name))));
}

// A start asks the socket before it has a window: only a listening program counts as running,
// and the connection it made carries the hand-over.
TEST(SingleInstance, TheProbeTellsARunningProgramFromALeftOverSocket) {
    using TState = TInstanceProbe::TState;
    RuntimeFolder runtime;
    const QString name = UniqueInstanceName("Probe");
    EXPECT_EQ(ProbeRunningInstance(runtime.path(name)).State, TState::None);
    EXPECT_EQ(ProbeRunningInstance("").State, TState::None);
    MakeStaleSocket(runtime.path(name));
    EXPECT_EQ(ProbeRunningInstance(runtime.path(name)).State, TState::None);

    MainFormHarness h;
    TMainForm& form = CreateListening(h, name);
    ASSERT_TRUE(form.UniqueInstance1 != nullptr && form.UniqueInstance1->isListening());
    const TInstanceProbe probe = ProbeRunningInstance(runtime.path(name));
    ASSERT_EQ(probe.State, TState::Running);
    ASSERT_GE(probe.Descriptor, 0);
    QTest::qWait(50);
    EXPECT_FALSE(form.isVisible());  // a connection alone is no hand-over
    EXPECT_TRUE(SendToRunningInstance({}, probe.Descriptor));
    EXPECT_TRUE(WaitFor([&] { return form.isVisible(); }));
}

// The channel lives in the network module: a program whose module cannot be loaded runs on
// alone and says why in its log, and a second start of it starts on its own.
TEST(SingleInstance, WithoutTheNetworkModuleTheProgramRunsAloneAndSaysWhy) {
    if (LoadedNetworkModule() != nullptr) GTEST_SKIP() << "the module is loaded in this process";
    // A library, but not the module.
    UseNetworkModuleFile("libc.so.6");
    RuntimeFolder runtime;
    const QString name = UniqueInstanceName("NoModule");
    MainFormHarness h;
    TMainForm& form = CreateListening(h, name, {"--minimize", "--debug"});
    EXPECT_EQ(form.UniqueInstance1, nullptr);
    EXPECT_TRUE(form.DebugMemo->toPlainText().contains(
        "Single instance channel not opened: Cannot load libc.so.6: it is not the program's "
        "network module"))
        << form.DebugMemo->toPlainText().toStdString();
    EXPECT_FALSE(SendToRunningInstance({}, name, 200));
    EXPECT_EQ(NetworkModule(), nullptr);
}

TEST(SingleInstance, RelativeInstallPathsArriveAbsolute) {
    struct Case {
        QStringList parameters;
        QStringList expected;
    };
    const Case cases[] = {
        {{"-i", "a.tandemiclayout"}, {"-i", "/home/u/a.tandemiclayout"}},
        {{"--install", "../x/b.tandemiclayout", "c"},
         {"--install", "/home/x/b.tandemiclayout", "c"}},
        {{"-i", "/abs/c.tandemiclayout"}, {"-i", "/abs/c.tandemiclayout"}},
        {{"--minimize", "d"}, {"--minimize", "d"}},
        {{"-i"}, {"-i"}},
        {{"-i", ""}, {"-i", ""}},
        {{"-I", "e"}, {"-I", "e"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithAbsoluteInstallFiles(c.parameters, "/home/u"), c.expected)
            << c.parameters.join(' ').toStdString();
    }

    // Through the channel, to a program whose working folder is another.
    RuntimeFolder runtime;
    const QString name = UniqueInstanceName("Relative");
    MainFormHarness h;
    TMainForm& form = CreateListening(h, name);
    nlohmann::json layout = nlohmann::json::parse(ReadFile(
        std::string(TANDEMIC_TEST_BIN_DIR) + "/layouts/Tandemic Crest/QWERTY.tandemiclayout"));
    h.home.write("downloads/Relative.tandemiclayout", layout.dump(2));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(h.homePath() + "downloads")));
    const bool sent = SendToRunningInstance({"-i", "Relative.tandemiclayout"}, name);
    QDir::setCurrent(before);
    ASSERT_TRUE(sent);
    EXPECT_TRUE(WaitFor([&] { return form.Tandemic->FindLayout("Relative") != nullptr; }));
    EXPECT_TRUE(fs::exists(h.productFolder() + "Relative.tandemiclayout"));
}

TEST(SingleInstance, AnOversizedHandOverIsDroppedUnread) {
    RuntimeFolder runtime;
    const QString name = UniqueInstanceName("Large");
    MainFormHarness h;
    TMainForm& form = CreateListening(h, name);
    ASSERT_TRUE(form.UniqueInstance1 != nullptr && form.UniqueInstance1->isListening());

    QLocalSocket sender;
    sender.connectToServer(form.UniqueInstance1->fullServerName());
    ASSERT_TRUE(sender.waitForConnected(1000));
    // An endless parameter list: far more than the limit, and never finished by the sender.
    const QByteArray piece(64 * 1024, 'x');
    qint64 written = 0;
    bool dropped = false;
    QElapsedTimer timer;
    timer.start();
    while (!dropped && timer.elapsed() < 5000 && written < 64 * 1024 * 1024) {
        if (sender.bytesToWrite() < 4 * piece.size()) written += sender.write(piece);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        dropped = sender.state() == QLocalSocket::UnconnectedState;
    }
    EXPECT_TRUE(dropped) << written << " bytes sent";
    EXPECT_LT(written, 8 * 1024 * 1024);
    QTest::qWait(50);
    EXPECT_FALSE(form.isVisible());

    // A sound hand-over after it is still taken.
    EXPECT_TRUE(SendToRunningInstance({}, name));
    EXPECT_TRUE(WaitFor([&] { return form.isVisible(); }));
}
