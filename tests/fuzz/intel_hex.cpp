// An Intel HEX file as the developer tools extract the firmware image from it. The lines are
// split as the window splits them, which must be what its text widget shows (Qt's own UTF-8
// decoding). The image must hold every data byte of every sound record at its address, as a
// small reader of its own places them, and nothing else, also where other lines are refused. Flag
// bit 1 makes each record's checksum right first, so that changed counts, types and addresses get
// past the checksum.

#include <QString>
#include <QStringList>

#include "DevToolsLogic.h"
#include "FirmwareImages.h"
#include "FuzzSupport.h"
#include "IntelHexUnit.h"

using namespace tandemic;

namespace {

std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The bytes of a record line ":LLAAAATTDD..CC"; none when it is not a mark and hex pairs.
std::optional<std::vector<unsigned>> RecordBytes(std::string_view line) {
    if (line.size() < 3 || line[0] != ':' || line.size() % 2 == 0) return std::nullopt;
    std::vector<unsigned> bytes;
    for (size_t i = 1; i < line.size(); i += 2) {
        const int high = fuzz::HexDigitValue(line[i]);
        const int low = fuzz::HexDigitValue(line[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<unsigned>(high * 16 + low));
    }
    return bytes;
}

void FixChecksum(std::string& line) {
    const size_t mark = line.find(':');
    if (mark == std::string::npos) return;
    const std::string_view record = Trimmed(std::string_view(line).substr(mark));
    const auto bytes = RecordBytes(record);
    if (!bytes || bytes->size() < 2) return;
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < bytes->size(); ++i) sum += (*bytes)[i];
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const unsigned checksum = (256 - sum % 256) % 256;
    const size_t at = mark + record.size() - 2;
    line[at] = kDigits[checksum >> 4];
    line[at + 1] = kDigits[checksum & 0xF];
}

// The window as it split lines before it shared the splitting: Qt's text, split at line feeds.
std::vector<std::string> QtLines(std::string_view content) {
    QStringList lines = QString::fromUtf8(content.data(), static_cast<qsizetype>(content.size()))
                            .split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    std::vector<std::string> result;
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        result.push_back(line.toStdString());
    }
    return result;
}

struct Placed {
    std::string image = std::string(2 * kHexImageBytes, '0');
    std::vector<std::string> records;  // "<count>, <address>, 0, Data: <data>, Page: "
};

// Places the data of every sound record, as the extraction must also where other lines are
// refused: a refused line places nothing and sets no base, and nothing after the end-of-file
// record counts.
Placed PlaceRecords(const std::vector<std::string>& lines) {
    Placed placed;
    uint32_t base = 0;
    bool ended = false;
    for (const std::string& text : lines) {
        const std::string_view line = Trimmed(text);
        if (line.empty() || ended) continue;
        const auto bytes = RecordBytes(line);
        if (!bytes || bytes->size() < 5 || bytes->size() != (*bytes)[0] + 5u) continue;
        unsigned sum = 0;
        for (const unsigned b : *bytes) sum += b;
        if (sum % 256 != 0) continue;
        const unsigned count = (*bytes)[0];
        const uint32_t address = (*bytes)[1] << 8 | (*bytes)[2];
        const unsigned type = (*bytes)[3];
        if (type > 5) continue;
        if (type != 0) {
            ended = type == 1;
            static constexpr unsigned kCount[] = {0, 0, 2, 4, 2, 4};
            if (count != kCount[type] || address != 0) continue;
            const uint32_t value = count >= 2 ? ((*bytes)[4] << 8 | (*bytes)[5]) : 0;
            if (type == 2) base = value << 4;
            if (type == 4) base = value << 16;
            continue;
        }
        const uint32_t at = base + address;
        if (at >= kHexImageBytes || at + count > kHexImageBytes) continue;
        const std::string_view data = line.substr(9, 2 * count);
        placed.image.replace(2 * at, data.size(), data);
        placed.records.push_back(std::to_string(count) + ", " + std::to_string(at) +
                                 ", 0, Data: " + std::string(data) + ", Page: ");
    }
    return placed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char separator = (data[0] & 1) ? ',' : '.';
    const bool fixChecksums = (data[0] & 2) != 0;
    const std::string_view content = fuzz::AsText(data + 1, size - 1);
    std::vector<std::string> lines = HexFileLines(content);
    FUZZ_CHECK(lines == QtLines(content));
    if (fixChecksums) {
        for (std::string& line : lines) FixChecksum(line);
    }

    const THexExtraction first = ExtractHexImage(lines, separator);
    const THexExtraction second = ExtractHexImage(lines, separator);
    FUZZ_CHECK(first.image == second.image);
    FUZZ_CHECK(first.recordLines == second.recordLines);
    FUZZ_CHECK(first.errors == second.errors);
    FUZZ_CHECK(first.image.size() == 2 * kHexImageBytes);
    const Placed expected = PlaceRecords(lines);
    FUZZ_CHECK(first.image == expected.image);
    FUZZ_CHECK(first.recordLines.size() == expected.records.size());
    for (size_t i = 0; i < expected.records.size(); ++i) {
        FUZZ_CHECK(first.recordLines[i].starts_with(expected.records[i]));
    }
    if (!first.ok()) return 0;
    const auto image = DecodeFirmwareImage(first.image);
    FUZZ_CHECK(image && image->size() == kHexImageBytes);
    return 0;
}
