#include "SessionKeyboardLayout.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <cstdlib>
#include <latch>
#include <thread>

#include "WaylandKeymapSource.h"
#include "X11KeymapSource.h"
#include "XkbKeyboardLayout.h"

namespace tandemic {

void TSharedKeyboardLayout::Set(std::shared_ptr<const IKeyboardLayout> layout) {
    std::lock_guard lock(mutex_);
    layout_ = std::move(layout);
}

std::shared_ptr<const IKeyboardLayout> TSharedKeyboardLayout::Get() const {
    std::lock_guard lock(mutex_);
    return layout_;
}

std::optional<TKeyStroke> TSharedKeyboardLayout::KeyForChar(char32_t ch) const {
    // A copy, so a change on the GUI thread cannot free the table under us.
    const std::shared_ptr<const IKeyboardLayout> layout = Get();
    if (!layout) return std::nullopt;
    return layout->KeyForChar(ch);
}

std::vector<TKeyStroke> TSharedKeyboardLayout::KeysForChar(char32_t ch) const {
    const std::shared_ptr<const IKeyboardLayout> layout = Get();
    if (!layout) return {};
    return layout->KeysForChar(ch);
}

std::vector<TKeyChord> TSharedKeyboardLayout::ChordsForChar(char32_t ch, TKeyLocks locks) const {
    const std::shared_ptr<const IKeyboardLayout> layout = Get();
    if (!layout) return {};
    return layout->ChordsForChar(ch, locks);
}

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

class TSessionKeyboardLayout : public IKeyboardLayout {
public:
    // The desktop is asked on another thread: its keymap takes some round trips and compiling,
    // which nothing of the window's first picture needs. The answers are read on the calling
    // (GUI) thread, which gets the connection once it is made: the reader's last step is to say
    // so on done_, which the GUI thread watches.
    explicit TSessionKeyboardLayout(const TLayoutLog& log)
        : done_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          reader_([this, log, wayland = Env("WAYLAND_DISPLAY"), x = Env("DISPLAY")] {
              Connect(log, wayland, x);
              if (done_ >= 0) ::eventfd_write(done_, 1);
          }) {
        if (done_ < 0) {
            // Nothing to be told through: the connection is taken over at once.
            TakeOver();
            return;
        }
        doneNotifier_ = std::make_unique<QSocketNotifier>(done_, QSocketNotifier::Read);
        QObject::connect(doneNotifier_.get(), &QSocketNotifier::activated, [this] {
            eventfd_t value = 0;
            ::eventfd_read(done_, &value);
            doneNotifier_->setEnabled(false);
            TakeOver();
        });
    }

    ~TSessionKeyboardLayout() override {
        if (reader_.joinable()) reader_.join();
        notifier_.reset();
        doneNotifier_.reset();
        if (done_ >= 0) ::close(done_);
    }

    std::optional<TKeyStroke> KeyForChar(char32_t ch) const override {
        ready_.wait();
        return layout_.KeyForChar(ch);
    }
    std::vector<TKeyStroke> KeysForChar(char32_t ch) const override {
        ready_.wait();
        return layout_.KeysForChar(ch);
    }
    std::vector<TKeyChord> ChordsForChar(char32_t ch, TKeyLocks locks) const override {
        ready_.wait();
        return layout_.ChordsForChar(ch, locks);
    }

private:
    void Connect(const TLayoutLog& log, const std::string& wayland, const std::string& x) {
        // The compositor first: in a Wayland session the X server is only its helper for X
        // programs, and the virtual keyboard types through the compositor.
        if (!wayland.empty()) source_ = TWaylandKeymapSource::Connect(wayland, layout_, log);
        if (!source_ && !x.empty()) source_ = TX11KeymapSource::Connect(x, layout_, log);
        if (!source_) layout_.Set(TXkbKeyboardLayout::CreateForSystem(log));
        ready_.count_down();
    }

    // On the GUI thread, once the reader is done: ends the thread, then reads the desktop's
    // changes there.
    void TakeOver() {
        reader_.join();
        if (!source_) return;
        notifier_ = std::make_unique<QSocketNotifier>(source_->Fd(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            if (!source_->Dispatch()) notifier_->setEnabled(false);
        });
    }

    TSharedKeyboardLayout layout_;
    std::unique_ptr<IKeymapSource> source_;  // set by the reader before ready_
    mutable std::latch ready_{1};
    std::unique_ptr<QSocketNotifier> notifier_;
    const int done_;  // an eventfd: the reader has finished
    std::unique_ptr<QSocketNotifier> doneNotifier_;
    std::thread reader_;  // last: it starts once the members above exist
};

}  // namespace

std::unique_ptr<IKeyboardLayout> CreateSessionKeyboardLayout(const TLayoutLog& log) {
    return std::make_unique<TSessionKeyboardLayout>(log);
}

}  // namespace tandemic
