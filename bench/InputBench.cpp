// Input latency: a key of a half through the reader thread, the hook on the GUI thread (a real
// Qt event loop) and out to the virtual keyboard; a raw mouse record through the pipeline.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "ClassEventHook.h"
#include "ClassRawInput.h"
#include "InputPump.h"
#include "QtDesktop.h"
#include "SystemClock.h"
#include "UinputOutput.h"
#include "classeventemitter.h"

using namespace tandemic;

namespace {

// Owns both ends of a close-on-exec pipe; if pipe2 fails both stay -1, and an end set to -1 is not
// closed, which lets an end be handed to another owner.
struct TBenchPipe {
    int read = -1, write = -1;
    TBenchPipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) read = fds[0], write = fds[1];
    }
    ~TBenchPipe() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }
};

// A GUI thread with a running Qt event loop.
class TGuiThread {
public:
    // The thread makes its own QCoreApplication and dispatcher on its stack and runs their loop;
    // the constructor waits on the promise, so app_ and gui_ are set before it returns.
    TGuiThread() {
        std::promise<void> ready;
        thread_ = std::thread([this, &ready] {
            int argc = 1;
            char name[] = "tandemic_bench";
            char* argv[] = {name, nullptr};
            QCoreApplication app(argc, argv);
            TQtGuiDispatcher gui;
            app_ = &app;
            gui_ = &gui;
            ready.set_value();
            app.exec();
        });
        ready.get_future().wait();
    }
    // quit is queued into the GUI thread's own loop, so exec returns there and the application and
    // dispatcher are destroyed on that thread before join.
    ~TGuiThread() {
        QMetaObject::invokeMethod(app_, &QCoreApplication::quit, Qt::QueuedConnection);
        thread_.join();
    }
    IGuiDispatcher& Gui() { return *gui_; }

private:
    std::thread thread_;
    QCoreApplication* app_ = nullptr;
    TQtGuiDispatcher* gui_ = nullptr;
};

void KeyThroughHook(benchmark::State& state) {
    TGuiThread guiThread;
    TBenchPipe node, keyboard;
    ::fcntl(node.read, F_SETFL, O_NONBLOCK);
    // Only the first writer's pipe is read back; output for the second writer is discarded into
    // /dev/null.
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    TUinputOutput output{TEventWriter(keyboard.write), TEventWriter(devNull)};
    TInputPump pump(guiThread.Gui(), output);
    // The hook as the program installs it, with a callback that looks the key up.
    int32_t seen = 0;
    pump.SetKeyHandler([&](const TKeyHookEvent& e) {
        seen += e.VirtualKey;
        return kKeyPass;
    });
    // The reader now holds the node's read end, and setting node.read to -1 stops the pipe's
    // destructor from closing it.
    pump.AddNode(std::make_unique<TFdEventReader>(node.read), {1, true, false, false});
    node.read = -1;
    pump.Start();

    std::vector<double> micros;
    const input_event press[] = {MakeEvent(EV_KEY, KEY_A, 1), MakeEvent(EV_SYN, SYN_REPORT, 0)};
    input_event out[2];
    // Each iteration writes a key press and a sync report into the node pipe and waits for two
    // records on the keyboard pipe, timing the round trip by steady_clock as manual time.
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TEventWriter(node.write).Write(press);
        size_t got = 0;
        // A read may return part of a record, so bytes are gathered until both records are in; an
        // error or end of file leaves the loop early.
        while (got < sizeof out) {
            const ssize_t n =
                ::read(keyboard.read, reinterpret_cast<char*>(out) + got, sizeof out - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        micros.push_back(seconds * 1e6);
    }
    pump.Stop();
    ::close(devNull);
    // Percentiles come from the sorted samples by index: with 5000 samples the median is element
    // 2500 and p99 element 4950.
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["median_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    }
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(KeyThroughHook)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5000);

// A sink that only counts.
struct TNullSink : IInputSink {
    int64_t calls = 0;
    // Counts each key record, and each mouse call as one.
    void SendKeys(std::span<const TKeyInput> keys) override { calls += keys.size(); }
    void MoveMouse(int32_t, int32_t) override { ++calls; }
    void PressMouseButton(TMouseButton, bool) override { ++calls; }
    void TurnWheel(int32_t) override { ++calls; }
};

// A keyboard layout that maps no character to a key stroke.
struct TNoLayout : IKeyboardLayout {
    std::optional<TKeyStroke> KeyForChar(char32_t) const override { return std::nullopt; }
};

// A raw mouse source that delivers nothing itself; handle 1 is named the left mouse and any other
// handle the right one.
struct TNamedMice : IRawMouseSource {
    bool Start(Receiver) override { return true; }
    void Stop() override {}
    std::string DeviceName(int64_t handle) const override {
        return handle == 1 ? "Tandemic Left Mouse" : "Tandemic Right Mouse";
    }
    void SetExclusive(TakeMice) override {}
};

void RawMouseEventThroughPipeline(benchmark::State& state) {
    TNullSink sink;
    TNoLayout layout;
    TNamedMice mice;
    TSystemClock clock;
    TRawInputCapture capture(&mice);
    TEventEmitter emitter(sink, layout);
    TRawInputPipeline pipeline(capture, emitter, clock);
    // Mouse modes that leave the event to the replay (of a half taken from the system).
    pipeline.HandleMouseInput = [](const TMouseInputEvent& e) { return e.Kind == 7 ? 1 : 0; };
    int64_t handle = 1;
    for (auto _ : state) {
        pipeline.HandleRawInput({handle, 0, 0, 13, -7, true});
        // 3 - 1 = 2 and 3 - 2 = 1, so records come alternately from the two named mice.
        handle = 3 - handle;
    }
    benchmark::DoNotOptimize(sink.calls);
}
BENCHMARK(RawMouseEventThroughPipeline);

}  // namespace
