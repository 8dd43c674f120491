#include "InputPump.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <deque>
#include <limits>
#include <utility>

#include "EvdevKeyTable.h"

namespace tandemic {

namespace {

void Signal(int fd) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}

void Drained(int fd) {
    uint64_t count;
    [[maybe_unused]] const ssize_t n = ::read(fd, &count, sizeof count);
}

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
// Reading the nodes again until a pass finds nothing new: then every event stamped before
// that pass is read. A flood stops the passes here.
constexpr int kMaxReadPasses = 8;

int64_t StampNs(const input_event& event) {
    return static_cast<int64_t>(event.input_event_sec) * 1000000000 +
           static_cast<int64_t>(event.input_event_usec) * 1000;
}

// First in, first out, keeping its storage: once grown to what the node needs, a frame costs
// the reader thread no allocation (on a slow machine an allocation that touches a fresh page
// costs more than the rest of the key).
template <typename T>
class TReusedQueue {
public:
    bool empty() const { return head_ == items_.size(); }
    size_t size() const { return items_.size() - head_; }
    const T& front() const { return items_[head_]; }
    const T& operator[](size_t i) const { return items_[head_ + i]; }
    void push_back(const T& item) {
        if (head_ > 0 && items_.size() == items_.capacity()) {
            items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
        items_.push_back(item);
    }
    void pop_front() {
        if (++head_ == items_.size()) {
            items_.clear();
            head_ = 0;
        }
    }

private:
    std::vector<T> items_;
    size_t head_ = 0;
};

int64_t MonotonicNowNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

TFdEventReader::~TFdEventReader() {
    if (fd_ >= 0) ::close(fd_);
}

TEventReader::Status TFdEventReader::Next(input_event& event) {
    if (next_ == buffer_.size()) {
        buffer_.resize(64);
        next_ = 0;
        ssize_t n;
        do {
            n = ::read(fd_, buffer_.data(), buffer_.size() * sizeof(input_event));
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            buffer_.clear();
            return errno == EAGAIN ? Status::Empty : Status::Gone;
        }
        if (n == 0) {
            buffer_.clear();
            return Status::Gone;  // end of a pipe
        }
        // A node always delivers whole events.
        buffer_.resize(static_cast<size_t>(n) / sizeof(input_event));
        if (buffer_.empty()) return Status::Empty;
    }
    event = buffer_[next_++];
    return Status::Event;
}

// A key read from a node, or a pointer frame behind it, on its way out.
struct TInputPump::Held {
    uint16_t code = 0;
    int32_t value = 0;
    std::shared_ptr<TKeyVerdictGate::TTicket> ticket;  // none: the key passes
    std::vector<input_event> pointer;                  // not empty: a pointer frame, no key
    bool frameEnd = false;                             // the last key of its frame
};

struct TInputPump::Node {
    Node(std::unique_ptr<TEventReader> r, TEvdevTranslator::Options o, TEvdevTranslator t)
        : reader(std::move(r)), options(o), translator(std::move(t)) {}

    std::unique_ptr<TEventReader> reader;
    TEvdevTranslator::Options options;
    TEvdevTranslator translator;
    std::atomic<bool> grabPending = false;
    // Set by the reader thread; other threads look at it under nodesMutex_ (the node is only
    // dropped under it).
    std::atomic<bool> gone = false;
    std::bitset<KEY_CNT> pressed;  // keys this node holds down on our keyboard
    // Pump thread only: what waits to go out, oldest first, and what the GUI thread is to be
    // handed after the frame read now (in reading order).
    std::deque<Held> held;
    struct ForGui {
        TKeyHookEvent event;
        std::shared_ptr<TKeyVerdictGate::TTicket> ticket;  // none: told only
        uint16_t code = 0;
        bool down = false;
    };
    std::vector<ForGui> forGui;
    // Pump thread: the keys the GUI thread was told of as down, in the order pressed.
    std::vector<ForGui> guiDown;
    // Pump thread: mice a mode key of the frame read now takes; down flags of the buttons
    // pressed where the system did not see them.
    uint8_t takeMice = 0;
    uint16_t buttonsKept = 0;
    TReusedQueue<input_event> pending;  // read, not yet handled
    size_t pendingFrames = 0;           // complete frames in pending
    // Per complete frame in pending: its keys went out as it was read (SendAhead).
    TReusedQueue<uint8_t> sentAhead;
    size_t framesHeldBack = 0;  // complete frames in pending whose keys did not go out yet
    bool feedingSent = false;   // the frame fed now is one whose keys are out
    // The mouse is taken for frames stamped in [takenFrom, takenUntil) (monotonic ns).
    std::atomic<int64_t> takenFrom = kNever;
    std::atomic<int64_t> takenUntil = kNever;
    bool mouseTaken = false;               // under nodesMutex_: its grab is ours
    bool mouseWanted = false;              // under nodesMutex_: as the GUI thread wants it
    int readerTakes = 0;                   // under nodesMutex_: mode keys not handled yet
    std::atomic<bool> takenWaits = false;  // a change of the grab waits for the buttons
    // Set by the reader thread: the mouse buttons down as far as read (bit 0: BTN_LEFT).
    std::atomic<uint8_t> buttonsRead = 0;
    std::deque<int64_t> seenByOthers;  // stamps of the frames the witness got, oldest first
    // Pump thread: the witness's queue ran over at this stamp, so what the system got of the
    // frames stamped up to it is not known.
    int64_t witnessLostUntil = std::numeric_limits<int64_t>::min();
};

namespace {

constexpr std::pair<uint16_t, uint16_t> kButtonFlags[] = {
    {kRawLeftDown, kRawLeftUp}, {kRawRightDown, kRawRightUp}, {kRawMiddleDown, kRawMiddleUp}};

}  // namespace

void TInputPump::PostMouse(const TRawMouseRecord& record) {
    std::shared_ptr<MouseTarget> target;
    {
        std::lock_guard lock(mouseMutex_);
        target = mouse_;
    }
    // No receiver (the mice stopped while the keys go on): the GUI thread is not woken.
    if (!target->receiver) return;
    gui_.Post([target = std::move(target), record] {
        if (target->active && target->receiver) target->receiver(record);
    });
}

class TInputPump::NodeOutput : public TEvdevTranslator::Output {
public:
    NodeOutput(TInputPump& pump, Node& node) : pump_(pump), node_(node) {}

    void Key(uint16_t code, int32_t value, const TKeyHookEvent& event) override {
        if (node_.feedingSent) {
            // Out already, decided from the route as it was when the frame was read.
            if (event.VirtualKey != 0) node_.forGui.push_back({event, nullptr, code, value != 0});
            return;
        }
        Held key{code, value, nullptr, {}, false};
        // Keys without a virtual key cannot be special: they pass and are not reported.
        if (event.VirtualKey != 0) {
            if (pump_.gate_.Decides(event)) {
                key.ticket = pump_.gate_.NewTicket();
                const TKeyRoutePtr route = pump_.route_.load();
                if (route && value == 1 && event.VirtualKey > 0 && event.VirtualKey < 256) {
                    node_.takeMice |= route->MiceTaken[static_cast<size_t>(event.VirtualKey)];
                }
            }
            node_.forGui.push_back({event, key.ticket, code, value != 0});
        }
        node_.held.push_back(std::move(key));
    }

    void Mouse(const TRawMouseRecord& record) override {
        // Buttons pressed where the system did not see them: the modes pass them on through our
        // pointer, which holds them until their release comes.
        for (const auto& [down, up] : kButtonFlags) {
            if (record.ButtonFlags == down && record.Exclusive) node_.buttonsKept |= down;
            if (record.ButtonFlags != up || !(node_.buttonsKept & down)) continue;
            node_.buttonsKept &= static_cast<uint16_t>(~down);
            // Our pointer holds the button: its release goes there too, also when the half was
            // given back before the release was read and the system had it as well.
            if (!record.Exclusive) {
                TRawMouseRecord kept = record;
                kept.Exclusive = true;
                pump_.PostMouse(kept);
                return;
            }
        }
        pump_.PostMouse(record);
    }

    void ForwardPointer(std::span<const input_event> frame) override {
        // Behind a key that waits for its verdict, the pointer waits too.
        if (node_.held.empty()) {
            pump_.output_.ForwardPointer(frame);
            return;
        }
        if (node_.held.back().pointer.empty()) node_.held.back().frameEnd = true;
        node_.held.push_back({0, 0, nullptr, {frame.begin(), frame.end()}, false});
    }

private:
    TInputPump& pump_;
    Node& node_;
};

TInputPump::TInputPump(IGuiDispatcher& gui, TUinputOutput& output,
                       std::chrono::milliseconds keyTimeout)
    : gui_(gui),
      output_(output),
      gate_(gui, keyTimeout),
      life_(std::make_shared<Life>()),
      mouse_(std::make_shared<MouseTarget>()),
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      answerFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    gate_.SetOnAnswer([fd = answerFd_] { Signal(fd); });
    life_->pump = this;
}

TInputPump::~TInputPump() {
    Stop();
    gate_.SetOnAnswer(nullptr);
    {
        std::lock_guard lock(life_->mutex);
        life_->pump = nullptr;
    }
    {
        std::lock_guard lock(nodesMutex_);
        for (const auto& n : nodes_) Retire(*n, false);
    }
    std::lock_guard lock(mouseMutex_);
    mouse_->active = false;
    if (wakeFd_ >= 0) ::close(wakeFd_);
    if (answerFd_ >= 0) ::close(answerFd_);
}

void TInputPump::SetMouseReceiver(IRawMouseSource::Receiver receiver) {
    // Records already posted for the old receiver are dropped.
    auto target = std::make_shared<MouseTarget>();
    target->receiver = std::move(receiver);
    std::lock_guard lock(mouseMutex_);
    mouse_->active = false;
    mouse_ = std::move(target);
}

void TInputPump::AddNode(std::unique_ptr<TEventReader> reader, TEvdevTranslator::Options options,
                         bool grabWhenReleased) {
    TEvdevTranslator::Options reading = options;
    if (grabWhenReleased) reading.Keys = reading.ForwardPointer = false;
    auto node =
        std::make_unique<Node>(std::move(reader), options, TEvdevTranslator(reading, modifiers_));
    node->grabPending = grabWhenReleased;
    std::lock_guard lock(nodesMutex_);
    nodes_.push_back(std::move(node));
    nodesChanged_ = true;
}

bool TInputPump::SetMouseTaken(int64_t deviceHandle, bool taken) {
    std::lock_guard lock(nodesMutex_);
    for (const auto& n : nodes_) {
        Node& node = *n;
        if (node.options.DeviceHandle != deviceHandle || node.gone || !node.options.Mouse) {
            continue;
        }
        node.mouseWanted = taken;
        return ApplyMouseTaken(node);
    }
    return false;
}

bool TInputPump::ApplyMouseTaken(Node& node) {
    const bool taken = node.mouseWanted || node.readerTakes > 0;
    // A node whose keys are ours is grabbed already and stays so.
    const bool keysTaken = node.options.Keys && !node.grabPending;
    if (node.mouseTaken == taken) {
        node.takenWaits = false;
        return true;
    }
    // A button down went down to the system (or to our pointer, from a mode): its release must
    // reach the same device, so the grab changes once the buttons are up, on the device and as
    // far as read. The device's state changes before the frame that changes it reaches its
    // readers: a release not read yet may still be on its way, and would go where the grab
    // sends it then. A grabbed node's buttons reach our pointer either way.
    // Marked before the buttons are looked at: a release read meanwhile tries again.
    node.takenWaits = true;
    if (!keysTaken && (node.buttonsRead.load() != 0 || node.reader->ButtonsDown())) return true;
    node.takenWaits = false;
    if (taken) {
        if (!keysTaken && !node.reader->SetMouseGrab(true)) return false;
        // Stamped after the grab: what came before it the system has.
        node.takenUntil = kNever;
        node.takenFrom = MonotonicNowNs();
    } else {
        // Stamped before the grab ends: what comes after it the system has.
        node.takenUntil = MonotonicNowNs();
        if (!keysTaken) node.reader->SetMouseGrab(false);
    }
    node.mouseTaken = taken;
    return true;
}

void TInputPump::RetryMouseTaken(Node& node) {
    if (!node.takenWaits) return;
    std::lock_guard lock(nodesMutex_);
    ApplyMouseTaken(node);
}

std::vector<int64_t> TInputPump::TakeMiceForKey(uint8_t mice) {
    std::vector<int64_t> handles;
    {
        std::lock_guard lock(nodesMutex_);
        for (const auto& n : nodes_) {
            Node& node = *n;
            if (node.gone || !node.options.Mouse) continue;
            const int32_t half = node.options.Half;
            if ((mice & kTakeEveryMouse) || ((mice & kTakeLeftMouse) && half == 1) ||
                ((mice & kTakeRightMouse) && half == 2)) {
                ++node.readerTakes;
                ApplyMouseTaken(node);
                handles.push_back(node.options.DeviceHandle);
            }
        }
    }
    return handles;
}

void TInputPump::EndReaderTakes(std::vector<int64_t> handles) {
    if (handles.empty()) return;
    gui_.Post([life = life_, handles = std::move(handles)] {
        std::lock_guard lifeLock(life->mutex);
        if (life->pump == nullptr) return;
        TInputPump& pump = *life->pump;
        std::lock_guard lock(pump.nodesMutex_);
        for (const auto& n : pump.nodes_) {
            if (std::find(handles.begin(), handles.end(), n->options.DeviceHandle) ==
                    handles.end() ||
                n->readerTakes == 0) {
                continue;
            }
            --n->readerTakes;
            if (!n->gone) pump.ApplyMouseTaken(*n);
        }
    });
}

void TInputPump::RemoveNode(int64_t deviceHandle) {
    std::lock_guard lock(nodesMutex_);
    nodesChanged_ = true;
    std::erase_if(nodes_, [&](const auto& n) {
        if (n->options.DeviceHandle != deviceHandle) return false;
        Retire(*n);
        return true;
    });
}

void TInputPump::Retire(Node& node, bool tellGui) {
    // What is decided goes out; keys still waiting for a verdict never went down anywhere.
    Release(node);
    node.held.clear();
    node.forGui.clear();
    // The GUI thread heard these go down (a hold key of a mode, a key it swallowed): it hears
    // them go up, after everything else of the node.
    for (Node::ForGui& key : node.guiDown) {
        if (!tellGui) break;
        key.event.KeyDown = false;
        if (gate_.Decides(key.event)) {
            gate_.Post(key.event, TKeyVerdictGate::UnwaitedTicket());
        } else {
            gate_.Tell(key.event);
        }
    }
    node.guiDown.clear();
    // Buttons a mode passed on to our pointer come up there.
    for (const auto& [down, up] : kButtonFlags) {
        if (!tellGui || !(node.buttonsKept & down)) continue;
        TRawMouseRecord release;
        release.DeviceHandle = node.options.DeviceHandle;
        release.ButtonFlags = up;
        release.Exclusive = true;
        PostMouse(release);
    }
    node.buttonsKept = 0;
    for (uint16_t code = 0; code < KEY_CNT; ++code) {
        if (node.pressed[code]) output_.PassKey(code, 0);
    }
    node.pressed.reset();
    node.translator.ReleaseModifiers();
}

void TInputPump::AddWatch(int fd, std::function<void()> onReady) {
    watches_.push_back({fd, std::move(onReady)});
}

std::vector<int64_t> TInputPump::NodeHandles() const {
    std::lock_guard lock(nodesMutex_);
    std::vector<int64_t> handles;
    for (const auto& n : nodes_) handles.push_back(n->options.DeviceHandle);
    return handles;
}

bool TInputPump::VisitNode(int64_t deviceHandle,
                           const std::function<void(TEventReader&)>& fn) const {
    std::lock_guard lock(nodesMutex_);
    for (const auto& n : nodes_) {
        if (n->options.DeviceHandle == deviceHandle && !n->gone) {
            fn(*n->reader);
            return true;
        }
    }
    return false;
}

void TInputPump::Start() {
    if (thread_.joinable() || wakeFd_ < 0 || answerFd_ < 0) return;
    stopping_ = false;
    gate_.Resume();
    thread_ = std::thread([this] { Run(); });
}

void TInputPump::Stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    gate_.Cancel();
    Signal(wakeFd_);
    thread_.join();
    Drained(wakeFd_);
    Drained(answerFd_);
    // The GUI thread stopping the reader cannot give the verdicts still awaited: with the gate
    // cancelled, those keys pass now, in order.
    std::lock_guard lock(nodesMutex_);
    for (const auto& n : nodes_) Release(*n);
}

void TInputPump::Release(Node& node) {
    keyFrame_.clear();
    bool open = false;  // keys since the last SYN_REPORT in keyFrame_
    const auto endFrame = [&] {
        if (open) keyFrame_.push_back(MakeEvent(EV_SYN, SYN_REPORT, 0));
        open = false;
    };
    const auto writeKeys = [&] {
        endFrame();
        if (!keyFrame_.empty()) output_.PassKeys(keyFrame_);
        keyFrame_.clear();
    };
    while (!node.held.empty()) {
        Held& front = node.held.front();
        if (!front.pointer.empty()) {
            writeKeys();
            output_.ForwardPointer(front.pointer);
            node.held.pop_front();
            continue;
        }
        int32_t verdict = kKeyPass;
        if (front.ticket) {
            const std::optional<int32_t> given = gate_.Verdict(*front.ticket);
            if (!given) break;
            verdict = *given;
        }
        // The release of a key pressed on our keyboard always goes out (its press may have
        // passed on a time-out): swallowed, the key would stay down there and repeat.
        const bool known = front.code < KEY_CNT;
        const bool pressed = known && node.pressed[front.code];
        if (verdict == kKeyPass || (front.value == 0 && pressed)) {
            keyFrame_.push_back(MakeEvent(EV_KEY, front.code, front.value));
            open = true;
            if (known && front.value != 2) node.pressed[front.code] = front.value == 1;
        }
        if (front.frameEnd) endFrame();
        node.held.pop_front();
    }
    writeKeys();
}

void TInputPump::EndFrame(Node& node) {
    if (!node.held.empty() && node.held.back().pointer.empty()) node.held.back().frameEnd = true;
    // A mode key's mice are taken before its frame goes on: the motion after it is the mode's.
    std::vector<int64_t> taken;
    if (node.takeMice != 0) taken = TakeMiceForKey(std::exchange(node.takeMice, 0));
    Release(node);
    // The GUI thread hears of the frame's keys once they are out.
    for (Node::ForGui& key : node.forGui) {
        const auto down = std::find_if(node.guiDown.begin(), node.guiDown.end(),
                                       [&](const Node::ForGui& k) { return k.code == key.code; });
        if (key.down && down == node.guiDown.end()) {
            node.guiDown.push_back({key.event, nullptr, key.code, true});
        } else if (!key.down && down != node.guiDown.end()) {
            node.guiDown.erase(down);
        }
        if (key.ticket) {
            gate_.Post(key.event, std::move(key.ticket));
        } else {
            gate_.Tell(key.event);
        }
    }
    node.forGui.clear();
    // Behind the key on the GUI thread: by then it has said whether its mode keeps them.
    EndReaderTakes(std::move(taken));
}

std::optional<std::chrono::steady_clock::time_point> TInputPump::NextDeadline(
    const std::vector<std::pair<Node*, int>>& nodes) const {
    std::optional<std::chrono::steady_clock::time_point> first;
    for (const auto& [node, fd] : nodes) {
        // Release leaves a node's queue led by the key whose verdict it waits for. A key the
        // handler has no longer times out: its verdict wakes the reader.
        if (node->held.empty() || !node->held.front().ticket) continue;
        if (!node->held.front().ticket->CanTimeOut()) continue;
        const auto deadline = node->held.front().ticket->Deadline;
        if (!first || deadline < *first) first = deadline;
    }
    return first;
}

void TInputPump::Drain(Node& node) {
    NodeOutput out(*this, node);
    input_event event;
    for (;;) {
        switch (node.reader->Next(event)) {
            case TEventReader::Status::Event:
                NoteRead(node, event);
                if (event.type != EV_SYN || event.code != SYN_REPORT) {
                    node.translator.Feed(event, out);
                    break;
                }
                // The frame's keys go out, and to the GUI thread, before the mouse records and
                // pointer events its end brings: a mode key must be decided before the motion
                // pressed with it.
                EndFrame(node);
                node.translator.Feed(event, out);
                RetryMouseTaken(node);
                // At the end of the frame that released the last held key, the node is ours.
                if (node.grabPending && !node.reader->KeysHeld()) {
                    node.grabPending = false;
                    if (!node.reader->Grab()) {
                        node.gone = true;
                        if (OnGrabFailed) OnGrabFailed(node.options.DeviceHandle);
                        return;
                    }
                    node.translator.SetOptions(node.options);
                }
                break;
            case TEventReader::Status::Empty:
                // A frame cut short by the read goes out as far as it came.
                EndFrame(node);
                return;
            case TEventReader::Status::Gone:
                EndFrame(node);
                node.gone = true;
                return;
        }
    }
}

void TInputPump::NoteRead(Node& node, const input_event& event) {
    if (event.type != EV_KEY || event.code < BTN_MOUSE || event.code >= BTN_MOUSE + 8 ||
        event.value == 2) {
        return;
    }
    const auto bit = static_cast<uint8_t>(1u << (event.code - BTN_MOUSE));
    if (event.value != 0) {
        node.buttonsRead |= bit;
    } else {
        node.buttonsRead &= static_cast<uint8_t>(~bit);
    }
}

bool TInputPump::Fill(Node& node) {
    bool any = false;
    input_event event;
    for (;;) {
        switch (node.reader->Next(event)) {
            case TEventReader::Status::Event:
                NoteRead(node, event);
                node.pending.push_back(event);
                if (event.type == EV_SYN && event.code == SYN_REPORT) {
                    const bool sent = SendAhead(node);
                    node.sentAhead.push_back(sent);
                    if (!sent) ++node.framesHeldBack;
                    ++node.pendingFrames;
                }
                any = true;
                break;
            case TEventReader::Status::Empty:
                // After the node: whatever it delivered to the system's readers by now, the
                // witness has too.
                if (node.options.Mouse) ReadWitness(node);
                return any;
            case TEventReader::Status::Gone:
                node.gone = true;
                return any;
        }
    }
}

bool TInputPump::SendAhead(Node& node) {
    // Only a node with nothing but keys, and nothing of it waiting: then what it sends to our
    // keyboard depends on its own queue alone, and the order across nodes that Dispatch keeps
    // matters only to the GUI thread, which still hears of the frame in that order.
    if (!node.options.Keys || node.options.Mouse || node.options.ForwardPointer ||
        node.grabPending || !node.held.empty() || node.framesHeldBack > 0) {
        return false;
    }
    // The frame just completed: back from its SYN_REPORT to the one before.
    size_t begin = node.pending.size() - 1;
    while (begin > 0) {
        const input_event& e = node.pending[begin - 1];
        if (e.type == EV_SYN && e.code == SYN_REPORT) break;
        --begin;
    }
    keyFrame_.clear();
    for (size_t i = begin; i + 1 < node.pending.size(); ++i) {
        const input_event& e = node.pending[i];
        // A dropped frame, or anything else the translator judges: the ordinary way.
        if (e.type == EV_SYN) return false;
        // Buttons of a node without a mouse go nowhere.
        if (e.type != EV_KEY || IsButtonCode(e.code)) continue;
        TKeyHookEvent key;
        key.VirtualKey = EvdevToVk(e.code);
        // Keys without a virtual key cannot be special.
        if (key.VirtualKey != 0 && gate_.Decides(key)) return false;
        keyFrame_.push_back(MakeEvent(EV_KEY, e.code, e.value));
    }
    if (keyFrame_.empty()) return true;
    for (const input_event& e : keyFrame_) {
        if (e.code < KEY_CNT && e.value != 2) node.pressed[e.code] = e.value == 1;
    }
    keyFrame_.push_back(MakeEvent(EV_SYN, SYN_REPORT, 0));
    output_.PassKeys(keyFrame_);
    keyFrame_.clear();
    return true;
}

void TInputPump::ReadWitness(Node& node) {
    const int fd = node.reader->WitnessFd();
    if (fd < 0) return;
    input_event events[64];
    ssize_t n;
    while ((n = ::read(fd, events, sizeof events)) > 0) {
        for (size_t i = 0; i < static_cast<size_t>(n) / sizeof(input_event); ++i) {
            if (events[i].type != EV_SYN) continue;
            if (events[i].code == SYN_REPORT) node.seenByOthers.push_back(StampNs(events[i]));
            // The kernel dropped what the witness had not read yet, and stamps the loss with
            // the newest event.
            if (events[i].code == SYN_DROPPED) {
                node.witnessLostUntil = std::max(node.witnessLostUntil, StampNs(events[i]));
            }
        }
    }
    constexpr size_t kMaxSeen = 4096;
    while (node.seenByOthers.size() > kMaxSeen) node.seenByOthers.pop_front();
}

bool TInputPump::KeptFromTheSystem(Node& node, int64_t stamp) {
    const bool keysTaken = node.options.Keys && !node.grabPending;
    const bool whileTaken = node.takenFrom.load() <= stamp && stamp < node.takenUntil.load();
    if (keysTaken || node.reader->WitnessFd() < 0) return whileTaken;
    // Exact, also for a frame that came while the grab was being taken or given back.
    auto& seen = node.seenByOthers;
    while (!seen.empty() && seen.front() < stamp) seen.pop_front();
    if (!seen.empty() && seen.front() == stamp) {
        seen.pop_front();
        return false;
    }
    // Not among the witness's frames because the witness lost them (the reader was late and
    // the witness's queue ran over, as the reader's own may have): the times of the grab
    // decide, as without a witness. Taken as kept, a frame the system had would go out again.
    if (stamp <= node.witnessLostUntil) return whileTaken;
    return true;
}

void TInputPump::FeedFrame(Node& node) {
    const int64_t stamp = StampNs(node.pending.front());
    if (node.options.Mouse) {
        TEvdevTranslator::Options options = node.options;
        options.Exclusive = KeptFromTheSystem(node, stamp);
        // Taken: the pointer is the mouse modes' now, and what they leave goes out once
        // through the pipeline.
        if (options.Exclusive) options.ForwardPointer = false;
        node.translator.SetOptions(options);
    }
    node.feedingSent = node.sentAhead.front() != 0;
    node.sentAhead.pop_front();
    if (!node.feedingSent) --node.framesHeldBack;
    NodeOutput out(*this, node);
    while (!node.pending.empty()) {
        const input_event event = node.pending.front();
        node.pending.pop_front();
        if (event.type != EV_SYN || event.code != SYN_REPORT) {
            node.translator.Feed(event, out);
            continue;
        }
        --node.pendingFrames;
        // As in Drain: the frame's keys first, then its mouse records and pointer events.
        EndFrame(node);
        node.translator.Feed(event, out);
        break;
    }
    node.feedingSent = false;
    RetryMouseTaken(node);
}

void TInputPump::Dispatch(const std::vector<std::pair<Node*, int>>& nodes) {
    for (;;) {
        // The oldest complete frame of all nodes; on equal stamps the earlier node.
        Node* next = nullptr;
        int64_t oldest = kNever;
        for (const auto& [node, fd] : nodes) {
            if (node->grabPending || node->pendingFrames == 0) continue;
            const int64_t stamp = StampNs(node->pending.front());
            if (next == nullptr || stamp < oldest) {
                next = node;
                oldest = stamp;
            }
        }
        if (next == nullptr) return;
        FeedFrame(*next);
    }
}

void TInputPump::ReadAll(int epoll, const std::vector<std::pair<Node*, int>>& nodes,
                         const std::vector<uint32_t>& ready) {
    // The nodes that woke us first: their keys go out as they are read.
    for (size_t i = 0; i < nodes.size(); ++i) {
        Node& node = *nodes[i].first;
        if (ready[i] != 0 && !node.gone && !node.grabPending) Fill(node);
    }
    // Then until no node has anything new: a descriptor stays readable while its queue is not
    // empty, so epoll tells which nodes got something since they were read without a read of
    // each. When it tells of none, every event stamped before that is read.
    epoll_event events[16];
    for (int pass = 1; pass < kMaxReadPasses; ++pass) {
        const int count = ::epoll_wait(epoll, events, std::size(events), 0);
        // A full answer may have left nodes out: ask again.
        bool any = count == static_cast<int>(std::size(events));
        for (int e = 0; e < count; ++e) {
            // The other descriptors stay readable for the next wait.
            const uint64_t tag = events[e].data.u64;
            for (const auto& [node, fd] : nodes) {
                if (reinterpret_cast<uintptr_t>(node) != tag) continue;
                if (!node->gone && !node->grabPending && Fill(*node)) any = true;
            }
        }
        if (!any) return;
    }
}

void TInputPump::Run() {
    // epoll rather than poll: a wake-up hands over what is ready without asking every
    // descriptor again, which is most of the cost of a key on a slow machine.
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll < 0) return;
    // The fixed descriptors carry their index (wake, answer, then the watches); nodes their
    // address.
    const auto add = [epoll](int fd, uint64_t tag) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = tag;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
    };
    add(wakeFd_, 0);
    add(answerFd_, 1);
    for (size_t i = 0; i < watches_.size(); ++i) add(watches_[i].fd, 2 + i);
    std::vector<std::pair<Node*, int>> registered;
    std::vector<std::pair<Node*, int>> polled;
    bool first = true;
    std::vector<uint32_t> nodeReady;
    std::vector<bool> watchReady(watches_.size());
    epoll_event events[16];
    while (!stopping_) {
        bool changed = first;
        first = false;
        {
            std::lock_guard lock(nodesMutex_);
            changed = changed || nodesChanged_;
            nodesChanged_ = false;
            if (changed) {
                polled.clear();
                for (const auto& n : nodes_) polled.emplace_back(n.get(), n->reader->Fd());
            }
        }
        if (changed) {
            // A node gone may have left its descriptor number, and even its address, to a new
            // one: every registration is made again.
            for (const auto& [node, fd] : registered) {
                ::epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
            }
            for (const auto& [node, fd] : polled) add(fd, reinterpret_cast<uintptr_t>(node));
            registered = polled;
        }
        int timeout = -1;
        if (const auto deadline = NextDeadline(polled)) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                *deadline - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::max<int64_t>(0, left.count()));
        }
        const int count = ::epoll_wait(epoll, events, std::size(events), timeout);
        if (count < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (stopping_) break;
        nodeReady.assign(polled.size(), 0);
        std::fill(watchReady.begin(), watchReady.end(), false);
        for (int i = 0; i < count; ++i) {
            const uint64_t tag = events[i].data.u64;
            if (tag == 1) {
                Drained(answerFd_);
            } else if (tag >= 2 && tag < 2 + watches_.size()) {
                watchReady[tag - 2] = true;
            } else if (tag >= 2) {
                for (size_t n = 0; n < polled.size(); ++n) {
                    if (reinterpret_cast<uintptr_t>(polled[n].first) == tag) {
                        nodeReady[n] = events[i].events;
                    }
                }
            }
        }
        // Verdicts and time-outs first: what waited goes out before what was read after it.
        for (const auto& [node, fd] : polled) Release(*node);
        bool anyReady = false;
        for (size_t i = 0; i < polled.size(); ++i) {
            if (nodeReady[i] == 0) continue;
            anyReady = true;
            // A node whose grab waits for its keys is handled as it comes: whether its keys
            // are held is known only as far as read.
            if (polled[i].first->grabPending) Drain(*polled[i].first);
        }
        if (anyReady) ReadAll(epoll, polled, nodeReady);
        // What a node sent before it went away still counts.
        Dispatch(polled);
        bool gone = false;
        for (size_t i = 0; i < polled.size(); ++i) {
            const uint32_t ready = nodeReady[i];
            Node& node = *polled[i].first;
            if ((ready & (EPOLLHUP | EPOLLERR)) && !(ready & EPOLLIN)) node.gone = true;
            gone = gone || node.gone;
        }
        if (gone) {
            std::lock_guard lock(nodesMutex_);
            std::erase_if(nodes_, [this](const auto& n) {
                if (n->gone) Retire(*n);
                return n->gone.load();
            });
            nodesChanged_ = true;
        }
        // Watches last: hot-plug may add or remove nodes.
        for (size_t i = 0; i < watches_.size(); ++i) {
            if (watchReady[i]) watches_[i].onReady();
        }
    }
    ::close(epoll);
}

}  // namespace tandemic
