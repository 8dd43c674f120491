#include "LinuxInputBackend.h"

#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <libudev.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "DeviceAccess.h"
#include "EvdevNodeReader.h"
#include "EvdevTranslator.h"
#include "InputPump.h"
#include "UinputOutput.h"

namespace tandemic {

namespace {

constexpr const char* kVendor = "10c4";
constexpr const char* kProduct = "8d33";

std::string ErrorText(int error) { return std::strerror(error < 0 ? -error : error); }

// The keys and buttons down on the device, as libevdev last knew its state.
std::bitset<KEY_CNT> KeysDown(const libevdev* dev) {
    std::bitset<KEY_CNT> down;
    for (unsigned code = 0; code < KEY_CNT; ++code) {
        down[code] = libevdev_get_event_value(dev, EV_KEY, code) != 0;
    }
    return down;
}

// An input node opened through libevdev, which also grabs it; read by TEvdevNodeReader.
class TLibevdevReader : public TEvdevNodeReader {
public:
    // libevdev read the device's state when it opened the node. state: a descriptor on the
    // node that is never read, for asking the buttons (-1 for a node without a mouse).
    TLibevdevReader(int fd, libevdev* dev, int witness, int state)
        : TEvdevNodeReader(fd, KeysDown(dev), witness), dev_(dev), state_(state) {}
    ~TLibevdevReader() override {
        libevdev_free(dev_);
        if (state_ >= 0) ::close(state_);
    }

    bool Grab() override { return libevdev_grab(dev_, LIBEVDEV_GRAB) == 0; }

    // Straight on the descriptor: called from the GUI thread while the reader thread reads.
    bool SetMouseGrab(bool on) override { return ::ioctl(Fd(), EVIOCGRAB, on ? 1 : 0) == 0 || !on; }

    // Asked of the device: the kernel's state is what the system's readers follow. Never on
    // the descriptor we read: the kernel drops the key events still queued on the descriptor
    // it is asked on, so a release read next would be lost.
    bool ButtonsDown() const override {
        constexpr size_t kBits = 8 * sizeof(unsigned long);
        unsigned long bits[(KEY_CNT + kBits - 1) / kBits] = {};
        if (state_ < 0 || ::ioctl(state_, EVIOCGKEY(sizeof bits), bits) < 0) return false;
        for (unsigned code = BTN_LEFT; code <= BTN_TASK; ++code) {
            if ((bits[code / kBits] >> (code % kBits)) & 1) return true;
        }
        return false;
    }

    bool NumLockOn() const {
        unsigned long leds[(LED_CNT + 8 * sizeof(long) - 1) / (8 * sizeof(long))] = {};
        if (::ioctl(Fd(), EVIOCGLED(sizeof leds), leds) < 0) return false;
        return leds[LED_NUML / (8 * sizeof(long))] & (1ul << (LED_NUML % (8 * sizeof(long))));
    }

private:
    libevdev* dev_;
    int state_;
};

// A reader of the node beside ours that sees what the system's readers see (see
// TEventReader::WitnessFd); -1 when it cannot be opened.
int OpenWitness(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    int clock = CLOCK_MONOTONIC;
    if (::ioctl(fd, EVIOCSCLOCKID, &clock) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct TUdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
};
template <typename T>
using TUdevPtr = std::unique_ptr<T, TUdevDeleter>;

// A uinput device of ours: the writer's descriptor stays open as long as the device lives.
struct TUinputDevice {
    libevdev_uinput* uidev = nullptr;
    int fd = -1;
    ~TUinputDevice() {
        if (uidev) libevdev_uinput_destroy(uidev);
        if (fd >= 0) ::close(fd);
    }
};

bool IsHalf(udev_device* device) {
    udev_device* input = udev_device_get_parent_with_subsystem_devtype(device, "input", nullptr);
    if (input == nullptr) return false;
    const char* vendor = udev_device_get_sysattr_value(input, "id/vendor");
    const char* product = udev_device_get_sysattr_value(input, "id/product");
    return vendor && product && std::strcmp(vendor, kVendor) == 0 &&
           std::strcmp(product, kProduct) == 0;
}

bool Property(udev_device* device, const char* name) {
    const char* value = udev_device_get_property_value(device, name);
    return value && std::strcmp(value, "1") == 0;
}

}  // namespace

class TLinuxInputBackend::Impl {
public:
    Impl(IGuiDispatcher& gui, Log log, std::string uinputPath)
        : gui_(gui),
          log_(std::move(log)),
          uinputPath_(std::move(uinputPath)),
          output_(TEventWriter(), TEventWriter()),
          pump_(gui, output_),
          keys_(*this),
          mice_(*this) {
        pump_.OnGrabFailed = [this](int64_t handle) {
            std::string name;
            {
                std::lock_guard lock(nodesMutex_);
                if (const auto it = names_.find(handle); it != names_.end()) name = it->second;
            }
            Problem("Cannot take the keys of " + name + ".");
        };
    }

    ~Impl() {
        pump_.Stop();
        std::lock_guard lock(nodesMutex_);
        for (const auto& [path, node] : nodes_) pump_.RemoveNode(node.handle);
        nodes_.clear();
    }

    class KeySource : public IKeySource {
    public:
        explicit KeySource(Impl& impl) : impl_(impl) {}
        using IKeySource::Start;
        bool Start(TKeyHookFunc decide, TKeySeenFunc told) override {
            return impl_.StartKeys(std::move(decide), std::move(told));
        }
        void SetRoute(TKeyRoutePtr route) override { impl_.pump_.SetKeyRoute(std::move(route)); }
        int64_t TakeUntoldCount() override { return impl_.pump_.TakeUntoldKeyCount(); }
        void Stop() override { impl_.StopKeys(); }
        bool Started() const override { return impl_.wantKeys_; }
        std::optional<bool> NumLockOn() const override { return impl_.NumLockOn(); }

    private:
        Impl& impl_;
    };

    class MouseSource : public IRawMouseSource {
    public:
        explicit MouseSource(Impl& impl) : impl_(impl) {}
        bool Start(Receiver receiver) override { return impl_.StartMice(std::move(receiver)); }
        void Stop() override { impl_.StopMice(); }
        std::string DeviceName(int64_t handle) const override {
            std::lock_guard lock(impl_.nodesMutex_);
            const auto it = impl_.names_.find(handle);
            return it == impl_.names_.end() ? std::string() : it->second;
        }
        void SetExclusive(TakeMice take) override { impl_.SetExclusive(std::move(take)); }

    private:
        Impl& impl_;
    };

    KeySource& Keys() { return keys_; }
    MouseSource& Mice() { return mice_; }
    IInputSink& Sink() {
        EnsureUinput();
        return output_;
    }

private:
    struct Node {
        int64_t handle = 0;
        bool grabbed = false;
        bool mouse = false;  // its mouse is read
    };

    // Takes the mice the modes want and gives back the others; nodes attached later ask too.
    void SetExclusive(IRawMouseSource::TakeMice take) {
        std::lock_guard lock(nodesMutex_);
        take_ = std::move(take);
        for (const auto& [path, node] : nodes_) {
            if (node.mouse) TakeMouse(path, node.handle);
        }
    }

    // Under nodesMutex_.
    void TakeMouse(const std::string& path, int64_t handle) {
        const auto name = names_.find(handle);
        const bool take =
            take_ && take_(handle, name == names_.end() ? std::string() : name->second);
        if (!pump_.SetMouseTaken(handle, take) && take) {
            Log("Cannot take the mouse of " + path + " for a mouse mode");
        }
    }

    // The log belongs to the GUI thread; hot-plug reports from the reader thread.
    void Log(const std::string& line) const {
        if (!log_) return;
        if (gui_.OnGuiThread()) {
            log_(line);
        } else {
            gui_.Post([log = log_, line] { log(line); });
        }
    }

    // A device the hook needs cannot be used: the log, standard error (each line once) and, once
    // per run, the notice. Safe on any thread.
    void Problem(const std::string& line) {
        Log(line);
        TLinuxInputBackend::Log notice;
        {
            std::lock_guard lock(problemMutex_);
            if (!problemLines_.insert(line).second) return;
            WriteFailureToStandardError(line);
            if (noticeGiven_) return;
            noticeGiven_ = true;
            if (!notice_) {
                pendingNotice_ = line;
                return;
            }
            notice = notice_;
        }
        Tell(notice, line);
    }

    // Later on the GUI thread: the notice may come while its receiver is still being built.
    void Tell(const TLinuxInputBackend::Log& notice, const std::string& line) const {
        gui_.Post([notice, text = NoticeText(line)] { notice(text); });
    }

    static std::string NoticeText(const std::string& line) {
        return "Special keys, macros and mouse modes are off. " + line;
    }

public:
    void SetNotice(TLinuxInputBackend::Log notice) {
        std::string pending;
        {
            std::lock_guard lock(problemMutex_);
            notice_ = notice;
            pending.swap(pendingNotice_);
        }
        if (notice && !pending.empty()) Tell(notice, pending);
    }

private:
    bool EnsureUinput() {
        std::lock_guard lock(uinputMutex_);
        if (keyboard_.uidev && pointer_.uidev) return true;
        if (uinputFailed_) return false;
        std::string error;
        // A device made by an earlier try stays; only the missing one is made again.
        const bool made = (keyboard_.uidev || CreateUinput(keyboard_, true, error)) &&
                          (pointer_.uidev || CreateUinput(pointer_, false, error));
        if (!made) {
            Problem(error);
            uinputFailed_ = true;
            return false;
        }
        output_.SetWriters(TEventWriter(keyboard_.fd), TEventWriter(pointer_.fd));
        return true;
    }

    bool CreateUinput(TUinputDevice& device, bool keyboard, std::string& error) const {
        device.fd = ::open(uinputPath_.c_str(), O_RDWR | O_CLOEXEC);
        if (device.fd < 0) {
            error = DeviceAccessProblem(uinputPath_, errno, TDeviceNodeKind::Uinput);
            return false;
        }
        libevdev* dev = libevdev_new();
        libevdev_set_name(dev, keyboard ? "Tandemic virtual keyboard" : "Tandemic virtual pointer");
        libevdev_set_id_bustype(dev, BUS_VIRTUAL);
        libevdev_enable_event_type(dev, EV_KEY);
        if (keyboard) {
            // Every keyboard key a half may send, but no buttons: those would make it a mouse.
            for (unsigned code = KEY_ESC; code < BTN_MISC; ++code) {
                libevdev_enable_event_code(dev, EV_KEY, code, nullptr);
            }
            for (unsigned code = KEY_OK; code < BTN_TRIGGER_HAPPY; ++code) {
                libevdev_enable_event_code(dev, EV_KEY, code, nullptr);
            }
            libevdev_enable_event_type(dev, EV_LED);
            for (unsigned led : {LED_NUML, LED_CAPSL, LED_SCROLLL}) {
                libevdev_enable_event_code(dev, EV_LED, led, nullptr);
            }
        } else {
            for (unsigned code = BTN_LEFT; code <= BTN_TASK; ++code) {
                libevdev_enable_event_code(dev, EV_KEY, code, nullptr);
            }
            libevdev_enable_event_type(dev, EV_REL);
            for (unsigned code :
                 {REL_X, REL_Y, REL_HWHEEL, REL_WHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES}) {
                libevdev_enable_event_code(dev, EV_REL, code, nullptr);
            }
            libevdev_enable_property(dev, INPUT_PROP_POINTER);
        }
        const int rc = libevdev_uinput_create_from_device(dev, device.fd, &device.uidev);
        libevdev_free(dev);
        if (rc < 0) {
            device.uidev = nullptr;
            // The next try opens the node again.
            ::close(device.fd);
            device.fd = -1;
            error = "Cannot create a device through " + uinputPath_ + ": " + ErrorText(rc);
            return false;
        }
        return true;
    }

    bool StartKeys(TKeyHookFunc decide, TKeySeenFunc told) {
        if (wantKeys_) return true;
        {
            // Switching the hook on tries again: the permission may have come meanwhile.
            std::lock_guard lock(uinputMutex_);
            uinputFailed_ = false;
        }
        if (!EnsureUinput()) return false;
        pump_.SetKeyHandler(std::move(decide), std::move(told));
        wantKeys_ = true;
        if (!Reconfigure()) {
            wantKeys_ = false;
            pump_.SetKeyHandler(nullptr);
            Reconfigure();
            return false;
        }
        return true;
    }

    void StopKeys() {
        if (!wantKeys_) return;
        wantKeys_ = false;
        pump_.SetKeyHandler(nullptr);
        Reconfigure();
    }

    bool StartMice(IRawMouseSource::Receiver receiver) {
        pump_.SetMouseReceiver(std::move(receiver));
        if (wantMice_) return true;
        wantMice_ = true;
        if (!Reconfigure()) {
            wantMice_ = false;
            Reconfigure();
            return false;
        }
        return true;
    }

    void StopMice() {
        pump_.SetMouseReceiver(nullptr);
        if (!wantMice_) return;
        wantMice_ = false;
        if (!wantKeys_) {
            Reconfigure();
            return;
        }
        // The keys stay taken, so nothing needs opening again (the end of a run stops the
        // mice first): a node read for its mouse alone is closed, one that also carries keys
        // stays as it is, its mouse given back and its records going nowhere.
        pump_.Stop();
        {
            std::lock_guard lock(nodesMutex_);
            for (auto it = nodes_.begin(); it != nodes_.end();) {
                Node& node = it->second;
                if (node.mouse && !node.grabbed) {
                    pump_.RemoveNode(node.handle);
                    it = nodes_.erase(it);
                    continue;
                }
                if (node.mouse) pump_.SetMouseTaken(node.handle, false);
                node.mouse = false;
                ++it;
            }
        }
        pump_.Start();
    }

    std::optional<bool> NumLockOn() const {
        std::lock_guard lock(nodesMutex_);
        for (const auto& [path, node] : nodes_) {
            if (!node.grabbed) continue;
            bool on = false;
            if (pump_.VisitNode(node.handle, [&](TEventReader& reader) {
                    on = static_cast<TLibevdevReader&>(reader).NumLockOn();
                })) {
                return on;
            }
        }
        return std::nullopt;
    }

    // Reopens the halves' nodes for what is wanted now. False when a half's keyboard could
    // not be taken while keys are wanted.
    bool Reconfigure() {
        pump_.Stop();
        {
            std::lock_guard lock(nodesMutex_);
            for (const auto& [path, node] : nodes_) pump_.RemoveNode(node.handle);
            nodes_.clear();
        }
        if (!wantKeys_ && !wantMice_) return true;
        if (!udev_ && !OpenUdev()) return !wantKeys_;
        if (wantKeys_ && !watchingLeds_) WatchLeds();

        bool ok = true;
        TUdevPtr<udev_enumerate> enumerate(udev_enumerate_new(udev_.get()));
        udev_enumerate_add_match_subsystem(enumerate.get(), "input");
        udev_enumerate_scan_devices(enumerate.get());
        udev_list_entry* entry;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
            TUdevPtr<udev_device> device(
                udev_device_new_from_syspath(udev_.get(), udev_list_entry_get_name(entry)));
            if (device && !Attach(device.get())) ok = false;
        }
        pump_.Start();
        return ok;
    }

    bool OpenUdev() {
        udev_.reset(udev_new());
        if (!udev_) {
            Problem("Cannot reach udev: the halves' input devices cannot be found.");
            return false;
        }
        monitor_.reset(udev_monitor_new_from_netlink(udev_.get(), "udev"));
        if (monitor_) {
            udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "input", nullptr);
            udev_monitor_enable_receiving(monitor_.get());
            pump_.AddWatch(udev_monitor_get_fd(monitor_.get()), [this] { HotPlug(); });
        }
        return true;
    }

    // The system sets the LEDs of every keyboard but a grabbed one: what it sets on ours
    // goes on to the grabbed halves, so their LEDs (and NumLockOn) stay true, and tells the
    // emitters which locks apply to what they type.
    void WatchLeds() {
        int fd;
        {
            std::lock_guard lock(uinputMutex_);
            fd = keyboard_.fd;
        }
        if (fd < 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) < 0) return;
        pump_.AddWatch(fd, [this, fd] { ForwardLeds(fd); });
        watchingLeds_ = true;
    }

    // On the pump thread.
    void ForwardLeds(int fd) {
        input_event written[16];
        ssize_t n;
        while ((n = ::read(fd, written, sizeof written)) > 0) {
            const auto frame = LedFrame({written, static_cast<size_t>(n) / sizeof(input_event)});
            if (frame.empty()) continue;
            output_.NoteLeds(frame);
            std::lock_guard lock(nodesMutex_);
            for (const auto& [path, node] : nodes_) {
                if (!node.grabbed) continue;
                pump_.VisitNode(node.handle, [&](TEventReader& reader) {
                    TEventWriter(reader.Fd()).Write(frame);
                });
            }
        }
    }

    // On the pump thread.
    void HotPlug() {
        TUdevPtr<udev_device> device(udev_monitor_receive_device(monitor_.get()));
        if (!device) return;
        const char* action = udev_device_get_action(device.get());
        const char* node = udev_device_get_devnode(device.get());
        if (!action || !node) return;
        if (std::strcmp(action, "add") == 0) {
            Attach(device.get());
        } else if (std::strcmp(action, "remove") == 0) {
            std::lock_guard lock(nodesMutex_);
            const auto it = nodes_.find(node);
            if (it != nodes_.end()) {
                pump_.RemoveNode(it->second.handle);
                nodes_.erase(it);
            }
            // A device plugged in later is another device, with a handle of its own.
            if (const auto h = handles_.find(node); h != handles_.end()) {
                names_.erase(h->second);
                handles_.erase(h);
            }
        }
    }

    // Opens one event node of a half for what is wanted; true when nothing failed that
    // matters (a node we do not need is no failure).
    bool Attach(udev_device* device) {
        const char* path = udev_device_get_devnode(device);
        if (!path || std::strncmp(path, "/dev/input/event", 16) != 0 || !IsHalf(device)) {
            return true;
        }
        const bool keyboard = Property(device, "ID_INPUT_KEYBOARD");
        const bool mouse = Property(device, "ID_INPUT_MOUSE");
        const bool grab = keyboard && wantKeys_;
        const bool read = mouse && wantMice_;
        if (!grab && !read) return true;
        {
            std::lock_guard lock(nodesMutex_);
            if (nodes_.count(path)) return true;
        }
        // A mouse node that only a mode grabs needs to know what the system got of it. The
        // witness is opened first: the kernel hands each event to the readers in the order
        // they opened the node, so whatever our reader has, the witness has already.
        const int witness = read && !grab ? OpenWitness(path) : -1;
        // Where a mouse's buttons are asked while it is read (see TLibevdevReader).
        const int state = read ? ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        const int stateError = errno;
        const auto closeExtra = [witness, state] {
            if (witness >= 0) ::close(witness);
            if (state >= 0) ::close(state);
        };
        if (read && state < 0) {
            Problem(DeviceAccessProblem(path, stateError));
            closeExtra();
            return !grab;
        }
        // Written to only to set the LEDs of a grabbed half.
        int fd = ::open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == EACCES) fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            Problem(DeviceAccessProblem(path, errno));
            closeExtra();
            return !grab;
        }
        libevdev* dev = nullptr;
        if (const int rc = libevdev_new_from_fd(fd, &dev); rc < 0) {
            Problem(std::string("Cannot read ") + path + ": " + ErrorText(rc) + ".");
            ::close(fd);
            closeExtra();
            return !grab;
        }
        // Stamped on the clock the reader orders the halves' events by.
        libevdev_set_clock_id(dev, CLOCK_MONOTONIC);
        const std::string name = libevdev_get_name(dev) ? libevdev_get_name(dev) : "";
        // Keys held now went down to the system, so they must go up there: grab after.
        const bool grabLater = grab && KeysDown(dev).any();
        if (grab && !grabLater) {
            if (const int rc = libevdev_grab(dev, LIBEVDEV_GRAB); rc < 0) {
                Problem(std::string("Cannot take the keys of ") + path + " (" + name +
                        "): " + ErrorText(rc) + ".");
                libevdev_free(dev);
                ::close(fd);
                closeExtra();
                return false;
            }
        }
        auto reader = std::make_unique<TLibevdevReader>(fd, dev, witness, state);
        {
            std::lock_guard lock(nodesMutex_);
            // A node keeps its handle while it stays plugged in, so the halves stay known
            // when the nodes are opened again.
            const auto [known, fresh] = handles_.try_emplace(path, nextHandle_);
            if (fresh) ++nextHandle_;
            const int64_t handle = known->second;
            names_[handle] = name;
            nodes_[path] = Node{handle, grab, read};
            // A grabbed node's pointer events would be lost: they go on through our pointer.
            pump_.AddNode(std::move(reader),
                          {handle, grab, read, grab && mouse, false, HalfFromDeviceName(name)},
                          grabLater);
            // A half plugged in while a mode is on for it is taken at once.
            if (read && take_) TakeMouse(path, handle);
        }
        Log(std::string(grab ? "Taking the keys of " : "Reading the mouse of ") + path + " (" +
            name + ")" + (grabLater ? " once its keys are released" : ""));
        return true;
    }

    IGuiDispatcher& gui_;
    TLinuxInputBackend::Log log_;
    std::string uinputPath_;
    TUinputOutput output_;
    TInputPump pump_;
    KeySource keys_;
    MouseSource mice_;

    std::mutex uinputMutex_;
    TUinputDevice keyboard_;
    TUinputDevice pointer_;
    bool uinputFailed_ = false;

    TUdevPtr<udev> udev_;
    TUdevPtr<udev_monitor> monitor_;
    // Written on the GUI thread, read by hot-plug on the reader thread.
    std::atomic<bool> wantKeys_{false};
    std::atomic<bool> wantMice_{false};
    bool watchingLeds_ = false;  // GUI thread, while the reader is stopped

    std::mutex problemMutex_;
    std::set<std::string> problemLines_;
    TLinuxInputBackend::Log notice_;
    std::string pendingNotice_;
    bool noticeGiven_ = false;

    mutable std::mutex nodesMutex_;
    std::map<std::string, Node> nodes_;  // by device node path
    std::map<int64_t, std::string> names_;
    std::map<std::string, int64_t> handles_;  // by device node path
    IRawMouseSource::TakeMice take_;          // under nodesMutex_
    int64_t nextHandle_ = 1;
};

TLinuxInputBackend::TLinuxInputBackend(IGuiDispatcher& gui, Log log, std::string uinputPath)
    : impl_(std::make_unique<Impl>(gui, std::move(log), std::move(uinputPath))) {}

TLinuxInputBackend::~TLinuxInputBackend() = default;

void TLinuxInputBackend::SetNotice(Log notice) { impl_->SetNotice(std::move(notice)); }

IKeySource& TLinuxInputBackend::Keys() { return impl_->Keys(); }
IRawMouseSource& TLinuxInputBackend::Mice() { return impl_->Mice(); }
IInputSink& TLinuxInputBackend::Sink() { return impl_->Sink(); }

}  // namespace tandemic
