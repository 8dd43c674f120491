#pragma once

#include <linux/input.h>

#include <atomic>
#include <bitset>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "EvdevTranslator.h"
#include "IGuiDispatcher.h"
#include "IRawMouseSource.h"
#include "KeyVerdictGate.h"
#include "UinputOutput.h"

namespace tandemic {

// Reads the events of one input node.
class TEventReader {
public:
    enum class Status { Event, Empty, Gone };

    virtual ~TEventReader() = default;
    virtual int Fd() const = 0;
    virtual Status Next(input_event& event) = 0;
    // True while a key or button of the device is held down, as far as read.
    virtual bool KeysHeld() const { return false; }
    // Takes the device for this reader alone; false when it cannot.
    virtual bool Grab() { return true; }
    // Takes the device (true) or gives it back (false) for its mouse; false when it cannot.
    virtual bool SetMouseGrab(bool) { return true; }
    // True while a mouse button of the device is down now (the device's state, not as far as
    // read). Any thread; must not take anything from what Next has still to read.
    virtual bool ButtonsDown() const { return false; }
    // A second descriptor on the device that never grabs it, stamped on the same clock: it
    // gets exactly what the system's readers get, so a frame missing there was kept from the
    // system. -1 when there is none (the time the mouse was taken decides then).
    virtual int WitnessFd() const { return -1; }
};

// Reads raw input_event records from a descriptor (a pipe in tests). Owns the descriptor.
class TFdEventReader : public TEventReader {
public:
    explicit TFdEventReader(int fd) : fd_(fd) {}
    ~TFdEventReader() override;
    int Fd() const override { return fd_; }
    Status Next(input_event& event) override;

private:
    int fd_;
    std::vector<input_event> buffer_;
    size_t next_ = 0;
};

// The reader thread: waits on the halves' nodes and writes what passes to our own devices, each
// frame of a node in one write. A key the route leaves to the GUI thread is handed over there,
// and it and everything after it from the same node wait for its verdict (at most the time-out,
// unless the handler got the key in time and is deciding it);
// every other key goes out at once and the GUI thread is told of it. Mouse records are posted
// to the GUI thread without waiting. The reader itself never waits for the GUI thread. The
// frames of all nodes are handled in the order of their time stamps, so a half's keys and mouse
// records reach the GUI thread in the order they happened; the keys of a node that has nothing
// but keys go out to our keyboard as soon as their frame is read, as what goes out of such a
// node depends on its own events alone.
class TInputPump {
public:
    TInputPump(IGuiDispatcher& gui, TUinputOutput& output,
               std::chrono::milliseconds keyTimeout = kKeyVerdictTimeout);
    ~TInputPump();
    TInputPump(const TInputPump&) = delete;
    TInputPump& operator=(const TInputPump&) = delete;

    // Call on the GUI thread.
    void SetKeyHandler(TKeyHookFunc decide, TKeySeenFunc told = nullptr) {
        gate_.SetHandler(std::move(decide), std::move(told));
    }
    // Any thread.
    void SetKeyRoute(TKeyRoutePtr route) {
        route_.store(route);
        gate_.SetRoute(std::move(route));
    }
    int64_t TakeUntoldKeyCount() { return gate_.TakeUntoldCount(); }
    void SetMouseReceiver(IRawMouseSource::Receiver receiver);

    // A node to read. Before Start, after Stop, or on the pump thread (from the watch).
    // grabWhenReleased: the node is to be grabbed but keys are held on it now; the system saw
    // them go down, so it must see them go up. Until all are released the node is only read
    // (for its mouse), then it is grabbed and its keys and pointer are ours.
    void AddNode(std::unique_ptr<TEventReader> reader, TEvdevTranslator::Options options,
                 bool grabWhenReleased = false);
    // Takes a mouse node's pointer from the system (grabbing the node unless its keys are
    // taken already), or gives it back. Records of frames stamped while it is taken arrive
    // Exclusive and its pointer events are not passed on; the stamps decide, so a frame read
    // late still counts as what it was when the system got it or not. A button held down
    // went down to one device and must come up there: while one is held, the change waits
    // for its release. The reader also takes mice by itself at the press of a key the route
    // marks (TKeyRoute::MiceTaken), until the GUI thread has handled that key. False when the
    // node cannot be taken. Any thread.
    bool SetMouseTaken(int64_t deviceHandle, bool taken);
    // Drops the node with this device handle (closing it). Keys it pressed on our keyboard
    // are released there, and the GUI thread hears the release of every key it was told of
    // as down.
    void RemoveNode(int64_t deviceHandle);
    // Called on the pump thread when a grab that waited for released keys fails; the node is
    // then dropped. Set before Start.
    std::function<void(int64_t deviceHandle)> OnGrabFailed;
    // A further descriptor whose readiness runs the callback on the pump thread (hot-plug,
    // the LEDs the system sets on our keyboard). Before Start or after Stop.
    void AddWatch(int fd, std::function<void()> onReady);

    void Start();
    void Stop();
    bool Running() const { return thread_.joinable(); }

    // Handles of the nodes read; safe from any thread.
    std::vector<int64_t> NodeHandles() const;
    // Runs fn with the reader of a node while it cannot go away; false when there is none.
    bool VisitNode(int64_t deviceHandle, const std::function<void(TEventReader&)>& fn) const;

private:
    struct Node;
    struct Held;
    class NodeOutput;
    void Run();
    void Drain(Node& node);
    // Writes what leads the node's queue and is decided; the rest waits for its verdicts.
    void Release(Node& node);
    // After a frame of the node: what can go out, then the frame's keys to the GUI thread.
    void EndFrame(Node& node);
    // When the first verdict still awaited runs out; none when nothing waits.
    std::optional<std::chrono::steady_clock::time_point> NextDeadline(
        const std::vector<std::pair<Node*, int>>& nodes) const;
    bool Fill(Node& node);
    // Keeps the node's buttons as far as read.
    static void NoteRead(Node& node, const input_event& event);
    // Reads the ready nodes, then every node that got something meanwhile, until none has.
    void ReadAll(int epoll, const std::vector<std::pair<Node*, int>>& nodes,
                 const std::vector<uint32_t>& ready);
    // Writes the keys of the frame that Fill just completed, if they can go out before the
    // frame is dispatched; true when they did (or there were none).
    bool SendAhead(Node& node);
    static void ReadWitness(Node& node);
    static bool KeptFromTheSystem(Node& node, int64_t stamp);
    void Dispatch(const std::vector<std::pair<Node*, int>>& nodes);
    void FeedFrame(Node& node);
    void Retire(Node& node, bool tellGui = true);
    // Hands a mouse record to the GUI thread's receiver.
    void PostMouse(const TRawMouseRecord& record);
    // Under nodesMutex_: grabs or frees the node's mouse as wanted, unless a button waits.
    bool ApplyMouseTaken(Node& node);
    // After a frame of a mouse node: a change that waited for the buttons, now they are up.
    void RetryMouseTaken(Node& node);
    // Pump thread: takes the mice a mode key's press names until the GUI thread has handled
    // the key; their handles.
    std::vector<int64_t> TakeMiceForKey(uint8_t mice);
    // Posted behind the key: the GUI thread's word on those mice holds from then on.
    void EndReaderTakes(std::vector<int64_t> handles);

    IGuiDispatcher& gui_;
    TUinputOutput& output_;
    TKeyVerdictGate gate_;
    std::atomic<TKeyRoutePtr> route_;
    // Work posted to the GUI thread reaches the pump through this, while the pump lives.
    struct Life {
        std::mutex mutex;
        TInputPump* pump = nullptr;
    };
    std::shared_ptr<Life> life_;
    TModifierState modifiers_;
    struct MouseTarget {
        bool active = true;
        IRawMouseSource::Receiver receiver;
    };
    std::mutex mouseMutex_;
    std::shared_ptr<MouseTarget> mouse_;
    mutable std::mutex nodesMutex_;
    std::vector<std::unique_ptr<Node>> nodes_;
    bool nodesChanged_ = false;  // under nodesMutex_: the reader must watch other nodes
    struct Watch {
        int fd;
        std::function<void()> onReady;
    };
    std::vector<Watch> watches_;
    int wakeFd_ = -1;
    int answerFd_ = -1;                  // a verdict came
    std::vector<input_event> keyFrame_;  // pump thread: the key events of one write
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace tandemic
