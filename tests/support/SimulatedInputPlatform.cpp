#include "SimulatedInputPlatform.h"

namespace tandemic {

// The lock covers only the holding check and the queue. The work runs after the lock is released,
// so work that posts again does not block on the non-recursive mutex.
void TSimulatedGuiDispatcher::Post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        if (holding_) {
            pending_.push_back(std::move(work));
            return;
        }
    }
    work();
}

// Runs at once even while holding, so work sent this way can overtake held Post work.
void TSimulatedGuiDispatcher::InvokeAndWait(std::function<void()> work) { work(); }

void TSimulatedGuiDispatcher::SetHolding(bool holding) {
    std::lock_guard lock(mutex_);
    holding_ = holding;
}

// Pops one item at a time and runs it unlocked. Work that posts while holding is still on is
// appended, then run and counted in this same call. Returns 0 when nothing was held.
size_t TSimulatedGuiDispatcher::RunPending() {
    size_t ran = 0;
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) return ran;
            work = std::move(pending_.front());
            pending_.pop_front();
        }
        work();
        ++ran;
    }
}

size_t TSimulatedGuiDispatcher::PendingCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

TSimulatedKeySource::TSimulatedKeySource(IGuiDispatcher& gui, std::chrono::milliseconds timeout)
    : gate_(gui, timeout) {}

// Counts every call, failed ones included. When the start result is false, no handler is installed
// and started_ keeps its previous value.
bool TSimulatedKeySource::Start(TKeyHookFunc decide, TKeySeenFunc told) {
    ++startCount_;
    if (!startResult_) return false;
    gate_.SetHandler(std::move(decide), std::move(told));
    started_ = true;
    return true;
}

// With started_ false, later Inject calls pass and record every key without asking the gate.
void TSimulatedKeySource::Stop() {
    gate_.SetHandler(nullptr);
    started_ = false;
}

int32_t TSimulatedKeySource::Inject(int32_t virtualKey, bool down) {
    TKeyHookEvent event;
    event.VirtualKey = virtualKey;
    event.SecondCode = virtualKey;
    event.KeyDown = down;
    // Not started: the key passes and is recorded without involving the gate or the handler.
    if (!started_) {
        passed_.push_back(event);
        return kKeyPass;
    }
    // The route does not leave this key to the handler: it is recorded and passed, and the handler
    // is only told about it.
    if (!gate_.Decides(event)) {
        passed_.push_back(event);
        gate_.Tell(event);
        return kKeyPass;
    }
    // Only a kKeyPass verdict is recorded in passed_; any other verdict is returned without a
    // record.
    const int32_t verdict = gate_.Ask(event);
    if (verdict == kKeyPass) passed_.push_back(event);
    return verdict;
}

// Only VirtualKey is filled in; the other event fields keep their defaults when the gate checks
// the route.
bool TSimulatedKeySource::Decides(int32_t virtualKey) const {
    TKeyHookEvent event;
    event.VirtualKey = virtualKey;
    return gate_.Decides(event);
}

// A false start result leaves any earlier receiver in place.
bool TSimulatedRawMouseSource::Start(Receiver receiver) {
    if (!startResult_) return false;
    receiver_ = std::move(receiver);
    return true;
}

// Each lookup is counted, known or not, and an unknown handle gives an empty name.
std::string TSimulatedRawMouseSource::DeviceName(int64_t handle) const {
    ++nameLookups_;
    const auto it = names_.find(handle);
    return it == names_.end() ? std::string() : it->second;
}

// Reads names_ directly rather than through DeviceName, so checking a device does not raise
// NameLookups. The result is false when no take callback is set, and an unknown handle is offered
// with an empty name.
bool TSimulatedRawMouseSource::Taken(int64_t handle) const {
    const auto it = names_.find(handle);
    return take_ && take_(handle, it == names_.end() ? std::string() : it->second);
}

// Returns false with no receiver, that is before Start or after Stop. Exclusive is only ever
// turned on here, so a record already marked Exclusive stays so even when its device is not taken.
bool TSimulatedRawMouseSource::Inject(const TRawMouseRecord& record) {
    if (!receiver_) return false;
    TRawMouseRecord delivered = record;
    delivered.Exclusive = record.Exclusive || Taken(record.DeviceHandle);
    receiver_(delivered);
    return true;
}

// Every call adds one batch, an empty one for an empty span, so KeyBatches shows how output was
// grouped.
void TSimulatedInputSink::SendKeys(std::span<const TKeyInput> keys) {
    std::lock_guard lock(mutex_);
    batches_.emplace_back(keys.begin(), keys.end());
}

void TSimulatedInputSink::MoveMouse(int32_t dx, int32_t dy) {
    std::lock_guard lock(mutex_);
    mouse_.push_back(TSimulatedMouseAction::MoveBy(dx, dy));
}

void TSimulatedInputSink::PressMouseButton(TMouseButton button, bool down) {
    std::lock_guard lock(mutex_);
    mouse_.push_back(TSimulatedMouseAction::Press(button, down));
}

void TSimulatedInputSink::TurnWheel(int32_t amount) {
    std::lock_guard lock(mutex_);
    mouse_.push_back(TSimulatedMouseAction::Turn(amount));
}

std::vector<std::vector<TKeyInput>> TSimulatedInputSink::KeyBatches() const {
    std::lock_guard lock(mutex_);
    return batches_;
}

// Flattens the batches in call order; batches {a,b} and {c} give a,b,c.
std::vector<TKeyInput> TSimulatedInputSink::Keys() const {
    std::lock_guard lock(mutex_);
    std::vector<TKeyInput> all;
    for (const auto& batch : batches_) all.insert(all.end(), batch.begin(), batch.end());
    return all;
}

std::vector<TSimulatedMouseAction> TSimulatedInputSink::Mouse() const {
    std::lock_guard lock(mutex_);
    return mouse_;
}

// Leaves the locks set by SetLocks as they are.
void TSimulatedInputSink::Clear() {
    std::lock_guard lock(mutex_);
    batches_.clear();
    mouse_.clear();
}

namespace {

// A row of a layout: the characters of each level over the virtual keys of the row. Level
// strings are UTF-32 so that non-ASCII characters line up with their keys; a space stands for
// "nothing on this level" (the space bar is added separately).
struct TLayoutRow {
    // Index i of each level string is typed with Keys[i]. Characters past the end of Keys are
    // ignored.
    std::vector<uint8_t> Keys;
    std::u32string Plain;
    std::u32string Shifted;
    std::u32string AltGr;
};

// Uses emplace, which never replaces an entry, so a character found twice keeps its first key.
// Within a row, plain wins over Shift and Shift over AltGr, and earlier rows win over later ones.
// The fixed entries at the end therefore only fill characters the rows left out; carriage return
// and line feed both map to the same key.
void AddRows(std::map<char32_t, TKeyStroke>& table, const std::vector<TLayoutRow>& rows) {
    const auto add = [&](const std::u32string& chars, const std::vector<uint8_t>& keys,
                         uint8_t state) {
        for (size_t i = 0; i < chars.size() && i < keys.size(); ++i) {
            if (chars[i] != U' ') table.emplace(chars[i], TKeyStroke{keys[i], state});
        }
    };
    for (const TLayoutRow& row : rows) {
        add(row.Plain, row.Keys, 0);
        add(row.Shifted, row.Keys, kShiftStateShift);
        add(row.AltGr, row.Keys, kShiftStateAltGr);
    }
    table.emplace(U' ', TKeyStroke{0x20, 0});
    table.emplace(U'\r', TKeyStroke{0x0D, 0});
    table.emplace(U'\n', TKeyStroke{0x0D, 0});
    table.emplace(U'\t', TKeyStroke{0x09, 0});
    table.emplace(U'\b', TKeyStroke{0x08, 0});
    table.emplace(U'\x1b', TKeyStroke{0x1B, 0});
}

// Virtual keys of the key positions, row by row (US names).
const std::vector<uint8_t> kNumberRow{0xC0, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36,
                                      0x37, 0x38, 0x39, 0x30, 0xBD, 0xBB};
const std::vector<uint8_t> kTopRow{0x51, 0x57, 0x45, 0x52, 0x54, 0x59, 0x55,
                                   0x49, 0x4F, 0x50, 0xDB, 0xDD, 0xDC};
const std::vector<uint8_t> kHomeRow{0x41, 0x53, 0x44, 0x46, 0x47, 0x48,
                                    0x4A, 0x4B, 0x4C, 0xBA, 0xDE, 0xDC};
const std::vector<uint8_t> kBottomRow{0xE2, 0x5A, 0x58, 0x43, 0x56, 0x42,
                                      0x4E, 0x4D, 0xBC, 0xBE, 0xBF};

}  // namespace

TSimulatedKeyboardLayout TSimulatedKeyboardLayout::Us() {
    TSimulatedKeyboardLayout layout;
    // Dropping the first bottom-row key lines US z up with 0x5A. Kept, z would land on 0xE2, the
    // key that German puts < and > on.
    std::vector<uint8_t> bottom(kBottomRow.begin() + 1, kBottomRow.end());
    // The empty AltGr strings give the US table no AltGr entries. The home row strings have 11
    // characters, so the last key of kHomeRow goes unused.
    AddRows(layout.table_, {
                               {kNumberRow, U"`1234567890-=", U"~!@#$%^&*()_+", U""},
                               {kTopRow, U"qwertyuiop[]\\", U"QWERTYUIOP{}|", U""},
                               {kHomeRow, U"asdfghjkl;'", U"ASDFGHJKL:\"", U""},
                               {bottom, U"zxcvbnm,./", U"ZXCVBNM<>?", U""},
                           });
    return layout;
}

// Spaces in the level strings mark dead or empty positions, which AddRows skips. For example, the
// number row's AltGr string puts ² on 0x32 (index 2) and { on 0x37 (index 7).
TSimulatedKeyboardLayout TSimulatedKeyboardLayout::German() {
    TSimulatedKeyboardLayout layout;
    // ^, ´ and ` are dead keys: they type nothing by themselves.
    AddRows(layout.table_, {
                               {kNumberRow, U" 1234567890ß ", U"°!\"§$%&/()=? ", U"  ²³   {[]}\\ "},
                               {kTopRow, U"qwertzuiopü+", U"QWERTZUIOPÜ*", U"@ €        ~"},
                               {kHomeRow, U"asdfghjklöä#", U"ASDFGHJKLÖÄ'", U""},
                               {kBottomRow, U"<yxcvbnm,.-", U">YXCVBNM;:_", U"|      µ"},
                           });
    return layout;
}

// Yields nullopt for any character the table lacks; no fallback is tried.
std::optional<TKeyStroke> TSimulatedKeyboardLayout::KeyForChar(char32_t ch) const {
    const auto it = table_.find(ch);
    if (it == table_.end()) return std::nullopt;
    return it->second;
}

// Each call is logged in CursorMoves, even a move to the current position; PlaceCursor sets the
// position without logging.
void TSimulatedScreen::SetCursorPos(TScreenPoint point) {
    cursor_ = point;
    moves_.push_back(point);
}

std::string TSimulatedClipboard::Text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

void TSimulatedClipboard::SetText(const std::string& text) {
    std::lock_guard lock(mutex_);
    text_ = text;
    // Counts every write, even one that leaves the text unchanged.
    ++writes_;
}

int TSimulatedClipboard::Writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

bool TSimulatedLauncher::Start(const std::string& program, const std::string& parameters) {
    std::lock_guard lock(mutex_);
    // Records the launch whatever SetResult chose, so failed launches appear in Started too.
    started_.push_back({program, parameters});
    return result_;
}

std::vector<TSimulatedLauncher::TLaunch> TSimulatedLauncher::Started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

bool TSimulatedLauncher::StartWithArguments(const std::string& program,
                                            const std::vector<std::string>& arguments) {
    std::lock_guard lock(mutex_);
    // Kept in its own list, apart from launches made through Start.
    startedWithArguments_.push_back({program, arguments});
    return result_;
}

std::vector<TSimulatedLauncher::TArgumentLaunch> TSimulatedLauncher::StartedWithArguments() const {
    std::lock_guard lock(mutex_);
    return startedWithArguments_;
}

int64_t TSimulatedClock::TickMs() const {
    std::lock_guard lock(mutex_);
    return tick_;
}

TLocalDateTime TSimulatedClock::LocalNow() const {
    std::lock_guard lock(mutex_);
    return now_;
}

// Every request is recorded, zero and negative ones too, but only a positive one moves the tick.
// SleepMs(-5) records -5 and leaves the tick alone, whereas Advance adds any value.
void TSimulatedClock::SleepMs(int64_t ms) {
    std::lock_guard lock(mutex_);
    sleeps_.push_back(ms);
    if (ms > 0) tick_ += ms;
}

void TSimulatedClock::SetTick(int64_t tick) {
    std::lock_guard lock(mutex_);
    tick_ = tick;
}

void TSimulatedClock::Advance(int64_t ms) {
    std::lock_guard lock(mutex_);
    tick_ += ms;
}

void TSimulatedClock::SetLocalNow(TLocalDateTime now) {
    std::lock_guard lock(mutex_);
    now_ = now;
}

std::vector<int64_t> TSimulatedClock::Sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

}  // namespace tandemic
