// Tray, timers, single instance, debug log, and the window's part of the special keys and the
// raw mouse device recognition.

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>
#include <QWindow>
#include <filesystem>

#include "ClassRawInput.h"
#include "MainUnit.h"
#include "NetworkModule.h"
#include "SingleInstance.h"
#include "TandemicKeyEngine.h"
#include "classhiddevices.h"
#include "settingsunit.h"

namespace tandemic {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Single-instance hand-over. Each parameter is followed by "|"; "%" and "|" inside a parameter
// are escaped so that any path arrives whole.

QString JoinInstanceParameters(const QStringList& parameters) {
    QString message;
    for (const QString& p : parameters) {
        QString escaped = p;
        escaped.replace('%', "%25").replace('|', "%7C");
        message += escaped + '|';
    }
    return message;
}

QStringList SplitInstanceParameters(const QString& message) {
    QStringList parameters = message.split('|');
    // The text ends in "|": the last piece is not a parameter.
    if (!parameters.isEmpty()) parameters.removeLast();
    for (QString& p : parameters) p.replace("%7C", "|").replace("%25", "%");
    return parameters;
}

QStringList InstallFilesOf(const QStringList& parameters) {
    QStringList files;
    for (const qsizetype at : InstallFilePositions(parameters)) files << parameters[at];
    return files;
}

namespace {

// Hands the parameters to the running instance, by the network module.
bool HandOver(const QString& path, int connected, const QStringList& parameters, int timeoutMs) {
    const INetworkModule* module = NetworkModule();
    if (module == nullptr) {
        if (connected >= 0) ::close(connected);
        return false;
    }
    const QStringList handed = WithAbsoluteInstallFiles(parameters, QDir::currentPath());
    return module->Send(path, connected, JoinInstanceParameters(handed).toUtf8(), timeoutMs);
}

}  // namespace

bool SendToRunningInstance(const QStringList& parameters, const QString& name, int timeoutMs) {
    const std::string path = SingleInstanceSocketPath(name.toStdString());
    // Only a socket of this user's is a running instance of this user's program.
    if (path.empty() || !IsOwnSocket(path)) return false;
    return HandOver(QString::fromStdString(path), -1, parameters, timeoutMs);
}

bool SendToRunningInstance(const QStringList& parameters, int connected, int timeoutMs) {
    return HandOver(QString(), connected, parameters, timeoutMs);
}

void TMainForm::FinishStart() {
    BuildActionPanel();
    StartSingleInstance();
}

void TMainForm::StartSingleInstance() {
    const std::string path = SingleInstanceSocketPath(Config.InstanceName.toStdString());
    if (path.empty()) {
        DebugLog("Single instance channel not opened: no private folder for its socket");
        return;
    }
    if (fs::exists(fs::symlink_status(path)) && !IsOwnSocket(path)) {
        // Not ours to replace: listening would put our socket in its place.
        DebugLog("Single instance channel not opened: " + path + " is not this user's socket");
        return;
    }
    std::string why;
    const INetworkModule* module = NetworkModule(&why);
    if (module == nullptr) {
        DebugLog("Single instance channel not opened: " + why);
        return;
    }
    TInstanceListener listener;
    listener.MaxMessageBytes = kMaxInstanceMessageBytes;
    listener.MayReplace = [path] { return IsOwnSocket(path); };
    listener.OnLog = [this](const std::string& line) { DebugLog(line); };
    listener.OnMessage = [this](const QByteArray& message) {
        UniqueInstance1OtherInstance(SplitInstanceParameters(QString::fromUtf8(message)));
    };
    UniqueInstance1 = module->Listen(QString::fromStdString(path), "UniqueInstance1",
                                     std::move(listener), this, why);
    if (UniqueInstance1 == nullptr) {
        DebugLog("Single instance channel not opened: " + path + ": " + why);
    }
}

void TMainForm::UniqueInstance1OtherInstance(const QStringList& parameters) {
    ShowMainWindow();
    // On top and back at once brings the window to the front where a window manager would not
    // raise it on request. Set on the native window: the widget's own flag would rebuild the
    // window, and a dialog open on it would no longer belong to it.
    if (QWindow* window = windowHandle()) {
        window->setFlag(Qt::WindowStaysOnTopHint, true);
        window->setFlag(Qt::WindowStaysOnTopHint, false);
    }
    raise();
    activateWindow();
    // An open modal dialog (the settings, a question) stays in front of the window it waits on.
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != this) {
        modal->raise();
        modal->activateWindow();
    }
    for (const QString& file : InstallFilesOf(parameters)) {
        InstallLayoutFile(file.toStdString());
    }
}

// ---------------------------------------------------------------------------------------------
// Debug log

int TMainForm::MemoLineCount() const { return DebugMemo->document()->blockCount(); }

void TMainForm::DeleteFirstMemoLine() {
    QTextCursor cursor(DebugMemo->document()->firstBlock());
    cursor.select(QTextCursor::BlockUnderCursor);
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

TLogEvent TMainForm::LogCallback() {
    return [this](const std::string& line) { DebugLog(line); };
}

void TMainForm::DebugLog(const std::string& msg) {
    if (QThread::currentThread() != thread()) {
        // The memo is touched on the GUI thread only.
        bool first;
        {
            std::lock_guard lock(OtherThreadsLogMutex);
            first = OtherThreadsLog.empty();
            OtherThreadsLog.push_back(msg);
        }
        if (first) QMetaObject::invokeMethod(this, "TakeOtherThreadsLog", Qt::QueuedConnection);
        return;
    }
    if (!DebugMode) return;
    std::string line = msg;
    if (Tandemic) line += "(" + std::to_string(Tandemic->KeyEventCount) + ")";
    DebugMemo->appendPlainText(QString::fromStdString(line));
    if (MemoLineCount() > kDebugMemoMaxLines) DeleteFirstMemoLine();
    ShowLastMemoLine();
}

void TMainForm::TakeOtherThreadsLog() {
    std::vector<std::string> lines;
    {
        std::lock_guard lock(OtherThreadsLogMutex);
        lines.swap(OtherThreadsLog);
    }
    for (const std::string& line : lines) DebugLog(line);
}

void TMainForm::ShowLastMemoLine() {
    QScrollBar* bar = DebugMemo->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void TMainForm::bClearClick() { DebugMemo->clear(); }

void TMainForm::mnuSuppressDupsClick() { SuppressDups = !SuppressDups; }

// ---------------------------------------------------------------------------------------------
// Tray and timers

void TMainForm::TrayIcon1Activated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
        ShowMainWindow();
    }
}

void TMainForm::SysTrayPopupPopup() {
    InstallUpdatesItem->setVisible(UpdateAvailable);
    mnuTrayCheckForUpdates->setVisible(!UpdateAvailable);
}

void TMainForm::timerStartupTimer() {
    if (SettingsForm->EnableKeyboardHook->isChecked()) InstallKeyboardHook();
    FirstShow = false;
    timerStartup->stop();
}

void TMainForm::timerShowTimer() {
    timerShow->stop();
    // A show from inside a modal dialog (a second start while the product choice is open)
    // must not open the choice again on top of it.
    if (QApplication::activeModalWidget() != nullptr) return;
    if (Settings.StoredDeviceType.empty()) {
        // The product choice, as Devices "Change Tandemic Product".
        ChangeProductBtnClick();
    }
}

void TMainForm::timerHideNotifierTimer() { timerHideNotifier->stop(); }

// ---------------------------------------------------------------------------------------------
// Special keys

void TMainForm::TandemicKeyEvent(TKeyHookEvent& event) {
    LastKeyCode = event.VirtualKey;
    if (!DebugMode) return;
    const std::string line = "key " + std::to_string(event.VirtualKey) + " / " +
                             std::to_string(event.SecondCode) + (event.KeyDown ? " down" : " up");
    if (SuppressDups && line == LastCaptureLine) return;
    if (MemoLineCount() > kCaptureLogMaxLines) DeleteFirstMemoLine();
    DebugMemo->appendPlainText(QString::fromStdString(line));
    ShowLastMemoLine();
    LastCaptureLine = line;
}

void TMainForm::PasteClipboardTimerTimer() {
    PasteClipboardTimer->stop();
    if (Services.Sink != nullptr) SendPasteKeys(*Services.Sink);
}

void TMainForm::btnCaptureKeyClick() {
    CaptureKeyMode = true;
    Tandemic->CaptureKeyMode = true;
    Tandemic->KeyRouteChanged();
    btnCaptureKey->setText("Press a key");
}

void TMainForm::TestTimerTimer() {
    const QPoint p = QCursor::pos();
    setWindowTitle(QString::number(p.x()) + " " + QString::number(p.y()));
}

// ---------------------------------------------------------------------------------------------
// Raw mouse input: "Dual Mode", "Raw Capture Mode" and the device recognition panel

void TMainForm::SetDeviceFont(QWidget* panel, bool identified) {
    QPalette palette = panel->palette();
    palette.setColor(QPalette::WindowText, identified ? QColor(0, 128, 0) : QColor(255, 0, 0));
    panel->setPalette(palette);
    for (QLabel* label : panel->findChildren<QLabel*>()) label->setPalette(palette);
}

void TMainForm::mnuDualModeClick() {
    if (HIDDevices) HIDDevices->RefreshDevices();
    // The panel shows the user's stored choices: the run's own values are what "Dual Mode"
    // (or the start, which registers raw input the same way) set for it.
    switch (Settings.RawInputMouseMode) {
        case 1:
            rbRawMode1->setChecked(true);
            break;
        case 2:
            rbRawMode2->setChecked(true);
            break;
        case 3:
            rbRawMode3->setChecked(true);
            break;
        default:
            break;
    }
    {
        const QSignalBlocker a(rbAccelRaw), b(rbAccelMod), c(tbRawMultiplier);
        if (Settings.AccelerationPlan == 0) rbAccelRaw->setChecked(true);
        if (Settings.AccelerationPlan == 1) rbAccelMod->setChecked(true);
        tbRawMultiplier->setValue(Settings.RawInputMouseMultiplier);
    }
    StartDualMode();
    SetDeviceFont(pnLeftTandemic, RawInput->LeftDevice != 0);
    SetDeviceFont(pnRightTandemic, RawInput->RightDevice != 0);
    pnWhichDevice->show();
    pnWhichDevice->raise();
}

void TMainForm::StartDualMode() {
    RawInput->Divisor = 1;
    RawInput->Multiplier = 10.0;
    RawInput->Mode = 0;
    Tandemic->MouseFilterMode = 4;
    if (KeyEngine) KeyEngine->RegisterRawInput();
    Tandemic->MouseFilterEnabled = true;
}

void TMainForm::InstallKeyboardHook() {
    Tandemic->InstallKeyboardHook();
    if (KeyEngine && KeyEngine->Hook.Installed()) StartDualMode();
}

void TMainForm::mnuRawCaptureClick() {
    if (KeyEngine) KeyEngine->RegisterRawInput();
    Tandemic->MouseFilterEnabled = true;
    pnWhichDevice->show();
    pnWhichDevice->raise();
}

void TMainForm::pnLeftTandemicClick() {
    const int64_t handle = KeyEngine ? KeyEngine->RawPipeline.LastRawHandle : 0;
    RawInput->LeftDevice = handle;
    SetDeviceFont(pnLeftTandemic, handle != 0);
    labLeftDevice->setText(QString::number(handle));
}

void TMainForm::pnRightTandemicClick() {
    const int64_t handle = KeyEngine ? KeyEngine->RawPipeline.LastRawHandle : 0;
    RawInput->RightDevice = handle;
    SetDeviceFont(pnRightTandemic, handle != 0);
    labRightDevice->setText(QString::number(handle));
}

void TMainForm::rbRawModeClick(int32_t mode) {
    if (mode == Settings.RawInputMouseMode) return;
    Settings.RawInputMouseMode = mode;
    Tandemic->MouseFilterMode = mode;
    SaveSettings();
}

void TMainForm::rbAccelChange(int32_t mode) {
    RawInput->Mode = mode;
    Settings.AccelerationPlan = mode;
    SaveSettings();
}

void TMainForm::tbRawMultiplierChange(int value) {
    if (value != Settings.RawInputMouseMultiplier) {
        Settings.RawInputMouseMultiplier = value;
        RawInput->Multiplier = value;
        SaveSettings();
    }
    labCursorSpeed->setText(QString::number(value / 10.0));
}

}  // namespace tandemic
