#pragma once

// A dialog that looks for the halves when it opens paints its window first: the look-up takes
// its pauses (half a second), and a window that waits for them before its first painting looks
// hung. Armed at each showing, the work runs once, right after the next painting of the widget,
// or after kLookAfterShowMs when no painting comes (a window that is not mapped).

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>

namespace tandemic {

inline constexpr int kLookAfterShowMs = 250;
inline constexpr const char* kLookingForHalvesMessage = "Looking for Tandemic halves...";

class TAfterFirstPaint : public QObject {
public:
    TAfterFirstPaint(QWidget* widget, std::function<void()> work)
        : QObject(widget), widget_(widget), work_(std::move(work)) {
        widget->installEventFilter(this);
    }

    void Arm() {
        pending_ = true;
        const int showing = ++showing_;
        QTimer::singleShot(kLookAfterShowMs, this, [this, showing] {
            if (showing == showing_) Run();
        });
    }
    bool Pending() const { return pending_; }
    // Runs the work now if it is still due; nothing when the widget was closed meanwhile.
    void Run() {
        if (!pending_) return;
        pending_ = false;
        if (widget_ != nullptr && widget_->isVisible()) work_();
    }
    // The work is not due any more (it was done at once).
    void Disarm() { pending_ = false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // After this painting has reached the screen.
        if (pending_ && watched == widget_ && event->type() == QEvent::Paint) {
            QTimer::singleShot(0, this, [this] { Run(); });
        }
        return false;
    }

private:
    QPointer<QWidget> widget_;
    std::function<void()> work_;
    bool pending_ = false;
    int showing_ = 0;
};

}  // namespace tandemic
