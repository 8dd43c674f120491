// The window's widgets, menus, tray and timers, as its form description gives them.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "DataFolders.h"
#include "MainUnit.h"
#include "MainUnitPictureEvents.h"
#include "RgbaImage.h"
#include "TandemicActions.h"
#include "TintUnit.h"

namespace tandemic {

namespace {

// Names the object and returns the same pointer with its own type, so creating and naming fit in
// one expression.
template <typename T>
T* Named(T* object, const char* name) {
    object->setObjectName(name);
    return object;
}

// Hidden actions keep their object names and handlers, but do not appear in the menu. Examples are
// Detect, Close, Raw Capture and the File menu's Save Matrix File.
QAction* AddItem(QMenu* menu, const QString& caption, const char* name, bool visible = true) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    action->setVisible(visible);
    return action;
}

// Until the program's own icon is found in its data.
QIcon TrayPicture() {
    // A 32-pixel placeholder: two blue rounded bars side by side, spanning x 1–14 and 18–31, on a
    // transparent background. UseProgramIcon replaces it when icon images are found.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x20, 0x60, 0xB0));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(1, 6, 13, 20, 3, 3);
    painter.drawRoundedRect(18, 6, 13, 20, 3, 3);
    return QIcon(pixmap);
}

}  // namespace

// The order matters. The left column and main panel must exist before they go into the splitter.
// The hidden panels are children of centralWidget(), so they must follow setCentralWidget.
// ConnectOwnHandlers needs every widget, so it comes last.
void TMainForm::BuildForm() {
    resize(1432, 807);
    setMinimumWidth(400);
    BuildTimers();
    BuildTray();
    BuildMenus();

    auto* central = Named(new QWidget(this), "CentralWidget");
    setCentralWidget(central);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    Splitter1 = Named(new QSplitter(Qt::Horizontal, central), "Splitter1");
    Splitter1->setHandleWidth(8);
    Splitter1->setChildrenCollapsible(false);
    BuildLeftColumn();
    BuildMainPanel();
    Splitter1->addWidget(pnLayouts);
    Splitter1->addWidget(MainPanel);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // 333 plus 1099 is the window's 1432 width. pnWhichDevice is placed from the same 333.
    Splitter1->setSizes({333, 1099});
    // The splitter takes all the stretch, and the debug panel beside it keeps its fixed 200 width.
    row->addWidget(Splitter1, 1);

    BuildDebugPanel();
    row->addWidget(pnlDebug);

    BuildHiddenPanels();
    ConnectOwnHandlers();
}

void TMainForm::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");

    mnuFile = Named(bar->addMenu("&File"), "mnuFile");
    MenuItem8 = AddItem(mnuFile, "Import Key Layout", "MenuItem8");
    MenuItem17 = AddItem(mnuFile, "Browse to My Layouts", "MenuItem17");
    mnuSaveMatrix2 = AddItem(mnuFile, "Save Matrix File", "mnuSaveMatrix2", false);
    MenuItem20 = AddItem(mnuFile, "Re-Load Layouts", "MenuItem20");
    SettingsBtn = AddItem(mnuFile, "Settings", "SettingsBtn");
    mnuClose = AddItem(mnuFile, "Close", "mnuClose", false);
    mnuFile->addSeparator();
    mnuExit = AddItem(mnuFile, "Exit", "mnuExit");

    mnuInhouse = Named(bar->addMenu("Inhouse"), "mnuInhouse");
    mnuDeviceCreator = AddItem(mnuInhouse, "Device Creator", "mnuDeviceCreator");
    mnuPXMode = AddItem(mnuInhouse, "PX Mode", "mnuPXMode");
    mnuPresetEditMode = AddItem(mnuInhouse, "Preset Edit Mode", "mnuPresetEditMode");
    mnuSaveLayout = AddItem(mnuInhouse, "Save Device", "mnuSaveLayout");
    mnuSmallRegion = AddItem(mnuInhouse, "Small Region", "mnuSmallRegion");
    mnuSaveMatrix = AddItem(mnuInhouse, "Save Matrix", "mnuSaveMatrix");
    mnuUploadMatrix = AddItem(mnuInhouse, "Upload Matrix", "mnuUploadMatrix");
    mnuRawCapture = AddItem(mnuInhouse, "Raw Capture Mode", "mnuRawCapture", false);
    mnuDevTools = AddItem(mnuInhouse, "Dev Tools", "mnuDevTools");
    mnuSuppressDups = AddItem(mnuInhouse, "Debug - Suppress Dups", "mnuSuppressDups");
    mnuForceUpdateCheck = AddItem(mnuInhouse, "Force Update Check", "mnuForceUpdateCheck");
    // These actions keep a checked state. The handlers connected elsewhere read and set it.
    for (QAction* a :
         {mnuPXMode, mnuPresetEditMode, mnuSmallRegion, mnuSuppressDups, mnuForceUpdateCheck}) {
        a->setCheckable(true);
    }

    // Detect is hidden, but it is still connected in InitDevices.
    mnuDevices = Named(bar->addMenu("Devices"), "mnuDevices");
    MenuItem15 = AddItem(mnuDevices, "Detect", "MenuItem15", false);
    MenuItem13 = AddItem(mnuDevices, "Firmware Update", "MenuItem13");
    mnuSaveToDevices = AddItem(mnuDevices, "Save to Tandemic Devices", "mnuSaveToDevices");
    ChangeProductBtn = AddItem(mnuDevices, "Change Tandemic Product", "ChangeProductBtn");
    mnuDebugMode = AddItem(mnuDevices, "Debug Mode", "mnuDebugMode");
    mnuDebugMode->setCheckable(true);

    mnuOptions = Named(bar->addMenu("Options"), "mnuOptions");
    mnuDualMode = AddItem(mnuOptions, "Dual Mode", "mnuDualMode");
    mnuDualMode->setCheckable(true);
    mnuLaunchOnStart =
        AddItem(mnuOptions, "Launch Tandemic when computer starts", "mnuLaunchOnStart");
    mnuLaunchOnStart->setCheckable(true);

    mnuHelp = Named(bar->addMenu("Help"), "mnuHelp");
    mnuOnlineSupport = AddItem(mnuHelp, "Online Support", "mnuOnlineSupport");
    mnuCheckForUpdates = AddItem(mnuHelp, "Check For Updates", "mnuCheckForUpdates");

    // Neither popup is on the menu bar; each holds its own actions and is opened from elsewhere.
    popLayouts = Named(new QMenu(this), "popLayouts");
    mnuEditLayout = AddItem(popLayouts, "Edit Layout", "mnuEditLayout");

    KeysPopup = Named(new QMenu(this), "KeysPopup");
    mnuMacro = AddItem(KeysPopup, "Macro (Software Level)", "mnuMacro");
    ModifiersMenu =
        AddItem(KeysPopup, "Key Combination - CTRL, ALT, SUPER, SHIFT Modifiers", "ModifiersMenu");
    mnuArrowWithMouse = AddItem(KeysPopup, "Arrow With Mouse", "mnuArrowWithMouse");
    mnuScrollWithMouse = AddItem(KeysPopup, "Scroll With Mouse", "mnuScrollWithMouse");
    mnuActionsWithMouse = AddItem(KeysPopup, "Actions With Mouse", "mnuActionsWithMouse");
    // Each of these four key modes shows a check mark; Key Combination and Clear Assignment do
    // not.
    for (QAction* a : {mnuMacro, mnuArrowWithMouse, mnuScrollWithMouse, mnuActionsWithMouse}) {
        a->setCheckable(true);
    }
    KeysPopup->addSeparator();
    mnuClearAssignment = AddItem(KeysPopup, "Clear Assignment", "mnuClearAssignment");
}

void TMainForm::BuildLeftColumn() {
    pnLayouts = Named(new QWidget, "pnLayouts");
    pnLayouts->setMinimumWidth(50);
    auto* column = new QVBoxLayout(pnLayouts);
    column->setContentsMargins(4, 4, 0, 4);
    LayoutsSplitter = Named(new QSplitter(Qt::Vertical, pnLayouts), "LayoutsSplitter");
    LayoutsSplitter->setChildrenCollapsible(false);
    column->addWidget(LayoutsSplitter);

    // The headings are 1.3 times the form's font and bold. For example, a 9-point font gives 11.7
    // points.
    QFont heading = font();
    heading.setPointSizeF(heading.pointSizeF() * 1.3);
    heading.setBold(true);

    pnTop = Named(new QWidget, "pnTop");
    pnTop->setMinimumHeight(100);
    auto* top = new QVBoxLayout(pnTop);
    top->setContentsMargins(0, 0, 0, 0);
    auto* topRow = new QGridLayout;
    Label2 = Named(new QLabel("Key Layouts", pnTop), "Label2");
    Label2->setFont(heading);
    bNewLayout = Named(new QPushButton("New", pnTop), "bNewLayout");
    bDeleteLayout = Named(new QPushButton("Delete", pnTop), "bDeleteLayout");
    bNewLayout->setAccessibleName("New layout");
    bDeleteLayout->setAccessibleName("Delete layout");
    topRow->setColumnStretch(0, 1);
    top->addLayout(topRow);
    // The heading keeps its whole text: where the column is too narrow for it beside the
    // buttons, the buttons move to a line below it.
    auto placed = std::make_shared<int>(-1);  // 1: on one line, 0: on two
    // The line width needed is the label plus both buttons plus two spacings. For example, a
    // 120-pixel label, two 60-pixel buttons and spacing 6 need 252 pixels. At a pnTop width of 250
    // the buttons go below the heading.
    const auto placeHeading = [this, topRow, placed] {
        const int spacing = std::max(0, topRow->horizontalSpacing());
        const int needed = Label2->sizeHint().width() + bNewLayout->sizeHint().width() +
                           bDeleteLayout->sizeHint().width() + 2 * spacing;
        const bool oneLine = pnTop->width() >= needed;
        // Returns when the arrangement is unchanged. Most resizes then cost only the width sum,
        // with no re-adding of widgets.
        if (*placed == static_cast<int>(oneLine)) return;
        *placed = oneLine;
        for (QWidget* widget : {static_cast<QWidget*>(Label2), static_cast<QWidget*>(bNewLayout),
                                static_cast<QWidget*>(bDeleteLayout)}) {
            topRow->removeWidget(widget);
        }
        const int buttonRow = oneLine ? 0 : 1;
        // On two lines the heading spans all three columns of row 0, and the buttons go to row 1.
        // Stretch on column 0 keeps the buttons right-aligned in both forms.
        topRow->addWidget(Label2, 0, 0, 1, oneLine ? 1 : 3);
        topRow->addWidget(bNewLayout, buttonRow, 1);
        topRow->addWidget(bDeleteLayout, buttonRow, 2);
    };
    placeHeading();
    // Returning false lets the resize still reach pnTop itself.
    new TWidgetEventFilter(pnTop, [placeHeading](QObject*, QEvent* event) {
        if (event->type() == QEvent::Resize) placeHeading();
        return false;
    });
    LayoutsTree = Named(new QTreeWidget(pnTop), "LayoutsTree");
    LayoutsTree->setAccessibleName("Key layouts");
    LayoutsTree->setHeaderHidden(true);
    LayoutsTree->setRootIsDecorated(false);
    LayoutsTree->setItemsExpandable(false);
    LayoutsTree->setExpandsOnDoubleClick(false);
    LayoutsTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LayoutsTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    LayoutsTree->setIndentation(16);
    QFont treeFont = LayoutsTree->font();
    // A 19-pixel font for both trees, since AssignmentsTree is given the same treeFont below.
    treeFont.setPixelSize(19);
    LayoutsTree->setFont(treeFont);
    LayoutsTreeDelegate = new TTreeItemDelegate(LayoutsTree);
    LayoutsTree->setItemDelegate(LayoutsTreeDelegate);
    top->addWidget(LayoutsTree, 1);

    pnBottom = Named(new QWidget, "pnBottom");
    pnBottom->setMinimumHeight(125);
    auto* bottom = new QVBoxLayout(pnBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    labAssign = Named(new QLabel("Key Assignment", pnBottom), "labAssign");
    labAssign->setFont(heading);
    bottom->addWidget(labAssign);
    pnAssignmentSearch = Named(new QWidget(pnBottom), "pnAssignmentSearch");
    auto* search = new QHBoxLayout(pnAssignmentSearch);
    search->setContentsMargins(0, 0, 0, 0);
    edAssignmentSearch = Named(new QLineEdit(pnAssignmentSearch), "edAssignmentSearch");
    edAssignmentSearch->setPlaceholderText("Search");
    edAssignmentSearch->setAccessibleName("Search the key assignments");
    bClearSearch = Named(new QToolButton(pnAssignmentSearch), "bClearSearch");
    bClearSearch->setText("X");
    bClearSearch->setAccessibleName("Clear the search");
    search->addWidget(edAssignmentSearch, 1);
    search->addWidget(bClearSearch);
    bottom->addWidget(pnAssignmentSearch);
    AssignmentsTree = Named(new QTreeWidget(pnBottom), "AssignmentsTree");
    AssignmentsTree->setAccessibleName("Key assignments");
    AssignmentsTree->setHeaderHidden(true);
    AssignmentsTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AssignmentsTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AssignmentsTree->setFont(treeFont);
    AssignmentsTreeDelegate = new TTreeItemDelegate(AssignmentsTree);
    AssignmentsTreeDelegate->RowHeight = 28;
    AssignmentsTree->setItemDelegate(AssignmentsTreeDelegate);
    bottom->addWidget(AssignmentsTree, 1);
    btnSaveLayouts = Named(new QPushButton("Save to Tandemic Devices", pnBottom), "btnSaveLayouts");
    btnSaveLayouts->setMinimumHeight(36);
    bottom->addWidget(btnSaveLayouts);

    LayoutsSplitter->addWidget(pnTop);
    LayoutsSplitter->addWidget(pnBottom);
    // The layouts part keeps its height when the window's differs from the form's; the
    // assignments part takes the rest.
    LayoutsSplitter->setStretchFactor(0, 0);
    LayoutsSplitter->setStretchFactor(1, 1);
    // 325 plus 482 is the window's initial 807 height.
    LayoutsSplitter->setSizes({325, 482});
    // These widgets' events also reach TMainForm's own eventFilter.
    pnTop->installEventFilter(this);
    pnBottom->installEventFilter(this);
    pnLayouts->installEventFilter(this);
    Label2->installEventFilter(this);
    LayoutsTree->viewport()->installEventFilter(this);
}

void TMainForm::BuildMainPanel() {
    MainPanel = Named(new QWidget, "MainPanel");
    auto* layout = new QVBoxLayout(MainPanel);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(0);
    TabControl1 = Named(new QTabBar(MainPanel), "TabControl1");
    TabControl1->setDocumentMode(true);
    TabControl1->setExpanding(false);
    TabControl1->setAccessibleName("Keyboard views");
    TabControl1->addTab("Top View");
    TabControl1->addTab("Side View");
    layout->addWidget(TabControl1);
    ScrollBox1 = Named(new QScrollArea(MainPanel), "ScrollBox1");
    ScrollBox1->setWidgetResizable(true);
    // The focus goes from the view tabs straight to the picture inside.
    ScrollBox1->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(ScrollBox1, 1);

    pnGraphic = Named(new QWidget, "pnGraphic");
    // The minimum equals imgLayout's geometry, so the scroll area shows scroll bars once its view
    // is smaller than 1000 by 600.
    pnGraphic->setMinimumSize(1000, 600);
    pnGraphic->setAutoFillBackground(true);
    ScrollBox1->setWidget(pnGraphic);
    // Placed by fixed geometry, not a layout, like the capture button and the hidden key label.
    imgLayout = Named(new TPaintBox(pnGraphic), "imgLayout");
    imgLayout->setGeometry(0, 0, 1000, 600);
    imgLayout->setFocusPolicy(Qt::StrongFocus);
    imgLayout->setAccessibleName("Keyboard picture");
    imgLayout->setAccessibleDescription(
        "The arrow keys choose a key, Enter or the menu key opens its menu");
    btnCaptureKey = Named(new QPushButton("Capture Key", pnGraphic), "btnCaptureKey");
    btnCaptureKey->move(8, 8);
    btnCaptureKey->hide();
    labSelectedKey = Named(new QLabel("0", pnGraphic), "labSelectedKey");
    labSelectedKey->hide();
}

void TMainForm::BuildDebugPanel() {
    pnlDebug = Named(new QWidget, "pnlDebug");
    pnlDebug->setFixedWidth(200);
    auto* layout = new QVBoxLayout(pnlDebug);
    layout->setContentsMargins(4, 4, 4, 4);
    bClear = Named(new QPushButton("Clear", pnlDebug), "bClear");
    Button3 = Named(new QPushButton("Macros", pnlDebug), "Button3");
    Button3->hide();
    TestKeyMode = Named(new QCheckBox("Test Key Mode", pnlDebug), "TestKeyMode");
    TestKeyMode->hide();
    DebugMemo = Named(new QPlainTextEdit(pnlDebug), "DebugMemo");
    DebugMemo->setReadOnly(true);
    DebugMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QStringList start{"Debug Output"};
    // The heading plus 73 empty lines gives 74 lines of initial text.
    for (int i = 0; i < 73; ++i) start << QString();
    DebugMemo->setPlainText(start.join('\n'));
    layout->addWidget(bClear);
    layout->addWidget(Button3);
    layout->addWidget(TestKeyMode);
    layout->addWidget(DebugMemo, 1);
}

void TMainForm::BuildHiddenPanels() {
    BuildLayerPicker();
    BuildWhichDevicePanel();
}

// Returns at once after the first call, so the panel and its combos are built only once. Each
// combo is created and named here, and only the two filled below get items.
void TMainForm::BuildActionPanel() {
    if (pnlActions) return;
    // The action panel of the form, never shown.
    pnlActions = Named(new QWidget(centralWidget()), "pnlActions");
    pnlActions->hide();
    auto* actions = new QVBoxLayout(pnlActions);
    const auto addCombo = [this, actions](const char* name) {
        auto* combo = Named(new QComboBox(pnlActions), name);
        actions->addWidget(combo);
        return combo;
    };
    QComboBox* cmbActions = addCombo("cmbActions");
    QComboBox* cmbVKeys = addCombo("cmbVKeys");
    for (const char* name :
         {"cmbProfileList", "cmbBacklight", "cmbMultimedia", "cmbSystemKeys", "cmbMouseFreeze",
          "cmbMouseSpeed", "cmbMouseButton", "cmbMouseScroll", "cmbKeyMatrixShift",
          "cmbKeyMatrixSet", "cmbKeyCombo", "cmbModifierKey", "cmbMacroKey"}) {
        addCombo(name);
    }
    for (const char* name : {"pnlMacro", "pnlSensitivity", "pnlActionsWithMouse"}) {
        actions->addWidget(Named(new QWidget(pnlActions), name));
    }
    // Entries follow the order of ActionDisplayNames, so a combo index is a position in that list.
    for (const auto name : ActionDisplayNames) cmbActions->addItem(QString::fromUtf8(name));
    cmbActions->setCurrentIndex(0);
    // Entry 0 has its name only. Entries 1 to 254 add the code, so every index equals its virtual
    // key code. This needs VirtualKeyNames to have at least 255 entries.
    cmbVKeys->addItem(QString::fromUtf8(VirtualKeyNames[0]));
    for (int i = 1; i < 255; ++i) {
        cmbVKeys->addItem(QString::fromUtf8(VirtualKeyNames[static_cast<size_t>(i)]) +
                          " (virtual key code " + QString::number(i) + ")");
    }
}

// Seven 32-pixel boxes are stacked from y = 1, ending at 225 inside the 229-high frame. The rows
// are not in layer order: Yellow is layer 3 but sits above Blue, layer 2, and Not Assigned is
// layer 0 at the bottom.
void TMainForm::BuildLayerPicker() {
    pnAssignLayer = Named(new QFrame(centralWidget()), "pnAssignLayer");
    static_cast<QFrame*>(pnAssignLayer)->setFrameShape(QFrame::Box);
    pnAssignLayer->setAutoFillBackground(true);
    pnAssignLayer->setFixedSize(175, 229);
    pnAssignLayer->hide();
    struct Row {
        TPaintBox** box;
        const char* name;
        int32_t layer;
        const char* caption;
    };
    const Row rows[] = {
        {&pbAssignDefault, "pbAssignDefault", 1, "FN Default"},
        {&pbAssignYellow, "pbAssignYellow", 3, "FN Yellow"},
        {&pbAssignBlue, "pbAssignBlue", 2, "FN Blue"},
        {&pbAssignRed, "pbAssignRed", 4, "FN Red"},
        {&pbAssignGreen, "pbAssignGreen", 5, "FN Green"},
        {&pbAssignOrange, "pbAssignOrange", 6, "FN Orange"},
        {&pbAssignNotAssigned, "pbAssignNotAssigned", 0, "Not Assigned"},
    };
    int top = 1;
    for (const Row& row : rows) {
        TPaintBox* box = Named(new TPaintBox(pnAssignLayer), row.name);
        box->setAccessibleName(row.caption);
        box->setGeometry(1, top, 173, 32);
        top += 32;
        // Layer and caption are copied into the lambdas, because the loop's row does not outlive
        // this function.
        const int32_t layer = row.layer;
        const QString caption = row.caption;
        box->OnPaint = [this, box, layer, caption](QPainter& painter) {
            pbAssignLayerPaint(box, painter, layer, caption);
        };
        box->OnClick = [this, layer] { pbAssignLayerClick(layer); };
        *row.box = box;
    }
}

void TMainForm::BuildWhichDevicePanel() {
    pnWhichDevice = Named(new QFrame(centralWidget()), "pnWhichDevice");
    static_cast<QFrame*>(pnWhichDevice)->setFrameShape(QFrame::Box);
    pnWhichDevice->setAutoFillBackground(true);
    pnWhichDevice->hide();
    auto* layout = new QVBoxLayout(pnWhichDevice);
    auto* titleRow = new QHBoxLayout;
    auto* group = Named(new QGroupBox("Device Recognition", pnWhichDevice), "gbDeviceRecognition");
    SpeedButton1 = Named(new QToolButton(pnWhichDevice), "SpeedButton1");
    SpeedButton1->setText("X");
    titleRow->addWidget(group, 1);
    titleRow->addWidget(SpeedButton1, 0, Qt::AlignTop);
    layout->addLayout(titleRow);
    auto* inside = new QVBoxLayout(group);
    auto* text = new QLabel(
        "Click the squares below with the corresponding Tandemic to assign left and right.", group);
    text->setWordWrap(true);
    inside->addWidget(text);
    auto* squares = new QHBoxLayout;
    // Sets the caller's label pointer through the reference, so labLeftDevice and labRightDevice
    // get their labels.
    auto makeSquare = [group](const char* name, const QString& caption, QLabel*& label,
                              const char* labelName) {
        auto* panel = Named(new QFrame(group), name);
        static_cast<QFrame*>(panel)->setFrameShape(QFrame::Box);
        panel->setFixedSize(90, 70);
        auto* v = new QVBoxLayout(panel);
        v->addWidget(new QLabel(caption, panel), 0, Qt::AlignCenter);
        label = Named(new QLabel("0", panel), labelName);
        v->addWidget(label, 0, Qt::AlignCenter);
        return panel;
    };
    pnLeftTandemic = makeSquare("pnLeftTandemic", "Left", labLeftDevice, "labLeftDevice");
    pnRightTandemic = makeSquare("pnRightTandemic", "Right", labRightDevice, "labRightDevice");
    // The two squares send their events to this form's eventFilter.
    pnLeftTandemic->installEventFilter(this);
    pnRightTandemic->installEventFilter(this);
    squares->addWidget(pnLeftTandemic);
    squares->addWidget(pnRightTandemic);
    inside->addLayout(squares);
    labActiveHandle = Named(new QLabel(group), "labActiveHandle");
    inside->addWidget(labActiveHandle);

    gbMouseModes = Named(new QGroupBox("Mouse Modes", pnWhichDevice), "gbMouseModes");
    auto* modes = new QVBoxLayout(gbMouseModes);
    rbRawMode1 =
        Named(new QRadioButton("Mode 1: Don't freeze native mouse messages"), "rbRawMode1");
    rbRawMode2 = Named(new QRadioButton("Mode 2: Counter native mouse messages"), "rbRawMode2");
    rbRawMode3 = Named(new QRadioButton("Mode 3: Filter out native mouse messages"), "rbRawMode3");
    rbRawMode4 = Named(new QRadioButton("Mode 4: Timed message response"), "rbRawMode4");
    for (QRadioButton* rb : {rbRawMode1, rbRawMode2, rbRawMode3, rbRawMode4}) modes->addWidget(rb);
    tbRawMultiplier = Named(new QSlider(Qt::Horizontal), "tbRawMultiplier");
    // The multiplier runs from 1 to 50.
    tbRawMultiplier->setRange(1, 50);
    labCursorSpeed = Named(new QLabel, "labCursorSpeed");
    modes->addWidget(tbRawMultiplier);
    modes->addWidget(labCursorSpeed);
    gbMouseModes->hide();
    layout->addWidget(gbMouseModes);

    gbAccelPlan = Named(new QGroupBox("Accelleration Plan", pnWhichDevice), "gbAccelPlan");
    auto* accel = new QVBoxLayout(gbAccelPlan);
    rbAccelRaw = Named(new QRadioButton("Raw Values"), "rbAccelRaw");
    rbAccelMod = Named(new QRadioButton("Mod Values"), "rbAccelMod");
    accel->addWidget(rbAccelRaw);
    accel->addWidget(rbAccelMod);
    gbAccelPlan->hide();
    layout->addWidget(gbAccelPlan);

    Button1 = Named(new QPushButton("Done", pnWhichDevice), "Button1");
    layout->addWidget(Button1, 0, Qt::AlignRight);
    pnWhichDevice->adjustSize();
    // Placed just right of the left column: its 333-pixel initial width plus the splitter's
    // 8-pixel handle.
    pnWhichDevice->move(333 + 8, 40);
}

void TMainForm::BuildTray() {
    SysTrayPopup = Named(new QMenu(this), "SysTrayPopup");
    mnuTrayShow = AddItem(SysTrayPopup, "Show", "mnuTrayShow");
    mnuTrayCheckForUpdates = AddItem(SysTrayPopup, "Check for Updates", "mnuTrayCheckForUpdates");
    SysTrayPopup->addSeparator()->setObjectName("mnuTraySeparator");
    mnuTrayExit = AddItem(SysTrayPopup, "Exit", "mnuTrayExit");
    TrayIcon1 = Named(new QSystemTrayIcon(TrayPicture(), this), "TrayIcon1");
    TrayIcon1->setContextMenu(SysTrayPopup);
    // The window takes the placeholder icon until UseProgramIcon finds the program's own.
    setWindowIcon(TrayIcon1->icon());
}

// Intervals are in milliseconds; for example, timerUpdateCheck fires every two minutes. Each timer
// is only configured here, except Timer1. Single-shot timers fire once per start.
void TMainForm::BuildTimers() {
    struct TimerSetup {
        QTimer** timer;
        const char* name;
        int interval;
        bool singleShot;
    };
    const TimerSetup timers[] = {
        {&Timer1, "Timer1", 20000, false},
        {&timerUpdateCheck, "timerUpdateCheck", 120000, false},
        {&timerSearchFocus, "timerSearchFocus", 20, false},
        {&timerHideNotifier, "timerHideNotifier", 10000, false},
        {&timerStartup, "timerStartup", 2000, true},
        {&TestTimer, "TestTimer", 1000, false},
        {&timerShow, "timerShow", 250, true},
        {&PasteClipboardTimer, "PasteClipboardTimer", 5, true},
    };
    for (const TimerSetup& s : timers) {
        *s.timer = Named(new QTimer(this), s.name);
        (*s.timer)->setInterval(s.interval);
        (*s.timer)->setSingleShot(s.singleShot);
    }
    // Runs from start and does nothing on its tick.
    Timer1->start();
}

// Connects only handlers of this form's own widgets; the device and dev-tools actions are
// connected in their own Init functions.
void TMainForm::ConnectOwnHandlers() {
    // Main menu.
    connect(MenuItem17, &QAction::triggered, this, [this] { MenuItem17Click(); });
    connect(MenuItem20, &QAction::triggered, this, [this] { MenuItem20Click(); });
    connect(SettingsBtn, &QAction::triggered, this, [this] { SettingsBtnClick(); });
    connect(mnuClose, &QAction::triggered, this, [this] { close(); });
    // Sets ExitRequested before closing, which sets this item and the tray's Exit apart from
    // Close, which closes without it.
    connect(mnuExit, &QAction::triggered, this, [this] {
        ExitRequested = true;
        close();
    });
    connect(mnuInhouse, &QMenu::aboutToShow, this, [this] { mnuInhousePopup(); });
    connect(mnuDeviceCreator, &QAction::triggered, this, [this] { mnuDeviceCreatorClick(); });
    connect(mnuPXMode, &QAction::triggered, this, [this] { mnuPXModeClick(); });
    connect(mnuPresetEditMode, &QAction::triggered, this, [this] { mnuPresetEditModeClick(); });
    connect(mnuSaveLayout, &QAction::triggered, this, [this] { mnuSaveLayoutClick(); });
    connect(mnuSmallRegion, &QAction::triggered, this, [this] { mnuSmallRegionClick(); });
    connect(mnuRawCapture, &QAction::triggered, this, [this] { mnuRawCaptureClick(); });
    connect(mnuSuppressDups, &QAction::triggered, this, [this] { mnuSuppressDupsClick(); });
    connect(mnuDebugMode, &QAction::triggered, this, [this] { mnuDebugModeClick(); });
    connect(mnuOptions, &QMenu::aboutToShow, this, [this] { mnuOptionsPopup(); });
    connect(mnuDualMode, &QAction::triggered, this, [this] { mnuDualModeClick(); });
    connect(mnuLaunchOnStart, &QAction::triggered, this, [this] { mnuLaunchOnStartClick(); });
    connect(mnuOnlineSupport, &QAction::triggered, this, [this] { mnuOnlineSupportClick(); });

    // Tray and timers.
    connect(TrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { TrayIcon1Activated(reason); });
    connect(SysTrayPopup, &QMenu::aboutToShow, this, [this] { SysTrayPopupPopup(); });
    connect(mnuTrayShow, &QAction::triggered, this, [this] { ShowMainWindow(); });
    connect(mnuTrayExit, &QAction::triggered, this, [this] {
        ExitRequested = true;
        close();
    });
    connect(timerStartup, &QTimer::timeout, this, [this] { timerStartupTimer(); });
    connect(timerShow, &QTimer::timeout, this, [this] { timerShowTimer(); });
    connect(timerHideNotifier, &QTimer::timeout, this, [this] { timerHideNotifierTimer(); });
    connect(PasteClipboardTimer, &QTimer::timeout, this, [this] { PasteClipboardTimerTimer(); });
    connect(TestTimer, &QTimer::timeout, this, [this] { TestTimerTimer(); });

    // Debug panel and capture.
    connect(bClear, &QPushButton::clicked, this, [this] { bClearClick(); });
    connect(btnCaptureKey, &QPushButton::clicked, this, [this] { btnCaptureKeyClick(); });
    connect(TestKeyMode, &QCheckBox::toggled, this, [this](bool on) {
        if (!Tandemic) return;
        Tandemic->TestKeyMode = on;
        Tandemic->KeyRouteChanged();
    });

    // Device recognition.
    connect(Button1, &QPushButton::clicked, pnWhichDevice, &QWidget::hide);
    connect(SpeedButton1, &QToolButton::clicked, pnWhichDevice, &QWidget::hide);
    // Modes are numbered 1 to 4 in list order. Each lambda captures its own copy of mode.
    int mode = 1;
    for (QRadioButton* rb : {rbRawMode1, rbRawMode2, rbRawMode3, rbRawMode4}) {
        connect(rb, &QRadioButton::clicked, this, [this, mode] { rbRawModeClick(mode); });
        ++mode;
    }
    // toggled also fires on the button being switched off, so only the one turning on reports. The
    // result is one change per switch.
    connect(rbAccelRaw, &QRadioButton::toggled, this, [this](bool on) {
        if (on) rbAccelChange(0);
    });
    connect(rbAccelMod, &QRadioButton::toggled, this, [this](bool on) {
        if (on) rbAccelChange(1);
    });
    connect(tbRawMultiplier, &QSlider::valueChanged, this,
            [this](int value) { tbRawMultiplierChange(value); });

    // Layout list.
    connect(LayoutsTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* node, QTreeWidgetItem*) { LayoutsTreeChange(node); });
    // Any collapse is undone at once, so every layout group stays open.
    connect(LayoutsTree, &QTreeWidget::itemCollapsed, this,
            [](QTreeWidgetItem* node) { node->setExpanded(true); });
}

// Each subfolder of the icon theme folder is taken as one size and is searched for
// apps/tandemic.png. Missing or undecodable files are skipped. The list is empty when there is no
// theme folder.
QList<QImage> ReadProgramIconImages(const std::string& dataFolder) {
    QList<QImage> images;
    const std::string themeFolder = IconThemeFolder(dataFolder);
    if (themeFolder.empty()) return images;
    const QDir sizes(QString::fromStdString(themeFolder));
    for (const QString& size : sizes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString file = sizes.filePath(size + "/apps/tandemic.png");
        if (!QFileInfo::exists(file)) continue;
        // Decoded by the model's PNG reader: Qt's image reader would first load every image
        // plugin of the system to ask whether one of them wants the file.
        const std::optional<RgbaImage> picture = DecodePngFile(file.toStdString());
        // Copied, not converted: this may run before the application object exists, and a
        // conversion would create Qt's thread pool on this thread.
        if (picture) images.push_back(ImageView(*picture).copy());
    }
    return images;
}

// When a read-ahead of the same data folder exists, its images are taken instead of read again. A
// different folder is read here.
void TMainForm::UseProgramIcon() {
    // Read ahead at the start; read here when that was of another folder.
    const bool readAhead =
        ReadAhead && ReadAhead->IconImages && ReadAhead->DataFolder == ResourcePath;
    QList<QImage> images =
        readAhead ? ReadAhead->IconImages->Take() : ReadProgramIconImages(ResourcePath);
    QIcon icon;
    for (QImage& image : images) icon.addPixmap(QPixmap::fromImage(std::move(image)));
    // With no images the icon stays null, and the painted tray picture remains.
    if (icon.isNull()) return;
    TrayIcon1->setIcon(icon);
    setWindowIcon(icon);
}

}  // namespace tandemic
