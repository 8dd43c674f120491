#include "SessionKeyboardLayout.h"

#include <QSocketNotifier>
#include <cstdlib>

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
    explicit TSessionKeyboardLayout(const TLayoutLog& log) {
        // The compositor first: in a Wayland session the X server is only its helper for X
        // programs, and the virtual keyboard types through the compositor.
        if (const std::string wayland = Env("WAYLAND_DISPLAY"); !wayland.empty()) {
            source_ = TWaylandKeymapSource::Connect(wayland, layout_, log);
        }
        if (const std::string x = Env("DISPLAY"); !source_ && !x.empty()) {
            source_ = TX11KeymapSource::Connect(x, layout_, log);
        }
        if (!source_) {
            layout_.Set(TXkbKeyboardLayout::CreateForSystem(log));
            return;
        }
        notifier_ = std::make_unique<QSocketNotifier>(source_->Fd(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            if (!source_->Dispatch()) notifier_->setEnabled(false);
        });
    }

    std::optional<TKeyStroke> KeyForChar(char32_t ch) const override {
        return layout_.KeyForChar(ch);
    }
    std::vector<TKeyStroke> KeysForChar(char32_t ch) const override {
        return layout_.KeysForChar(ch);
    }
    std::vector<TKeyChord> ChordsForChar(char32_t ch, TKeyLocks locks) const override {
        return layout_.ChordsForChar(ch, locks);
    }

private:
    TSharedKeyboardLayout layout_;
    std::unique_ptr<IKeymapSource> source_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

std::unique_ptr<IKeyboardLayout> CreateSessionKeyboardLayout(const TLayoutLog& log) {
    return std::make_unique<TSessionKeyboardLayout>(log);
}

}  // namespace tandemic
