#include "SessionKeyboardLayout.h"

#include <QMetaObject>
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
    // (GUI) thread, which gets the connection once it is made.
    explicit TSessionKeyboardLayout(const TLayoutLog& log)
        : reader_([this, log, wayland = Env("WAYLAND_DISPLAY"), x = Env("DISPLAY")] {
              Connect(log, wayland, x);
          }) {}

    ~TSessionKeyboardLayout() override {
        if (reader_.joinable()) reader_.join();
        notifier_.reset();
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
        // Changes are read on the GUI thread. The call is this thread's last step: it ends the
        // thread there, so that no run leaves it unjoined. It is dropped when the layout has
        // gone (the destructor joins then).
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                reader_.join();
                if (!source_) return;
                notifier_ = std::make_unique<QSocketNotifier>(source_->Fd(), QSocketNotifier::Read);
                QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
                    if (!source_->Dispatch()) notifier_->setEnabled(false);
                });
            },
            Qt::QueuedConnection);
    }

    TSharedKeyboardLayout layout_;
    std::unique_ptr<IKeymapSource> source_;  // set by the reader before ready_
    mutable std::latch ready_{1};
    QObject context_;  // lives on the GUI thread
    std::unique_ptr<QSocketNotifier> notifier_;
    std::thread reader_;  // last: it starts once the members above exist
};

}  // namespace

std::unique_ptr<IKeyboardLayout> CreateSessionKeyboardLayout(const TLayoutLog& log) {
    return std::make_unique<TSessionKeyboardLayout>(log);
}

}  // namespace tandemic
