// The device picture: its drawing, key selection, region editing in PX mode, the view tabs and
// the test-key display.

#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>

#include "DevicePictureUnit.h"
#include "FormSetDeviceKey.h"
#include "MainUnit.h"
#include "MainUnitPictureEvents.h"
#include "TreeDrawUnit.h"

namespace tandemic {

void TMainForm::InitPicture() {
    frmSetDeviceKey = new TfrmSetDeviceKey(this);
    imgSettingsButton.clear();
    if (QImage badge(QString::fromStdString(ResourcePath + "pictures/Badge.png"));
        !badge.isNull()) {
        imgSettingsButton.append(badge);
    }

    imgLayout->OnMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                                    int y) { imgLayoutMouseDown(button, shift, x, y); };
    imgLayout->OnMouseMove = [this](Qt::KeyboardModifiers shift, int x, int y) {
        imgLayoutMouseMove(shift, x, y);
    };
    imgLayout->OnDblClick = [this] { imgLayoutDblClick(); };
    imgLayout->OnKeyDown = [this](const QKeyEvent& event) { return imgLayoutKeyDown(event); };
    imgLayout->FocusArea = [this] { return SelectedKeyArea(); };
    imgLayout->setMouseTracking(true);

    connect(TabControl1, &QTabBar::currentChanged, this, [this](int) {
        TabControl1Changing();
        TabControl1Change();
    });
    connect(TestKeyMode, &QCheckBox::clicked, this, [this] { TestKeyModeClick(); });
    new TWidgetEventFilter(labAssign, [this](QObject*, QEvent* event) {
        if (event->type() == QEvent::MouseButtonDblClick) labAssignDblClick();
        return false;
    });

    // Both trees are drawn whole-row here, indentation included.
    LayoutsTree->setIndentation(0);
    LayoutsTreeDelegate->Draw = [this](QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
        const QTreeWidgetItem* node = LayoutsTree->itemFromIndex(index);
        if (node == nullptr) return false;
        // Each layout selection moves the focus to the assignments tree: without the focus the
        // current layout keeps its mark, in the inactive selection colours.
        painter->save();
        DrawLayoutNode(
            *painter, *LayoutsTree, *node, option.state.testFlag(QStyle::State_Selected),
            QRect(0, option.rect.top(), LayoutsTree->viewport()->width(), option.rect.height()),
            LayoutsTree->hasFocus());
        painter->restore();
        return true;
    };
    connect(LayoutsTree, &QTreeWidget::itemSelectionChanged, LayoutsTree->viewport(),
            qOverload<>(&QWidget::update));

    InitAssignments();
}

void TMainForm::RedrawLayout() {
    if (RedrawDeferred) {
        RedrawPending = true;
        return;
    }
    RedrawPending = false;
    const TTandemicLayout* layout = LayoutOfNode(LayoutsTree->currentItem());
    TTandemicDeviceView* view = Tandemic ? Tandemic->CurrentView() : nullptr;
    if (layout == nullptr || view == nullptr) return;
    TLayoutPictureOptions options;
    options.SelectedKey = SelectedKey;
    options.TestKeyMode = TestKeyMode->isChecked();
    options.PXMode = PXMode;
    options.Font = imgLayout->font();
    // The old picture goes first: two at once would be the largest memory of a start.
    imgLayout->Picture = QImage();
    imgLayout->Picture = DrawLayoutPicture(*Tandemic, *view, *layout, options);
    // A picture larger than the usual 1000 x 600 is shown whole; the scroll box scrolls.
    const QSize size = imgLayout->Picture.size().expandedTo(QSize(1000, 600));
    if (imgLayout->size() != size) {
        imgLayout->resize(size);
        pnGraphic->setMinimumSize(size);
    }
    imgLayout->update();
}

void TMainForm::ResetKeyFaces() {
    if (TTandemicDeviceView* view = Tandemic ? Tandemic->CurrentView() : nullptr) {
        view->ClearRegionFlags();
    }
}

void TMainForm::imgLayoutMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    if (pnAssignLayer->isVisible()) pnAssignLayer->hide();
    TTandemicDeviceView* view = Tandemic->CurrentView();
    if (view == nullptr) return;
    if (PXMode) {
        EditRegion(*view, x, y);
    } else if (const int32_t index = view->FindRegion(x, y); index >= 0) {
        ChooseKey(index);
        // Typing then searches the assignments at once.
        edAssignmentSearch->setFocus();
        if (button == Qt::RightButton) KeysPopup->popup(imgLayout->mapToGlobal(QPoint(x, y)));
    }
    labSelectedKey->setText(QString::number(SelectedKey));
    RedrawLayout();
}

void TMainForm::ChooseKey(int32_t index) {
    SelectedKey = index;
    DebugLog("Selected Key " + std::to_string(SelectedKey));
    IgnoreTreeChange = true;
    SelectKey(SelectedKey);
}

QRect TMainForm::SelectedKeyArea() const {
    const TTandemicDeviceView* view = Tandemic ? Tandemic->CurrentView() : nullptr;
    if (view == nullptr || PXMode || SelectedKey < 0 || SelectedKey >= kDeviceRegionCount) {
        return {};
    }
    const TDeviceRegion& region = view->Regions[static_cast<size_t>(SelectedKey)];
    if (region.r <= 0) return {};
    // Outside the selection square.
    const int reach = region.r + 6;
    return QRect(region.x - reach, region.y - reach, 2 * reach + 1, 2 * reach + 1);
}

bool TMainForm::imgLayoutKeyDown(const QKeyEvent& event) {
    TTandemicDeviceView* view = Tandemic ? Tandemic->CurrentView() : nullptr;
    // PX mode places regions with the mouse; the arrows then scroll the picture.
    if (view == nullptr || PXMode) return false;
    std::optional<TPictureDirection> direction;
    switch (event.key()) {
        case Qt::Key_Left:
            direction = TPictureDirection::Left;
            break;
        case Qt::Key_Right:
            direction = TPictureDirection::Right;
            break;
        case Qt::Key_Up:
            direction = TPictureDirection::Up;
            break;
        case Qt::Key_Down:
            direction = TPictureDirection::Down;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Menu: {
            const QRect area = SelectedKeyArea();
            if (area.isEmpty()) return true;
            if (pnAssignLayer->isVisible()) pnAssignLayer->hide();
            KeysPopup->popup(imgLayout->mapToGlobal(QPoint(area.center().x(), area.bottom())));
            return true;
        }
        default:
            return false;
    }
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return false;
    }
    const int32_t index = NeighbourRegion(*view, SelectedKey, *direction);
    if (index < 0) return true;
    if (pnAssignLayer->isVisible()) pnAssignLayer->hide();
    if (index != SelectedKey) ChooseKey(index);
    // Choosing shows the key's entry in the tree, which takes the focus: it stays here for the
    // next arrow.
    imgLayout->setFocus();
    labSelectedKey->setText(QString::number(SelectedKey));
    RedrawLayout();
    const TDeviceRegion& region = view->Regions[static_cast<size_t>(SelectedKey)];
    ScrollBox1->ensureVisible(region.x, region.y, region.r + 8, region.r + 8);
    return true;
}

void TMainForm::EditRegion(TTandemicDeviceView& view, int x, int y) {
    const int32_t hit = view.FindRegion(x, y);
    TDeviceRegion placed;
    placed.x = x;
    placed.y = y;
    placed.r = SmallRegion ? 10 : 20;
    // The drawing area is larger than most pictures; a region beside the picture would be
    // dropped when the description is read again.
    if (hit < 0 && !view.RegionFits(placed)) {
        DebugLog("No key region beside the picture (" + std::to_string(x) + ", " +
                 std::to_string(y) + ")");
        return;
    }
    if (hit >= 0) {
        const TDeviceRegion& clicked = view.Regions[static_cast<size_t>(hit)];
        frmSetDeviceKey->Preset(clicked.dev == 1, clicked.col, clicked.row);
    }
    const uint64_t loads = Tandemic->DeviceLoads;
    const int result = frmSetDeviceKey->exec();
    // A device reload while the dialog was open replaced the view: nothing of it to edit. The
    // address alone cannot tell, as the reloaded view may have been given the old one's.
    if (Tandemic->DeviceLoads != loads || Tandemic->CurrentView() != &view) return;
    if (result == TfrmSetDeviceKey::kOk) {
        const int32_t k = frmSetDeviceKey->KeyIndex;
        if (k < 0 || k >= kDeviceRegionCount) return;
        // The region chosen in the dialog is written, not necessarily the one clicked.
        TDeviceRegion& region = view.Regions[static_cast<size_t>(k)];
        region.key = k;
        region.dev = frmSetDeviceKey->Side;
        region.col = frmSetDeviceKey->Column;
        region.row = frmSetDeviceKey->Row;
        region.x = placed.x;
        region.y = placed.y;
        region.r = placed.r;
    } else if (result == TfrmSetDeviceKey::kDelete && hit >= 0) {
        TDeviceRegion& region = view.Regions[static_cast<size_t>(hit)];
        region.key = hit;
        region.x = 0;
        region.y = 0;
        region.r = 0;
    }
}

void TMainForm::imgLayoutMouseMove(Qt::KeyboardModifiers, int x, int y) {
    const TTandemicDeviceView* view = Tandemic->CurrentView();
    const bool onKey = !PXMode && view != nullptr && view->FindRegion(x, y) >= 0;
    if (onKey) {
        imgLayout->setCursor(Qt::PointingHandCursor);
    } else {
        imgLayout->unsetCursor();
    }
}

void TMainForm::imgLayoutDblClick() {
    const TTandemicLayout* layout = CurrentLayout();
    if (SelectedKey < 0 || SelectedKey >= kLayoutItemCount || layout == nullptr) return;
    OpenActionSettings(layout->Items[static_cast<size_t>(SelectedKey)].action);
}

void TMainForm::OpenActionSettings(int32_t action) {
    // The key menu's entries carry the dialogs; triggering one passes it as the sender.
    QAction* entry = nullptr;
    switch (action) {
        case kaToggleArrowWithMouse:
        case kaShiftArrowWithMouse:
            entry = mnuArrowWithMouse;
            break;
        case kaToggleActionsWithMouse:
        case kaShiftActionsWithMouse:
            entry = mnuActionsWithMouse;
            break;
        case kaToggleScrollWithMouse:
        case kaShiftScrollWithMouse:
            entry = mnuScrollWithMouse;
            break;
        case kaMacro:
            entry = mnuMacro;
            break;
        default:
            return;
    }
    entry->trigger();
}

void TMainForm::SelectKey(int32_t index) {
    TTandemicLayout* layout = CurrentLayout();
    if (index < 0 || index >= kLayoutItemCount || layout == nullptr) return;
    const TTandemicLayoutItem& item = layout->Items[static_cast<size_t>(index)];
    // A PC-side key is found in the tree under the key it sends.
    const int32_t action = TTandemic::IsPCSideAction(item.action) ? kaKey : item.action;
    edAssignmentSearch->clear();
    FilterAssignmentsTree(QString());
    if (isVisible()) AssignmentsTree->setFocus();
    // A code selection is allowed even in a preset.
    const bool editable = LayoutEditable;
    LayoutEditable = true;
    if (action == kaDefault) {
        AssignmentsTree->setCurrentItem(nullptr);
        AssignmentsTree->clearSelection();
        AssignmentsTree->scrollToTop();
    } else {
        for (QTreeWidgetItemIterator it(AssignmentsTree); *it; ++it) {
            QTreeWidgetItem* entry = *it;
            if (NodeLevel(entry) != 1) continue;
            const std::optional<TTandemicAssignment> a = NodeAssignment(entry);
            if (!a || a->keyType != item.keyType || a->keyCode != item.keyCode ||
                a->keyExtra != item.keyExtra) {
                continue;
            }
            entry->setHidden(false);
            entry->parent()->setHidden(false);
            entry->parent()->setExpanded(true);
            AssignmentsTree->setCurrentItem(entry);
            AssignmentsTree->scrollToItem(entry, QAbstractItemView::PositionAtCenter);
            break;
        }
    }
    LayoutEditable = editable;
}

void TMainForm::TabControl1Changing() { Tandemic->SaveLayerAssignment(); }

void TMainForm::TabControl1Change() {
    const int index = TabControl1->currentIndex();
    if (index >= 0 && index < 3) Tandemic->ViewIndex = index;
    ResetKeyFaces();
    RedrawLayout();
    Tandemic->LoadLayerAssignment(false);
}

void TMainForm::TestKeyModeClick() {
    if (TestKeyMode->isChecked()) return;
    if (TTandemicLayout* layout = CurrentLayout()) layout->ClearSelection();
    RedrawLayout();
}

void TMainForm::labAssignDblClick() {
    ++AssignLabelClickCount;
    if (AssignLabelClickCount <= 1) return;
    QAction* inhouse = mnuInhouse->menuAction();
    inhouse->setVisible(!inhouse->isVisible());
    TestKeyMode->setVisible(inhouse->isVisible());
    AssignLabelClickCount = 0;
    pnLayouts->setMinimumWidth(0);
}

}  // namespace tandemic
