#include "InputPump.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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
    std::unique_ptr<TEventReader> reader;
    TEvdevTranslator::Options options;
    TEvdevTranslator translator;
    bool grabPending = false;
    bool gone = false;
    std::bitset<KEY_CNT> pressed;  // keys this node holds down on our keyboard
    // Pump thread only: what waits to go out, oldest first, and what the GUI thread is to be
    // handed after the frame read now (in reading order).
    std::deque<Held> held;
    struct ForGui {
        TKeyHookEvent event;
        std::shared_ptr<TKeyVerdictGate::TTicket> ticket;  // none: told only
    };
    std::vector<ForGui> forGui;
};

class TInputPump::NodeOutput : public TEvdevTranslator::Output {
public:
    NodeOutput(TInputPump& pump, Node& node) : pump_(pump), node_(node) {}

    void Key(uint16_t code, int32_t value, const TKeyHookEvent& event) override {
        Held key{code, value, nullptr, {}, false};
        // Keys without a virtual key cannot be special: they pass and are not reported.
        if (event.VirtualKey != 0) {
            if (pump_.gate_.Decides(event)) key.ticket = pump_.gate_.NewTicket();
            node_.forGui.push_back({event, key.ticket});
        }
        node_.held.push_back(std::move(key));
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
      mouse_(std::make_shared<MouseTarget>()),
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      answerFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    gate_.SetOnAnswer([fd = answerFd_] { Signal(fd); });
}

TInputPump::~TInputPump() {
    Stop();
    gate_.SetOnAnswer(nullptr);
    {
        std::lock_guard lock(nodesMutex_);
        for (const auto& n : nodes_) Retire(*n);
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
    auto node = std::unique_ptr<Node>(new Node{std::move(reader),
                                               options,
                                               TEvdevTranslator(reading, modifiers_),
                                               grabWhenReleased,
                                               false,
                                               {},
                                               {},
                                               {}});
    std::lock_guard lock(nodesMutex_);
    nodes_.push_back(std::move(node));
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
    // What is decided goes out; keys still waiting for a verdict never went down anywhere.
    Release(node);
    node.held.clear();
    node.forGui.clear();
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
    Release(node);
    // The GUI thread hears of the frame's keys once they are out.
    for (Node::ForGui& key : node.forGui) {
        if (key.ticket) {
            gate_.Post(key.event, std::move(key.ticket));
        } else {
            gate_.Tell(key.event);
        }
    }
    node.forGui.clear();
}

std::optional<std::chrono::steady_clock::time_point> TInputPump::NextDeadline(
    const std::vector<Node*>& nodes) const {
    std::optional<std::chrono::steady_clock::time_point> first;
    for (const Node* node : nodes) {
        // Release leaves a node's queue led by the key whose verdict it waits for.
        if (node->held.empty() || !node->held.front().ticket) continue;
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
                node.translator.Feed(event, out);
                if (event.type != EV_SYN || event.code != SYN_REPORT) break;
                EndFrame(node);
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

void TInputPump::Run() {
    std::vector<pollfd> fds;
    std::vector<Node*> polled;
    while (!stopping_) {
        fds.clear();
        polled.clear();
        fds.push_back({wakeFd_, POLLIN, 0});
        fds.push_back({answerFd_, POLLIN, 0});
        for (const Watch& w : watches_) fds.push_back({w.fd, POLLIN, 0});
        {
            std::lock_guard lock(nodesMutex_);
            for (const auto& n : nodes_) {
                fds.push_back({n->reader->Fd(), POLLIN, 0});
                polled.push_back(n.get());
            }
        }
        const size_t first = fds.size() - polled.size();
        int timeout = -1;
        if (const auto deadline = NextDeadline(polled)) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                *deadline - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::max<int64_t>(0, left.count()));
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (stopping_) return;
        if (fds[1].revents != 0) Drained(answerFd_);
        // Verdicts and time-outs first: what waited goes out before what was read after it.
        for (Node* node : polled) Release(*node);
        bool gone = false;
        for (size_t i = 0; i < polled.size(); ++i) {
            const short ready = fds[first + i].revents;
            if (ready == 0) continue;
            Drain(*polled[i]);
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
            if (fds[2 + i].revents != 0) watches_[i].onReady();
        }
    }
}

}  // namespace tandemic
