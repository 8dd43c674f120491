// The assignments tree: the key pictures of the current layout's key set by category, the
// search box above it, and the assignment of the chosen entry to the selected key.

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidgetItemIterator>
#include <cerrno>
#include <utility>

#include "AtomicFileWrite.h"
#include "ClassTandemicDevice.h"
#include "DevicePictureUnit.h"
#include "KeyActionEdits.h"
#include "LayoutFileRules.h"
#include "MainUnit.h"
#include "MainUnitPictureEvents.h"
#include "TreeDrawUnit.h"
#include "classtandemickeyset.h"

namespace tandemic {

namespace {

// "3 - Mouse" is shown as "Mouse"; a name without "- " whole.
QString CategoryDisplayName(const std::string& name) {
    const size_t dash = name.find("- ");
    return QString::fromStdString(dash == std::string::npos ? name : name.substr(dash + 2));
}

// Without leading and trailing blanks and control characters.
QString TrimmedText(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= ' ') ++first;
    while (last > first && text[last - 1].unicode() <= ' ') --last;
    return text.mid(first, last - first);
}

bool IsShown(const QTreeWidgetItem* node) {
    for (; node != nullptr; node = node->parent()) {
        if (node->isHidden()) return false;
    }
    return true;
}

}  // namespace

void TMainForm::InitAssignments() {
    AssignmentsTree->setIndentation(0);
    AssignmentsTree->setRootIsDecorated(false);
    AssignmentsTree->setSelectionMode(QAbstractItemView::SingleSelection);
    AssignmentsTree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    AssignmentsTreeDelegate->Draw = [this](QPainter* painter, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) {
        return AssignmentsTreeCustomDrawItem(painter, option, index);
    };
    connect(AssignmentsTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* node, QTreeWidgetItem* previous) {
                // The tree cannot refuse a change beforehand: a refused one is undone.
                if (node != nullptr && !AssignmentsTreeChanging(node)) {
                    const QSignalBlocker blocker(AssignmentsTree);
                    AssignmentsTree->setCurrentItem(previous);
                    if (previous == nullptr) AssignmentsTree->clearSelection();
                    return;
                }
                AssignmentsTreeChange(node);
            });
    new TWidgetEventFilter(AssignmentsTree->viewport(), [this](QObject*, QEvent* event) {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
            type != QEvent::MouseButtonRelease && type != QEvent::MouseMove) {
            return false;
        }
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint p = mouse->position().toPoint();
        if (type == QEvent::MouseButtonPress) {
            AssignmentsTreeMouseDown(mouse->button(), p.x(), p.y());
        } else if (type == QEvent::MouseButtonDblClick) {
            AssignmentsTreeDblClick(mouse->button(), p.x(), p.y());
        } else if (type == QEvent::MouseButtonRelease) {
            AssignmentsTreeMouseUp(mouse->button(), p.x(), p.y());
        } else {
            // The tree would move its selection along a drag, choosing every entry passed.
            return mouse->buttons() != Qt::NoButton;
        }
        return true;
    });
    // Moving through the tree with the keys is the user's choice as much as a click is.
    new TWidgetEventFilter(AssignmentsTree, [this](QObject*, QEvent* event) {
        if (event->type() == QEvent::KeyPress) IgnoreTreeChange = false;
        return false;
    });
    new TWidgetEventFilter(edAssignmentSearch, [this](QObject*, QEvent* event) {
        if (event->type() == QEvent::KeyPress) {
            return edAssignmentSearchKeyDown(static_cast<QKeyEvent*>(event)->key());
        }
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat()) edAssignmentSearchKeyUp(key->key());
        }
        return false;
    });
    connect(bClearSearch, &QToolButton::clicked, this, [this] { bClearSearchClick(); });
    connect(timerSearchFocus, &QTimer::timeout, this, [this] { timerSearchFocusTimer(); });
}

void TMainForm::FillAssignmentsTree() {
    TreeButtonImages = &imgSettingsButton;
    // A layout without a key set uses "Standard", as its key faces do.
    const TTandemicLayout* layout = CurrentLayout();
    const std::string name =
        layout == nullptr ? std::string(kStandardKeySet) : LayoutKeySetName(*layout);
    const TTandemicKeySet* set = KeySetMgr ? KeySetMgr->GetKeySet(name) : nullptr;
    if (set != nullptr) DebugLog("Key Set: " + name);
    if (RedrawDeferred) {
        AssignmentsFillPending = true;
        PendingAssignmentsSet = set;
        return;
    }
    ListKeySet(set);
}

void TMainForm::ListKeySet(const TTandemicKeySet* set) {
    AssignmentsFillPending = false;
    PendingAssignmentsSet = nullptr;
    {
        const QSignalBlocker blocker(AssignmentsTree);
        AssignmentsTree->clear();
    }
    if (set == nullptr) {
        // An empty list would look like a key set without keys: the layout names one that is
        // not installed.
        const TTandemicLayout* layout = CurrentLayout();
        if (layout == nullptr) return;
        const QString name = QString::fromStdString(LayoutKeySetName(*layout));
        const QString note = QString(kUnknownKeySetNote).arg(name);
        QList<QTreeWidgetItem*> lines;
        for (const QString& line : note.split('\n')) {
            auto* item = new QTreeWidgetItem(QStringList{line});
            item->setFlags(Qt::ItemIsEnabled);
            item->setToolTip(0, note);
            lines.push_back(item);
        }
        AssignmentsTree->addTopLevelItems(lines);
        return;
    }
    // The items are made before they join the tree: the tree then takes them in one insertion,
    // not one insertion and two changes of data per entry (a big key set has thousands).
    QList<QTreeWidgetItem*> groups;
    groups.reserve(qsizetype(set->Categories.size()));
    for (const TTandemicKeySetCategory& category : set->Categories) {
        auto* group = new QTreeWidgetItem(QStringList{CategoryDisplayName(category.name)});
        group->setToolTip(0, group->text(0));
        QList<QTreeWidgetItem*> entries;
        entries.reserve(qsizetype(category.Images.size()));
        for (const TKeyImage& image : category.Images) {
            const QString text = QString::fromStdString(image.name);
            auto* entry = new QTreeWidgetItem(QStringList{text});
            entry->setToolTip(0, text);
            SetNodeAssignment(*entry, TTandemicAssignment{image.action, image.name, image.keyType,
                                                          image.keyCode, image.keyExtra});
            entries.push_back(entry);
        }
        group->addChildren(entries);
        groups.push_back(group);
    }
    AssignmentsTree->addTopLevelItems(groups);
    // The new list starts at its first category, wherever the previous one was scrolled to.
    AssignmentsTree->scrollToTop();
}

void TMainForm::FilterAssignmentsTree(const QString& text) {
    LastAssignmentFilter = text.toStdString();
    AssignmentsTree->setCurrentItem(nullptr);
    AssignmentsTree->clearSelection();
    const QString t = TrimmedText(text).toUpper();
    if (t.isEmpty()) {
        for (QTreeWidgetItemIterator it(AssignmentsTree); *it; ++it) (*it)->setHidden(false);
        return;
    }
    bool categoryMatches = false;
    for (QTreeWidgetItemIterator it(AssignmentsTree); *it; ++it) {
        QTreeWidgetItem* node = *it;
        node->setExpanded(true);
        const bool matches = node->text(0).toUpper().contains(t);
        if (NodeLevel(node) == 0) {
            categoryMatches = matches;
            node->setHidden(!categoryMatches);
        } else if (matches) {
            node->setHidden(false);
            if (node->parent() != nullptr) node->parent()->setHidden(false);
        } else {
            node->setHidden(!categoryMatches);
        }
    }
    for (QTreeWidgetItemIterator it(AssignmentsTree); *it; ++it) {
        if (IsShown(*it)) {
            AssignmentsTree->scrollToItem(*it, QAbstractItemView::PositionAtTop);
            break;
        }
    }
}

bool TMainForm::AssignmentsTreeChanging(QTreeWidgetItem*) const {
    return LayoutEditable || PresetEditMode;
}

void TMainForm::AssignmentsTreeChange(QTreeWidgetItem* node) {
    TTandemicLayout* layout = CurrentLayout();
    const std::optional<TTandemicAssignment> assignment = NodeAssignment(node);
    if (SelectedKey < 0 || SelectedKey >= kLayoutItemCount || node == nullptr ||
        NodeLevel(node) == 0 || !assignment || layout == nullptr) {
        return;
    }
    std::optional<std::string> failure;
    if (!IgnoreTreeChange) {
        // The user chose the entry. A macro or mouse mode the key would keep, or one the entry
        // brings, must stay on a key the PC can act on.
        const TTandemicLayoutItem& item = layout->Items[static_cast<size_t>(SelectedKey)];
        const bool keepsAction =
            assignment->action == kaKey && IsMouseModeOrMacroAction(item.action);
        const int32_t action = keepsAction ? item.action : assignment->action;
        const int32_t keyCode = item.action == kaMacro && assignment->action == kaMacro
                                    ? item.keyCode
                                    : assignment->keyCode;
        if (IsMouseModeOrMacroAction(action)) {
            if (const char* refusal =
                    SpecialActionKeyRefusal(action, assignment->keyType, keyCode)) {
                // The key's own macro or mode would move onto the entry: say how to get there.
                ShowMessage(keepsAction ? EntryCannotCarryMessage(assignment->name, action)
                                        : std::string(refusal));
                // The tree shows what the key is, not the entry that was refused.
                IgnoreTreeChange = true;
                SelectKey(SelectedKey);
                IgnoreTreeChange = false;
                AssignmentsTree->viewport()->update();
                return;
            }
        }
        if (!layout->IsPreset || PresetEditMode) {
            layout->SetItem(assignment->action, SelectedKey, assignment->name, assignment->keyType,
                            assignment->keyCode, assignment->keyExtra);
            DebugLog("Saving Layout " + layout->name);
            failure = SaveEditedLayout(*layout);
        }
        if (TTandemicDeviceView* view = Tandemic->CurrentView()) {
            view->Regions[static_cast<size_t>(SelectedKey)].faceCache = nullptr;
        }
        ResetKeyFaces();
    }
    IgnoreTreeChange = false;
    AssignmentsTree->viewport()->update();
    RedrawLayout();
    // Told over the picture that already shows the change.
    if (failure) ReportWriteFailure(*failure);
}

bool TMainForm::AssignmentsTreeCustomDrawItem(QPainter* painter, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) {
    const TTandemicLayout* layout = CurrentLayout();
    const QTreeWidgetItem* node = AssignmentsTree->itemFromIndex(index);
    if (layout == nullptr || node == nullptr || Tandemic->KeySetMgr == nullptr) return false;
    // The note on an unknown key set is plain text: no category, no key.
    if (!node->flags().testFlag(Qt::ItemIsSelectable)) return false;
    static const TTandemicLayoutItem noKey;
    const TTandemicLayoutItem& selected = SelectedKey >= 0 && SelectedKey < kLayoutItemCount
                                              ? layout->Items[static_cast<size_t>(SelectedKey)]
                                              : noKey;
    painter->save();
    DrawAssignmentNode(
        *painter, *Tandemic->KeySetMgr, LayoutKeySetName(*layout), *AssignmentsTree, *node,
        option.state.testFlag(QStyle::State_Selected),
        QRect(0, option.rect.top(), AssignmentsTree->viewport()->width(), option.rect.height()),
        selected);
    painter->restore();
    return true;
}

void TMainForm::AssignmentsTreeMouseDown(Qt::MouseButton button, int x, int y) {
    pnAssignLayer->hide();
    IgnoreTreeChange = false;
    PressedAssignment = QPersistentModelIndex();
    if (button != Qt::LeftButton) return;
    QTreeWidgetItem* node = AssignmentsTree->itemAt(x, y);
    if (node == nullptr) return;
    // The triangle of a category opens and closes it.
    if (NodeLevel(node) == 0) {
        if (x < 20) node->setExpanded(!node->isExpanded());
        return;
    }
    const std::optional<TTandemicAssignment> assignment = NodeAssignment(node);
    const TTandemicLayout* layout = CurrentLayout();
    if (assignment && layout != nullptr && SelectedKey >= 0 && SelectedKey < kLayoutItemCount) {
        const TTandemicLayoutItem& key = layout->Items[static_cast<size_t>(SelectedKey)];
        const QRect badge =
            AssignmentBadgeRect(*AssignmentsTree, NodeRowRect(*AssignmentsTree, node));
        if (assignment->keyType == key.keyType && assignment->keyCode == key.keyCode &&
            IsMouseModeOrMacroAction(key.action) && badge.contains(x, y)) {
            // The badge opens the settings; the press chooses nothing besides.
            OpenActionSettings(key.action);
            return;
        }
    }
    PressedAssignment = AssignmentsTree->indexFromItem(node);
}

void TMainForm::AssignmentsTreeMouseUp(Qt::MouseButton button, int x, int y) {
    if (button != Qt::LeftButton) return;
    QTreeWidgetItem* node = AssignmentsTree->itemAt(x, y);
    const QPersistentModelIndex pressed = std::exchange(PressedAssignment, {});
    if (node != nullptr && pressed.isValid() && AssignmentsTree->itemFromIndex(pressed) == node &&
        AssignmentsTreeChanging(node)) {
        IgnoreTreeChange = false;
        AssignmentsTree->setCurrentItem(node);
    }

    const TTandemicLayout* layout = LayoutOfNode(LayoutsTree->currentItem());
    bool ask = layout != nullptr && layout->IsPreset;
    if (node != nullptr && NodeLevel(node) == 0) ask = false;
    if (PresetEditMode) ask = false;
    if (ask) AskPresetQuestion(*layout);
}

void TMainForm::AssignmentsTreeDblClick(Qt::MouseButton button, int x, int y) {
    QTreeWidgetItem* node = AssignmentsTree->itemAt(x, y);
    if (button == Qt::LeftButton && node != nullptr && NodeLevel(node) == 0 && x >= 20) {
        // On the name as on the triangle: the category opens or closes, no key changes.
        pnAssignLayer->hide();
        PressedAssignment = QPersistentModelIndex();
        node->setExpanded(!node->isExpanded());
        return;
    }
    // The second press of a double click is a press like the first.
    AssignmentsTreeMouseDown(button, x, y);
}

void TMainForm::AskPresetQuestion(const TTandemicLayout& preset) {
    const QString text = "Preset layouts cannot be edited.  Create a new layout based on this " +
                         QString::fromStdString(preset.name) + "?";
    // The new layout is based on the layouts tree's selected layout, the preset asked about.
    if (AskQuestion("Create new layout?", text, "No")) NewLayout();
}

bool TMainForm::edAssignmentSearchKeyDown(int key) {
    if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
    IgnoreTreeChange = false;
    std::vector<QTreeWidgetItem*> entries;
    for (QTreeWidgetItemIterator it(AssignmentsTree); *it; ++it) {
        if (NodeLevel(*it) == 1 && IsShown(*it)) entries.push_back(*it);
    }
    QTreeWidgetItem* current = AssignmentsTree->currentItem();
    QTreeWidgetItem* next = nullptr;
    if (current == nullptr) {
        if (!entries.empty()) next = key == Qt::Key_Up ? entries.back() : entries.front();
    } else {
        // The nearest shown entry above or below the selected one, in display order.
        QTreeWidgetItem* before = nullptr;
        bool passed = false;
        for (QTreeWidgetItemIterator it(AssignmentsTree); *it; ++it) {
            if (*it == current) {
                if (key == Qt::Key_Up) {
                    next = before;
                    break;
                }
                passed = true;
                continue;
            }
            if (NodeLevel(*it) != 1 || !IsShown(*it)) continue;
            if (passed) {
                next = *it;
                break;
            }
            before = *it;
        }
    }
    if (next != nullptr) {
        next->parent()->setExpanded(true);
        AssignmentsTree->setCurrentItem(next);
        AssignmentsTree->scrollToItem(next);
    }
    return true;
}

void TMainForm::edAssignmentSearchKeyUp(int key) {
    const QString text = edAssignmentSearch->text();
    // Filtering again with the same text would only drop the selection the arrow keys move.
    if (text.toStdString() != LastAssignmentFilter) FilterAssignmentsTree(text);
    if ((key != Qt::Key_Return && key != Qt::Key_Enter) || text.isEmpty()) return;
    const QString s = TrimmedText(text).toUpper();
    QTreeWidgetItem* chosen = nullptr;
    for (QTreeWidgetItemIterator it(AssignmentsTree); *it && !chosen; ++it) {
        if ((*it)->text(0).toUpper() == s) chosen = *it;
    }
    // Then the first word as written, so "NUM" finds "NUM Lock" but "PAGE" not "Page Up".
    for (QTreeWidgetItemIterator it(AssignmentsTree); *it && !chosen; ++it) {
        const QString name = (*it)->text(0);
        const qsizetype blank = name.indexOf(' ');
        if (blank >= 0 && name.left(blank) == s) chosen = *it;
    }
    if (chosen == nullptr) return;
    IgnoreTreeChange = false;
    ResetKeyFaces();
    AssignmentsTree->setCurrentItem(chosen);
}

void TMainForm::bClearSearchClick() {
    edAssignmentSearch->clear();
    FilterAssignmentsTree(QString());
}

void TMainForm::timerSearchFocusTimer() {
    DebugLog("Setting search box focus by timer");
    if (isVisible()) edAssignmentSearch->setFocus();
    timerSearchFocus->stop();
}

}  // namespace tandemic
