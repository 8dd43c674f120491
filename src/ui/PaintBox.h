#pragma once

// A plain drawing surface with its mouse events as callbacks, for the device picture and the
// layer chips: the owner paints and reacts, the widget only forwards.

#include <QImage>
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

}  // namespace tandemic
