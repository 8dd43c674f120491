#include "EventPumpingSleeper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace tandemic {

namespace {

// How often pending events are handled during a pause after a quit request.
constexpr int64_t kQuitSliceMs = 5;

bool OnGuiThread() {
    const auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void BlockFor(int64_t milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void PumpEventsFor(int milliseconds) {
    if (milliseconds <= 0) {
        PumpPendingEvents();
        return;
    }
    if (!OnGuiThread()) {
        BlockFor(milliseconds);
        return;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(milliseconds);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Once the application is told to quit, no event loop runs any more; the device still needs
    // its pause, and the run still goes on, so pending events are handled slice by slice.
    for (int64_t left = milliseconds - elapsed.elapsed(); left > 0;
         left = milliseconds - elapsed.elapsed()) {
        PumpPendingEvents();
        BlockFor(std::min<int64_t>(left, kQuitSliceMs));
    }
}

void PumpPendingEvents() {
    if (OnGuiThread()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

TEventPumpingSleeper::TEventPumpingSleeper(ISleeper* virtualTime, double realScale)
    : virtualTime_(virtualTime), realScale_(realScale) {}

void TEventPumpingSleeper::sleep(int milliseconds) {
    if (milliseconds <= 0) return;
    PumpEventsFor(static_cast<int>(std::lround(milliseconds * realScale_)));
    if (virtualTime_ != nullptr) virtualTime_->sleep(milliseconds);
}

int64_t TEventPumpingSleeper::nowMs() const {
    return virtualTime_ != nullptr ? virtualTime_->nowMs() : SteadyMs();
}

}  // namespace tandemic
