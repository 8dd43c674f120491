#pragma once

// Drawing of the main window's two trees and of the layer picker's chips, and the data their
// nodes carry. Rows are drawn whole, indentation included, so the trees themselves have none.

#include <QImage>
#include <QList>
#include <QPainter>
#include <QRect>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <cstdint>
#include <optional>
#include <string>

#include "ClassTandemic.h"
#include "ClassTandemicLayout.h"
#include "TandemicAssignment.h"

namespace tandemic {

class TTandemicKeySetMgr;

// Image 0 is the background of the action badges of the assignments tree; set by the tree's
// filling before it is drawn. None: badges without a background.
extern const QList<QImage>* TreeButtonImages;

// Layouts tree: a node below the groups refers to its layout (owned by the model's lists).
void SetNodeLayout(QTreeWidgetItem& Node, TTandemicLayout* Layout);
TTandemicLayout* NodeLayout(const QTreeWidgetItem* Node);
// Assignments tree: a key entry owns a copy of its key image's assignment.
void SetNodeAssignment(QTreeWidgetItem& Node, const TTandemicAssignment& Assignment);
std::optional<TTandemicAssignment> NodeAssignment(const QTreeWidgetItem* Node);
// 0 for a top-level node.
int NodeLevel(const QTreeWidgetItem* Node);

// The whole row of a node in the tree's viewport; empty when the node is not shown.
QRect NodeRowRect(const QTreeWidget& Tree, const QTreeWidgetItem* Node);
// The layer chip of a layouts-tree row and the badge of an assignments-tree row, in the tree's
// viewport coordinates; the same rectangles take the mouse clicks.
QRect LayerChipRect(const QTreeWidget& Tree, const QRect& Row);
QRect AssignmentBadgeRect(const QTreeWidget& Tree, const QRect& Row);

// One layouts-tree row: group names in bold; layouts with the chip of their layer, or "Not Set".
// A selected row of a tree without the focus takes the inactive selection colours, so the
// current layout stays marked while the user works in the other tree.
void DrawLayoutNode(QPainter& Canvas, const QTreeWidget& Sender, const QTreeWidgetItem& Node,
                    bool Selected, const QRect& Row, bool Focused = true);

// One assignments-tree row: a category with its open or closed triangle, or a key entry with
// its picture, the tree lines, its name and, when the selected key sends its codes, the badge
// of the key's PC-side action.
void DrawAssignmentNode(QPainter& Canvas, TTandemicKeySetMgr& KeySetMgr,
                        const std::string& KeySetName, const QTreeWidget& Sender,
                        const QTreeWidgetItem& Node, bool Selected, const QRect& Row,
                        const TTandemicLayoutItem& SelectedItem);

// The badge text for a selected key's action; empty for actions without one.
QString AssignmentBadgeLabel(int32_t Action);

// One entry of the layer picker. The "Not Set" chip of layer 0 is left out while Shift is held.
void DrawLayerChip(QPainter& Canvas, const QSize& Size, int32_t Layer, const QString& Caption,
                   bool ShiftDown);
// The same, reading the Shift key as the picker paints.
void DrawLayerChip(QPainter& Canvas, const QSize& Size, int32_t Layer, const QString& Caption);
void DrawLayerChip(QWidget& PaintBox, int32_t Layer, const QString& Caption);

// Gives the layout of the tree's selected node the layer, taking it from any other layout;
// writes the layer file, rebuilds the special-key table and repaints the tree.
void AssignLayerToSelected(TTandemic& Tandemic, QTreeWidget& Tree, int32_t Layer);

inline constexpr int kAssignmentRowHeight = 28;

}  // namespace tandemic
