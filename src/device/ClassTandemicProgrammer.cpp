/*
 * Drives a keyboard half over HID: EnumerateDevices fills the parallel Paths and Names lists with
 * configuration interfaces and boot loaders, an open call stores the Handle, and every later
 * command goes out as one zero-padded report whose answer is read back from reports with id 0x02
 * or 0x03. Address reads and writes wrap HCI-style vendor commands in packets headed 01 01 00 and
 * length, and gather their answers from 0x03 data reports through ReadPacket. UpdateFirmware
 * restarts the half into its boot loader, finds the newly listed boot-loader path, then erases,
 * writes and CRC-checks each non-blank page before resetting. Paths must be filled before
 * OpenDeviceIndex or FindUpgradeDevice are used.
 */
#include "ClassTandemicProgrammer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "DeviceAccess.h"
#include "DeviceTables.h"
#include "RFChannelCodec.h"
#include "UtilsUnit.h"

namespace tandemic {

namespace {

// Function-local static, made on first use and shared by every programmer; it stays empty until
// SetAddressWriteLog gives it a callable.
TDeviceLogSink& addressWriteLog() {
    static TDeviceLogSink sink;
    return sink;
}

void logAddressWrite(const std::string& line) {
    // An empty sink drops the line.
    if (const auto& sink = addressWriteLog()) sink(line);
}

void Trace(const std::string& text) { LogStub(text); }

// A count beyond the buffer is cut to its size, so a read length can never reach past the report.
std::string_view bytesOf(const std::array<uint8_t, kReportSize>& buffer, size_t count) {
    return {reinterpret_cast<const char*>(buffer.data()), std::min(count, buffer.size())};
}

// No bounds check here: callers test the size before reading an index.
uint8_t byteAt(std::string_view bytes, size_t index) { return static_cast<uint8_t>(bytes[index]); }

std::string bytes(std::initializer_list<uint8_t> list) {
    return std::string(list.begin(), list.end());
}

char asChar(uint32_t value) { return static_cast<char>(value & 0xFF); }

// The four address bytes, least significant first, as the halves' HCI-style packets carry them.
std::string addressBytes(uint32_t address) {
    // For example, 0x00012345 becomes the bytes 45 23 01 00.
    return {asChar(address), asChar(address >> 8), asChar(address >> 16), asChar(address >> 24)};
}

// True when `reply` holds `prefix` at its start.
bool replyStartsWith(std::string_view reply, std::initializer_list<uint8_t> prefix) {
    // An empty reply from a failed read never matches any prefix.
    if (reply.size() < prefix.size()) return false;
    size_t i = 0;
    for (uint8_t b : prefix) {
        if (byteAt(reply, i++) != b) return false;
    }
    return true;
}

// Byte 1 of a reply is its status and 0x01 means accepted; an empty or one-byte reply counts as
// refused.
bool statusOk(std::string_view reply) { return reply.size() > 1 && byteAt(reply, 1) == 0x01; }

// The half's answer to a switch into its upgrade or firmware upgrade mode.
bool modeSwitchAccepted(std::string_view reply) {
    return replyStartsWith(reply, {0x02, 0x01, 0x02}) || replyStartsWith(reply, {0x02, 0x02, 0x02});
}

// An HCI event: 04, event code, parameter length; Command Complete (0E) then carries the number
// of commands, the opcode (little-endian) and a status byte before any data.
constexpr size_t kEventHeaderSize = 7;
// Late replies passed over before an addressed read gives up.
constexpr int kMaxLateReplies = 2;

// True when the event at `at` completes the addressed read (opcode 0xFC4D), whatever its status.
bool answersAddressRead(std::string_view stream, size_t at) {
    // Checks event code 0x04, Command Complete 0x0E and the opcode bytes at 4 and 5, low byte 0x4D
    // first; the status at 6 is left to the caller.
    return stream.size() >= at + kEventHeaderSize && byteAt(stream, at) == 0x04 &&
           byteAt(stream, at + 1) == 0x0E && byteAt(stream, at + 4) == 0x4D &&
           byteAt(stream, at + 5) == 0xFC;
}

void report(const TFirmwareProgressEvent& progress, const std::string& message, double percent) {
    if (progress) progress(message, percent);
}

}  // namespace

// Passing an empty sink turns the address-write log off again.
void SetAddressWriteLog(TDeviceLogSink sink) { addressWriteLog() = std::move(sink); }

// For example, a path with "&col04" is taken, one with "&col01" is not; a hidraw node with four or
// more collections, or with -1 when unread, is taken.
bool IsConfigurationInterface(const THIDDeviceRec& item) {
    // Where the system lists one path per collection ("&colNN"), collection 04 takes the reports.
    if (item.Path.find("&col") != std::string::npos) {
        return item.Path.find("&col04") != std::string::npos;
    }
    // A hidraw node carries every collection of its interface: the configuration collection is
    // the fourth. A node whose descriptor could not be read stays listed, so that opening it
    // can say what is wrong instead of the half silently missing.
    return item.TopLevelCollections >= 4 || item.TopLevelCollections < 0;
}

// Compared in upper case, so "Half - Upgrade" matches, while "Upgrade" without the dash before it
// does not.
bool IsUpgradeName(const std::string& name) {
    return AsciiUpper(name).find("- UPGRADE") != std::string::npos;
}

TTandemicProgrammer::TTandemicProgrammer(IHidApi& hid, ISleeper& sleeper)
    : HIDList(hid, sleeper), hid_(hid), sleeper_(sleeper) {}

TTandemicProgrammer::~TTandemicProgrammer() = default;

// ---- Connection and report layer -------------------------------------------------------------

int TTandemicProgrammer::EnumerateDevices() {
    // Both lists are rebuilt from scratch on each call, and entry i of one always belongs to entry
    // i of the other.
    Paths.clear();
    Names.clear();
    HIDList.RefreshDevices();
    for (const auto& item : HIDList.Items) {
        const std::string lowerProduct = AsciiLower(item.Product);
        const bool ours =
            item.VendorID == kTandemicVendorId && item.ProductID == kTandemicProductId;
        const bool reportInterface = ours && IsConfigurationInterface(item);
        // A boot loader is recognised by "upgrade" in its product name alone, whatever its vendor
        // and product IDs.
        const bool bootLoader = lowerProduct.find("upgrade") != std::string::npos;
        if (!reportInterface && !bootLoader) continue;
        // A path listed twice is kept once, so indexes stay in step across both lists.
        if (std::find(Paths.begin(), Paths.end(), item.Path) != Paths.end()) continue;
        Paths.push_back(item.Path);
        Names.push_back(item.Product);
    }
    return static_cast<int>(Paths.size());
}

std::string TOpenFailure::Text() const { return DeviceAccessProblem(Path, Error); }

bool TTandemicProgrammer::OpenDevicePath(const std::string& path) {
    // Cleared first, so a failure from an earlier open never describes this attempt.
    LastOpenFailure.reset();
    // An already open device makes this return false with no failure recorded.
    if (IsOpen()) return false;
    sleeper_.sleep(1000);
    int error = 0;
    // When init fails the handle stays empty and the failure is recorded with error 0.
    if (hid_.init()) Handle = hid_.openPath(path, error);
    if (!Handle) {
        LastOpenFailure = TOpenFailure{path, error};
        WriteFailureToStandardError(LastOpenFailure->Text());
        return false;
    }
    sleeper_.sleep(100);
    // Drop whatever the half queued before we listened.
    for (int i = 0; i < 3; ++i) ReadChunk();
    return true;
}

bool TTandemicProgrammer::OpenDeviceIndex(int index) {
    // A negative or too large index returns false without touching LastOpenFailure.
    if (index < 0 || static_cast<size_t>(index) >= Paths.size()) return false;
    return OpenDevicePath(Paths[static_cast<size_t>(index)]);
}

void TTandemicProgrammer::CloseDevice() {
    if (Handle) {
        // The HID library is shut down whether or not a handle was open.
        Handle.reset();
    } else {
        Trace("Device Already Closed");
    }
    hid_.exit();
}

bool TTandemicProgrammer::writeReport(const Report& buffer) {
    // The whole report is written whatever the command's length; any non-negative count is
    // success.
    const int n = Handle->write(buffer.data(), buffer.size());
    return n >= 0;
}

bool TTandemicProgrammer::SendCommand(std::string_view command) {
    if (!IsOpen()) return false;
    // Longer commands are refused rather than cut.
    if (command.size() > kReportSize) {
        Trace("Command Too Long");
        return false;
    }
    // Zero-initialised, so the bytes after the command go out as zero padding.
    Report buffer{};
    std::memcpy(buffer.data(), command.data(), command.size());
    const int n = Handle->write(buffer.data(), buffer.size());
    Trace("HID Result: " + std::to_string(n));
    return n >= 0;
}

bool TTandemicProgrammer::SendPacket(std::string_view payload) {
    Trace("Sending Packet: " + BytesToHex(payload));
    if (!IsOpen()) return false;
    if (payload.size() > kMaxPacketPayload) {
        Trace("Packet Too Long");
        return false;
    }
    Report buffer{};
    // Header 01 01 00 then the payload length: a 7-byte payload goes out as 01 01 00 07 followed
    // by its bytes.
    buffer[0] = 0x01;
    buffer[1] = 0x01;
    buffer[2] = 0x00;
    buffer[3] = static_cast<uint8_t>(payload.size());
    std::memcpy(buffer.data() + 4, payload.data(), payload.size());
    return writeReport(buffer);
}

int TTandemicProgrammer::readReport(Report& buffer) {
    // The deadline is fixed once, so skipped reports never lengthen the total wait.
    const int64_t deadline = sleeper_.nowMs() + kReadTimeoutMs;
    int remaining = kReadTimeoutMs;
    for (;;) {
        buffer.fill(0);
        const int n = Handle->readTimeout(buffer.data(), buffer.size(), remaining);
        // A timeout (0) or an error (negative) is passed straight up.
        if (n <= 0) return n;
        // Only reports with id 0x02 or 0x03 are answers; any other is skipped and the read repeats
        // in the time left.
        if (buffer[0] == 0x02 || buffer[0] == 0x03) return n;
        remaining = static_cast<int>(deadline - sleeper_.nowMs());
        if (remaining <= 0) {
            // Time ran out while skipping: the buffer is cleared and 0 returned, just as on a
            // timeout.
            buffer.fill(0);
            return 0;
        }
    }
}

int TTandemicProgrammer::readTracedReport(Report& buffer) {
    const int n = readReport(buffer);
    Trace("Package Length: " + std::to_string(n));
    Trace("Data: " + BytesToHex(bytesOf(buffer, buffer.size())));
    return n;
}

std::string TTandemicProgrammer::ReadChunk() {
    if (!IsOpen()) return {};
    Trace("Reading a Chunk");
    Report buffer{};
    const int n = readTracedReport(buffer);
    // A timeout or error gives an empty string, which callers take as no reply.
    if (n <= 0) return {};
    return std::string(bytesOf(buffer, static_cast<size_t>(n)));
}

std::string TTandemicProgrammer::ReadDataReport(int /*expectedLength*/) {
    if (!IsOpen()) return {};
    Trace("Reading a Chunk");
    std::string result;
    Report buffer{};
    for (int reads = 1;; ++reads) {
        const int n = readTracedReport(buffer);
        // Cleared on every read, so only the last read's data is returned.
        result.clear();
        const bool dataReport = n > 0 && buffer[0] == 0x03;
        if (dataReport) {
            // Byte 1 holds the data length, capped to the report less its two header bytes.
            const size_t length = std::min<size_t>(buffer[1], kReportSize - 2);
            result.assign(reinterpret_cast<const char*>(buffer.data()) + 2, length);
        } else if (n > 0) {
            Trace("First Byte Was Not #3");
        }
        // A data report with a non-zero length ends the loop; an empty data report or any other
        // report leads to another read until a timeout or kMaxDataReportReads reads.
        if (dataReport && buffer[1] != 0) break;
        if (n == 0 || reads >= kMaxDataReportReads) break;
    }
    return result;
}

std::string TTandemicProgrammer::ReadPacket(int expected) {
    std::string accumulator;
    // The expected data plus the 7 bytes of the Command Complete header: expecting 3 bytes waits
    // for 10.
    const size_t enough = static_cast<size_t>(std::max(expected, 0)) + 7;
    for (;;) {
        const std::string part = ReadDataReport(expected);
        accumulator += part;
        Trace("Read Packet Temp: " + BytesToHex(part));
        // Stops on an empty read, once enough bytes came, or once more than one report's worth has
        // gathered.
        if (part.empty() || accumulator.size() >= enough || accumulator.size() > kReportSize) {
            break;
        }
    }
    Trace("Read Packet: " + BytesToHex(accumulator));
    return accumulator;
}

// The reply is read even when the send failed; `sent` lets the caller tell the two apart.
std::string TTandemicProgrammer::commandWithReply(std::string_view command, bool* sent) {
    const bool ok = SendCommand(command);
    if (sent) *sent = ok;
    return ReadChunk();
}

bool TTandemicProgrammer::sendInChunks(std::string_view head, std::string_view data,
                                       size_t chunkSize) {
    // Data of 130 bytes in chunks of 60 goes out as 60, 60 and 10, each as the head, a length byte
    // and the chunk.
    for (size_t position = 0; position < data.size(); position += chunkSize) {
        const std::string_view chunk = data.substr(position, chunkSize);
        std::string command(head);
        command += static_cast<char>(chunk.size());
        command += chunk;
        bool sent = false;
        const std::string reply = commandWithReply(command, &sent);
        sleeper_.sleep(5);
        // The first chunk that was not sent or not accepted stops the rest.
        if (!sent || !statusOk(reply)) return false;
    }
    return true;
}

// ---- Configuration-mode commands -------------------------------------------------------------

bool TTandemicProgrammer::EnterUpgradeMode() {
    if (!IsOpen()) return false;
    Trace("Entering Upgrade Mode");
    bool sent = false;
    const std::string reply = commandWithReply(bytes({0x01, 0x02}), &sent);
    sleeper_.sleep(10);
    // Accepted only when the reply starts 02 01 02 or 02 02 02.
    return sent && modeSwitchAccepted(reply);
}

bool TTandemicProgrammer::EnterFirmwareUpgradeMode() {
    Trace("Entering Firmware Upgrade Mode");
    if (!IsOpen()) return false;
    bool sent = false;
    const std::string reply = commandWithReply(bytes({0x01, 0x03}), &sent);
    sleeper_.sleep(10);
    CloseDevice();  // the half restarts into its boot loader under another path
    return sent && modeSwitchAccepted(reply);
}

bool TTandemicProgrammer::ExitUpgradeMode() {
    Trace("Exit Upgrade Mode");
    if (!IsOpen()) return false;
    bool sent = false;
    const std::string reply = commandWithReply(bytes({0x01, 0x01}), &sent);
    sleeper_.sleep(10);
    // Any non-empty reply counts as leaving the mode.
    return sent && !reply.empty();
}

bool TTandemicProgrammer::ResetDevice() {
    Trace("Reset");
    if (!IsOpen()) return false;
    bool sent = false;
    const std::string reply = commandWithReply(bytes({0x01, 0x08}), &sent);
    Trace(BytesToHex(reply));
    CloseDevice();
    CloseDevice();
    return sent;
}

// The boot loader is left by a reset, which also closes the device.
bool TTandemicProgrammer::ExitFirmwareUpgradeMode() { return ResetDevice(); }

void TTandemicProgrammer::ReadDeviceInfo() {
    Trace("Reading Device Info");
    if (!IsOpen()) return;
    Trace(BytesToHex(commandWithReply(bytes({0x01, 0x01}))));
    // The device is closed afterwards, so it must be opened again before the next command.
    CloseDevice();
}

std::string TTandemicProgrammer::ReadFirmwareVersion() {
    Trace("Read Firmware Version");
    if (!IsOpen()) return {};
    const std::string reply = commandWithReply(bytes({0x01, 0x04, 0x01}));
    Trace(BytesToHex(reply));
    // The reply must start 02 01 04 01 02 and hold 7 bytes; bytes 5 and 6 give the version, so 03
    // 0A reads "3.10".
    if (reply.size() < 7 || !replyStartsWith(reply, {0x02, 0x01, 0x04, 0x01, 0x02})) return {};
    return std::to_string(byteAt(reply, 5)) + "." + std::to_string(byteAt(reply, 6));
}

void TTandemicProgrammer::ReadDeviceInformation() {
    Trace("Read Device Information");
    if (!IsOpen()) return;
    Trace(BytesToHex(commandWithReply(bytes({0x01, 0x05, 0x01, 0x37}))));
}

bool TTandemicProgrammer::WriteBlock(uint8_t type, std::string_view data) {
    if (!IsOpen()) return false;
    // 01 06 and the type open the block; the data follows in 60-byte chunks as 01 07, type, length
    // and data.
    if (!SendCommand(bytes({0x01, 0x06, type}))) return false;
    ReadChunk();  // the opening reply carries nothing we act on
    return sendInChunks(bytes({0x01, 0x07, type}), data, 60);
}

bool TTandemicProgrammer::WriteToAddress(uint32_t address, std::string_view data, bool confirm) {
    // More data would overrun the report: nothing is sent, and the log says so like any
    // other write that did not go out.
    if (data.size() > kMaxAddressWriteData) {
        Trace("Write Failed");
        logAddressWrite("Write Failed");
        return false;
    }
    // The length byte counts the four address bytes and the data: 3 data bytes give 01 4C FC 07,
    // the address, then the data.
    std::string payload = bytes({0x01, 0x4C, 0xFC, static_cast<uint8_t>(data.size() + 4)});
    payload += addressBytes(address);
    payload += data;
    sleeper_.sleep(35);
    const bool ok = SendPacket(payload);
    sleeper_.sleep(5);
    if (!ok) {
        Trace("Write Failed");
        logAddressWrite("Write Failed");
        return false;
    }
    if (!confirm) return true;
    const std::string reply = BytesToHex(ReadPacket(0));
    // Command Complete for one command, opcode 4C FC, status 00; any other reply counts as no
    // confirmation.
    if (reply == "040E04014CFC00") {
        logAddressWrite("Write Confirmation: " + IntToHexBigEndian(static_cast<int32_t>(address)) +
                        " " + reply);
        return true;
    }
    logAddressWrite("Write Failed - No Confirmation");
    return false;
}

std::string TTandemicProgrammer::ReadFromAddress(uint32_t address, uint8_t length) {
    if (!IsOpen()) {
        Trace("Device Not Active");
        return {};
    }
    sleeper_.sleep(3);
    // The parameter length 05 covers the four address bytes and the length byte.
    std::string payload = bytes({0x01, 0x4D, 0xFC, 0x05});
    payload += addressBytes(address);
    payload += static_cast<char>(length);
    if (!SendPacket(payload)) Trace("Send Packet Failed");
    // ReadPacket waits for the requested length plus the 7-byte event header.
    std::string reply = ReadPacket(length);
    // A late reply to an earlier command may come first: whole events that answer another
    // command are passed over, and read past while nothing else has come.
    size_t at = 0;
    for (int extraReads = 0;;) {
        // Each passed-over event takes its 3 header bytes plus the parameter length at byte 2: a
        // stray 04 0E 04 01 4C FC 00 moves `at` from 0 to 7.
        while (at + kEventHeaderSize <= reply.size() && byteAt(reply, at) == 0x04 &&
               !answersAddressRead(reply, at)) {
            at += 3 + byteAt(reply, at + 2);
        }
        // Reads more only when everything so far was passed over; stops when the first event
        // already answers, when unread bytes remain, or after two extra reads.
        if (at == 0 || at < reply.size() || extraReads++ >= kMaxLateReplies) break;
        const std::string more = ReadPacket(length);
        if (more.empty()) break;
        reply += more;
    }
    Trace("Read From Address Raw: " + BytesToHex(reply));
    // Only the Command Complete event of this read with status 0 carries the data.
    if (at + kEventHeaderSize > reply.size() || !answersAddressRead(reply, at) ||
        byteAt(reply, at + 6) != 0x00) {
        Trace("Read From Address: no reply to the read");
        return {};
    }
    // When fewer bytes came than asked, substr returns only those, so the result may be shorter
    // than `length`.
    const std::string result = reply.substr(at + kEventHeaderSize, length);
    Trace("Read From Address: " + BytesToHex(result));
    return result;
}

bool TTandemicProgrammer::WriteRFChannel(uint32_t channel) {
    // A channel outside the range is refused without contacting the half.
    if (channel < kRFChannelMin || channel > kRFChannelMax) return false;
    return WriteToAddress(kRFChannelAddress, ChannelToBytes(channel), true);
}

uint32_t TTandemicProgrammer::ReadRFChannel() {
    return BytesToChannel(ReadFromAddress(kRFChannelAddress, 3));
}

bool TTandemicProgrammer::WriteDeviceConfig(std::string_view name, std::string_view serial,
                                            bool mouseEnabled, int dpi, uint8_t backlight,
                                            bool invertX, bool invertY, std::string_view map,
                                            std::string_view secondTable) {
    if (!IsOpen()) return false;
    const bool written = WriteBlock(1, BuildDeviceConfig(name, serial, mouseEnabled, dpi, backlight,
                                                         invertX, invertY, map, secondTable));
    // The reset follows whether or not the block was written, and leaves the device closed.
    ResetDevice();
    return written;
}

// ---- Boot loader -------------------------------------------------------------------------------

bool TTandemicProgrammer::SelectFlashPage(uint8_t page) {
    bool sent = false;
    // Only whether the select was sent counts; its reply is not looked at.
    commandWithReply(bytes({0x01, 0x03, 0x01, page}), &sent);
    return sent;
}

bool TTandemicProgrammer::EraseFlashPage(uint8_t page) {
    if (!SelectFlashPage(page)) return false;
    bool sent = false;
    commandWithReply(bytes({0x01, 0x05}), &sent);
    return sent;
}

bool TTandemicProgrammer::WriteFlashPage(uint8_t page, std::string_view data) {
    if (!SelectFlashPage(page)) return false;
    // Page data goes in 61-byte chunks, each as 01 06, a length byte and the chunk.
    return sendInChunks(bytes({0x01, 0x06}), data, 61);
}

bool TTandemicProgrammer::VerifyFlashPageCRC(uint8_t page, std::string_view data) {
    // Without the select the boot loader would answer for the page selected before.
    const bool selected = SelectFlashPage(page);
    bool sent = false;
    const std::string reply = commandWithReply(bytes({0x01, 0x07}), &sent);
    const std::string crc = StrCrc16(data);
    // The select runs first but its result is only checked here; reply bytes 4 and 5 must equal
    // the two CRC bytes in order.
    return selected && sent && reply.size() >= 6 && statusOk(reply) && reply[4] == crc[0] &&
           reply[5] == crc[1];
}

std::string TTandemicProgrammer::ReadFlashPage(uint8_t page) {
    // Without the select the bytes would come from the page selected before.
    if (!SelectFlashPage(page)) return {};
    std::string result;
    for (size_t position = 0; position <= kFlashPageSize; position += 60) {
        // Each read asks for at most 60 bytes; the last asks only for what is left of the page.
        const auto n = static_cast<uint8_t>(std::min<size_t>(60, kFlashPageSize - position));
        bool sent = false;
        const std::string reply = commandWithReply(bytes({0x01, 0x04, n}), &sent);
        sleeper_.sleep(5);
        // A reply cut short would shift every later byte of the page.
        if (!sent || !statusOk(reply) || reply.size() < 4u + n || byteAt(reply, 3) != n) break;
        result += reply.substr(4, n);
    }
    return result;
}

int TTandemicProgrammer::FindUpgradeDevice() {
    // A boot loader that was already listed may be another half stuck in its boot loader; the
    // half we just restarted is the one that newly appeared.
    std::vector<std::string> listedBefore;
    // Boot loaders known before the restart are remembered, since EnumerateDevices clears the
    // lists.
    for (size_t i = 0; i < Paths.size(); ++i) {
        if (IsUpgradeName(Names[i])) listedBefore.push_back(Paths[i]);
    }
    EnumerateDevices();
    int first = -1;
    for (size_t i = 0; i < Names.size(); ++i) {
        if (!IsUpgradeName(Names[i])) continue;
        if (std::find(listedBefore.begin(), listedBefore.end(), Paths[i]) == listedBefore.end()) {
            return static_cast<int>(i);
        }
        // With no new boot loader the first listed one is used; -1 when there is none.
        if (first < 0) first = static_cast<int>(i);
    }
    return first;
}

bool TTandemicProgrammer::UpdateFirmware(std::string_view image,
                                         const TFirmwareProgressEvent& progress,
                                         bool alreadyInBootLoader) {
    if (!IsOpen()) {
        report(progress, "No valid active device", 0);
        return false;
    }
    if (!alreadyInBootLoader) {
        report(progress, "Entering Upgrade Mode", 0);
        // The results of both mode switches go unchecked: whether the half restarted is judged by
        // finding its boot loader.
        EnterUpgradeMode();
        report(progress, "Rebooting Device in Firmware Upgrade Mode", 5);
        EnterFirmwareUpgradeMode();
        sleeper_.sleep(1000);
        report(progress, "Finding Device", 10);
        const int index = FindUpgradeDevice();
        if (index < 0) {
            report(progress, "Could not Find Device in Firmware Upgrade Mode", 100);
            return false;
        }
        report(progress, "Found", 15);
        report(progress, "Connecting to Device", 20);
        if (!OpenDevicePath(Paths[static_cast<size_t>(index)])) {
            report(progress, "Could not Connect to Device", 100);
            return false;
        }
        report(progress, "Connected ", 25);
    }
    report(progress, "Writing Flash Keys", 30);
    // Sent as given; its reply is not checked.
    commandWithReply(bytes({0x70, 0x71, 0x23, 0xF9, 0xD4}));
    report(progress, "Erasing Signature Page", 35);
    // The signature page is erased here, before any page is written, and the loop does not erase
    // it again.
    EraseFlashPage(kSignaturePage);
    report(progress, "Writing Firmware", 40);
    int written = 0;
    for (int p = 0; p < kFlashPageCount; ++p) {
        // Page p covers bytes from p times the page size; past the image's end the view is empty,
        // which all_of counts as blank.
        const std::string_view data = image.substr(
            std::min(image.size(), static_cast<size_t>(p) * kFlashPageSize), kFlashPageSize);
        // Blank pages are skipped: neither erased nor written.
        if (std::all_of(data.begin(), data.end(), [](char c) { return c == 0; })) continue;
        ++written;
        // Progress rises 2 per written page from 40, capped at 95: the tenth written page reports
        // 60.
        report(progress, "Writing Page " + std::to_string(p), std::min(40 + 2 * written, 95));
        const auto page = static_cast<uint8_t>(p);
        if (p != kSignaturePage) EraseFlashPage(page);
        // A refused chunk fails the page even when the 16-bit CRC happens to match.
        const bool written = WriteFlashPage(page, data);
        // The check runs even after a failed write, and either failure stops the update without a
        // reset.
        if (!VerifyFlashPageCRC(page, data) || !written) {
            report(progress, "Error writing data to device - CRC check failed", 100);
            return false;
        }
    }
    report(progress, "Exiting Firmware Upgrade Mode", 95);
    // Resets the half and closes the device.
    ExitFirmwareUpgradeMode();
    report(progress, "Done", 100);
    return true;
}

}  // namespace tandemic
