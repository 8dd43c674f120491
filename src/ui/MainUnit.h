#pragma once

// The main window: start-up of the model and the services, the window's layout, menus, tray,
// timers, single instance and debug log. Each editor area keeps its members in its own marked
// section below and its code in its own MainUnit<Area>.cpp; the window calls each area's
// Init<Area>() at its place in the start-up.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPersistentModelIndex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ClassTandemic.h"
#include "ModelHost.h"
#include "OnFirstUse.h"
#include "PaintBox.h"
#include "ReadAhead.h"
#include "TandemicSettings.h"
#include "TandemicUpdateCheck.h"
#include "TreeItemDelegate.h"
#include "classtandemickeyset.h"

class QLocalServer;

namespace tandemic {

class IAutoStart;
class IClipboard;
class IClock;
class IGuiDispatcher;
class IHidApi;
class IHookTimeout;
class IInputSink;
class IKeySource;
class IKeyboardLayout;
class ILauncher;
class IRawMouseSource;
class IScreen;
class ISleeper;
class THIDDeviceList;
class TRawInputCapture;
class TSettingsForm;
class TfrmSetDeviceKey;
class TfrmNewProfile;
class TfrmNewLayout;
class TfrmMacroSettings;
class TfrmActionsWithMouse;
class TfrmMouseActionSettings;
class TfrmEditLayout;
class TfrmClearAssignment;
class TModifiersForm;
class TChangeProductForm;
class TSelectDevicesForm;
class TfrmTandemicSaveProgress;
class TFirmwareUpdateForm;
class TRFChannelForm;
class TfrmUploadMatrix;
class TDevToolsForm;
class TTandemicKeyEngine;
class TTandemicKeySetMgr;
class TTandemicMacroThread;
class TTandemicProgrammer;
struct TMacroLocale;

// The services the window runs on. Production fills them from the Linux platform
// (TMainForm::CreateSystemServices); tests give simulated ones.
struct TMainFormServices {
    IGuiDispatcher* Gui = nullptr;
    IKeySource* Keys = nullptr;
    IRawMouseSource* Mice = nullptr;
    IInputSink* Sink = nullptr;
    const IKeyboardLayout* Layout = nullptr;
    IClipboard* Clipboard = nullptr;
    IScreen* Screen = nullptr;
    ILauncher* Launcher = nullptr;
    IClock* Clock = nullptr;
    IAutoStart* AutoStart = nullptr;
    IHookTimeout* HookTimeout = nullptr;
    IHidApi* Hid = nullptr;
    ISleeper* Sleeper = nullptr;
    const TMacroLocale* Locale = nullptr;
    // Owns whatever the pointers above point to, when the window should keep it alive.
    std::shared_ptr<void> Keep;
};

// What a start reads on other threads while the window is built: the stored product's layouts,
// user's and presets, its description with its pictures, the key sets and the program icon's
// pictures.
struct TStartReadAhead {
    std::string DataFolder;  // the data folder it reads from
    std::unique_ptr<TLayoutFolderReadAhead> UserLayouts;
    std::unique_ptr<TLayoutFolderReadAhead> PresetLayouts;
    std::unique_ptr<TDeviceReadAhead> Device;
    std::unique_ptr<TKeySetsReadAhead> KeySets;
    std::unique_ptr<TReadAhead<QList<QImage>>> IconImages;
};
// Begins the reading for the settings in `homeFolder` and the data folder of `programPath`. It
// needs no application object: a start may begin it first thing.
std::shared_ptr<TStartReadAhead> StartReadAhead(const std::string& homeFolder,
                                                const std::string& programPath);

struct TMainFormConfig {
    std::string HomeFolder;   // the user's home folder ("~/.tandemic3" lies in it)
    std::string ProgramPath;  // the program file; ExePath is its folder
    QStringList Arguments;    // the command line, program first
    // Empty: CreateSystemServices.
    std::optional<TMainFormServices> Services;
    // Listen for second starts under InstanceName from the window's creation (off in tests;
    // the program opens the channel itself after the window's first paint).
    bool SingleInstance = false;
    QString InstanceName = "Tandemic3";
    // Run the macro thread (tests of other areas may leave it off).
    bool StartMacroThread = true;
    // Whether the desktop has a notification area; empty: ask the desktop at each use.
    std::optional<bool> TrayAvailable;
    // Begun before the window; empty: the window begins it.
    std::shared_ptr<TStartReadAhead> ReadAhead;
};

// Option parsing of the command line: a parameter longer than one character that begins with
// "-"; the name after "-" or "--" (cut at "=" for "--") is compared case-sensitively with the
// long name and with its first letter.
bool HasOption(const QStringList& arguments, const QString& longName);
// The parameters a second start hands over: each followed by "|".
QString JoinInstanceParameters(const QStringList& parameters);
QStringList SplitInstanceParameters(const QString& message);
// The files a hand-over asks to install: the parameter after each "-i" or "--install".
QStringList InstallFilesOf(const QStringList& parameters);
// Whether a running instance took the parameters (then this start ends).
bool SendToRunningInstance(const QStringList& parameters, const QString& name = "Tandemic3",
                           int timeoutMs = 1000);
// The same through a connection already made to the running instance (its descriptor is taken
// over, also when the hand-over fails).
bool SendToRunningInstance(const QStringList& parameters, int connected, int timeoutMs = 1000);

// The window's rectangle moved into area D, and made smaller where it is larger than D.
QRect KeepOnScreenRect(QRect window, const QRect& desktop);
// Of the screens' areas, the one a window belongs on: the one holding most of it, else the one
// nearest to it (its screen may be gone); empty when there is none.
QRect ScreenAreaFor(const QRect& window, const QList<QRect>& areas);

inline constexpr const char* kSingleInstanceName = "Tandemic3";
// Said at the first close of a run on a desktop without a tray.
inline constexpr const char* kCloseWithoutTrayMessage =
    "Tandemic keeps running, so that your macros and mouse modes go on working. Its window has "
    "been minimised.\n\nTo quit Tandemic, choose File > Exit.";
inline constexpr int kMaxWindowWidth = 1900;
// The assignments list of a layout whose key set is not installed; %1 is its name.
inline constexpr const char* kUnknownKeySetNote =
    "Unknown key set \"%1\":\nno keys to assign.\nChoose another key set\nwith Edit Layout.";
inline constexpr int kDebugMemoMaxLines = 350;
inline constexpr int kCaptureLogMaxLines = 300;

// Said by "Browse to My Layouts" and the settings' "Show Folder" when no file manager starts.
std::string NoFileManagerMessage(const std::string& folder);

// The program icon's pictures of the data folder's icon theme, the sizes' folders in name
// order; none when the folder has none. Safe on any thread.
QList<QImage> ReadProgramIconImages(const std::string& dataFolder);

class TMainForm : public QMainWindow, public IModelHost {
    Q_OBJECT
public:
    explicit TMainForm(TMainFormConfig config, QWidget* parent = nullptr);
    ~TMainForm() override;

    // notice: told once per run when the hook's devices cannot be used (ShowDeviceNotice).
    static TMainFormServices CreateSystemServices(
        const std::function<void(const std::string&)>& log,
        std::function<void(const std::string&)> notice = {});

    // ---- Program start and main window ----
    bool ExitRequested = false;
    bool FirstShow = true;
    std::string ExePath;       // ends in '/'
    std::string ResourcePath;  // the data folders lie here: ExePath, or ../share/tandemic of it
    std::unique_ptr<TTandemic> Tandemic;
    std::unique_ptr<TTandemicKeySetMgr> KeySetMgr;
    std::unique_ptr<TTandemicMacroThread> MacroThread;
    bool DebugMode = false;
    bool PXMode = false;
    bool SmallRegion = false;
    std::unique_ptr<TRawInputCapture> RawInput;
    std::unique_ptr<THIDDeviceList> HIDDevices;
    std::unique_ptr<TTandemicKeyEngine> KeyEngine;
    std::unique_ptr<TTandemicProgrammer> Programmer;
    QAction* InstallUpdatesItem = nullptr;
    TMainFormServices Services;
    TMainFormConfig Config;

    // Settings (section "tandemic"); the layouts folder and the hook switch live in the
    // settings dialog's controls and are copied in and out around loads and saves.
    std::unique_ptr<SettingsStore> Store;
    TandemicSettings Settings;
    std::unique_ptr<TSettingsForm> SettingsForm;
    const std::string& DeviceTypeName() const { return Settings.DeviceType; }
    const std::string& StoredDeviceType() const { return Settings.StoredDeviceType; }

    void FormCreate();
    void InitUI();
    void CheckStartupParams();
    void ShowMainWindow();
    // The main program block's show: none with "minimize", unless there is no notification
    // area to come back from; then the window starts minimised.
    void ShowAtStart();
    // Listens for second starts under Config.InstanceName, through the network module.
    void StartSingleInstance();
    // What the window's first picture does not need, once it is drawn: the action panel, and
    // the channel for second starts.
    void FinishStart();
    // Whether a tray icon can be shown; without one a close minimises the window.
    bool HasTray() const;
    void SetDebugMode(bool value);
    void KeepOnScreen();
    void ApplyMaxWidth();
    void LoadSettings();
    void LoadWindowGeometry();
    // `atEndOfRun`: the run ends without the user's "Exit" (signal, end of session); a first run
    // then stores no product the user never chose, so the next start asks for it again.
    void SaveSettings(bool atEndOfRun = false);
    // Whether the last save of the settings failed: the program then ends with status 1.
    bool LastSettingsSaveFailed = false;
    int ExitStatus() const { return LastSettingsSaveFailed ? 1 : 0; }
    // The reason (errno) of the settings failure the user was last told of; none after a save.
    std::optional<int> ReportedSettingsError;
    // Tells at start, on standard error and in the window, when the per-user folder cannot be
    // written (a read-only home): otherwise every change would be lost without a word.
    void CheckSettingsWritable();
    // A file that could not be written: said on standard error and in a message box.
    void ReportWriteFailure(const std::string& text);
    // IModelHost: a failed write of the layer file is said like the settings', once for the
    // same reason until a write succeeds (the picture tabs write it at every change).
    void LayerFileSaved(bool saved, int error) override;
    std::optional<int> ReportedLayerFileError;
    // The window-state keys as the file held them at start, and whether the user has seen the
    // window since: a window never seen writes these back unchanged.
    WindowState StartWindowState;
    bool WindowShown = false;
    WindowState CurrentWindowState() const;
    // Selects the picture tab named by the "Tab" setting once the device's views are the tabs.
    void SelectStoredTab();
    std::string ConfigFolder() const;
    std::string DefaultLayoutsFolder() const;
    std::string LayoutsRootFolder() const;
    void SettingsBtnClick();
    // Whether the option was given on this program's command line.
    bool Option(const QString& longName) const { return HasOption(Config.Arguments, longName); }

    // Message boxes; tests replace the handlers. A message tells of a failure or a refusal,
    // with the warning icon, unless it is given as information.
    std::function<void(const QString&)> MessageHandler;
    std::function<bool(const QString&)> AskYesNoHandler;
    void ShowMessage(const std::string& text) override;
    void ShowInformation(const std::string& text);
    void ShowMessageText(const QString& text, QMessageBox::Icon icon = QMessageBox::Warning);
    bool AskYesNo(const QString& text);
    // Whether the window has told, in this run, that a close without a tray only minimises it.
    bool CloseWithoutTrayTold = false;

    // IModelHost: product and folders.
    std::string DeviceType() const override { return Settings.DeviceType; }
    std::string ProductLayoutsFolder() const override;

    // Widgets of the window (object names as the component names).
    QWidget* pnLayouts = nullptr;
    QWidget* pnTop = nullptr;
    QSplitter* LayoutsSplitter = nullptr;  // between pnTop and pnBottom
    QWidget* pnBottom = nullptr;
    QLabel* Label2 = nullptr;  // "Key Layouts"
    QPushButton* bNewLayout = nullptr;
    QPushButton* bDeleteLayout = nullptr;
    QTreeWidget* LayoutsTree = nullptr;
    TTreeItemDelegate* LayoutsTreeDelegate = nullptr;
    QLabel* labAssign = nullptr;  // "Key Assignment"
    QWidget* pnAssignmentSearch = nullptr;
    QLineEdit* edAssignmentSearch = nullptr;
    QToolButton* bClearSearch = nullptr;
    QTreeWidget* AssignmentsTree = nullptr;
    TTreeItemDelegate* AssignmentsTreeDelegate = nullptr;
    QPushButton* btnSaveLayouts = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* MainPanel = nullptr;
    QTabBar* TabControl1 = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QWidget* pnGraphic = nullptr;
    TPaintBox* imgLayout = nullptr;
    QPushButton* btnCaptureKey = nullptr;
    QLabel* labSelectedKey = nullptr;
    QWidget* pnlDebug = nullptr;
    QPushButton* bClear = nullptr;
    QPushButton* Button3 = nullptr;  // hidden "Macros"
    QCheckBox* TestKeyMode = nullptr;
    QPlainTextEdit* DebugMemo = nullptr;
    QWidget* pnAssignLayer = nullptr;
    QWidget* pnlActions = nullptr;
    QWidget* pnWhichDevice = nullptr;

    // Main menu.
    QMenu* mnuFile = nullptr;
    QAction* MenuItem8 = nullptr;       // "Import Key Layout"
    QAction* MenuItem17 = nullptr;      // "Browse to My Layouts"
    QAction* mnuSaveMatrix2 = nullptr;  // "Save Matrix File" (hidden)
    QAction* MenuItem20 = nullptr;      // "Re-Load Layouts"
    QAction* SettingsBtn = nullptr;
    QAction* mnuClose = nullptr;  // hidden
    QAction* mnuExit = nullptr;
    QMenu* mnuInhouse = nullptr;
    QAction* mnuDeviceCreator = nullptr;
    QAction* mnuPXMode = nullptr;
    QAction* mnuPresetEditMode = nullptr;
    QAction* mnuSaveLayout = nullptr;  // "Save Device"
    QAction* mnuSmallRegion = nullptr;
    QAction* mnuSaveMatrix = nullptr;
    QAction* mnuUploadMatrix = nullptr;
    QAction* mnuRawCapture = nullptr;  // hidden
    QAction* mnuDevTools = nullptr;
    QAction* mnuSuppressDups = nullptr;
    QAction* mnuForceUpdateCheck = nullptr;
    QMenu* mnuDevices = nullptr;
    QAction* MenuItem15 = nullptr;  // "Detect" (hidden)
    QAction* MenuItem13 = nullptr;  // "Firmware Update"
    QAction* mnuSaveToDevices = nullptr;
    QAction* ChangeProductBtn = nullptr;  // "Change Tandemic Product"
    QAction* mnuDebugMode = nullptr;
    QMenu* mnuOptions = nullptr;
    QAction* mnuDualMode = nullptr;
    QAction* mnuLaunchOnStart = nullptr;  // "Launch Tandemic when computer starts"
    QMenu* mnuHelp = nullptr;
    QAction* mnuOnlineSupport = nullptr;
    QAction* mnuCheckForUpdates = nullptr;  // "Check For Updates"

    // Pop-up menus.
    QMenu* popLayouts = nullptr;
    QAction* mnuEditLayout = nullptr;
    QMenu* KeysPopup = nullptr;
    QAction* mnuMacro = nullptr;
    QAction* ModifiersMenu = nullptr;
    QAction* mnuArrowWithMouse = nullptr;
    QAction* mnuScrollWithMouse = nullptr;
    QAction* mnuActionsWithMouse = nullptr;
    QAction* mnuClearAssignment = nullptr;

    void FormShow();
    void FormHide();
    void FormWindowStateChange();
    void FormDeactivate();
    void mnuInhousePopup();
    void mnuOptionsPopup();
    void mnuDebugModeClick();
    void mnuPXModeClick();
    void mnuSmallRegionClick();
    TOnFirstUse<QDialog> DeviceCreatorForm;
    TOnFirstUse<QDialog> frmRawInputHandler;
    void mnuDeviceCreatorClick();
    void mnuLaunchOnStartClick();
    void mnuOnlineSupportClick();
    void pnTopResize();

    // ---- Tray, timers, single instance and debug log ----
    QSystemTrayIcon* TrayIcon1 = nullptr;
    QMenu* SysTrayPopup = nullptr;
    QAction* mnuTrayShow = nullptr;
    QAction* mnuTrayCheckForUpdates = nullptr;
    QAction* mnuTrayExit = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* timerUpdateCheck = nullptr;
    QTimer* timerSearchFocus = nullptr;
    QTimer* timerHideNotifier = nullptr;
    QTimer* timerStartup = nullptr;
    QTimer* TestTimer = nullptr;
    QTimer* timerShow = nullptr;
    QTimer* PasteClipboardTimer = nullptr;
    QLocalServer* UniqueInstance1 = nullptr;
    bool SuppressDups = false;

    // The program's log: only in debug mode; "<msg>(<key event count>)".
    void DebugLog(const std::string& msg);
    TLogEvent LogCallback();
    void TrayIcon1Activated(QSystemTrayIcon::ActivationReason reason);
    void SysTrayPopupPopup();
    void timerStartupTimer();
    void timerShowTimer();
    void timerHideNotifierTimer();
    void UniqueInstance1OtherInstance(const QStringList& parameters);
    void mnuSuppressDupsClick();
    void bClearClick();

    // ---- Special keys: capture, test key, clipboard paste ----
    bool CaptureKeyMode = false;
    int32_t LastKeyCode = 0;
    std::string LastCaptureLine;
    void TandemicKeyEvent(TKeyHookEvent& event);
    void PasteClipboardTimerTimer();
    void btnCaptureKeyClick();
    void TestTimerTimer();

    // ---- Raw mouse input: device recognition ----
    int32_t RawInputMouseMode() const { return Settings.RawInputMouseMode; }
    int32_t RawInputMouseMultiplier() const { return Settings.RawInputMouseMultiplier; }
    QWidget* pnLeftTandemic = nullptr;
    QWidget* pnRightTandemic = nullptr;
    QLabel* labLeftDevice = nullptr;
    QLabel* labRightDevice = nullptr;
    QLabel* labActiveHandle = nullptr;
    QPushButton* Button1 = nullptr;       // "Done"
    QToolButton* SpeedButton1 = nullptr;  // "X"
    QGroupBox* gbMouseModes = nullptr;    // hidden
    QRadioButton* rbRawMode1 = nullptr;
    QRadioButton* rbRawMode2 = nullptr;
    QRadioButton* rbRawMode3 = nullptr;
    QRadioButton* rbRawMode4 = nullptr;
    QSlider* tbRawMultiplier = nullptr;
    QLabel* labCursorSpeed = nullptr;
    QGroupBox* gbAccelPlan = nullptr;  // hidden
    QRadioButton* rbAccelRaw = nullptr;
    QRadioButton* rbAccelMod = nullptr;
    void mnuDualModeClick();
    // What "Dual Mode" does to raw input, without the panel: run whenever the keyboard hook
    // is put in place, so the mouse modes hear the halves' mice from the start.
    void StartDualMode();
    void InstallKeyboardHook();
    void mnuRawCaptureClick();
    void SetDeviceFont(QWidget* panel, bool identified);
    void pnLeftTandemicClick();
    void pnRightTandemicClick();
    void rbRawModeClick(int32_t mode);
    void rbAccelChange(int32_t mode);
    void tbRawMultiplierChange(int value);

    // ---- Layout list ----
    QTreeWidgetItem* MyLayoutsNode = nullptr;
    QTreeWidgetItem* PresetsNode = nullptr;
    QTreeWidgetItem* LastLayoutNode = nullptr;
    std::string CurrentLayoutNameValue;
    bool LayoutEditable = false;
    bool PresetEditMode = false;
    // The layout a tree node stands for; none for a group node.
    static TTandemicLayout* LayoutOfNode(const QTreeWidgetItem* node);
    TTandemicLayout* CurrentLayout() const;
    // A node for the layout at position index of group (the new-layout command puts it first).
    QTreeWidgetItem* InsertLayoutNode(QTreeWidgetItem* group, int index, TTandemicLayout& layout);
    void ClearLayoutsTree() override;
    void FillLayoutsTree() override;
    void SetCurrentLayout(const std::string& name);
    std::string CurrentLayoutName() const override { return CurrentLayoutNameValue; }
    void SetLayoutEditable(bool editable) override { LayoutEditable = editable; }
    void ScrollLayoutsTree() override;
    void RepaintLayoutsTree() override;
    void SetViewTabs(const std::vector<std::string>& names) override;
    void ViewTabChanged() override;
    void LayoutsTreeChange(QTreeWidgetItem* node);
    void LayoutsTreeMouseDown(Qt::MouseButton button, int x, int y);
    void pnLayoutsMouseDown();
    void Label2Click();
    void MenuItem17Click();
    void MenuItem20Click();
    void mnuPresetEditModeClick();
    void mnuSaveLayoutClick();

    // ---- Layer picker ----
    TPaintBox* pbAssignDefault = nullptr;
    TPaintBox* pbAssignYellow = nullptr;
    TPaintBox* pbAssignBlue = nullptr;
    TPaintBox* pbAssignRed = nullptr;
    TPaintBox* pbAssignGreen = nullptr;
    TPaintBox* pbAssignOrange = nullptr;
    TPaintBox* pbAssignNotAssigned = nullptr;
    void pbAssignLayerClick(int32_t layer);
    void pbAssignLayerPaint(TPaintBox* box, QPainter& painter, int32_t layer,
                            const QString& caption);

    // ---- Device picture and key selection, assignments tree, tree drawing ----
    // (MainUnitPicture*.cpp, TintUnit, TreeDrawUnit)
    // Some are called by the window's own code as well.
    int32_t SelectedKey = -1;
    bool IgnoreTreeChange = false;
    int32_t AssignLabelClickCount = 0;
    void InitPicture();  // attaches the picture's, the trees' and the tabs' handlers
    void RedrawLayout() override;
    // While set (the device load of a start), RedrawLayout only notes that a drawing is due:
    // the load's steps would otherwise draw the picture several times over.
    bool RedrawDeferred = false;
    bool RedrawPending = false;
    // The stored product's layouts, user's and presets, and its description with its pictures,
    // read on other threads while the window is built; the model takes them at the device load.
    std::shared_ptr<TStartReadAhead> ReadAhead;
    void ResetKeyFaces();
    void SelectKey(int32_t index);
    void SetSelectedKey(int32_t index) { SelectedKey = index; }
    void FillAssignmentsTree() override;
    // While RedrawDeferred is set, FillAssignmentsTree only notes the key set to list: the load
    // would otherwise list it three times over (a big key set has thousands of entries).
    bool AssignmentsFillPending = false;
    const TTandemicKeySet* PendingAssignmentsSet = nullptr;
    void ListKeySet(const TTandemicKeySet* set);

    // The "Device Key" dialog of region editing and the badge background of the tree.
    TfrmSetDeviceKey* frmSetDeviceKey = nullptr;
    QList<QImage> imgSettingsButton;
    void imgLayoutMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void imgLayoutMouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void imgLayoutDblClick();
    // The picture from the keyboard: the arrow keys choose the key that way, Enter or the menu
    // key opens the key menu; false for other keys.
    bool imgLayoutKeyDown(const QKeyEvent& event);
    // Makes the key of the region the selected one and shows its entry in the assignments tree.
    void ChooseKey(int32_t index);
    // The selected key's place on the picture, where the focus is shown; empty without one.
    QRect SelectedKeyArea() const;
    // PX mode: places the key chosen in the "Device Key" dialog at the point, or deletes the
    // region clicked.
    void EditRegion(TTandemicDeviceView& view, int x, int y);
    void TabControl1Changing();
    void TabControl1Change();
    void TestKeyModeClick();
    void labAssignDblClick();
    // Opens the settings dialog of a PC-side action through its key-menu entry; other actions
    // open nothing.
    void OpenActionSettings(int32_t action);

    // Assignments tree and search.
    std::string LastAssignmentFilter;
    void InitAssignments();
    void FilterAssignmentsTree(const QString& text);
    bool AssignmentsTreeChanging(QTreeWidgetItem* node) const;
    void AssignmentsTreeChange(QTreeWidgetItem* node);
    bool AssignmentsTreeCustomDrawItem(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index);
    // The tree's own mouse handling is replaced: only a left press and release on the same
    // entry choose it, so a drag or a right click changes no key.
    QPersistentModelIndex PressedAssignment;
    void AssignmentsTreeMouseDown(Qt::MouseButton button, int x, int y);
    void AssignmentsTreeMouseUp(Qt::MouseButton button, int x, int y);
    void AssignmentsTreeDblClick(Qt::MouseButton button, int x, int y);
    // "Create new layout?" for an edit of a preset; Yes starts a new layout based on it.
    void AskPresetQuestion(const TTandemicLayout& preset);
    // True when the key is consumed.
    bool edAssignmentSearchKeyDown(int key);
    void edAssignmentSearchKeyUp(int key);
    void bClearSearchClick();
    void timerSearchFocusTimer();

    // ---- Action dialogs, macro editor, new/rename/delete/import of layouts, product choice ----
    // (MainUnitActions.cpp, MainUnitLayoutFiles.cpp, MainUnitProduct.cpp and the
    // small dialogs)
    void InitDialogs();  // creates the area's dialogs and connects its menu items and buttons
    // The dialogs, each built once when first reached and parented to the window.
    TOnFirstUse<TfrmNewProfile> frmNewProfile;
    TOnFirstUse<TfrmNewLayout> frmNewLayout;
    TOnFirstUse<TfrmMacroSettings> frmMacroSettings;
    TOnFirstUse<TfrmActionsWithMouse> frmActionsWithMouse;
    TOnFirstUse<TfrmMouseActionSettings> frmMouseActionSettings;
    TOnFirstUse<TfrmEditLayout> frmEditLayout;
    TOnFirstUse<TfrmClearAssignment> frmClearAssignment;
    TOnFirstUse<TModifiersForm> ModifiersForm;
    TOnFirstUse<TChangeProductForm> ChangeProductForm;
    TOnFirstUse<QFileDialog> OpenDialogLayout;
    // Shows a dialog modally and gives its result; tests replace the handler.
    std::function<int(QDialog&)> DialogHandler;
    int ExecDialog(QDialog& dialog);
    // The file chosen in OpenDialogLayout, empty when none; tests replace the handler.
    std::function<QString()> OpenLayoutFileHandler;
    // A question with a Yes button and a No button captioned noCaption; answered through
    // AskYesNoHandler when set.
    bool AskQuestion(const QString& caption, const QString& text, const QString& noCaption);

    // Key menu and the settings edits of the selected key (the picture's double click and the
    // assignments tree's button use them too).
    void KeysPopupPopup();
    void ModifiersMenuClick();
    void mnuMacroClick();
    // sender mnuArrowWithMouse edits the arrow mode, mnuScrollWithMouse the scroll mode.
    void mnuArrowWithMouseClick(QAction* sender);
    void mnuActionsWithMouseClick();
    void mnuClearAssignmentClick();

    // New, edit, delete and import of layouts.
    void bNewLayoutClick() { NewLayout(); }
    void NewLayout();
    void mnuEditLayoutClick();
    void bDeleteLayoutClick();
    void MenuItem8Click();
    // Installs a layout file (File "Import Key Layout" and the second start's "--install").
    void InstallLayoutFile(const std::string& fileName);

    // Devices "Change Tandemic Product"; also the first-run product choice.
    void ChangeProductBtnClick();
    // Moves layouts of an older version from the layouts root into the product's folder.
    void ImportOldLayouts();

private:
    // The current layout when a key of it is selected.
    TTandemicLayout* SelectedKeyLayout() const;
    // Writes an edited layout unless it is a preset outside preset edit mode; the failure to
    // tell when the file cannot be written, told by the caller once the change is shown.
    [[nodiscard]] std::optional<std::string> SaveEditedLayout(TTandemicLayout& layout);
    // The key's face and tree entry after a clear, then a failed save's message.
    void ShowClearedKey(int32_t key, const std::optional<std::string>& failure);
    // "The layout ... cannot be saved to ...": the one wording of a layout that was not written.
    std::string LayoutSaveFailure(const TTandemicLayout& layout, int error) const;
    // The end of every settings edit of a key: mark, save, repaint the tree and the picture.
    void FinishKeyEdit(TTandemicLayout& layout, int32_t key);
    // The message refusing a settings edit of a key, or none.
    using KeyEditRefusal = std::function<const char*(const TTandemicLayoutItem&)>;
    // An edit of a preset outside preset edit mode is refused with the preset question.
    bool RefusePresetEdit(const TTandemicLayout& layout);
    // A settings edit of the selected key through a modal dialog: a preset is refused first, then
    // a key for which refusal gives a message; fill shows the key in the dialog, apply writes the
    // accepted dialog to the key the edit started on, which is then finished.
    void EditAssignedKey(const KeyEditRefusal& refusal, QDialog& dialog,
                         const std::function<void(const TTandemicLayoutItem&)>& fill,
                         const std::function<void(TTandemicLayoutItem&)>& apply);

public:
    // ---- Save to devices, firmware dialog, radio channel, matrix file and upload ----
    // (MainUnitDevices*.cpp)
    // Creates the device dialogs (none without a programmer) and connects the Devices menu, the
    // save button and the matrix commands.
    void InitDevices();
    // A device dialog's message boxes go where the window's go while tests answer them, else
    // over the dialog itself.
    std::function<void(const QString&)> DialogMessages(QWidget* dialog);
    // Built when first reached (none without a programmer).
    TOnFirstUse<TSelectDevicesForm> SelectDevicesForm;
    TOnFirstUse<TfrmTandemicSaveProgress> frmTandemicSaveProgress;
    TOnFirstUse<TFirmwareUpdateForm> FirmwareUpdateForm;
    TOnFirstUse<TRFChannelForm> RFChannelForm;  // opened by nothing
    TOnFirstUse<TfrmUploadMatrix> frmUploadMatrix;
    // Refuses a second device run while one keeps the window alive through its progress.
    std::shared_ptr<class TDeviceBusy> DeviceBusy;
    void btnSaveLayoutsClick();
    void UpdateSaveProgress(const std::string& message, double percent);
    // A device problem the user must see without debug mode: a tray message, or else a notice
    // that blocks nothing.
    void ShowDeviceNotice(const std::string& text);
    // At start a notice waits for the window's first drawing (a second at most): built before
    // it, the notice would hold that drawing back.
    std::vector<std::string> WaitingNotices;
    bool NoticesWaitOver = false;
    void ShowWaitingNotices();
    void MenuItem13Click();  // "Firmware Update"
    void MenuItem15Click();  // "Detect"
    void mnuSaveMatrixClick();
    void mnuSaveMatrix2Click();
    void mnuUploadMatrixClick() { UploadMatrix(); }
    void UploadMatrix();
    // "~/.tandemic3/matrix.dat".
    std::string MatrixFileName() const;
    // The uploader the upload dialog proposes: the stored path, else "uploadMatrix" beside the
    // program or on PATH; empty when there is none.
    std::string DefaultMatrixUploader() const;

    // ---- Developer tools ----
    // (MainUnitDevTools.cpp)
    // "Tandemic Dev Tools", built when first opened; its own programmer and log.
    TOnFirstUse<TDevToolsForm> DevToolsForm;
    void InitDevTools();  // connects "Dev Tools"
    void mnuDevToolsClick();

    // ---- Update check ----
    // (MainUnitUpdate*.cpp)
    // The check's flags are the window's fields below; the dialogs are created by InitUpdate.
    std::unique_ptr<IUpdateHost> UpdateHost = MakeUpdateHost();
    TTandemicUpdateCheck UpdateCheck{*UpdateHost};
    bool& UpdateAvailable = UpdateCheck.UpdateAvailable;
    bool& ForceUpdateCheck = UpdateCheck.ForceUpdateCheck;
    bool& ManualUpdateCheck = UpdateCheck.ManualUpdateCheck;
    TOnFirstUse<class TfrmUpdateInfo> frmUpdateInfo;
    TOnFirstUse<class TfrmDownloadProgress> frmDownloadProgress;
    // Opens web pages and folders for the update; tests replace it.
    std::function<bool(const std::string&)> UpdateOpenUrlHandler;
    // Opens a folder in the file manager ("Browse to My Layouts", the settings' "Show Folder");
    // tests replace it.
    std::function<bool(const QString&)> OpenFolderHandler;
    // Opens the folder in the file manager; where none starts, says where the folder is.
    void OpenFolder(const std::string& folder);
    // Connects timerUpdateCheck (armed for 120 s by the window before) and the update menu and
    // tray items; called right after InitUI.
    void InitUpdate();
    std::unique_ptr<IUpdateHost> MakeUpdateHost();
    void CheckForUpdates() { UpdateCheck.CheckForUpdates(); }
    void timerUpdateCheckTimer();
    void mnuCheckForUpdatesClick() { UpdateCheck.ManualCheck(); }
    void mnuInstallUpdatesClick() { UpdateCheck.InstallUpdates(); }
    void mnuForceUpdateCheckClick() { ForceUpdateCheck = !ForceUpdateCheck; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    // The window's and the tray's icon from the data folders, when they hold it.
    void UseProgramIcon();
    void BuildMenus();
    void BuildLeftColumn();
    void BuildMainPanel();
    void BuildDebugPanel();
    void BuildHiddenPanels();
    void BuildActionPanel();
    void BuildLayerPicker();
    void BuildWhichDevicePanel();
    void BuildTray();
    void BuildTimers();
    void ConnectOwnHandlers();
    void StartServices();
    void CreateDeviceCreatorForm();
    void CreateRawInputHandlerForm();
    void CopySettingsToDialog();
    void CopySettingsFromDialog();
    // Keeps a copy of the debug log's lines for tests and the memo limit.
    int MemoLineCount() const;
    void DeleteFirstMemoLine();
    void ShowLastMemoLine();
    // Log lines of other threads wait here, under this lock, for the GUI thread; what goes
    // through Qt's event queue carries none of them, so thread checkers see the hand-over.
    std::mutex OtherThreadsLogMutex;
    std::vector<std::string> OtherThreadsLog;
    Q_INVOKABLE void TakeOtherThreadsLog();
};

}  // namespace tandemic
