#pragma once

// A plain drawing surface with its mouse and key events as callbacks, for the device picture and
// the layer chips: the owner paints and reacts, the widget only forwards.

#include <QImage>
#include <QRect>
#include <QWidget>
#include <functional>

namespace tandemic {

class TPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TPaintBox(QWidget* parent = nullptr);

    // Painted when OnPaint is empty (the picture's persistent image).
    QImage Picture;

    std::function<void(QPainter&)> OnPaint;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)> OnMouseDown;
    std::function<void(Qt::KeyboardModifiers, int x, int y)> OnMouseMove;
    std::function<void()> OnDblClick;
    // A left press and release on the box.
    std::function<void()> OnClick;
    // A key pressed while the box has the focus; true when it was used, otherwise it goes on to
    // the box's parents.
    std::function<bool(const QKeyEvent&)> OnKeyDown;
    // Where the focus is shown while the box has it, in the box's coordinates; the visible part
    // of the box when this is empty or gives an empty rectangle.
    std::function<QRect()> FocusArea;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool pressed_ = false;
};

}  // namespace tandemic
