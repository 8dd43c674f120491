#pragma once

// Lets the window draw the rows of its tree views itself: when Draw is set it paints the row
// and the tree's own drawing is skipped.

#include <QStyledItemDelegate>
#include <functional>

namespace tandemic {

class TTreeItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Returns false to leave the row to the default drawing.
    std::function<bool(QPainter*, const QStyleOptionViewItem&, const QModelIndex&)> Draw;
    // Row height in pixels; 0 keeps the default.
    int RowHeight = 0;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (Draw && Draw(painter, option, index)) return;
        QStyledItemDelegate::paint(painter, option, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (RowHeight > 0) size.setHeight(RowHeight);
        return size;
    }
};

}  // namespace tandemic
