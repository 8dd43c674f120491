/*
 * Implements the fuzz targets' shared helpers: a property failure that prints the failing
 * expression and aborts, and a per-process temporary folder made on first use and removed when
 * static objects are destroyed. A file writer puts bytes into that folder. InputReader takes
 * bytes, little-endian numbers and fields off the front of the input. A hex digit reader and a
 * strict UTF-8 decoder serve the oracles, and a model host places its layouts folder inside the
 * scratch folder.
 */
#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include "ModelHost.h"

namespace tandemic::fuzz {

namespace fs = std::filesystem;

void PropertyFailed(const char* expression, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, expression);
    std::abort();
}

namespace {

struct Scratch {
    fs::path path;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "tandemic-fuzz-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so pattern then holds the new folder's name;
        // failing to make it aborts the run.
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        path = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        // The error_code form, so a failed removal at exit does not throw from the destructor.
        fs::remove_all(path, ec);
    }
};

}  // namespace

const fs::path& ScratchFolder() {
    // A local static: made on the first call and destroyed at program exit, which removes the
    // folder.
    static const Scratch scratch;
    return scratch.path;
}

std::string WriteScratchFile(const std::string& relative, std::string_view bytes) {
    const fs::path path = ScratchFolder() / relative;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close, so a failure while flushing on close is caught as well.
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
    return path.string();
}

uint8_t InputReader::Byte() {
    if (rest_.empty()) return 0;
    const auto b = static_cast<uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
}

uint16_t InputReader::U16() { return static_cast<uint16_t>(Byte() | Byte() << 8); }

int32_t InputReader::I32() {
    uint32_t v = 0;
    // Little-endian: bytes 01 02 00 00 give 513, and memcpy turns FF FF FF FF into -1 without a
    // narrowing conversion.
    for (int i = 0; i < 4; ++i) v |= uint32_t{Byte()} << (8 * i);
    int32_t result;
    std::memcpy(&result, &v, sizeof result);
    return result;
}

std::string_view InputReader::Bytes(size_t max) {
    // The length byte is taken first; with length 200 and max 16 it takes 16, and with only 5
    // bytes left, 5.
    const size_t n = std::min<size_t>({Byte(), max, rest_.size()});
    const std::string_view bytes = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return bytes;
}

std::string_view InputReader::Field() {
    const size_t end = rest_.find('\0');
    const std::string_view field = rest_.substr(0, end);
    // With no NUL left, the whole rest is consumed.
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    return field;
}

std::string_view InputReader::Rest() {
    const std::string_view rest = rest_;
    rest_ = {};
    return rest;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::u32string CodePoints(std::string_view text, std::optional<char32_t> invalid) {
    std::u32string points;
    size_t pos = 0;
    while (pos < text.size()) {
        const auto lead = static_cast<unsigned char>(text[pos]);
        // Bytes 0x80 to 0xC1 (continuation bytes and overlong two-byte leads) and 0xF5 and above
        // start no sequence; length 0 marks them bad.
        const size_t length = lead < 0x80   ? 1
                              : lead < 0xC2 ? 0
                              : lead < 0xE0 ? 2
                              : lead < 0xF0 ? 3
                              : lead < 0xF5 ? 4
                                            : 0;
        // 0x7F >> length keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
        // for four.
        char32_t cp = length <= 1 ? lead : lead & (0x7F >> length);
        bool sound = length != 0 && pos + length <= text.size();
        for (size_t i = 1; sound && i < length; ++i) {
            const auto c = static_cast<unsigned char>(text[pos + i]);
            sound = (c & 0xC0) == 0x80;
            cp = cp << 6 | (c & 0x3F);
        }
        static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        // kLeast rejects overlong forms: E0 80 80 decodes to 0, below 0x800. A bad sequence costs
        // one byte, so its continuation bytes are then read one at a time, and each gives invalid
        // too.
        if (!sound || cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            if (invalid) points += *invalid;
            ++pos;
            continue;
        }
        points += cp;
        pos += length;
    }
    return points;
}

namespace {

class ScratchHost : public IModelHost {
public:
    std::string DeviceType() const override { return "Tandemic Crest"; }
    std::string ProductLayoutsFolder() const override {
        // The trailing separator makes the folder text end in '/'.
        return (ScratchFolder() / "layouts/").string();
    }
};

}  // namespace

IModelHost& ScratchProductHost() {
    static ScratchHost host;
    return host;
}

std::string WriteLayerFile(std::string_view bytes) {
    return WriteScratchFile("layouts/Tandemic Crest.json", bytes);
}

}  // namespace tandemic::fuzz
