#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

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
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        path = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

}  // namespace

const fs::path& ScratchFolder() {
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
    for (int i = 0; i < 4; ++i) v |= uint32_t{Byte()} << (8 * i);
    int32_t result;
    std::memcpy(&result, &v, sizeof result);
    return result;
}

std::string_view InputReader::Bytes(size_t max) {
    const size_t n = std::min<size_t>({Byte(), max, rest_.size()});
    const std::string_view bytes = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return bytes;
}

std::string_view InputReader::Field() {
    const size_t end = rest_.find('\0');
    const std::string_view field = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    return field;
}

std::string_view InputReader::Rest() {
    const std::string_view rest = rest_;
    rest_ = {};
    return rest;
}

}  // namespace tandemic::fuzz
