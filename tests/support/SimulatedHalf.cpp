/*
 * Simulates keyboard halves behind a fake HID API. SimulatedHidBus owns the halves, lists the
 * visible ones and opens them by path. Each SimulatedConnection registers with its half, passes
 * writes to acceptWrite and reads from its own queue. A half dispatches each accepted write by
 * mode, and reply copies answers into every open queue. restart bumps a generation counter that
 * kills older handles and hides the half until the fake clock passes the reboot delay; reads that
 * time out advance that clock.
 */
#include "SimulatedHalf.h"

#include <algorithm>
#include <cstring>

#include "ReportDescriptors.h"
#include "UtilsUnit.h"

namespace tandemic::test {

namespace {

constexpr uint16_t kVendorId = 0x10C4;
constexpr uint16_t kProductId = 0x8D33;
constexpr size_t kInputReportSize = 64;
constexpr uint8_t kStatusOk = 0x01;
constexpr uint8_t kStatusFailed = 0x00;
constexpr size_t kConfigBlockSize = 226;

std::string bytes(std::initializer_list<uint8_t> list) {
    return std::string(list.begin(), list.end());
}

// Out-of-range reads give 0, so a short report parses as if zero-padded; a missing length byte
// reads as length 0.
uint8_t at(const std::string& s, size_t i) { return i < s.size() ? static_cast<uint8_t>(s[i]) : 0; }

// The four bytes are little endian: 10 20 30 40 at i gives 0x40302010.
uint32_t addressAt(const std::string& s, size_t i) {
    return static_cast<uint32_t>(at(s, i)) | static_cast<uint32_t>(at(s, i + 1)) << 8 |
           static_cast<uint32_t>(at(s, i + 2)) << 16 | static_cast<uint32_t>(at(s, i + 3)) << 24;
}

}  // namespace

// One open handle: its own queue of input reports, as a hidraw file descriptor has.
class SimulatedConnection : public IHidConnection {
public:
    // The generation is the half's at open time. Once the half restarts, the two differ and this
    // handle is dead, like a hidraw node that vanished.
    SimulatedConnection(SimulatedHalf& half, int generation)
        : half_(&half), generation_(generation) {
        half.connections_.push_back(this);
        ++half.bus_.openConnections_;
    }
    ~SimulatedConnection() override {
        if (!half_) return;
        auto& list = half_->connections_;
        // Dropping this handle from the list stops reply from queueing into it. The whole step is
        // skipped when the half already detached it.
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        --half_->bus_.openConnections_;
    }
    SimulatedConnection(const SimulatedConnection&) = delete;
    SimulatedConnection& operator=(const SimulatedConnection&) = delete;

    bool live() const { return half_ && half_->generation_ == generation_; }

    int write(const uint8_t* data, size_t length) override {
        if (!live() || !half_->acceptWrite(data, length)) return -1;
        return static_cast<int>(length);
    }

    int readTimeout(uint8_t* data, size_t length, int milliseconds) override {
        // Reports queued before a restart or before the half's destruction are still delivered.
        // The liveness check comes only once the queue is empty, so the answer to a restart
        // command can still be read.
        if (!queue.empty()) {
            const std::string report = std::move(queue.front());
            queue.pop_front();
            const size_t n = std::min(length, report.size());
            std::memcpy(data, report.data(), n);
            return static_cast<int>(n);
        }
        // The half restarted: the node is gone.
        if (!live()) return -1;
        // Waiting costs virtual time, and a polling loop is what eventually makes a restarted half
        // visible again. A time-out of zero or less returns 0 without moving the clock.
        if (milliseconds > 0) half_->bus_.clock().advance(milliseconds);
        return 0;
    }

    void detach() { half_ = nullptr; }

    std::deque<std::string> queue;

private:
    SimulatedHalf* half_;
    int generation_;
};

// ---- SimulatedHalf ---------------------------------------------------------------------------

SimulatedHalf::SimulatedHalf(SimulatedHidBus& bus, std::string productName, std::string pathName,
                             Mode mode)
    : product(std::move(productName)),
      bootLoaderProduct(product + " - UPGRADE"),
      firmwarePath(pathName),
      firmwareDescriptor(OneInterfaceHalfDescriptor()),
      bootLoaderDescriptor(BootLoaderDescriptor()),
      flash(kFlashSize, '\0'),
      bus_(bus),
      mode_(mode),
      path_(std::move(pathName)) {
    // The old firmware: anything but erased flash, so a write without an erase shows.
    for (size_t i = 0; i < flash.size(); ++i) flash[i] = static_cast<char>((i * 7 + 3) & 0x7F);
    // This stores the three channel bytes in memory, where the 0x4C and 0x4D packets read and
    // overwrite them by address.
    setRfChannel(2345678);
}

SimulatedHalf::~SimulatedHalf() {
    // Detached handles keep their queued reports, but fail writes and, after the queue drains,
    // reads.
    for (auto* connection : connections_) connection->detach();
}

bool SimulatedHalf::visible() const { return bus_.clock().nowMs() >= visibleFrom_; }

uint32_t SimulatedHalf::rfChannel() const {
    // The channel is three bytes at 0xFF00731C to 0xFF00731E, most significant first. An unset
    // byte reads 0xFF, so with none set the result is 0xFFFFFF.
    uint32_t channel = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        const auto it = memory.find(0xFF00731C + i);
        channel = channel << 8 | (it == memory.end() ? 0xFF : it->second);
    }
    return channel;
}

void SimulatedHalf::setRfChannel(uint32_t channel) {
    // Only the low 24 bits are kept: setRfChannel(0x123456) stores 12, 34, 56, and rfChannel
    // returns 0x123456.
    memory[0xFF00731C] = static_cast<uint8_t>(channel >> 16);
    memory[0xFF00731D] = static_cast<uint8_t>(channel >> 8);
    memory[0xFF00731E] = static_cast<uint8_t>(channel);
}

std::string SimulatedHalf::flashPage(int page) const {
    // Page 127 is the last full page. Page 128 gives an empty string, and larger or negative pages
    // make substr throw std::out_of_range.
    return flash.substr(static_cast<size_t>(page) * kPageSize, kPageSize);
}

bool SimulatedHalf::acceptWrite(const uint8_t* data, size_t length) {
    // With writesBeforeFailure = 2, the first two writes are accepted. Every later one fails
    // without being recorded or handled.
    if (writesBeforeFailure >= 0 && writesAccepted_ >= writesBeforeFailure) return false;
    ++writesAccepted_;
    std::string report(reinterpret_cast<const char*>(data), length);
    reports.push_back(report);
    handle(report);
    return true;
}

void SimulatedHalf::reply(std::string report) {
    // A silent half drops answers only; acceptWrite has already recorded and handled the report,
    // so state still changes.
    if (silent) return;
    // Every answer is exactly 64 bytes, either padded with zeros or cut.
    report.resize(kInputReportSize, '\0');
    for (auto* connection : connections_) {
        // Each connection gets its own copy, with the noise first. A connection opened later
        // misses answers sent before it existed.
        for (const auto& noise : noiseBeforeReply) connection->queue.push_back(noise);
        connection->queue.push_back(report);
    }
}

void SimulatedHalf::dataReports(const std::string& payload) {
    // Each data report is 03, then the part length, then up to 62 bytes. A 130-byte payload goes
    // out as parts of 62, 62 and 6; an empty payload sends nothing.
    for (size_t position = 0; position < payload.size(); position += kInputReportSize - 2) {
        const std::string part = payload.substr(position, kInputReportSize - 2);
        reply(bytes({0x03, static_cast<uint8_t>(part.size())}) + part);
    }
}

void SimulatedHalf::restart(Mode next) {
    mode_ = next;
    // Every handle opened before this point is now dead. The caller must reopen, and can only do
    // so after rebootDelayMs of fake time.
    ++generation_;
    visibleFrom_ = bus_.clock().nowMs() + rebootDelayMs;
    if (next == Mode::BootLoader) {
        // nextBootLoaderPath is used only once. Otherwise each boot-loader appearance gets a fresh
        // node path, so the firmware path finds nothing until the next return to firmware.
        path_ = nextBootLoaderPath.empty() ? bus_.newPath() : nextBootLoaderPath;
        nextBootLoaderPath.clear();
    } else {
        path_ = firmwarePath;
        // A complete configuration block names the half from its next start on.
        const auto config = blocks.find(1);
        // Only a complete 226-byte block of type 1 counts. Byte 0 is the name length, capped at
        // 25, and the name follows; a block starting 05 'H' 'e' 'l' 'l' 'o' renames the half
        // "Hello".
        if (config != blocks.end() && config->second.size() == kConfigBlockSize) {
            product = config->second.substr(1, std::min<size_t>(at(config->second, 0), 25));
        }
    }
    configMode = false;
    flashUnlocked = false;
    openBlockType_ = -1;
}

void SimulatedHalf::handle(const std::string& report) {
    if (mode_ == Mode::Firmware) {
        handleFirmware(report);
    } else {
        handleBootLoader(report);
    }
}

void SimulatedHalf::handleFirmware(const std::string& r) {
    // Writes whose first byte is not 0x01 are ignored, with no answer.
    if (at(r, 0) != 0x01) return;
    const uint8_t command = at(r, 1);
    switch (command) {
        case 0x01:
            // 01 01 00 L with L > 0 is a packet; a bare 01 01 leaves configuration mode.
            if (at(r, 2) == 0x00 && at(r, 3) > 0) {
                // The packet is L bytes from offset 4, or fewer if the report ends first.
                handlePacket(r.substr(4, at(r, 3)));
            } else {
                configMode = false;
                reply(bytes({0x02, kStatusOk, 0x01}));
            }
            return;
        case 0x02:
            if (refuseConfigMode) {
                reply(bytes({0x02, 0x01, 0x03}));
            } else {
                // The status byte tells whether configuration mode was already on: the first
                // request answers 02 01 02, and a repeat answers 02 02 02.
                reply(bytes({0x02, static_cast<uint8_t>(configMode ? 0x02 : 0x01), 0x02}));
                configMode = true;
            }
            return;
        case 0x03:
            // The answer is queued before restart, so the open handle can still read it after its
            // generation goes stale.
            reply(bytes({0x02, 0x01, 0x02}));
            ++restartsIntoBootLoader;
            restart(Mode::BootLoader);
            return;
        case 0x04:
            reply(bytes({0x02, 0x01, 0x04, 0x01, 0x02, versionMajor, versionMinor}));
            return;
        case 0x05:
            reply(bytes({0x02, 0x01, 0x05, 0x01, 0x37}) + product);
            return;
        case 0x06:
            if (!configMode) {
                reply(bytes({0x02, kStatusFailed, 0x06}));
                return;
            }
            // Opening a block clears whatever was stored under the same type and restarts the
            // chunk count.
            openBlockType_ = at(r, 2);
            chunkIndex_ = 0;
            blocks[openBlockType_].clear();
            reply(bytes({0x02, kStatusOk, 0x06}));
            return;
        case 0x07: {
            const int type = at(r, 2);
            // A failed chunk also closes the block, so every later chunk fails until the block is
            // reopened. refuseChunkAt counts only chunks accepted since the open.
            if (!configMode || type != openBlockType_ || chunkIndex_ == refuseChunkAt) {
                openBlockType_ = -1;
                reply(bytes({0x02, kStatusFailed, 0x07}));
                return;
            }
            blocks[type] += r.substr(4, at(r, 3));
            ++chunkIndex_;
            reply(bytes({0x02, kStatusOk, 0x07}));
            return;
        }
        case 0x08:
            reply(bytes({0x02, kStatusOk, 0x08}));
            ++resets;
            restart(Mode::Firmware);
            return;
        default:
            reply(bytes({0x02, kStatusFailed, command}));
    }
}

void SimulatedHalf::handlePacket(const std::string& p) {
    // HCI-style command packets: indicator 01, vendor opcode (little endian), parameter length.
    if (at(p, 0) != 0x01 || at(p, 2) != 0xFC) return;
    // A packet that fails the check above, or carries an opcode other than 0x4C or 0x4D, gets no
    // event at all. The caller then sees only time-outs.
    const uint8_t opcode = at(p, 1);
    const uint8_t parameterLength = at(p, 3);
    // The address is bytes 4 to 7; for 0x4C, the data to store follows from byte 8.
    const uint32_t address = addressAt(p, 4);
    constexpr uint8_t kDisallowed = 0x0C;
    constexpr uint8_t kInvalidParameters = 0x12;
    if (opcode == 0x4C) {
        uint8_t status = 0x00;
        if (!configMode) {
            status = kDisallowed;
        } else if (parameterLength < 4 || p.size() != 4u + parameterLength) {
            status = kInvalidParameters;
        } else {
            // The parameters must be exactly the address plus the data. With parameter length 6,
            // the packet is 10 bytes and stores two bytes at address and address + 1.
            for (size_t i = 8; i < p.size(); ++i) {
                memory[address + static_cast<uint32_t>(i - 8)] = at(p, i);
            }
        }
        // The event is sent even on refusal, carrying status 0x0C or 0x12 instead of 0x00.
        dataReports(bytes({0x04, 0x0E, 0x04, 0x01, 0x4C, 0xFC, status}));
    } else if (opcode == 0x4D) {
        if (!configMode || parameterLength != 5) {
            dataReports(bytes({0x04, 0x0E, 0x04, 0x01, 0x4D, 0xFC, kDisallowed}));
            return;
        }
        // The read length is the byte at offset 8. A 3-byte read answers with parameter length 7
        // and three bytes after the status, with 0xFF where memory is unset.
        const uint8_t length = at(p, 8);
        std::string event =
            bytes({0x04, 0x0E, static_cast<uint8_t>(length + 4), 0x01, 0x4D, 0xFC, 0x00});
        for (uint32_t i = 0; i < length; ++i) {
            const auto it = memory.find(address + i);
            event += static_cast<char>(it == memory.end() ? 0xFF : it->second);
        }
        dataReports(event);
    }
}

void SimulatedHalf::handleBootLoader(const std::string& r) {
    // The five-byte key must begin the report. It needs no 0x01 prefix and is answered 02 01,
    // without a command byte.
    if (r.compare(0, 5, bytes({0x70, 0x71, 0x23, 0xF9, 0xD4})) == 0) {
        flashUnlocked = true;
        reply(bytes({0x02, kStatusOk}));
        return;
    }
    if (at(r, 0) != 0x01) return;
    const uint8_t command = at(r, 1);
    // This uses the page selected before this report; command 0x03 affects only later reports.
    const size_t pageStart = static_cast<size_t>(selectedPage_) * kPageSize;
    switch (command) {
        case 0x03:
            // The mask keeps the page index from 0 to 127, inside the 128 pages of flash. Both
            // offsets restart at the page's first byte.
            selectedPage_ = at(r, 3) & 0x7F;
            writeOffset_ = 0;
            readOffset_ = 0;
            reply(bytes({0x02, kStatusOk, 0x03, at(r, 3)}));
            return;
        case 0x05:
            if (!flashUnlocked) {
                reply(bytes({0x02, kStatusFailed, 0x05}));
                return;
            }
            // Erase sets the whole page to 0xFF, the only state from which a write can store any
            // byte value.
            std::fill_n(flash.begin() + static_cast<std::ptrdiff_t>(pageStart), kPageSize, '\xFF');
            reply(bytes({0x02, kStatusOk, 0x05}));
            return;
        case 0x06: {
            const uint8_t n = at(r, 2);
            // A write carries at most 61 bytes and never overruns the page. At offset 500, a
            // 13-byte write fails and a 12-byte one fills the page.
            if (!flashUnlocked || n > 61 || writeOffset_ + n > kPageSize) {
                reply(bytes({0x02, kStatusFailed, 0x06}));
                return;
            }
            for (size_t i = 0; i < n; ++i) {
                uint8_t value = at(r, 3 + i);
                // This knob flips bits in the first byte of every write to that page, so its CRC
                // stops matching the image.
                if (selectedPage_ == corruptPageWrite && i == 0) value ^= 0x5A;
                // Flash bits only go from 1 to 0: without an erase the old content shows through.
                auto& cell = flash[pageStart + writeOffset_ + i];
                // AND keeps only the bits set in both. After an erase, 0xFF & 0x3C stores 0x3C; on
                // old content, 0x0F & 0xF0 stores 0x00.
                cell = static_cast<char>(static_cast<uint8_t>(cell) & value);
            }
            writeOffset_ += n;
            reply(bytes({0x02, kStatusOk, 0x06, n}));
            return;
        }
        case 0x07: {
            // The CRC covers all 512 bytes of the selected page, not just the bytes written since
            // selecting it.
            const std::string crc = StrCrc16(flashPage(selectedPage_));
            reply(bytes({0x02, kStatusOk, 0x07, 0x00}) + crc);
            return;
        }
        case 0x04: {
            const uint8_t n = at(r, 2);
            // Reads need no flash keys and take at most 60 bytes. Like writes, they move forward
            // sequentially from where the last page select reset the offset.
            if (n > 60 || readOffset_ + n > kPageSize) {
                reply(bytes({0x02, kStatusFailed, 0x04, n}));
                return;
            }
            reply(bytes({0x02, kStatusOk, 0x04, n}) + flash.substr(pageStart + readOffset_, n));
            readOffset_ += n;
            return;
        }
        case 0x08:
            reply(bytes({0x02, kStatusOk, 0x08}));
            ++resets;
            restart(Mode::Firmware);
            return;
        default:
            reply(bytes({0x02, kStatusFailed, command}));
    }
}

// ---- SimulatedHidBus -------------------------------------------------------------------------

SimulatedHidBus::SimulatedHidBus(FakeClock& clock) : clock_(clock) {}

SimulatedHidBus::~SimulatedHidBus() = default;

// Node numbers only grow: the first call gives /dev/hidraw0, the next /dev/hidraw1, and so on.
std::string SimulatedHidBus::newPath() { return "/dev/hidraw" + std::to_string(nextNode_++); }

SimulatedHalf& SimulatedHidBus::addHalf(std::string product, SimulatedHalf::Mode mode) {
    // The half's constructor is private and this class is its friend, so it is built with new
    // here; std::make_unique could not reach it.
    halves_.push_back(std::unique_ptr<SimulatedHalf>(
        new SimulatedHalf(*this, std::move(product), newPath(), mode)));
    return *halves_.back();
}

bool SimulatedHidBus::init() {
    ++initCalls;
    return !initFails;
}

void SimulatedHidBus::exit() { ++exitCalls; }

std::vector<THidDeviceInfo> SimulatedHidBus::enumerate(uint16_t vendorId, uint16_t productId) {
    ++enumerateCalls;
    const auto matches = [&](uint16_t vid, uint16_t pid) {
        // A zero id matches anything, so enumerate(0, 0) lists every visible half and every extra
        // entry.
        return (vendorId == 0 || vid == vendorId) && (productId == 0 || pid == productId);
    };
    std::vector<THidDeviceInfo> result;
    for (const auto& half : halves_) {
        // Halves still within their reboot delay are left out entirely.
        if (!half->visible() || !matches(kVendorId, kProductId)) continue;
        if (half->mode() == SimulatedHalf::Mode::Firmware) {
            // One node, listed once per collection: keyboard, then the vendor collection.
            result.push_back({half->path(), kVendorId, kProductId, half->product, 0x01, 0x06, 0,
                              half->firmwareDescriptor});
            result.push_back({half->path(), kVendorId, kProductId, half->product, 0xFF00, 0x01, 0,
                              half->firmwareDescriptor});
        } else {
            // In the boot loader, the node lists only the vendor collection, under its own product
            // string.
            result.push_back({half->path(), kVendorId, kProductId, half->bootLoaderProduct, 0xFF00,
                              0x01, 0, half->bootLoaderDescriptor});
        }
    }
    for (const auto& entry : extraEntries) {
        // openPath searches only halves, so these entries fail with ENOENT unless their path is
        // also a visible half's.
        if (matches(entry.vendorId, entry.productId)) result.push_back(entry);
    }
    return result;
}

std::unique_ptr<IHidConnection> SimulatedHidBus::openPath(const std::string& path, int& error) {
    ++openCalls;
    error = 0;
    for (const auto& half : halves_) {
        // A half hidden by its reboot delay is treated like a missing path.
        if (half->path() != path || !half->visible()) continue;
        if (half->openFails ||
            (half->bootLoaderOpenFails && half->mode() == SimulatedHalf::Mode::BootLoader)) {
            error = half->openError;
            return nullptr;
        }
        return std::make_unique<SimulatedConnection>(*half, half->generation_);
    }
    error = ENOENT;
    return nullptr;
}

std::string SyntheticFirmwareImage(uint8_t seed) {
    std::string image(65536, '\0');
    // Pages 11 to 13 (bytes 5632 to 7167) get a pattern from the seed; the rest of the image stays
    // zero.
    for (size_t i = 11 * 512; i < 14 * 512; ++i) {
        image[i] = static_cast<char>((i * 13 + seed) & 0xFF);
    }
    const std::string signature = {2, 3, 1, static_cast<char>(seed), '\xDF', '\x49'};
    // The six signature bytes end at offset 64000, the last bytes of page 124. They include the
    // seed, so images with different seeds differ there too.
    std::copy(signature.begin(), signature.end(), image.begin() + 125 * 512 - 6);
    return image;
}

}  // namespace tandemic::test
