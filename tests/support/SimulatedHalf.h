#pragma once

// Keyboard halves on a simulated HID bus, on virtual time. A half answers as the firmware and the
// boot loader do; knobs make it fail in each way the device link must survive. Every output report
// it receives is recorded, so tests can assert exact bytes.

#include <cerrno>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FakeClock.h"
#include "HidTransport.h"

namespace tandemic::test {

class SimulatedHidBus;
class SimulatedConnection;

class SimulatedHalf {
public:
    enum class Mode { Firmware, BootLoader };

    static constexpr size_t kFlashSize = 65536;
    static constexpr size_t kPageSize = 512;

    ~SimulatedHalf();
    SimulatedHalf(const SimulatedHalf&) = delete;
    SimulatedHalf& operator=(const SimulatedHalf&) = delete;

    // Identity.
    std::string product;            // product string in normal firmware; a stored
                                    // configuration block renames it at the next start
    std::string bootLoaderProduct;  // product string while in the boot loader
    std::string firmwarePath;       // the path in normal firmware
    // What the node's report descriptor holds in each mode.
    std::string firmwareDescriptor;
    std::string bootLoaderDescriptor;

    Mode mode() const { return mode_; }
    const std::string& path() const { return path_; }
    // Attached and done restarting.
    bool visible() const;

    // Device state, open to tests.
    bool configMode = false;
    std::map<int, std::string> blocks;   // chunks received since the block was opened, by type
    std::map<uint32_t, uint8_t> memory;  // addressed memory; unset bytes read 0xFF
    std::string flash;                   // 64 KB of program flash
    uint8_t versionMajor = 1;
    uint8_t versionMinor = 10;
    bool flashUnlocked = false;        // the boot loader got its flash keys
    std::vector<std::string> reports;  // every output report written to the half, in order
    int restartsIntoBootLoader = 0;
    int resets = 0;

    // Knobs.
    bool openFails = false;            // opening fails in any mode
    int openError = EACCES;            // the reason a failing open gives
    bool bootLoaderOpenFails = false;  // opening fails while in the boot loader
    int writesBeforeFailure = -1;      // writes fail once this many have succeeded; -1: never
    bool silent = false;               // takes every report, answers none
    bool refuseConfigMode = false;     // 01 02 is answered 02 01 03
    int refuseChunkAt = -1;            // block chunk with this index (from 0) gets status 0x00
    std::vector<std::string> noiseBeforeReply;  // input reports queued before every reply
    int rebootDelayMs = 300;                    // off the bus after a restart or reset
    int corruptPageWrite = -1;                  // writes to this flash page are garbled
    std::string nextBootLoaderPath;  // path of the next boot-loader appearance; empty: a new one

    uint32_t rfChannel() const;
    void setRfChannel(uint32_t channel);
    std::string flashPage(int page) const;
    int writesAccepted() const { return writesAccepted_; }

private:
    friend class SimulatedHidBus;
    friend class SimulatedConnection;

    SimulatedHalf(SimulatedHidBus& bus, std::string productName, std::string pathName, Mode mode);

    bool acceptWrite(const uint8_t* data, size_t length);
    void handle(const std::string& report);
    void handleFirmware(const std::string& report);
    void handlePacket(const std::string& payload);
    void handleBootLoader(const std::string& report);
    void reply(std::string report);
    void dataReports(const std::string& payload);
    void restart(Mode next);

    SimulatedHidBus& bus_;
    Mode mode_;
    std::string path_;
    int generation_ = 0;
    int64_t visibleFrom_ = 0;
    int writesAccepted_ = 0;
    int openBlockType_ = -1;
    int chunkIndex_ = 0;
    int selectedPage_ = 0;
    size_t writeOffset_ = 0;
    size_t readOffset_ = 0;
    std::vector<SimulatedConnection*> connections_;
};

// A 64 KB firmware image the simulated boot loader accepts: pages 0..10 blank, a small program,
// the signature page, the rest blank.
std::string SyntheticFirmwareImage(uint8_t seed);

class SimulatedHidBus : public IHidApi {
public:
    explicit SimulatedHidBus(FakeClock& clock);
    ~SimulatedHidBus() override;

    SimulatedHalf& addHalf(std::string product = "Tandemic Glide - Left",
                           SimulatedHalf::Mode mode = SimulatedHalf::Mode::Firmware);
    SimulatedHalf& half(size_t index) { return *halves_.at(index); }
    FakeClock& clock() { return clock_; }

    // Listed by enumerate as they are (filtered by ids), but cannot be opened.
    std::vector<THidDeviceInfo> extraEntries;
    bool initFails = false;
    int initCalls = 0;
    int exitCalls = 0;
    int enumerateCalls = 0;
    int openCalls = 0;
    int openConnections() const { return openConnections_; }

    // A path not used before ("/dev/hidrawN").
    std::string newPath();

    bool init() override;
    void exit() override;
    std::vector<THidDeviceInfo> enumerate(uint16_t vendorId, uint16_t productId) override;
    std::unique_ptr<IHidConnection> openPath(const std::string& path, int& error) override;

private:
    friend class SimulatedConnection;

    FakeClock& clock_;
    std::vector<std::unique_ptr<SimulatedHalf>> halves_;
    int nextNode_ = 0;
    int openConnections_ = 0;
};

}  // namespace tandemic::test
