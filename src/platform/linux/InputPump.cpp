#include "InputPump.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <deque>
#include <limits>

namespace tandemic {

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

namespace {

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
// Reading every node again until a pass finds nothing new: then every event stamped before
// that pass is read. A flood stops the passes here.
constexpr int kMaxReadPasses = 8;

int64_t StampNs(const input_event& event) {
    return static_cast<int64_t>(event.input_event_sec) * 1000000000 +
           static_cast<int64_t>(event.input_event_usec) * 1000;
}

int64_t MonotonicNowNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

struct TInputPump::Node {
    Node(std::unique_ptr<TEventReader> r, TEvdevTranslator::Options o, TEvdevTranslator t)
        : reader(std::move(r)), options(o), translator(std::move(t)) {}

    std::unique_ptr<TEventReader> reader;
    TEvdevTranslator::Options options;
    TEvdevTranslator translator;
    std::atomic<bool> grabPending = false;
    bool gone = false;
    std::bitset<KEY_CNT> pressed;     // keys this node holds down on our keyboard
    std::deque<input_event> pending;  // read, not yet handled
    size_t pendingFrames = 0;         // complete frames in pending
    // The mouse is taken for frames stamped in [takenFrom, takenUntil) (monotonic ns).
    std::atomic<int64_t> takenFrom = kNever;
    std::atomic<int64_t> takenUntil = kNever;
    bool mouseTaken = false;           // under nodesMutex_
    std::deque<int64_t> seenByOthers;  // stamps of the frames the witness got, oldest first
};

class TInputPump::NodeOutput : public TEvdevTranslator::Output {
public:
    NodeOutput(TInputPump& pump, Node& node) : pump_(pump), node_(node) {}

    void Key(uint16_t code, int32_t value, const TKeyHookEvent& event) override {
        // Keys without a virtual key cannot be special: they pass without asking.
        const bool pass = event.VirtualKey == 0 || pump_.gate_.Ask(event) == kKeyPass;
        // The release of a key pressed on our keyboard always goes out (its press may have
        // passed on a time-out): swallowed, the key would stay down there and repeat.
        const bool pressed = code < KEY_CNT && node_.pressed[code];
        if (!pass && !(value == 0 && pressed)) return;
        pump_.output_.PassKey(code, value);
        if (code < KEY_CNT && value != 2) node_.pressed[code] = value == 1;
    }

    void Mouse(const TRawMouseRecord& record) override {
        std::shared_ptr<MouseTarget> target;
        {
            std::lock_guard lock(pump_.mouseMutex_);
            target = pump_.mouse_;
        }
        pump_.gui_.Post([target = std::move(target), record] {
            if (target->active && target->receiver) target->receiver(record);
        });
    }

    void ForwardPointer(std::span<const input_event> frame) override {
        pump_.output_.ForwardPointer(frame);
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
      mouse_(std::make_shared<MouseTarget>()),
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TInputPump::~TInputPump() {
    Stop();
    {
        std::lock_guard lock(nodesMutex_);
        for (const auto& n : nodes_) Retire(*n);
    }
    std::lock_guard lock(mouseMutex_);
    mouse_->active = false;
    if (wakeFd_ >= 0) ::close(wakeFd_);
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
}

bool TInputPump::SetMouseTaken(int64_t deviceHandle, bool taken) {
    std::lock_guard lock(nodesMutex_);
    for (const auto& n : nodes_) {
        Node& node = *n;
        if (node.options.DeviceHandle != deviceHandle || node.gone || !node.options.Mouse) {
            continue;
        }
        if (node.mouseTaken == taken) return true;
        // A node whose keys are ours is grabbed already and stays so.
        const bool keysTaken = node.options.Keys && !node.grabPending;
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
    return false;
}

void TInputPump::RemoveNode(int64_t deviceHandle) {
    std::lock_guard lock(nodesMutex_);
    std::erase_if(nodes_, [&](const auto& n) {
        if (n->options.DeviceHandle != deviceHandle) return false;
        Retire(*n);
        return true;
    });
}

void TInputPump::Retire(Node& node) {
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
    if (thread_.joinable() || wakeFd_ < 0) return;
    stopping_ = false;
    gate_.Resume();
    thread_ = std::thread([this] { Run(); });
}

void TInputPump::Stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    gate_.Cancel();
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
    uint64_t drained;
    [[maybe_unused]] const ssize_t m = ::read(wakeFd_, &drained, sizeof drained);
}

void TInputPump::Drain(Node& node) {
    NodeOutput out(*this, node);
    input_event event;
    for (;;) {
        switch (node.reader->Next(event)) {
            case TEventReader::Status::Event:
                node.translator.Feed(event, out);
                // At the end of the frame that released the last held key, the node is ours.
                if (node.grabPending && event.type == EV_SYN && event.code == SYN_REPORT &&
                    !node.reader->KeysHeld()) {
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
                return;
            case TEventReader::Status::Gone:
                node.gone = true;
                return;
        }
    }
}

bool TInputPump::Fill(Node& node) {
    bool any = false;
    input_event event;
    for (;;) {
        switch (node.reader->Next(event)) {
            case TEventReader::Status::Event:
                node.pending.push_back(event);
                if (event.type == EV_SYN && event.code == SYN_REPORT) ++node.pendingFrames;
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

void TInputPump::ReadWitness(Node& node) {
    const int fd = node.reader->WitnessFd();
    if (fd < 0) return;
    input_event events[64];
    ssize_t n;
    while ((n = ::read(fd, events, sizeof events)) > 0) {
        for (size_t i = 0; i < static_cast<size_t>(n) / sizeof(input_event); ++i) {
            if (events[i].type == EV_SYN && events[i].code == SYN_REPORT) {
                node.seenByOthers.push_back(StampNs(events[i]));
            }
        }
    }
    constexpr size_t kMaxSeen = 4096;
    while (node.seenByOthers.size() > kMaxSeen) node.seenByOthers.pop_front();
}

bool TInputPump::KeptFromTheSystem(Node& node, int64_t stamp) {
    const bool keysTaken = node.options.Keys && !node.grabPending;
    if (keysTaken || node.reader->WitnessFd() < 0) {
        return node.takenFrom.load() <= stamp && stamp < node.takenUntil.load();
    }
    // Exact, also for a frame that came while the grab was being taken or given back.
    auto& seen = node.seenByOthers;
    while (!seen.empty() && seen.front() < stamp) seen.pop_front();
    if (!seen.empty() && seen.front() == stamp) {
        seen.pop_front();
        return false;
    }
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
    NodeOutput out(*this, node);
    while (!node.pending.empty()) {
        const input_event event = node.pending.front();
        node.pending.pop_front();
        node.translator.Feed(event, out);
        if (event.type == EV_SYN && event.code == SYN_REPORT) {
            --node.pendingFrames;
            return;
        }
    }
}

void TInputPump::Dispatch(const std::vector<Node*>& nodes) {
    for (;;) {
        // The oldest complete frame of all nodes; on equal stamps the earlier node.
        Node* next = nullptr;
        int64_t oldest = kNever;
        for (Node* node : nodes) {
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

void TInputPump::Run() {
    std::vector<pollfd> fds;
    std::vector<Node*> polled;
    while (!stopping_) {
        fds.clear();
        polled.clear();
        fds.push_back({wakeFd_, POLLIN, 0});
        for (const Watch& w : watches_) fds.push_back({w.fd, POLLIN, 0});
        {
            std::lock_guard lock(nodesMutex_);
            for (const auto& n : nodes_) {
                fds.push_back({n->reader->Fd(), POLLIN, 0});
                polled.push_back(n.get());
            }
        }
        const size_t first = fds.size() - polled.size();
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (stopping_) return;
        for (size_t i = 0; i < polled.size(); ++i) {
            // A node whose grab waits for its keys is handled as it comes: whether its keys
            // are held is known only as far as read.
            if (fds[first + i].revents != 0 && polled[i]->grabPending) Drain(*polled[i]);
        }
        for (int pass = 0; pass < kMaxReadPasses; ++pass) {
            bool any = false;
            for (Node* node : polled) {
                if (!node->gone && !node->grabPending && Fill(*node)) any = true;
            }
            if (!any) break;
        }
        // What a node sent before it went away still counts.
        Dispatch(polled);
        bool gone = false;
        for (size_t i = 0; i < polled.size(); ++i) {
            const short ready = fds[first + i].revents;
            if ((ready & (POLLHUP | POLLERR | POLLNVAL)) && !(ready & POLLIN)) {
                polled[i]->gone = true;
            }
            gone = gone || polled[i]->gone;
        }
        if (gone) {
            std::lock_guard lock(nodesMutex_);
            std::erase_if(nodes_, [this](const auto& n) {
                if (n->gone) Retire(*n);
                return n->gone;
            });
        }
        // Watches last: hot-plug may add or remove nodes.
        for (size_t i = 0; i < watches_.size(); ++i) {
            if (fds[1 + i].revents != 0) watches_[i].onReady();
        }
    }
}

}  // namespace tandemic
