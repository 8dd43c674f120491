#pragma once

// One connection to one keyboard half: choosing the programmable halves, the 64-byte report
// layer, the configuration-mode commands and the boot-loader firmware update.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "HidTransport.h"
#include "classhiddevices.h"

namespace tandemic {

// A long operation's step: message and percentage 0..100.
using TFirmwareProgressEvent = std::function<void(const std::string&, double)>;
using TDeviceLogSink = std::function<void(const std::string&)>;

// Where the addressed writes of every programmer report their outcome (the developer tools log).
// Nothing is written while no sink is set.
void SetAddressWriteLog(TDeviceLogSink sink);

inline constexpr size_t kReportSize = 64;
inline constexpr size_t kMaxPacketPayload = 60;
inline constexpr size_t kMaxAddressWriteData = 52;
inline constexpr int kReadTimeoutMs = 250;
inline constexpr int kMaxDataReportReads = 101;
inline constexpr uint32_t kRFChannelAddress = 0xFF00731C;
inline constexpr size_t kFlashPageSize = 512;
inline constexpr int kFlashPageCount = 128;
inline constexpr int kSignaturePage = 124;

// True when the interface takes the configuration reports of a half in its firmware.
bool IsConfigurationInterface(const THIDDeviceRec& item);

// True when the upper-cased name contains "- UPGRADE" (a half running its boot loader).
bool IsUpgradeName(const std::string& name);

// Why the last open of a half failed.
struct TOpenFailure {
    std::string Path;
    int Error = 0;  // the system's errno; 0 when unknown
    // "Cannot open <path>: <reason>." and, for missing rights, the rules to install.
    std::string Text() const;
};

class TTandemicProgrammer {
public:
    TTandemicProgrammer(IHidApi& hid, ISleeper& sleeper);
    virtual ~TTandemicProgrammer();
    TTandemicProgrammer(const TTandemicProgrammer&) = delete;
    TTandemicProgrammer& operator=(const TTandemicProgrammer&) = delete;

    THIDDeviceList HIDList;
    std::vector<std::string> Paths;  // programmable halves of the last enumeration
    std::vector<std::string> Names;  // their product strings, same index
    std::unique_ptr<IHidConnection> Handle;
    // Set by a failed OpenDevicePath (also written to standard error), cleared by the next open.
    std::optional<TOpenFailure> LastOpenFailure;

    bool IsOpen() const { return Handle != nullptr; }

    // Connection and report layer.
    int EnumerateDevices();
    bool OpenDevicePath(const std::string& path);
    bool OpenDeviceIndex(int index);
    void CloseDevice();
    bool SendCommand(std::string_view command);
    bool SendPacket(std::string_view payload);
    std::string ReadChunk();
    std::string ReadDataReport(int expectedLength = 0);
    std::string ReadPacket(int expected);

    // Configuration-mode commands.
    bool EnterUpgradeMode();
    bool EnterFirmwareUpgradeMode();
    bool ExitUpgradeMode();
    bool ResetDevice();
    void ReadDeviceInfo();
    std::string ReadFirmwareVersion();
    void ReadDeviceInformation();
    // True only when the block was opened and every chunk went out and was acknowledged.
    bool WriteBlock(uint8_t type, std::string_view data);
    bool WriteToAddress(uint32_t address, std::string_view data, bool confirm);
    std::string ReadFromAddress(uint32_t address, uint8_t length);
    bool WriteRFChannel(uint32_t channel);
    uint32_t ReadRFChannel();

    // Stores the half's configuration block (type 1), then resets the half, which closes the
    // connection. True when the whole block was taken; the reset follows either way.
    bool WriteDeviceConfig(std::string_view name, std::string_view serial, bool mouseEnabled,
                           int dpi, uint8_t backlight, bool invertX, bool invertY,
                           std::string_view map, std::string_view secondTable);

    // Boot loader. The page commands return whether their commands went out (and, for a page
    // write, were all acknowledged); only the CRC check decides whether a page is good.
    bool SelectFlashPage(uint8_t page);
    bool EraseFlashPage(uint8_t page);
    bool WriteFlashPage(uint8_t page, std::string_view data);
    bool VerifyFlashPageCRC(uint8_t page, std::string_view data);
    std::string ReadFlashPage(uint8_t page);
    int FindUpgradeDevice();
    bool ExitFirmwareUpgradeMode();
    // `image` is 128 pages of 512 bytes.
    bool UpdateFirmware(std::string_view image, const TFirmwareProgressEvent& progress,
                        bool alreadyInBootLoader);

private:
    using Report = std::array<uint8_t, kReportSize>;

    // One read of at most 250 ms that skips input reports other than replies and data reports
    // (the half's keyboard and mouse reports arrive on the same node).
    int readReport(Report& buffer);
    // readReport with its length and the whole report in the trace.
    int readTracedReport(Report& buffer);
    bool writeReport(const Report& buffer);
    // One command and its single reply.
    std::string commandWithReply(std::string_view command, bool* sent = nullptr);
    // Sends `data` in commands of `head`, the chunk's length and at most `chunkSize` bytes, each
    // answered with a status; false at the first that does not go out or is refused.
    bool sendInChunks(std::string_view head, std::string_view data, size_t chunkSize);

    IHidApi& hid_;
    ISleeper& sleeper_;
};

}  // namespace tandemic
