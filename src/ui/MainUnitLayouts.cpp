// The layouts tree with the current layout, the layer picker, and the window's mouse routing.

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>
#include <QWindow>
#include <cerrno>

#include "AtomicFileWrite.h"
#include "ClassTandemicDevice.h"
#include "MainUnit.h"
#include "TreeDrawUnit.h"

namespace tandemic {

namespace {

// Appends a new node as the last child of group, with the layout's name as both text and tooltip,
// and stores the layout pointer on the node for LayoutOfNode to read back; the group item owns the
// node.
QTreeWidgetItem* AddLayoutNode(QTreeWidgetItem* group, TTandemicLayout& layout) {
    auto* node = new QTreeWidgetItem(group, {QString::fromStdString(layout.name)});
    SetNodeLayout(*node, &layout);
    node->setToolTip(0, QString::fromStdString(layout.name));
    return node;
}

}  // namespace

// Group nodes carry no layout and give nullptr, which is how LayoutsTreeChange and the mouse
// handler tell groups from layouts.
TTandemicLayout* TMainForm::LayoutOfNode(const QTreeWidgetItem* node) { return NodeLayout(node); }

// The layout is looked up by name on every call instead of kept as a pointer, so after a reload
// this yields the new object, or nullptr if the name is gone.
TTandemicLayout* TMainForm::CurrentLayout() const {
    if (!Tandemic || CurrentLayoutNameValue.empty()) return nullptr;
    return Tandemic->FindLayout(CurrentLayoutNameValue);
}

// AddLayoutNode always appends, so the node is taken out again and reinserted: with three children
// and index 0, the node is added at position 3, then moved to position 0.
QTreeWidgetItem* TMainForm::InsertLayoutNode(QTreeWidgetItem* group, int index,
                                             TTandemicLayout& layout) {
    QTreeWidgetItem* node = AddLayoutNode(group, layout);
    group->insertChild(index, group->takeChild(group->indexOfChild(node)));
    return node;
}

// Only the name is stored; an empty name also hides the assignments tree, because there is nothing
// to assign to.
void TMainForm::SetCurrentLayout(const std::string& name) {
    CurrentLayoutNameValue = name;
    AssignmentsTree->setVisible(!name.empty());
}

// The kept node pointers are nulled before clear() deletes the items they point to, and the tree's
// signals are blocked so no change notice arrives while nodes are being deleted.
void TMainForm::ClearLayoutsTree() {
    LastLayoutNode = nullptr;
    MyLayoutsNode = nullptr;
    PresetsNode = nullptr;
    const QSignalBlocker blocker(LayoutsTree);
    LayoutsTree->clear();
}

void TMainForm::FillLayoutsTree() {
    // The nodes refer to layouts of the registry; a fill starts from nothing.
    ClearLayoutsTree();
    // The layout shown: the last one on the Default layer, else the first one listed.
    std::string chosen;
    // Both groups share chosen: the first layout listed is taken, and any later layout on the
    // Default layer replaces it. With user layouts A (layer 2) and B (Default) and preset C
    // (Default), chosen goes A, then B, then C.
    QTreeWidgetItem* chosenNode = nullptr;
    // A group's nodes are made before they join the tree, which then takes them in one insertion
    // (a user may keep a thousand layouts).
    const auto addAll = [&chosen, &chosenNode](QTreeWidgetItem* group, TLayoutList& list) {
        QList<QTreeWidgetItem*> nodes;
        nodes.reserve(qsizetype(list.size()));
        for (auto& layout : list) {
            auto* node = new QTreeWidgetItem(QStringList{QString::fromStdString(layout->name)});
            SetNodeLayout(*node, layout.get());
            node->setToolTip(0, node->text(0));
            nodes.push_back(node);
            if (layout->Layer == kLayerDefault || chosen.empty()) {
                chosen = layout->name;
                chosenNode = node;
            }
        }
        // Nodes built without a parent are handed over in one call, not inserted one at a time.
        group->addChildren(nodes);
        group->setExpanded(true);
    };
    MyLayoutsNode = new QTreeWidgetItem(LayoutsTree, {"My Layouts"});
    MyLayoutsNode->setExpanded(true);
    addAll(MyLayoutsNode, Tandemic->UserLayouts);
    PresetsNode = new QTreeWidgetItem(LayoutsTree, {"Presets"});
    PresetsNode->setExpanded(true);
    addAll(PresetsNode, Tandemic->PresetLayouts);
    // Unlike the reordering below, this selection runs with signals unblocked.
    if (chosenNode != nullptr) LayoutsTree->setCurrentItem(chosenNode);

    // The three QWERTY presets lead the presets.
    {
        const QSignalBlocker blocker(LayoutsTree);
        QTreeWidgetItem* current = LayoutsTree->currentItem();
        // Each name found is moved to the top, so they are visited in reverse. Yellow goes to 0,
        // then Blue ahead of it, then QWERTY: the result is QWERTY, QWERTY - Blue, QWERTY -
        // Yellow. A name that is missing is skipped.
        for (const char* name : {"QWERTY - Yellow", "QWERTY - Blue", "QWERTY"}) {
            for (int i = 0; i < PresetsNode->childCount(); ++i) {
                if (PresetsNode->child(i)->text(0) == name) {
                    PresetsNode->insertChild(0, PresetsNode->takeChild(i));
                    break;
                }
            }
        }
        // Taking and reinserting children can move the current item, so the one held before is
        // selected again, still with signals blocked.
        if (current != nullptr) LayoutsTree->setCurrentItem(current);
        PresetsNode->setExpanded(true);
    }
    LayoutsTree->scrollToItem(MyLayoutsNode);
    SetCurrentLayout(chosen);
    // An empty chosen means neither group has any layout; the nullptr branch disables delete and
    // redraws with nothing current.
    if (chosen.empty()) LayoutsTreeChange(nullptr);
}

// The name is cleared first, so the group branch, which returns early, leaves no layout name set
// unless the reselection of LastLayoutNode reaches a layout node again.
void TMainForm::LayoutsTreeChange(QTreeWidgetItem* node) {
    CurrentLayoutNameValue.clear();
    bool editable = false;
    if (node == nullptr) {
        // No layout left to edit or delete, and none to show.
        SetCurrentLayout("");
        bDeleteLayout->setEnabled(false);
        LayoutEditable = false;
        ResetKeyFaces();
        RedrawLayout();
        return;
    }
    TTandemicLayout* layout = LayoutOfNode(node);
    if (layout == nullptr) {
        // A group keeps the previous layout current.
        if (LastLayoutNode != nullptr) LayoutsTree->setCurrentItem(LastLayoutNode);
        return;
    }
    LastLayoutNode = node;
    // A user layout is always editable; a preset is editable only in PX mode.
    editable = !layout->IsPreset || PXMode;
    SetCurrentLayout(layout->name);
    FillAssignmentsTree();
    // After the assignments tree has been refilled for the new layout, the selected key's entry is
    // shown again, with IgnoreTreeChange set first, as ChooseKey does.
    if (SelectedKey >= 0) {
        IgnoreTreeChange = true;
        SelectKey(SelectedKey);
    }
    bDeleteLayout->setEnabled(editable);
    LayoutEditable = editable;
    ResetKeyFaces();
    RedrawLayout();
}

// Hiding the layer picker comes first, so any click in the tree closes an open picker, even a
// click on empty space or on a group.
void TMainForm::LayoutsTreeMouseDown(Qt::MouseButton button, int x, int y) {
    DebugLog("Point 1");
    pnAssignLayer->hide();
    DebugLog("Point 2");
    DebugLog("Point 3");
    QTreeWidgetItem* node = LayoutsTree->itemAt(x, y);
    DebugLog("Point 4");
    if (node == nullptr) return;
    DebugLog("Point 5");
    TTandemicLayout* layout = LayoutOfNode(node);
    if (layout == nullptr) return;
    DebugLog("Point 6");
    DebugLog("Point 7");
    // A right click selects the node and then opens the layout menu, except on a preset while
    // preset edit mode is off.
    if (button == Qt::RightButton) {
        DebugLog("Point 7A");
        LayoutsTree->setCurrentItem(node);
        DebugLog("Point 7B");
        if (layout->IsPreset && !PresetEditMode) {
            DebugLog("Point 7C");
            return;
        }
        DebugLog("Point 7D");
        const QPoint screen = LayoutsTree->viewport()->mapToGlobal(QPoint(x, y));
        DebugLog("Point 7E");
        popLayouts->popup(screen);
        DebugLog("Point 7F");
        return;
    }
    DebugLog("Point 8");
    const QRect row = NodeRowRect(*LayoutsTree, node);
    DebugLog("Point 9");
    const QRect chip = LayerChipRect(*LayoutsTree, row);
    DebugLog("Point 10");
    DebugLog("Point 11");
    DebugLog("Point 12");
    DebugLog("Point 13");
    DebugLog("Point 14");
    DebugLog("Point 15");
    if (chip.contains(x, y)) {
        DebugLog("Point 16");
        DebugLog("Point 17");
        // QRect::bottom() is inclusive, so +1 puts the picker's corner on the first pixel row
        // below the chip, at its left edge, mapped from viewport coordinates to the picker's
        // parent.
        const QPoint corner(chip.left(), chip.bottom() + 1);
        DebugLog("Point 18");
        const QPoint placed = LayoutsTree->viewport()->mapTo(pnAssignLayer->parentWidget(), corner);
        DebugLog("Point 19");
        DebugLog("Point 20");
        pnAssignLayer->move(placed);
        DebugLog("Point 21");
        pnAssignLayer->show();
        pnAssignLayer->raise();
        DebugLog("Point 22");
    }
}

void TMainForm::ScrollLayoutsTree() {
    // One step to the right; the tree has no horizontal bar, so this only resets the offset.
    LayoutsTree->horizontalScrollBar()->setValue(LayoutsTree->horizontalScrollBar()->value() + 1);
}

void TMainForm::RepaintLayoutsTree() { LayoutsTree->viewport()->update(); }

void TMainForm::SetViewTabs(const std::vector<std::string>& names) {
    // Blocking stops currentChanged while tabs are removed and added; otherwise each change would
    // save the layer assignment and redraw through the handler connected in InitPicture.
    const QSignalBlocker blocker(TabControl1);
    while (TabControl1->count() > 0) TabControl1->removeTab(0);
    for (const auto& name : names) TabControl1->addTab(QString::fromStdString(name));
}

void TMainForm::ViewTabChanged() { TabControl1Change(); }

void TMainForm::pnLayoutsMouseDown() {
    if (pnAssignLayer->isVisible()) pnAssignLayer->hide();
}

void TMainForm::Label2Click() { pnAssignLayer->hide(); }

void TMainForm::MenuItem17Click() { OpenFolder(LayoutsRootFolder()); }

void TMainForm::OpenFolder(const std::string& folder) {
    // An empty settings box names no folder: no file manager to blame.
    if (folder.empty()) return;
    const QString path = QString::fromStdString(folder);
    // A handler that has been set replaces the desktop service; either way, a false result means
    // no folder was shown.
    const bool opened = OpenFolderHandler ? OpenFolderHandler(path)
                                          : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    // Without a file manager nothing would be seen: the user learns where the layouts are.
    if (!opened) ShowMessage(NoFileManagerMessage(folder));
}

std::string NoFileManagerMessage(const std::string& folder) {
    return "No file manager could be started. Your layouts are in:\n" + folder;
}

void TMainForm::MenuItem20Click() { Tandemic->LoadDevice(Settings.DeviceType); }

void TMainForm::mnuPresetEditModeClick() {
    // LayoutEditable is set true when the mode is switched off as well as on.
    PresetEditMode = !PresetEditMode;
    LayoutEditable = true;
}

void TMainForm::mnuSaveLayoutClick() {
    if (Tandemic->SaveDevice()) return;
    // errno is read right after the failed save, before DebugLog or DeviceFileName can overwrite
    // it.
    const int error = errno;
    DebugLog("Device not saved");
    // Without a device description there is no file that failed.
    const std::string file = Tandemic->DeviceFileName();
    if (file.empty()) return;
    ReportWriteFailure(WithSystemReason(
        "The device \"" + Tandemic->Device->Name + "\" cannot be saved to \"" + file + "\"",
        error));
}

// ---------------------------------------------------------------------------------------------
// Layer picker

void TMainForm::pbAssignLayerClick(int32_t layer) {
    // The chip colours depend on the layer, so the key faces are reset and the picture is redrawn
    // after each assignment.
    AssignLayerToSelected(*Tandemic, *LayoutsTree, layer);
    pnAssignLayer->hide();
    ResetKeyFaces();
    RedrawLayout();
}

void TMainForm::pbAssignLayerPaint(TPaintBox* box, QPainter& painter, int32_t layer,
                                   const QString& caption) {
    painter.setFont(box->font());
    // The Shift state is read at paint time, so the chip's look follows the modifier only when the
    // box is repainted.
    const bool shift = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    DrawLayerChip(painter, box->size(), layer, caption, shift);
}

// ---------------------------------------------------------------------------------------------
// Mouse routing of the panels that are plain widgets

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // The window's first drawing happens while its expose is handled; the waiting notices come
    // right after it.
    if (event->type() == QEvent::Expose && watched == windowHandle() &&
        windowHandle()->isExposed()) {
        // Queued, the notices run after the expose handling returns, so the first drawing of the
        // window comes first.
        QMetaObject::invokeMethod(
            this, [this] { ShowWaitingNotices(); }, Qt::QueuedConnection);
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint p = mouse->position().toPoint();
        if (watched == LayoutsTree->viewport()) {
            LayoutsTreeMouseDown(mouse->button(), p.x(), p.y());
        } else if (watched == Label2) {
            Label2Click();
        } else if (watched == pnLayouts || watched == pnTop || watched == pnBottom) {
            pnLayoutsMouseDown();
        } else if (watched == pnLeftTandemic) {
            pnLeftTandemicClick();
        } else if (watched == pnRightTandemic) {
            pnRightTandemicClick();
        }
    } else if (event->type() == QEvent::Resize && watched == pnTop) {
        pnTopResize();
    } else if (event->type() == QEvent::Resize && watched == pnBottom) {
        ApplyMaxWidth();
    }
    // Every event still goes on to the base filter, so none of the routing above swallows an
    // event.
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace tandemic
