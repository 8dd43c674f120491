/*
 * A widget that draws nothing of its own except a focus frame, and hands painting, mouse and key
 * events to the owner's callbacks. A click is put together from a left press and a left release,
 * tracked by pressed_.
 */
#include "PaintBox.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tandemic {

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) {}

void TPaintBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (OnPaint) {
        OnPaint(painter);
    } else if (!Picture.isNull()) {
        painter.drawImage(0, 0, Picture);
    }
    if (hasFocus()) {
        QRect area = FocusArea ? FocusArea() : QRect();
        // When FocusArea is unset or gives an empty rectangle, the frame goes around the visible
        // part of the box.
        if (area.isEmpty()) area = visibleRegion().boundingRect();
        // A wide frame in the selection colour, seen on the light and the dark parts of a
        // picture alike.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
        // The rectangle is pulled in so that the 3-pixel pen's stroke stays inside the box.
        painter.drawRect(area.adjusted(1, 1, -2, -2));
    }
}

void TPaintBox::mousePressEvent(QMouseEvent* event) {
    // A press of any other button clears pressed_, so a left press followed by a right press and
    // then a left release gives no click.
    pressed_ = event->button() == Qt::LeftButton;
    const QPoint p = event->position().toPoint();
    if (OnMouseDown) OnMouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void TPaintBox::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the box cancels the click.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click && OnClick) OnClick();
}

void TPaintBox::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (OnMouseMove) OnMouseMove(event->modifiers(), p.x(), p.y());
}

void TPaintBox::keyPressEvent(QKeyEvent* event) {
    // An unused key goes to QWidget's handler, which passes it on to the parents.
    if (OnKeyDown && OnKeyDown(*event)) {
        event->accept();
    } else {
        QWidget::keyPressEvent(event);
    }
}

void TPaintBox::focusInEvent(QFocusEvent* event) {
    // A repaint draws or removes the focus frame.
    update();
    QWidget::focusInEvent(event);
}

void TPaintBox::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

void TPaintBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // Without OnDblClick the event gets Qt's default handling.
    if (OnDblClick) {
        OnDblClick();
    } else {
        QWidget::mouseDoubleClickEvent(event);
    }
}

}  // namespace tandemic
