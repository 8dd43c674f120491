#include <fontconfig/fontconfig.h>
#include <malloc.h>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "DataFolders.h"
#include "DeviceAccess.h"
#include "EndSignals.h"
#include "MainUnit.h"
#include "SingleInstance.h"
#include "StartOptions.h"
#include "UtilsUnit.h"

using namespace tandemic;

namespace {

// Calls `then` once, right after the first paint of a shown window, or at once (in the event
// loop) when the window is hidden or minimised. Should no paint come, it is called after a
// second all the same.
class TAfterFirstPaint : public QObject {
public:
    TAfterFirstPaint(QWidget& window, std::function<void()> then)
        : window_(window), then_(std::move(then)) {
        const bool shown = window.isVisible() && !window.isMinimized();
        if (shown) window.installEventFilter(this);
        QTimer::singleShot(shown ? 1000 : 0, this, [this] { Call(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Paint) {
            window_.removeEventFilter(this);
            // After this paint and the others of the same update, which come in this event.
            QTimer::singleShot(0, this, [this] { Call(); });
        }
        return false;
    }

private:
    void Call() {
        if (!then_) return;
        window_.removeEventFilter(this);
        std::exchange(then_, nullptr)();
    }

    QWidget& window_;
    std::function<void()> then_;
};

}  // namespace

int main(int argc, char* argv[]) {
    // Qt takes the first thread that uses its thread machinery for the main thread; the threads
    // that read ahead below must never be that one, whatever Qt class they come to use.
    QThread::currentThread();
    // --help and --version are answered before anything else: they need no display.
    if (const std::optional<std::string> information = StartInformation(argc, argv)) {
        const bool written = std::fputs(information->c_str(), stdout) >= 0;
        return written && std::fflush(stdout) == 0 ? 0 : 1;
    }
    // A second start only hands its parameters to the running program and ends: it reads
    // nothing ahead. Where no program listens (no socket of ours, or one left by a program that
    // ended without removing it) there is none to hand them to, and the start reads ahead at
    // once.
    const TInstanceProbe instance =
        ProbeRunningInstance(SingleInstanceSocketPath(kSingleInstanceName));
    const bool mayBeRunning = instance.State != TInstanceProbe::TState::None;
    // The system's font configuration is read before the window's first text can be measured,
    // and reading it is the largest part of the start; it is read here while Qt connects to
    // the display. Qt's own reading then finds it done: the thread ends before Qt needs it, as
    // two readings at once would both do the whole work.
    std::thread fontConfiguration;
    if (!mayBeRunning) {
        try {
            fontConfiguration = std::thread([] { FcInit(); });
        } catch (const std::system_error&) {
            // No thread to be had: Qt reads it when it needs it.
        }
    }
    // The stored product's layouts and pictures are read on other threads from here on, too.
    std::shared_ptr<TStartReadAhead> readAhead;
    const auto startReadAhead = [&readAhead] {
        std::error_code noProgram;
        const std::filesystem::path program =
            std::filesystem::read_symlink("/proc/self/exe", noProgram);
        if (!noProgram) {
            readAhead = StartReadAhead(QDir::homePath().toStdString(), program.string());
        }
    };
    if (!mayBeRunning) startReadAhead();
    QApplication app(argc, argv);
    if (fontConfiguration.joinable()) fontConfiguration.join();
    // Qt's font database is filled from that configuration when the window measures its first
    // text, which it does only after its tray and menus: it is filled here on another thread
    // meanwhile. Qt guards the database with its own lock.
    std::jthread fontDatabase;
    if (!mayBeRunning) {
        try {
            fontDatabase = std::jthread(
                [] { QFontMetrics(QGuiApplication::font()).horizontalAdvance("Key Layouts"); });
        } catch (const std::system_error&) {
            // The window fills it when it needs it.
        }
    }
    QApplication::setApplicationName("Tandemic Software");
    // Closing the window only hides it to the tray; the Exit commands end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // A logout, Ctrl+C or a closed terminal ends the run like "Exit": the settings are saved
    // when the event loop ends (the window saves on aboutToQuit).
    TEndSignals endSignals([](int) { QCoreApplication::exit(0); });

    const QStringList arguments = QApplication::arguments();
    // Without its data the window would open empty: say where it was looked for instead.
    const std::string programFolder =
        WithTrailingSlash(QApplication::applicationDirPath().toStdString());
    if (!FindDataFolder(programFolder)) {
        const std::string message = MissingDataMessage(programFolder);
        WriteFailureToStandardError(message);
        QMessageBox::critical(nullptr, "Tandemic Software", QString::fromStdString(message));
        return 1;
    }

    // Device messages name this program's own udev rules, or only the step left when udev has
    // them.
    SetAccessRules(FindAccessRules(programFolder));

    // A second start hands its parameters to the running program and ends.
    if (mayBeRunning) {
        const bool handed = instance.State == TInstanceProbe::TState::Running
                                ? SendToRunningInstance(arguments.mid(1), instance.Descriptor)
                                : SendToRunningInstance(arguments.mid(1));
        if (handed) return 0;
        // The socket was left by a program that ended without closing it: this start is the
        // only one.
        startReadAhead();
    }

    TMainFormConfig config;
    config.HomeFolder = QDir::homePath().toStdString();
    config.ProgramPath = QApplication::applicationFilePath().toStdString();
    config.Arguments = arguments;
    // The channel for second starts is opened below, once the window is drawn.
    config.SingleInstance = false;
    config.ReadAhead = std::move(readAhead);
    TMainForm mainForm(std::move(config));
    // Long done; ended here, as a run may end without returning from main (the display gone).
    if (fontDatabase.joinable()) fontDatabase.join();
    // What the start read on other threads was freed into those threads' allocator arenas,
    // where nothing else takes it up: it goes back to the system before the window is drawn.
    malloc_trim(0);
    mainForm.ShowAtStart();
    // What the first picture does not need comes after the window's first paint, or at once
    // when no window is shown. Among it the channel for second starts: it needs the network
    // module, which brings Qt Network's libraries. A start that comes meanwhile finds no
    // program, as one that comes before the window exists.
    TAfterFirstPaint finish(mainForm, [&mainForm] { mainForm.FinishStart(); });
    const int status = QApplication::exec();
    // Settings that could not be saved at the end are a failed run, for whoever started it.
    return status != 0 ? status : mainForm.ExitStatus();
}
