#include "QtDesktop.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaObject>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace tandemic {

// The work waits in a queue of our own, under our own lock; what goes through Qt's event queue
// is only an empty event per piece of work, which takes the oldest one out on the GUI thread.
// A queued call carrying the work itself would be freed by whichever thread lets go of it last,
// through a count that thread checkers cannot see into.
struct TQtGuiDispatcher::Impl : QObject {
    std::mutex mutex;
    std::deque<std::function<void()>> work;

    // Lives in the GUI thread: its events are delivered there.
    void customEvent(QEvent*) override {
        std::function<void()> next;
        {
            std::lock_guard lock(mutex);
            if (work.empty()) return;
            next = std::move(work.front());
            work.pop_front();
        }
        next();
    }
};

TQtGuiDispatcher::TQtGuiDispatcher() : impl_(std::make_unique<Impl>()) {}

TQtGuiDispatcher::~TQtGuiDispatcher() = default;

void TQtGuiDispatcher::Post(std::function<void()> work) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->work.push_back(std::move(work));
    }
    QCoreApplication::postEvent(impl_.get(), new QEvent(QEvent::User));
}

void TQtGuiDispatcher::InvokeAndWait(std::function<void()> work) {
    if (OnGuiThread()) {
        work();
        return;
    }
    // Our own wait rather than a blocking queued call: the hand-over stays visible to thread
    // checkers and needs nothing from the GUI thread but running the work.
    struct Done {
        std::mutex mutex;
        std::condition_variable signal;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    Post([done, work = std::move(work)] {
        work();
        std::lock_guard lock(done->mutex);
        done->done = true;
        done->signal.notify_one();
    });
    std::unique_lock lock(done->mutex);
    done->signal.wait(lock, [&] { return done->done; });
}

bool TQtGuiDispatcher::OnGuiThread() const { return QThread::currentThread() == impl_->thread(); }

TScreenPoint TQtScreen::CursorPos() const {
    TScreenPoint point;
    gui_.InvokeAndWait([&] {
        const QPoint p = QCursor::pos();
        point = {p.x(), p.y()};
    });
    return point;
}

TPointerPlacement TQtScreen::DesktopPointerPlacement() {
    if (QGuiApplication::platformName().startsWith("wayland")) return TPointerPlacement::Refused;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return TPointerPlacement::Checked;
    return TPointerPlacement::Allowed;
}

void TQtScreen::SetCursorPos(TScreenPoint point) {
    gui_.InvokeAndWait([&] {
        if (placement_ == TPointerPlacement::Refused) {
            SayRefused();
            return;
        }
        QCursor::setPos(point.X, point.Y);
        if (placement_ == TPointerPlacement::Checked &&
            QCursor::pos() != QPoint(point.X, point.Y)) {
            SayRefused();
        }
    });
}

void TQtScreen::SayRefused() {
    if (refusalLogged_) return;
    refusalLogged_ = true;
    if (log_)
        log_(
            "This desktop does not let programs move the pointer: \"monitor left\" and \"monitor "
            "right\" do nothing");
}

std::vector<TScreenRect> TQtScreen::Monitors() const {
    std::vector<TScreenRect> monitors;
    gui_.InvokeAndWait([&] {
        for (const QScreen* screen : QGuiApplication::screens()) {
            const QRect g = screen->geometry();
            monitors.push_back({g.x(), g.y(), g.width(), g.height()});
        }
    });
    return monitors;
}

std::string TQtClipboard::Text() const {
    std::string text;
    gui_.InvokeAndWait([&] { text = QGuiApplication::clipboard()->text().toStdString(); });
    return text;
}

void TQtClipboard::SetText(const std::string& text) {
    gui_.InvokeAndWait(
        [&] { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); });
}

bool TQtLauncher::Start(const std::string& program, const std::string& parameters) {
    const QString name = QString::fromStdString(program);
    const QStringList arguments = QProcess::splitCommand(QString::fromStdString(parameters));
    const QFileInfo file(name);
    bool started = false;
    if (name.contains("://") || name.startsWith("mailto:") ||
        (file.exists() && !file.isExecutable())) {
        // A document, folder or address: the desktop's default application opens it.
        started = QProcess::startDetached("xdg-open", {name});
    } else if ((file.isFile() && file.isExecutable()) ||
               (!name.contains('/') && !QStandardPaths::findExecutable(name).isEmpty())) {
        started = QProcess::startDetached(name, arguments);
    }
    if (!started && log_) log_("Cannot start " + program);
    return started;
}

}  // namespace tandemic
