#include "MainUnit.h"

#include <sys/resource.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSessionManager>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <cerrno>
#include <limits>
#include <system_error>

#include "AtomicFileWrite.h"
#include "ClassEventHook.h"
#include "ClassRawInput.h"
#include "ClassTandemicProgrammer.h"
#include "DataFolders.h"
#include "DeviceAccess.h"
#include "EventPumpingSleeper.h"
#include "HidApiTransport.h"
#include "HookTimeout.h"
#include "IClipboard.h"
#include "IClock.h"
#include "IGuiDispatcher.h"
#include "IInputSink.h"
#include "IKeySource.h"
#include "IKeyboardLayout.h"
#include "ILauncher.h"
#include "IRawMouseSource.h"
#include "IScreen.h"
#include "IdleHidApi.h"
#include "LinuxInputBackend.h"
#include "NoHookTimeout.h"
#include "QtDesktop.h"
#include "SessionKeyboardLayout.h"
#include "SystemClock.h"
#include "TandemicActions.h"
#include "TandemicKeyEngine.h"
#include "TintUnit.h"
#include "UtilsUnit.h"
#include "XdgAutoStart.h"
#include "classhiddevices.h"
#include "classtandemickeyset.h"
#include "classtandemicmacros.h"
#include "classtandemicmacrothread.h"
#include "settingsunit.h"

namespace tandemic {

namespace {

constexpr const char* kCaption = "Tandemic Software 3.08";
constexpr const char* kSupportPage = "https://www.tandemic.com/support";

// The application's quit closes every window first; such a close ends the run like File > Exit,
// where the window's own close box only minimises it when no tray can bring it back.
class TQuitMarksExit : public QObject {
public:
    explicit TQuitMarksExit(bool& exitRequested, QObject* parent)
        : QObject(parent), exitRequested_(exitRequested) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only what is sent to the application itself is looked at: events posted from other
        // threads to our own objects are theirs to read.
        if (watched == qApp && event->type() == QEvent::Quit) exitRequested_ = true;
        return false;
    }

private:
    bool& exitRequested_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Command line and positions

bool HasOption(const QStringList& arguments, const QString& longName) {
    if (longName.isEmpty()) return false;
    const QString shortName = longName.left(1);
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& p = arguments[i];
        if (p.size() < 2 || !p.startsWith('-')) continue;
        QString name = p.mid(1);
        if (name.startsWith('-')) {
            name = name.mid(1);
            const qsizetype eq = name.indexOf('=');
            if (eq >= 0) name = name.left(eq);
        }
        if (name == longName || name == shortName) return true;
    }
    return false;
}

QRect KeepOnScreenRect(QRect window, const QRect& desktop) {
    // A window larger than the area would leave part of itself, its title or its edge, out of
    // reach: it is made to fit first.
    if (window.width() > desktop.width()) window.setWidth(desktop.width());
    if (window.height() > desktop.height()) window.setHeight(desktop.height());
    const int right = desktop.left() + desktop.width();
    const int bottom = desktop.top() + desktop.height();
    if (window.left() < desktop.left()) window.moveLeft(desktop.left());
    if (window.top() < desktop.top()) window.moveTop(desktop.top());
    if (window.left() + window.width() > right) window.moveLeft(right - window.width());
    if (window.top() + window.height() > bottom) window.moveTop(bottom - window.height());
    return window;
}

QRect ScreenAreaFor(const QRect& window, const QList<QRect>& areas) {
    QRect best;
    qint64 bestShared = 0;
    for (const QRect& area : areas) {
        const QRect shared = area.intersected(window);
        const qint64 size = qint64(shared.width()) * shared.height();
        if (size > bestShared) {
            bestShared = size;
            best = area;
        }
    }
    if (!best.isEmpty()) return best;
    qint64 nearest = std::numeric_limits<qint64>::max();
    for (const QRect& area : areas) {
        const QPoint d = area.center() - window.center();
        const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
        if (!area.isEmpty() && distance < nearest) {
            nearest = distance;
            best = area;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------------------------
// Services

TMainFormServices TMainForm::CreateSystemServices(
    const std::function<void(const std::string&)>& log,
    std::function<void(const std::string&)> notice) {
    struct Owned {
        std::unique_ptr<TQtGuiDispatcher> Gui;
        std::unique_ptr<TLinuxInputBackend> Backend;
        std::unique_ptr<IKeyboardLayout> Layout;
        std::unique_ptr<TQtClipboard> Clipboard;
        std::unique_ptr<TQtScreen> Screen;
        std::unique_ptr<TQtLauncher> Launcher;
        TSystemClock Clock;
        std::unique_ptr<XdgAutoStart> AutoStart;
        NoHookTimeout HookTimeout;
        TEventPumpingSleeper Sleeper;
        std::unique_ptr<TIdleHidApi> Hid;
    };
    auto owned = std::make_shared<Owned>();
    owned->Gui = std::make_unique<TQtGuiDispatcher>();
    owned->Backend = std::make_unique<TLinuxInputBackend>(*owned->Gui, log);
    owned->Backend->SetNotice(std::move(notice));
    owned->Layout = CreateSessionKeyboardLayout(log);
    owned->Clipboard = std::make_unique<TQtClipboard>(*owned->Gui);
    owned->Screen = std::make_unique<TQtScreen>(*owned->Gui, log);
    owned->Launcher = std::make_unique<TQtLauncher>(log);
    owned->AutoStart =
        std::make_unique<XdgAutoStart>(XdgAutoStart::DefaultFolder(QDir::homePath().toStdString()));

    TMainFormServices s;
    s.Gui = owned->Gui.get();
    s.Keys = &owned->Backend->Keys();
    s.Mice = &owned->Backend->Mice();
    s.Sink = &owned->Backend->Sink();
    s.Layout = owned->Layout.get();
    s.Clipboard = owned->Clipboard.get();
    s.Screen = owned->Screen.get();
    s.Launcher = owned->Launcher.get();
    s.Clock = &owned->Clock;
    s.AutoStart = owned->AutoStart.get();
    s.HookTimeout = &owned->HookTimeout;
    // Device runs wait on the GUI thread; their pauses and reads let the hook's verdicts through.
    owned->Hid = std::make_unique<TIdleHidApi>(SystemHidApi(), owned->Sleeper, PumpPendingEvents);
    s.Hid = owned->Hid.get();
    s.Sleeper = &owned->Sleeper;
    s.Locale = &TMacroLocale::System();
    s.Keep = owned;
    return s;
}

// ---------------------------------------------------------------------------------------------
// Creation

TMainForm::TMainForm(TMainFormConfig config, QWidget* parent)
    : QMainWindow(parent), Config(std::move(config)) {
    setObjectName("MainForm");
    ReadAhead = Config.ReadAhead
                    ? std::move(Config.ReadAhead)
                    : StartReadAhead(Config.HomeFolder.empty() ? QDir::homePath().toStdString()
                                                               : Config.HomeFolder,
                                     Config.ProgramPath);
    BuildForm();
    FormCreate();
    // The areas' dialogs are built when first opened; their menu items are connected here.
    InitDialogs();
    CreateRawInputHandlerForm();
    InitDevices();
    InitDevTools();
    CreateDeviceCreatorForm();
    // Every end of a run keeps the settings, not only "Exit": the end of the event loop (also
    // after a termination signal) and the session's end. Saving again writes the same values.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { SaveSettings(true); });
    qApp->installEventFilter(new TQuitMarksExit(ExitRequested, this));
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { SaveSettings(true); });
}

TMainForm::~TMainForm() {
    // The macro thread and the input engine call into the model: stop them first.
    if (MacroThread) MacroThread->Stop();
    if (Tandemic) Tandemic->OnActionQueued = nullptr;
    MacroThread.reset();
    KeyEngine.reset();
    Programmer.reset();
    HIDDevices.reset();
    // The platform objects (reader threads among them) end while the window is still whole:
    // they may log on their way out.
    Services = {};
    if (Tandemic) {
        Tandemic->Host = nullptr;
        Tandemic->OnLog = nullptr;
        Tandemic->OnKeyEvent = nullptr;
        Tandemic->OnKeyCaptured = nullptr;
    }
    if (KeySetMgr) KeySetMgr->OnLog = nullptr;
}

void TMainForm::FormCreate() {
    // 1. The settings dialog first: its controls hold two of the settings.
    SettingsForm = std::make_unique<TSettingsForm>(this);
    SettingsForm->DefaultLayoutsFolder = [this] { return DefaultLayoutsFolder(); };
    SettingsForm->ShowMessage = [this](const QString& text) { ShowMessageText(text); };
    SettingsForm->OpenFolder = [this](const QString& folder) { OpenFolder(folder.toStdString()); };
    SettingsForm->InstallKeyboardHook = [this] {
        if (Tandemic) InstallKeyboardHook();
    };
    SettingsForm->RemoveKeyboardHook = [this] {
        if (Tandemic) Tandemic->RemoveKeyboardHook();
    };

    // 2. Raw mouse input reaches the window through the input engine's pipeline; nothing to
    //    replace here.

    // 3. The data folders lie beside the program, or in ../share/tandemic of it when installed.
    ExePath = WithTrailingSlash(
        QFileInfo(QString::fromStdString(Config.ProgramPath)).absolutePath().toStdString());
    ResourcePath = FindDataFolder(ExePath).value_or(ExePath);
    UseProgramIcon();

    // 4.
    ExitRequested = false;
    ManualUpdateCheck = false;
    FirstShow = true;
    setWindowTitle(kCaption);
    TrayIcon1->setToolTip("Tandemic Software");
    // Shown also when no notification area exists yet: the icon appears when one starts (at
    // logon the program may be up before the desktop's panel).
    TrayIcon1->show();
    PXMode = false;
    LastKeyCode = 0;
    SuppressDups = false;
    PresetEditMode = false;
    SetDebugMode(false);

    // 5.
    if (Option("debug")) SetDebugMode(true);
    SmallRegion = false;

    // 6.
    DebugLog("ExePath " + ExePath);
    DebugLog("Resource Path " + ResourcePath);

    // 7.
    resize(width(), 670);

    // Services before the model: the input engine is wired to it right away.
    if (Config.Services) {
        Services = *Config.Services;
    } else {
        // The launcher logs on the macro thread and the input backend on its reader thread;
        // DebugLog hands such lines to the GUI thread.
        Services = CreateSystemServices(
            LogCallback(), [form = QPointer<TMainForm>(this)](const std::string& text) {
                if (form) form->ShowDeviceNotice(text);
            });
    }

    // 8.
    RawInput = std::make_unique<TRawInputCapture>(Services.Mice);
    Tandemic = std::make_unique<TTandemic>();
    Tandemic->OnKeyEvent = [this](TKeyHookEvent& event) { TandemicKeyEvent(event); };
    // Only the debug log shows ordinary keys: without it the GUI thread is not woken for them.
    Tandemic->TellPassedKeys = DebugMode;
    Tandemic->OnLog = LogCallback();
    Tandemic->RawInput = RawInput.get();
    Tandemic->Host = this;
    Tandemic->UserFolderReadAhead = std::move(ReadAhead->UserLayouts);
    Tandemic->PresetFolderReadAhead = std::move(ReadAhead->PresetLayouts);
    Tandemic->DeviceReadAhead = std::move(ReadAhead->Device);
    Tandemic->OnKeyCaptured = [this](int32_t) {
        CaptureKeyMode = false;
        btnCaptureKey->setText("Capture Key");
    };
    StartServices();

    // 9.
    if (Services.Hid != nullptr && Services.Sleeper != nullptr) {
        Programmer = std::make_unique<TTandemicProgrammer>(*Services.Hid, *Services.Sleeper);
    }

    // 10.
    if (Services.HookTimeout != nullptr) Services.HookTimeout->FixHookTimeout();

    // 11.
    Tandemic->RootPath = ResourcePath;
    DebugLog("profiles loaded: " + std::to_string(Tandemic->Profiles.size()));

    // 12. The first update check two minutes after start.
    timerUpdateCheck->setInterval(120000);
    timerUpdateCheck->start();
    UpdateAvailable = false;
    ForceUpdateCheck = false;

    // 13.
    const std::string home =
        Config.HomeFolder.empty() ? QDir::homePath().toStdString() : Config.HomeFolder;
    Store = std::make_unique<SettingsStore>(home, Config.ProgramPath, *Services.AutoStart);
    Store->OnLog = LogCallback();
    LoadSettings();
    Store->LoadWindowGeometry(StartWindowState);
    CheckSettingsWritable();

    // 14.
    InitUI();
    // The update area connects its timer and its menu and tray items (InstallUpdatesItem
    // exists from here on).
    InitUpdate();

    // 15. The stored picture tab names one of the device's views, which exist from here on.
    //     Nothing is shown yet: the picture is drawn and the key set listed once, as the load
    //     leaves them.
    RedrawDeferred = true;
    Tandemic->LoadDevice(Settings.DeviceType);
    SelectStoredTab();
    RedrawDeferred = false;
    if (AssignmentsFillPending) ListKeySet(PendingAssignmentsSet);
    if (RedrawPending) RedrawLayout();
    ReadAhead.reset();

    // 16. The macro thread plays the model's queue with its own emitter.
    if (Config.StartMacroThread && Services.Gui && Services.Sink && Services.Layout &&
        Services.Screen && Services.Launcher && Services.Clipboard && Services.Clock &&
        Services.Locale) {
        TMacroServices macroServices{*Services.Screen, *Services.Launcher, *Services.Clipboard,
                                     *Services.Clock,  *Services.Locale,   {},
                                     LogCallback()};
        TTandemic* model = Tandemic.get();
        MacroThread = std::make_unique<TTandemicMacroThread>(
            *Services.Gui, *Services.Sink, *Services.Layout, macroServices,
            [model] { return TakePendingActions(*model); });
        Tandemic->OnActionQueued = [thread = MacroThread.get()] { thread->MacroQueued(); };
        MacroThread->Start();
    }

    // 17.
    CheckStartupParams();

    // 18. Best effort: an ordinary user may not raise the priority.
    if (setpriority(PRIO_PROCESS, 0, -5) != 0) DebugLog("Process priority unchanged");

    // 19. The keyboard hook two seconds after start.
    timerStartup->start();
    AssignLabelClickCount = 0;

    if (Config.SingleInstance) StartSingleInstance();
}

std::shared_ptr<TStartReadAhead> StartReadAhead(const std::string& homeFolder,
                                                const std::string& programPath) {
    auto readAhead = std::make_shared<TStartReadAhead>();
    // Only the product and the folders are wanted here: the settings are read for the window at
    // their place in the start, and nothing is registered or written.
    struct : IAutoStart {
        bool IsRegistered() const override { return false; }
        bool Register(const std::string&) override { return false; }
        bool Unregister() override { return false; }
    } noAutoStart;
    const SettingsStore store(homeFolder, programPath, noAutoStart);
    TandemicSettings settings;
    store.LoadSettings(settings);
    // The data folder as the form's creation finds it.
    const std::string programFolder = WithTrailingSlash(
        QFileInfo(QString::fromStdString(programPath)).absolutePath().toStdString());
    const std::string root = FindDataFolder(programFolder).value_or(programFolder);
    readAhead->DataFolder = root;
    // The product's picture first: the first drawing of the window waits for it.
    // Its first drawing would convert the picture shown first (the stored tab's, else the first)
    // into the format it draws on, and copy it to draw on: that is done here as well.
    readAhead->Device = std::make_unique<TDeviceReadAhead>(
        root, settings.DeviceType, [tab = settings.Tab](TTandemicDevice& device) {
            if (device.Views.empty()) return;
            TTandemicDeviceView* shown = device.Views.front().get();
            for (const auto& view : device.Views) {
                if (view->Name != tab) continue;
                shown = view.get();
                break;
            }
            PrepareForDrawing(shown->Picture);
            shown->FirstCanvas = shown->Picture;
        });
    readAhead->KeySets =
        std::make_unique<TKeySetsReadAhead>(root + "keysets/", root + "specialkeys/");
    readAhead->IconImages =
        std::make_unique<TReadAhead<QList<QImage>>>([root] { return ReadProgramIconImages(root); });
    // With the listing, the definitions the load parses anyway: the layouts on layers and the
    // one the layouts tree shows first.
    const std::string userFolder = store.ProductLayoutsFolder(settings);
    const TLayoutsReadAtLoad atLoad{settings.DeviceType,
                                    LayerFileOf(userFolder, settings.DeviceType)};
    if (const std::string presets = PresetFolderOf(root, settings.DeviceType); !presets.empty()) {
        readAhead->PresetLayouts = std::make_unique<TLayoutFolderReadAhead>(presets, atLoad);
    }
    readAhead->UserLayouts = std::make_unique<TLayoutFolderReadAhead>(userFolder, atLoad);
    return readAhead;
}

void TMainForm::StartServices() {
    if (Services.Keys == nullptr || Services.Sink == nullptr || Services.Layout == nullptr ||
        Services.Clipboard == nullptr || Services.Clock == nullptr) {
        return;
    }
    KeyEngine = std::make_unique<TTandemicKeyEngine>(
        *Tandemic, *RawInput,
        TInputPlatformRefs{*Services.Keys, *Services.Sink, *Services.Layout, *Services.Clipboard,
                           *Services.Clock});
    KeyEngine->Hook.OnPasteClipboard = [this] { PasteClipboardTimer->start(); };
    KeyEngine->RawPipeline.OnDeviceIdentified = [this](int32_t device, int64_t handle) {
        QWidget* panel = device == 1 ? pnLeftTandemic : pnRightTandemic;
        QLabel* label = device == 1 ? labLeftDevice : labRightDevice;
        SetDeviceFont(panel, true);
        label->setText(QString::number(handle));
    };
    KeyEngine->RawPipeline.OnActiveHandle = [this](int64_t handle, int32_t device) {
        labActiveHandle->setText(QString::number(handle) + " " + QString::number(device));
    };
}

void TMainForm::InitUI() {
    // 1.
    if (Services.Hid != nullptr && Services.Sleeper != nullptr) {
        HIDDevices = std::make_unique<THIDDeviceList>(*Services.Hid, *Services.Sleeper);
    }
    // 2.
    resize(DebugMode ? 1614 : 1343, height());
    // 3. The picture was made with the form; the developer menu starts hidden.
    imgLayout->setGeometry(0, 0, 1000, 600);
    imgLayout->lower();
    mnuInhouse->menuAction()->setVisible(false);
    // 4.
    InstallUpdatesItem = new QAction("Install Updates", this);
    InstallUpdatesItem->setObjectName("InstallUpdatesItem");
    SysTrayPopup->insertAction(SysTrayPopup->actions().value(2), InstallUpdatesItem);
    // 5. The picture's and the trees' handlers; the capture button in front.
    InitPicture();
    btnCaptureKey->raise();
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive) FormDeactivate();
            });
    // 6. The layouts, their layers and the key table come with the product's device, loaded
    //    right after this (FormCreate, 15), which reads them all again: reading the folder here
    //    as well would read every layout twice per start.
    // 7.
    // Only the pictures the window shows are decoded, when it first draws them.
    const std::string keySets = ResourcePath + "keysets/";
    const std::string specialKeys = ResourcePath + "specialkeys/";
    DebugLog("key sets in " + keySets);
    if (ReadAhead && ReadAhead->KeySets && ReadAhead->KeySets->IsFor(keySets, specialKeys)) {
        KeySetMgr = ReadAhead->KeySets->Take(LogCallback());
    } else {
        KeySetMgr = ListKeySets(keySets, specialKeys, LogCallback());
    }
    if (ReadAhead) ReadAhead->KeySets.reset();
    Tandemic->KeySetMgr = KeySetMgr.get();
    // 8., 9. The action panel, never shown, is built and filled once the window is drawn
    //    (FinishStart).
    // 10.
    Tandemic->Loading = false;
    SetSelectedKey(0);
}

void TMainForm::CheckStartupParams() {
    DebugLog("Checking Startup Params");
    const auto param = [this](int i) {
        return i < Config.Arguments.size() ? Config.Arguments[i].toStdString() : std::string();
    };
    DebugLog(param(0));
    DebugLog("p1 " + param(1));
    DebugLog("p2 " + param(2));
    DebugLog("p3 " + param(3));
    if (Option("pxmode") || Option("PXMODE")) {
        mnuInhouse->menuAction()->setVisible(true);
        DebugLog("Enabled PX Menu");
    }
    if (Option("debug")) SetDebugMode(true);
}

// ---------------------------------------------------------------------------------------------
// Settings

std::string TMainForm::ConfigFolder() const { return Store->ConfigFolder(); }
std::string TMainForm::DefaultLayoutsFolder() const { return Store->DefaultLayoutsFolder(); }

std::string TMainForm::LayoutsRootFolder() const {
    TandemicSettings s = Settings;
    s.LayoutsFolder = SettingsForm->LayoutsFolder->text().toStdString();
    return Store->LayoutsRootFolder(s);
}

std::string TMainForm::ProductLayoutsFolder() const {
    if (!Store) return {};
    return LayoutsRootFolder() + Settings.DeviceType + "/";
}

void TMainForm::CopySettingsToDialog() {
    SettingsForm->LayoutsFolder->setText(QString::fromStdString(Settings.LayoutsFolder));
    SettingsForm->EnableKeyboardHook->setChecked(Settings.EnableKeyboardHook);
}

void TMainForm::CopySettingsFromDialog() {
    Settings.LayoutsFolder = SettingsForm->LayoutsFolder->text().toStdString();
    Settings.EnableKeyboardHook = SettingsForm->EnableKeyboardHook->isChecked();
}

void TMainForm::LoadSettings() {
    if (!Store->LoadSettings(Settings)) DebugLog("Settings not read: " + Store->ConfigFile());
    SelectStoredTab();
    Tandemic->MouseFilterMode = Settings.RawInputMouseMode;
    RawInput->Mode = Settings.AccelerationPlan;
    CopySettingsToDialog();
}

void TMainForm::SelectStoredTab() {
    // Before the device is loaded the tabs hold the form's placeholder names.
    if (!Tandemic || !Tandemic->Device) return;
    for (int i = 0; i < TabControl1->count(); ++i) {
        if (TabControl1->tabText(i).toStdString() != Settings.Tab) continue;
        if (i == TabControl1->currentIndex()) return;
        {
            // Nothing was edited yet: no layer file to write on the way.
            const QSignalBlocker blocker(TabControl1);
            TabControl1->setCurrentIndex(i);
        }
        TabControl1Change();
        return;
    }
}

WindowState TMainForm::CurrentWindowState() const {
    // Sizes of a window never shown are those of an unlaid form, not the user's.
    if (!WindowShown) return StartWindowState;
    WindowState state;
    const QRect client = geometry();
    state.Top = client.top();
    state.Left = client.left();
    state.Width = client.width();
    state.Height = client.height();
    state.LayoutPanelWidth = pnLayouts->width();
    state.TopPanelHeight = pnTop->height();
    state.BottomPanelHeight = pnBottom->height();
    return state;
}

void TMainForm::SaveSettings(bool atEndOfRun) {
    if (TabControl1->currentIndex() >= 0) {
        Settings.Tab = TabControl1->tabText(TabControl1->currentIndex()).toStdString();
    }
    // Only the user's choice is stored: the hook's start turns scaling off for the run.
    CopySettingsFromDialog();
    const bool productChosen = !Settings.StoredDeviceType.empty();
    if (Store->SaveSettings(Settings, CurrentWindowState(), !atEndOfRun || productChosen)) {
        LastSettingsSaveFailed = false;
        ReportedSettingsError.reset();
        return;
    }
    const int error = errno;
    LastSettingsSaveFailed = true;
    DebugLog("Settings not written: " + Store->ConfigFile());
    // Every change saves the settings: the same failure is said once, not at each of them.
    if (ReportedSettingsError == error) return;
    ReportedSettingsError = error;
    const std::string text =
        WithSystemReason("The settings cannot be saved to \"" + Store->ConfigFile() + "\"", error);
    // At the end of a run the window is gone: standard error and the exit status tell it.
    if (atEndOfRun) {
        WriteFailureToStandardError(text);
    } else {
        ReportWriteFailure(text);
    }
}

void TMainForm::CheckSettingsWritable() {
    const int error = Store->WriteProblem();
    if (error == 0) return;
    ReportedSettingsError = error;
    const std::string text =
        WithSystemReason("Settings cannot be saved in \"" + ConfigFolder() + "\"", error) +
        " Changes to them will be lost when the program ends.";
    WriteFailureToStandardError(text);
    // Once the window runs: a box now would stop the start.
    QTimer::singleShot(0, this, [this, text] {
        if (MessageHandler) {
            MessageHandler(QString::fromStdString(text));
        } else {
            ShowDeviceNotice(text);
        }
    });
}

void TMainForm::ReportWriteFailure(const std::string& text) {
    WriteFailureToStandardError(text);
    ShowMessage(text);
}

void TMainForm::LayerFileSaved(bool saved, int error) {
    if (saved) {
        ReportedLayerFileError.reset();
        return;
    }
    const std::string file = Tandemic ? Tandemic->LayerFileName() : std::string();
    DebugLog("Layer file not written: " + file);
    if (ReportedLayerFileError == error) return;
    ReportedLayerFileError = error;
    ReportWriteFailure(
        WithSystemReason("The layer assignment cannot be saved to \"" + file + "\"", error));
}

void TMainForm::LoadWindowGeometry() {
    // As read at start: until the window is first shown, every save writes these back.
    const WindowState& state = StartWindowState;
    const WindowGeometryPlan plan = PlanWindowGeometry(state);
    if (plan.ApplyBounds) {
        setGeometry(state.Left, state.Top, state.Width, state.Height);
    }
    if (plan.ApplyPanels) {
        QList<int> columns = Splitter1->sizes();
        const int total = columns.value(0) + columns.value(1);
        Splitter1->setSizes({state.LayoutPanelWidth, std::max(0, total - state.LayoutPanelWidth)});
        LayoutsSplitter->setSizes({state.TopPanelHeight, state.BottomPanelHeight});
    }
}

void TMainForm::SettingsBtnClick() {
    Tandemic->SaveLayerAssignment();
    if (ExecDialog(*SettingsForm) == QDialog::Accepted) {
        SaveSettings();
        Tandemic->LoadDevice(Settings.DeviceType);
    } else {
        // The product chosen in this run reaches the file only at the next save: re-reading
        // it would point the layout folders at another product than the one shown. Nor does
        // a cancelled dialog change the mouse filter and scaling the run uses.
        const std::string deviceType = Settings.DeviceType;
        const std::string storedDeviceType = Settings.StoredDeviceType;
        const int32_t filterMode = Tandemic->MouseFilterMode;
        const int32_t scaling = RawInput->Mode;
        LoadSettings();
        Settings.DeviceType = deviceType;
        Settings.StoredDeviceType = storedDeviceType;
        Tandemic->MouseFilterMode = filterMode;
        RawInput->Mode = scaling;
    }
}

// ---------------------------------------------------------------------------------------------
// Messages

void TMainForm::ShowMessage(const std::string& text) {
    ShowMessageText(QString::fromStdString(text));
}

void TMainForm::ShowInformation(const std::string& text) {
    ShowMessageText(QString::fromStdString(text), QMessageBox::Information);
}

void TMainForm::ShowMessageText(const QString& text, QMessageBox::Icon icon) {
    if (MessageHandler) {
        MessageHandler(text);
        return;
    }
    QMessageBox box(icon, QApplication::applicationName(), text, QMessageBox::Ok,
                    isVisible() ? this : nullptr);
    box.exec();
}

bool TMainForm::AskYesNo(const QString& text) {
    if (AskYesNoHandler) return AskYesNoHandler(text);
    return QMessageBox::question(isVisible() ? this : nullptr, QApplication::applicationName(),
                                 text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// ---------------------------------------------------------------------------------------------
// Window states

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TMainForm::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    if (!event->spontaneous()) FormHide();
}

void TMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        FormWindowStateChange();
    } else if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        FormDeactivate();
    }
}

void TMainForm::FormShow() {
    if (FirstShow) {
        LoadWindowGeometry();
        KeepOnScreen();
        setWindowState(windowState() & ~Qt::WindowMinimized);
        raise();
        activateWindow();
    }
    FirstShow = false;
    if (!isMinimized()) WindowShown = true;
    if (Tandemic) Tandemic->MainWindowVisible = true;
    timerShow->start();
}

void TMainForm::FormHide() {
    if (Tandemic) Tandemic->MainWindowVisible = false;
}

void TMainForm::FormWindowStateChange() {
    pnAssignLayer->hide();
    if (isVisible() && !isMinimized()) WindowShown = true;
    if (Tandemic) Tandemic->MainWindowVisible = !isMinimized();
}

void TMainForm::FormDeactivate() { pnAssignLayer->hide(); }

bool TMainForm::HasTray() const {
    return Config.TrayAvailable.value_or(QSystemTrayIcon::isSystemTrayAvailable());
}

void TMainForm::ShowAtStart() {
    if (!Option("minimize")) {
        show();
        return;
    }
    if (HasTray()) return;
    // Nothing would show the program again: it waits in the task bar instead, where it was
    // placed by the system, as a window first shown from the tray.
    FirstShow = false;
    showMinimized();
    if (Tandemic) Tandemic->MainWindowVisible = false;
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // A close of the hidden window (nothing the user sees) ends the program.
    if (!isVisible()) ExitRequested = true;
    if (ExitRequested) {
        SaveSettings();
        event->accept();
        QCoreApplication::quit();
        return;
    }
    event->ignore();
    if (HasTray()) {
        hide();
        return;
    }
    // Without a tray icon a hidden window could not be reached again: it waits in the task bar,
    // and the macros, mouse modes and keyboard hook go on.
    if (!CloseWithoutTrayTold) {
        CloseWithoutTrayTold = true;
        ShowInformation(kCloseWithoutTrayMessage);
    }
    setWindowState(windowState() | Qt::WindowMinimized);
}

void TMainForm::ShowMainWindow() {
    FirstShow = false;
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TMainForm::SetDebugMode(bool value) {
    DebugMode = value;
    if (Tandemic) {
        Tandemic->TellPassedKeys = DebugMode;
        Tandemic->KeyRouteChanged();
    }
    mnuDebugMode->setChecked(DebugMode);
    pnlDebug->setVisible(DebugMode);
    ApplyMaxWidth();
}

void TMainForm::KeepOnScreen() {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) areas << screen->availableGeometry();
    const QRect client = geometry();
    QRect frame = frameGeometry();
    // Before the window manager has framed the window its frame is unknown: room for a title
    // bar is kept above it all the same, so the title stays reachable.
    if (frame == client && !testAttribute(Qt::WA_Mapped) &&
        !windowFlags().testFlag(Qt::FramelessWindowHint)) {
        frame.setTop(frame.top() - style()->pixelMetric(QStyle::PM_TitleBarHeight));
    }
    const QRect area = ScreenAreaFor(frame, areas);
    if (area.isEmpty()) return;
    const QRect placed = KeepOnScreenRect(frame, area);
    if (placed == frame) return;
    setGeometry(placed.marginsRemoved(
        QMargins(client.left() - frame.left(), client.top() - frame.top(),
                 frame.right() - client.right(), frame.bottom() - client.bottom())));
}

void TMainForm::ApplyMaxWidth() {
    setMaximumWidth(kMaxWindowWidth);
    if (width() > kMaxWindowWidth) resize(kMaxWindowWidth, height());
}

void TMainForm::pnTopResize() {
    pnTop->update();
    pnBottom->update();
    pnWhichDevice->move(pnTop->width() + Splitter1->handleWidth(), pnWhichDevice->y());
}

// ---------------------------------------------------------------------------------------------
// Menu commands of the window itself

void TMainForm::mnuInhousePopup() {
    mnuDebugMode->setChecked(DebugMode);
    mnuSuppressDups->setChecked(SuppressDups);
    mnuSmallRegion->setChecked(SmallRegion);
    mnuPXMode->setChecked(PXMode);
    mnuPresetEditMode->setChecked(PresetEditMode);
    mnuForceUpdateCheck->setChecked(ForceUpdateCheck);
}

void TMainForm::mnuOptionsPopup() {
    mnuDualMode->setChecked(Tandemic->MouseFilterEnabled);
    mnuLaunchOnStart->setChecked(Store->IsAutoStartRegistered());
}

void TMainForm::mnuDebugModeClick() { SetDebugMode(!DebugMode); }

void TMainForm::mnuPXModeClick() {
    PXMode = !PXMode;
    Tandemic->PXMode = PXMode;
    RedrawLayout();
}

void TMainForm::mnuSmallRegionClick() { SmallRegion = !SmallRegion; }

void TMainForm::CreateDeviceCreatorForm() {
    // The "Device Creator" window of the developer menu has no behaviour of its own; built when
    // first shown.
    DeviceCreatorForm.SetMaker([this] {
        auto* dialog = new QDialog(this);
        dialog->setObjectName("DeviceCreatorForm");
        dialog->setWindowTitle("Device Creator");
        auto* layout = new QVBoxLayout(dialog);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(new QPushButton("New", dialog));
        buttons->addWidget(new QPushButton("Delete", dialog));
        layout->addLayout(buttons);
        layout->addWidget(new QLabel("Device Name", dialog));
        layout->addWidget(new QLineEdit(dialog));
        layout->addWidget(new QCheckBox("Invert X", dialog));
        layout->addWidget(new QCheckBox("Invert Y", dialog));
        return dialog;
    });
}

void TMainForm::CreateRawInputHandlerForm() {
    // Kept for the order of the start; raw mouse input reaches the window through the input
    // engine, so the window is never opened (and so never built).
    frmRawInputHandler.SetMaker([this] {
        auto* dialog = new QDialog(this);
        dialog->setObjectName("frmRawInputHandler");
        dialog->setWindowTitle("Raw Input Handler");
        return dialog;
    });
}

void TMainForm::mnuDeviceCreatorClick() { DeviceCreatorForm->show(); }

void TMainForm::mnuLaunchOnStartClick() {
    const bool value = mnuLaunchOnStart->isChecked();
    CopySettingsFromDialog();
    if (value && Services.AutoStart != nullptr) {
        errno = 0;
        if (!Services.AutoStart->Register(Config.ProgramPath)) {
            // Nothing would start the program: the box says so, and so does the message.
            const int error = errno;
            mnuLaunchOnStart->setChecked(false);
            Settings.AutoStart = false;
            const std::string entry = Services.AutoStart->EntryPath();
            ReportWriteFailure(WithSystemReason(
                "Tandemic cannot be started with the computer: " +
                    (entry.empty() ? std::string("its start entry") : "\"" + entry + "\"") +
                    " cannot be written",
                error));
            return;
        }
    }
    Store->SetAutoStart(Settings, CurrentWindowState(), value);
}

void TMainForm::mnuOnlineSupportClick() { QDesktopServices::openUrl(QUrl(kSupportPage)); }

}  // namespace tandemic
