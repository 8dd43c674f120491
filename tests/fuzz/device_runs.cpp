// Whole device runs against halves that answer as the firmware and the boot loader do, but
// whose replies the input spoils on the way: one read passes, another arrives garbled, cut,
// replaced, late, or not at all, or fails. The first byte picks the run ("Save to Tandemic
// Devices", the firmware update, or "Save RF Channel") and the halves; every later read takes
// one byte that says what becomes of it, and the bytes to put in its place where it needs them.
// Whatever the replies, nothing stays open and the busy flag is let go; and unless a reply was
// forged (a changed byte can turn a refusal into a success), a run that says it wrote a half
// really did.

#include <algorithm>
#include <cstring>
#include <memory>

#include "ClassTandemic.h"
#include "DeviceDialogFlows.h"
#include "DeviceRuns.h"
#include "DeviceTables.h"
#include "FakeClock.h"
#include "FuzzSupport.h"
#include "LayoutFixtures.h"
#include "SimulatedHalf.h"
#include "UtilsUnit.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

// A bus whose connections pass every read of the simulated halves through the input.
class SpoiledBus : public IHidApi {
public:
    SpoiledBus(SimulatedHidBus& bus, fuzz::InputReader& in) : bus_(bus), in_(in) {}

    // Some read delivered bytes the half never sent.
    bool forged = false;

    bool init() override { return bus_.init(); }
    void exit() override { bus_.exit(); }
    std::vector<THidDeviceInfo> enumerate(uint16_t vendorId, uint16_t productId) override {
        return bus_.enumerate(vendorId, productId);
    }
    std::unique_ptr<IHidConnection> openPath(const std::string& path, int& error) override {
        auto inner = bus_.openPath(path, error);
        if (!inner) return nullptr;
        return std::make_unique<Connection>(std::move(inner), in_, forged);
    }

private:
    class Connection : public IHidConnection {
    public:
        Connection(std::unique_ptr<IHidConnection> inner, fuzz::InputReader& in, bool& forged)
            : inner_(std::move(inner)), in_(in), forged_(forged) {}
        int write(const uint8_t* data, size_t length) override {
            return inner_->write(data, length);
        }
        int readTimeout(uint8_t* data, size_t length, int milliseconds) override {
            const uint8_t what = in_.Byte();
            switch (what % 16) {
                case 1: {  // one byte changed
                    const int n = inner_->readTimeout(data, length, milliseconds);
                    if (n > 0) data[in_.Byte() % n] ^= static_cast<uint8_t>(in_.Byte() | 1);
                    forged_ = forged_ || n > 0;
                    return n;
                }
                case 2: {  // cut short
                    const int n = inner_->readTimeout(data, length, milliseconds);
                    return n > 0 ? n * (what >> 4) / 16 : n;
                }
                case 3: {  // replaced by the input's bytes
                    const int n = inner_->readTimeout(data, length, milliseconds);
                    if (n < 0) return n;
                    const std::string_view bytes = in_.Bytes(length);
                    std::memcpy(data, bytes.data(), bytes.size());
                    forged_ = true;
                    return static_cast<int>(bytes.size());
                }
                case 4:  // a report nobody asked for comes first; the reply stays queued
                {
                    const std::string_view bytes = in_.Bytes(length);
                    std::memcpy(data, bytes.data(), bytes.size());
                    forged_ = true;
                    return static_cast<int>(bytes.size());
                }
                case 5:  // late: this read times out, the reply comes with the next one
                    return 0;
                case 6:  // lost
                    inner_->readTimeout(data, length, milliseconds);
                    return 0;
                case 7:
                    return -1;
                default:
                    return inner_->readTimeout(data, length, milliseconds);
            }
        }

    private:
        std::unique_ptr<IHidConnection> inner_;
        fuzz::InputReader& in_;
        bool& forged_;
    };

    SimulatedHidBus& bus_;
    fuzz::InputReader& in_;
};

struct Window : IDeviceRunProgress {
    int begun = 0;
    int ended = 0;
    void BeginRun() override { ++begun; }
    void SetCurrentDevice(const std::string&) override {}
    void Progress(const std::string&, double percent) override {
        FUZZ_CHECK(percent >= 0 && percent <= 100);
    }
    void LogLine(const std::string&) override {}
    void EndRun() override { ++ended; }
};

const char* const kNames[] = {"Tandemic Glide - Left", "Tandemic Glide - Right",
                              "Tandemic Crest - Left", "Tandemic Crest - Right"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    const uint8_t setup = in.Byte();
    const int run = setup % 3;
    const size_t halves = 1 + (setup >> 2) % 2;
    const bool inBootLoader = (setup & 0x10) != 0;
    const uint32_t channel = 1000000 + static_cast<uint32_t>(in.U16()) * 100;

    FakeClock clock;
    SimulatedHidBus bus(clock);
    SpoiledBus spoiled(bus, in);
    TTandemicProgrammer programmer(spoiled, clock);
    TDeviceBusy busy;
    Window window;
    std::vector<std::string> messages;
    const TDeviceRunContext context{programmer, clock, busy, window,
                                    [&](const std::string& text) { messages.push_back(text); }};
    std::vector<SimulatedHalf*> list;
    for (size_t i = 0; i < halves; ++i) {
        const auto mode = inBootLoader && i == 0 ? SimulatedHalf::Mode::BootLoader
                                                 : SimulatedHalf::Mode::Firmware;
        list.push_back(&bus.addHalf(kNames[(setup >> 5) % 2 * 2 + i], mode));
    }
    // The enumeration reads no reply: the halves listed are those on the bus.
    programmer.EnumerateDevices();
    std::vector<TDeviceTarget> targets;
    for (size_t i = 0; i < programmer.Paths.size(); ++i) {
        targets.push_back({programmer.Paths[i], programmer.Names[i]});
    }

    if (run == 0) {
        TTandemic model;
        model.UserLayouts.push_back(PlainKeysLayout(kLayerDefault, 1));
        model.UserLayouts.push_back(PlainKeysLayout(kLayerBlue, 2));
        const TDeviceRunResult result =
            SaveToDevices(context, model, [&] { return std::optional(targets); });
        if (result == TDeviceRunResult::Finished && !spoiled.forged) {
            for (SimulatedHalf* half : list) {
                const auto block = half->blocks.find(2);
                const auto tables =
                    BuildDeviceTables(model, HalfOfDeviceName(half->product), half->product);
                FUZZ_CHECK(block != half->blocks.end() && tables && block->second == *tables);
                FUZZ_CHECK(!half->configMode);
            }
        }
        FUZZ_CHECK(window.begun == window.ended);
    } else if (run == 1) {
        const std::string image = SyntheticFirmwareImage(static_cast<uint8_t>(setup));
        const TDeviceRunResult result =
            UpdateFirmwareOfDevices(context, targets, BytesToHex(image));
        if (result == TDeviceRunResult::Finished && !spoiled.forged) {
            for (SimulatedHalf* half : list) {
                for (int page : {11, 12, 13, 124}) {
                    FUZZ_CHECK(half->flashPage(page) == image.substr(size_t(page) * 512, 512));
                }
                FUZZ_CHECK(half->mode() == SimulatedHalf::Mode::Firmware);
            }
        }
        FUZZ_CHECK(window.begun == window.ended);
    } else {
        std::vector<std::string> paths;
        for (const TDeviceTarget& target : targets) paths.push_back(target.Path);
        const TDeviceFlowIO io{[](const std::string&) {},
                               [&](const std::string& text) { messages.push_back(text); }};
        if (SaveRFChannel(programmer, std::to_string(channel), paths, io) && !spoiled.forged) {
            for (SimulatedHalf* half : list) FUZZ_CHECK(half->rfChannel() == channel);
        }
    }
    FUZZ_CHECK(!programmer.IsOpen());
    FUZZ_CHECK(bus.openConnections() == 0);
    FUZZ_CHECK(!busy.Busy());
    return 0;
}
