#pragma once

// Shared pieces of the fuzz targets: a property check that stops the run with the input kept,
// a scratch folder for entry points that read files, and a reader that splits the input.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// libFuzzer (or the replay main) calls these.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace tandemic::fuzz {

// A broken property is a finding like a crash: report it and abort, so the input is saved.
[[noreturn]] void PropertyFailed(const char* expression, const char* file, int line);

#define FUZZ_CHECK(expression) \
    ((expression) ? (void)0 : ::tandemic::fuzz::PropertyFailed(#expression, __FILE__, __LINE__))

// A folder of this process, made on first use and removed at exit.
const std::filesystem::path& ScratchFolder();
// Writes the bytes to a file of the scratch folder (creating its folders) and returns its path.
std::string WriteScratchFile(const std::string& relative, std::string_view bytes);

inline std::string_view AsText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Takes values off the front of the input; what is used up reads as zeros.
class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : rest_(AsText(data, size)) {}

    uint8_t Byte();
    uint16_t U16();
    int32_t I32();
    bool Bool() { return (Byte() & 1) != 0; }
    // At most `max` bytes, as many as a length byte asks for.
    std::string_view Bytes(size_t max);
    // Everything up to the next NUL byte (which is dropped), or the rest.
    std::string_view Field();
    std::string_view Rest();
    bool Empty() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

}  // namespace tandemic::fuzz
