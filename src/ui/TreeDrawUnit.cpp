/*
 * Draws the rows of two trees and the layer chip by hand. The layouts tree keeps a layout's
 * address on each node, and the assignments tree keeps a copy of an assignment; both sit in user
 * roles on column 0. DrawLayoutNode paints a bold heading or a layout name with its colour chip or
 * "Not Set". DrawAssignmentNode paints a group row with an expand triangle, or an entry with its
 * key picture, tree lines and a badge for the selected item's mouse-mode or macro action.
 * AssignLayerToSelected changes the selected layout's layer, then saves, rebuilds and repaints.
 */
#include "TreeDrawUnit.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QPolygon>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "DevicePictureUnit.h"
#include "KeyActionEdits.h"
#include "TintUnit.h"
#include "classtandemickeyset.h"

// Registers the type so that an assignment can be stored in and read back from a QVariant.
Q_DECLARE_METATYPE(tandemic::TTandemicAssignment)

namespace tandemic {

// When set, its first image is the background of each badge; when it is null or empty, the badge
// stays plain white.
const QList<QImage>* TreeButtonImages = nullptr;

namespace {

// The layouts tree keeps the layout's address; the assignments tree a copy of the assignment.
constexpr int kLayoutRole = Qt::UserRole + 1;
// Both roles lie above Qt::UserRole, so they never collide with Qt's own item roles or with each
// other.
constexpr int kAssignmentRole = Qt::UserRole + 2;

const QColor kChipOutline(208, 208, 208);
// Dark enough to be read on the white chip (a contrast of about 6 to 1).
const QColor kNotSetText(96, 96, 96);
const QColor kTreeLine(192, 192, 192);
const QColor kNotRunningText(192, 0, 0);
const QColor kBadgeOutline(148, 148, 148);
const QColor kChipGround(255, 255, 255);
// Room between an entry's name and its badge.
constexpr int kBadgeGap = 6;
const QString kNotSet = QStringLiteral("Not Set");

// Rectangle with the corners (left, top) and (right, bottom), the right and bottom edges
// excluded: filled with the brush, outlined with the pen.
void DrawRectangle(QPainter& canvas, int left, int top, int right, int bottom) {
    // An empty or inverted rectangle draws nothing.
    if (right <= left || bottom <= top) return;
    if (canvas.brush().style() != Qt::NoBrush) {
        canvas.fillRect(QRect(left, top, right - left, bottom - top), canvas.brush());
    }
    if (canvas.pen().style() != Qt::NoPen) {
        const QBrush brush = canvas.brush();
        canvas.setBrush(Qt::NoBrush);
        // drawRect with a 1-pixel pen covers one pixel more than its width, so the -1 keeps the
        // outline off the excluded edges. Example: left 5 and right 62 fill 57 pixels, and the
        // outline covers x 5 to 61.
        canvas.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
        // The caller's brush is restored after the outline.
        canvas.setBrush(brush);
    }
}

// Text with its top-left corner at (x, y).
void TextOut(QPainter& canvas, int x, int y, const QString& text) {
    const QFontMetrics metrics(canvas.font());
    // drawText takes the baseline, so the ascent is added to turn a top edge into a baseline.
    canvas.drawText(x, y + metrics.ascent(), text);
}

QSize TextExtent(const QFont& font, const QString& text) {
    const QFontMetrics metrics(font);
    // The height is the font's full line height, not just the height of the ink.
    return {metrics.horizontalAdvance(text), metrics.height()};
}

void SetPointSize(QFont& font, int size) { font.setPointSize(size); }

QColor DefaultBrush(const QWidget& widget) { return widget.palette().color(QPalette::Base); }
QColor DefaultPen(const QWidget& widget) { return widget.palette().color(QPalette::Text); }

// The actions shown with their special-key picture instead of a key face.
bool IsSpecialKeyAction(int32_t action) {
    // The Default action and the mouse-mode and macro actions are drawn from the manager's
    // special-key pictures.
    return action == kaDefault || IsMouseModeOrMacroAction(action);
}

bool HasNextSibling(const QTreeWidgetItem& node) {
    const QTreeWidgetItem* parent = node.parent();
    if (!parent) return false;
    // indexOfChild takes a non-const pointer. A top-level node, which has no parent, and a last
    // child both give false.
    return parent->indexOfChild(const_cast<QTreeWidgetItem*>(&node)) < parent->childCount() - 1;
}

}  // namespace

void SetNodeLayout(QTreeWidgetItem& Node, TTandemicLayout* Layout) {
    // Only the address is stored, as an integer; the node does not own the layout, which must
    // outlive the node.
    Node.setData(0, kLayoutRole, QVariant::fromValue(reinterpret_cast<quintptr>(Layout)));
}

TTandemicLayout* NodeLayout(const QTreeWidgetItem* Node) {
    if (!Node) return nullptr;
    // A node without the role reads as 0, which gives nullptr.
    return reinterpret_cast<TTandemicLayout*>(Node->data(0, kLayoutRole).value<quintptr>());
}

void SetNodeAssignment(QTreeWidgetItem& Node, const TTandemicAssignment& Assignment) {
    Node.setData(0, kAssignmentRole, QVariant::fromValue(Assignment));
}

std::optional<TTandemicAssignment> NodeAssignment(const QTreeWidgetItem* Node) {
    if (!Node) return std::nullopt;
    const QVariant value = Node->data(0, kAssignmentRole);
    // A node without an assignment, such as a group heading, gives nullopt.
    if (!value.canConvert<TTandemicAssignment>()) return std::nullopt;
    return value.value<TTandemicAssignment>();
}

int NodeLevel(const QTreeWidgetItem* Node) {
    int level = 0;
    // Counts the ancestors: a top-level node is level 0 and its child is level 1.
    for (const QTreeWidgetItem* p = Node ? Node->parent() : nullptr; p; p = p->parent()) ++level;
    return level;
}

QRect NodeRowRect(const QTreeWidget& Tree, const QTreeWidgetItem* Node) {
    if (!Node) return {};
    const QRect item = Tree.visualItemRect(Node);
    if (item.isEmpty()) return {};
    // The row spans the whole viewport from x 0, not just the indented item rectangle, so the hand
    // drawing covers every pixel of the row.
    return {0, item.top(), Tree.viewport()->width(), item.height()};
}

QRect LayerChipRect(const QTreeWidget& Tree, const QRect& Row) {
    const int w = Tree.width();
    // QRect(QPoint, QPoint) includes both corners, so the chip is 40 pixels wide (w-70 to w-31)
    // and Row.height()-10 tall: a 30-pixel row gives a chip 20 pixels tall.
    return QRect(QPoint(w - 70, Row.top() + 5), QPoint(w - 31, Row.top() + Row.height() - 6));
}

QRect AssignmentBadgeRect(const QTreeWidget& Tree, const QRect& Row) {
    const int w = Tree.width();
    // The badge is 120 pixels wide (w-150 to w-31), the width that DrawAssignmentNode uses to
    // centre the label and stretch the background.
    return QRect(QPoint(w - 150, Row.top() + 5), QPoint(w - 31, Row.top() + Row.height() - 6));
}

void DrawLayoutNode(QPainter& Canvas, const QTreeWidget& Sender, const QTreeWidgetItem& Node,
                    bool Selected, const QRect& Row, bool Focused) {
    const int level = NodeLevel(&Node);
    const int L = Row.left();
    const int T = Row.top();
    const QPalette& palette = Sender.palette();
    QColor textColour = DefaultPen(Sender);
    QColor fill = DefaultBrush(Sender);
    // Headings are never highlighted; a selected layout uses the inactive colours while the tree
    // lacks the focus.
    if (level > 0 && Selected) {
        const QPalette::ColorGroup group = Focused ? QPalette::Active : QPalette::Inactive;
        fill = palette.color(group, QPalette::Highlight);
        textColour = palette.color(group, QPalette::HighlightedText);
    }
    Canvas.fillRect(Row, fill);

    QFont font = Sender.font();
    font.setBold(level == 0);
    Canvas.setFont(font);
    Canvas.setPen(textColour);
    // The text is indented 10 pixels per level, plus 5.
    const int textLeft = L + 10 * level + 5;
    if (level == 0) {
        TextOut(Canvas, textLeft, T, Node.text(0));
        return;
    }

    const QRect chip = LayerChipRect(Sender, Row);
    // A long name ends in "…" before the chip instead of running under it.
    const QString name = QFontMetrics(font).elidedText(Node.text(0), Qt::ElideRight,
                                                       std::max(0, chip.left() - 6 - textLeft));
    TextOut(Canvas, textLeft, T, name);
    const int cl = chip.left();
    const int ct = chip.top();
    // Adding 1 turns QRect's inclusive right and bottom into the excluded edges that DrawRectangle
    // takes.
    const int cr = chip.right() + 1;
    const int cb = chip.bottom() + 1;
    // The chip is first drawn empty with a grey outline; a node without a layout ends here.
    Canvas.setBrush(DefaultBrush(Sender));
    Canvas.setPen(QPen(kChipOutline, 1, Qt::SolidLine));
    DrawRectangle(Canvas, cl, ct, cr, cb);

    const TTandemicLayout* layout = NodeLayout(&Node);
    if (!layout) return;
    // A layer above 0 fills the chip with its colour and outlines it in the text colour; any other
    // value shows "Not Set".
    if (layout->Layer > 0) {
        Canvas.setBrush(LayerColour(layout->Layer));
        Canvas.setPen(DefaultPen(Sender));
        DrawRectangle(Canvas, cl, ct, cr, cb);
        return;
    }
    // The text shrinks until it fits the chip, but never below 4 points.
    int size = 12;
    SetPointSize(font, size);
    font.setBold(false);
    // Every row of a tree has the same chip in the same font: the fitting is measured once for
    // them all, not again for each of a thousand rows.
    struct Fitted {
        QString fontKey;
        qreal dpi = 0;
        int width = -1;
        int height = -1;
        int size = 0;
        QSize extent;
    };
    // The cache is static, so it is shared by every call and every tree. A change of font, screen
    // DPI or chip size makes it measure again.
    static Fitted fitted;
    // Font metrics without a paint device are those of the primary screen.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The DPI is part of the cache key because metrics measured without a paint device follow the
    // primary screen.
    const qreal dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 0;
    const QString fontKey = font.key();
    QSize extent;
    if (fitted.fontKey == fontKey && fitted.dpi == dpi && fitted.width == cr - cl &&
        fitted.height == cb - ct) {
        size = fitted.size;
        SetPointSize(font, size);
        extent = fitted.extent;
    } else {
        extent = TextExtent(font, kNotSet);
        // The loop shrinks the font while "Not Set" reaches within 4 pixels of the chip's width or
        // 2 pixels of its height. It stops when size is 4, since it decrements only from 5 or
        // more.
        while ((extent.width() >= cr - cl - 4 || extent.height() >= cb - ct - 2) && size >= 5) {
            --size;
            SetPointSize(font, size);
            extent = TextExtent(font, kNotSet);
        }
        fitted = {fontKey, dpi, cr - cl, cb - ct, size, extent};
    }
    Canvas.setFont(font);
    Canvas.setPen(kNotSetText);
    // The text is centred in the chip by its measured extent.
    TextOut(Canvas, cl + (cr - cl - extent.width()) / 2, ct + (cb - ct - extent.height()) / 2,
            kNotSet);
    // The outline is drawn again last, with no brush, so it lies over the text.
    Canvas.setPen(QPen(kChipOutline, 1, Qt::SolidLine));
    Canvas.setBrush(Qt::NoBrush);
    DrawRectangle(Canvas, cl, ct, cr, cb);
}

// The toggle and shift variants of a mode share one label; any other action gives an empty label,
// and then no badge is drawn.
QString AssignmentBadgeLabel(int32_t Action) {
    switch (Action) {
        case kaToggleArrowWithMouse:
        case kaShiftArrowWithMouse:
            return QStringLiteral("Arrow with Mouse");
        case kaToggleActionsWithMouse:
        case kaShiftActionsWithMouse:
            return QStringLiteral("Actions with Mouse");
        case kaToggleScrollWithMouse:
        case kaShiftScrollWithMouse:
            return QStringLiteral("Scroll with Mouse");
        case kaMacro:
            return QStringLiteral("Macro");
        default:
            return {};
    }
}

void DrawAssignmentNode(QPainter& Canvas, TTandemicKeySetMgr& KeySetMgr,
                        const std::string& KeySetName, const QTreeWidget& Sender,
                        const QTreeWidgetItem& Node, bool Selected, const QRect& Row,
                        const TTandemicLayoutItem& SelectedItem) {
    // set may be null; then only the special-key pictures can appear.
    TTandemicKeySet* set = KeySetMgr.GetKeySet(KeySetName);
    const int L = Row.left();
    const int T = Row.top();
    const int B = Row.top() + Row.height();
    const QPalette& palette = Sender.palette();
    const QColor windowText = palette.color(QPalette::WindowText);
    QColor textColour = DefaultPen(Sender);
    QColor fill = DefaultBrush(Sender);
    // Unlike the layouts tree, a selected row here always takes the active highlight, whether or
    // not the tree has the focus.
    if (Selected) {
        fill = palette.color(QPalette::Highlight);
        textColour = palette.color(QPalette::HighlightedText);
    }
    QFont font = Sender.font();
    Canvas.setFont(font);
    Canvas.fillRect(Row, fill);

    const int level = NodeLevel(&Node);
    if (level == 0) {
        Canvas.setPen(textColour);
        TextOut(Canvas, L + 20, T, Node.text(0));
        Canvas.setPen(windowText);
        Canvas.setBrush(windowText);
        QPolygon triangle;
        // The triangle's fixed coordinates assume a row at least 18 pixels tall: a corner pointing
        // down-right when expanded, and a right-pointing arrow when collapsed.
        if (Node.isExpanded()) {
            triangle << QPoint(L + 5, T + 18) << QPoint(L + 13, T + 18) << QPoint(L + 13, T + 10);
        } else {
            triangle << QPoint(L + 5, T + 10) << QPoint(L + 5, T + 18) << QPoint(L + 13, T + 14);
        }
        Canvas.drawPolygon(triangle);
        return;
    }
    // Deeper levels get only their fill.
    if (level != 1) return;
    const std::optional<TTandemicAssignment> entry = NodeAssignment(&Node);
    if (!entry) return;

    const RgbaImage* source = nullptr;
    QColor frame = DefaultPen(Sender);
    if (IsSpecialKeyAction(entry->action)) {
        // SpecialKeys is indexed by the action's own value.
        source = &KeySetMgr.Picture(KeySetMgr.SpecialKeys[static_cast<size_t>(entry->action)]);
    } else if (set) {
        if (TKeyImage* image =
                set->FindKeyImage(entry->action, entry->keyType, entry->keyCode, entry->keyExtra)) {
            source = &KeySetMgr.Picture(*image);
        }
        // The frame takes the window text colour for any key-set entry, even when no picture is
        // found; special keys keep the default pen.
        frame = windowText;
    }
    if (source && !source->IsNull()) {
        // The caps are dark ink over a see-through fill: on their own light ground they read
        // on any row, dark themes and the highlight included.
        Canvas.fillRect(QRect(L + 25, T + 3, 24, 24), kChipGround);
        Canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
        Canvas.drawImage(QRect(L + 25, T + 3, 24, 24), ImageView(*source));
        Canvas.setBrush(Qt::NoBrush);
        Canvas.setPen(QPen(frame, 1, Qt::SolidLine));
        DrawRectangle(Canvas, L + 24, T + 2, L + 50, T + 28);
    }

    const int M = (T + B) / 2;
    Canvas.setPen(QPen(kTreeLine, 1, Qt::SolidLine));
    // The vertical line runs to the bottom when another sibling follows; otherwise it stops at the
    // middle, so the last child gets a corner.
    Canvas.drawLine(L + 13, T, L + 13, (HasNextSibling(Node) ? B : M) - 1);
    Canvas.drawLine(L + 13, M, L + 20, M);

    // The badge shows only on entries whose key type and code match the selected item's, and it
    // names the selected item's action.
    const bool sends =
        entry->keyType == SelectedItem.keyType && entry->keyCode == SelectedItem.keyCode;
    const QString label = sends ? AssignmentBadgeLabel(SelectedItem.action) : QString();
    const QRect badge = AssignmentBadgeRect(Sender, Row);
    QString text = Node.text(0);
    // A long name ends in an ellipsis before the badge instead of running under it.
    if (!label.isEmpty()) {
        // The name is shortened only when a badge is drawn, and it stops kBadgeGap pixels before
        // the badge; the text starts at L+57.
        text = QFontMetrics(font).elidedText(text, Qt::ElideRight,
                                             std::max(0, badge.left() - kBadgeGap - (L + 57)));
    }
    Canvas.setPen(textColour);
    TextOut(Canvas, L + 57, T, text);

    if (label.isEmpty()) return;
    Canvas.fillRect(badge, Qt::white);
    // The background image is stretched to the badge's 120-pixel width.
    if (TreeButtonImages && !TreeButtonImages->isEmpty()) {
        Canvas.drawImage(QRect(badge.left(), badge.top(), 120, badge.height()),
                         TreeButtonImages->first());
    }
    QFont badgeFont = font;
    SetPointSize(badgeFont, 9);
    // A macro or mode the PC cannot act on on this key: struck through in red.
    const bool runs = SpecialActionRuns(SelectedItem);
    badgeFont.setStrikeOut(!runs);
    Canvas.setFont(badgeFont);
    // An action that runs is drawn in black; one that does not is struck through in red.
    Canvas.setPen(runs ? QColor(Qt::black) : kNotRunningText);
    // The label is centred in the 120-pixel badge.
    TextOut(Canvas, badge.left() + (120 - TextExtent(badgeFont, label).width()) / 2,
            badge.top() + 1, label);
}

void DrawLayerChip(QPainter& Canvas, const QSize& Size, int32_t Layer, const QString& Caption,
                   bool ShiftDown) {
    // There is no widget here, so the application's palette gives the colours.
    const QPalette palette = QGuiApplication::palette();
    const QColor defaultBrush = palette.color(QPalette::Base);
    Canvas.fillRect(QRect(QPoint(0, 0), Size), defaultBrush);
    QFont font = Canvas.font();
    SetPointSize(font, 10);
    Canvas.setFont(font);
    Canvas.setPen(palette.color(QPalette::Text));
    TextOut(Canvas, 77, 8, Caption);
    // A set layer fills the 57 by 24 chip at (5, 4) with its colour; after that no text is drawn.
    if (Layer != kLayerNone) {
        Canvas.setBrush(LayerColour(Layer));
        Canvas.setPen(palette.color(QPalette::Text));
        DrawRectangle(Canvas, 5, 4, 62, 28);
        return;
    }
    // With no layer and Shift held down, the chip is left out, and only the ground and the caption
    // show.
    if (ShiftDown) return;
    Canvas.setBrush(LayerColour(kLayerNone));
    Canvas.setPen(QPen(kChipOutline, 1, Qt::SolidLine));
    DrawRectangle(Canvas, 5, 4, 62, 28);
    int size = 10;
    QSize extent = TextExtent(font, kNotSet);
    // Unlike the tree's chip, this loop stops at 5 points; the limits are 57 pixels wide and 22
    // pixels tall.
    while ((extent.width() >= 57 || extent.height() >= 22) && size > 5) {
        --size;
        SetPointSize(font, size);
        extent = TextExtent(font, kNotSet);
    }
    Canvas.setFont(font);
    Canvas.setPen(kNotSetText);
    TextOut(Canvas, 5 + (57 - extent.width()) / 2, 4 + (24 - extent.height()) / 2, kNotSet);
}

void DrawLayerChip(QPainter& Canvas, const QSize& Size, int32_t Layer, const QString& Caption) {
    // Reads the live Shift state at paint time; pressing or releasing Shift does not repaint the
    // chip by itself.
    const bool shift = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    DrawLayerChip(Canvas, Size, Layer, Caption, shift);
}

void DrawLayerChip(QWidget& PaintBox, int32_t Layer, const QString& Caption) {
    QPainter canvas(&PaintBox);
    // The painter takes the widget's font, so the chip's text starts from it.
    canvas.setFont(PaintBox.font());
    DrawLayerChip(canvas, PaintBox.size(), Layer, Caption);
}

void AssignLayerToSelected(TTandemic& Tandemic, QTreeWidget& Tree, int32_t Layer) {
    const QList<QTreeWidgetItem*> selected = Tree.selectedItems();
    // Only the first selected node counts; with no selection, or a node without a layout, nothing
    // changes.
    TTandemicLayout* layout = selected.isEmpty() ? nullptr : NodeLayout(selected.first());
    if (!layout) return;
    // ClearLayer runs before the new layer is set, so clearing Layer cannot undo this layout's new
    // value. Saving and rebuilding the key table then work from the changed assignment, and the
    // viewport is repainted last.
    Tandemic.ClearLayer(Layer);
    layout->Layer = Layer;
    Tandemic.SaveLayerAssignment();
    Tandemic.RebuildKeyTable();
    Tree.viewport()->update();
}

}  // namespace tandemic
