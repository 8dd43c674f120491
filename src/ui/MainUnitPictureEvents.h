#pragma once

// Routes a widget's events to a function of the window without a subclass of the widget.

#include <QEvent>
#include <QObject>
#include <functional>

namespace tandemic {

class TWidgetEventFilter : public QObject {
public:
    // Owned by the watched object; Handler returns true to stop the event there.
    TWidgetEventFilter(QObject* watched, std::function<bool(QObject*, QEvent*)> Handler)
        : QObject(watched), handler_(std::move(Handler)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return handler_(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> handler_;
};

}  // namespace tandemic
