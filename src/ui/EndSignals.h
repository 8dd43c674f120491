#pragma once

// SIGTERM, SIGINT and SIGHUP (a desktop session ending, Ctrl+C, a closed terminal) end the
// program as "Exit" does: the handler only writes the signal's number to a pipe, and the GUI
// thread reads it and calls onSignal, so whatever runs at the end of a run runs on that thread.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace tandemic {

class TEndSignals : public QObject {
    Q_OBJECT
public:
    // One at a time: the handlers of the three signals are the process's own.
    explicit TEndSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    // Gives the three signals back their default handling.
    ~TEndSignals() override;
    TEndSignals(const TEndSignals&) = delete;
    TEndSignals& operator=(const TEndSignals&) = delete;

    // False when the pipe or a handler could not be set up (then the signals end the program
    // at once, as without this object).
    bool Installed() const { return installed_; }

private:
    void ReadSignals();

    std::function<void(int)> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
    bool installed_ = false;
};

}  // namespace tandemic
