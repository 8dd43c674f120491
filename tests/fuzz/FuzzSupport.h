#pragma once

// Shared pieces of the fuzz targets: a property check that stops the run with the input kept,
// a scratch folder for entry points that read files, a reader that splits the input, the small
// readers the oracles decide by (their own, never the program's), a model host over the scratch
// folder, and a local server for the targets that go over HTTP.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// libFuzzer (or the replay main) calls these.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace tandemic {
class IModelHost;
}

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

// The value of a hexadecimal digit of either case; -1 for any other character.
int HexDigitValue(char c);

// The code points of UTF-8 text. A byte that does not start a well-formed sequence (a lone
// continuation byte, an overlong form, a surrogate, beyond U+10FFFF, cut short) gives
// `invalid`, or nothing when that is none; the reading goes on at the next byte.
std::u32string CodePoints(std::string_view text, std::optional<char32_t> invalid);

// The model's host for the product "Tandemic Crest", whose layouts folder is "layouts/" of the
// scratch folder.
IModelHost& ScratchProductHost();
// Writes the bytes as that product's layer file (its name in that folder) and returns its path.
std::string WriteLayerFile(std::string_view bytes);

// A server on the loopback that answers every connection with `reply`, byte for byte, and then
// closes it; `request` keeps the first request it was sent since it was last cleared. It is
// the application's HTTP proxy, so every request, also one that an answer redirects to another
// host, comes here: nothing leaves the machine, no name is looked up. StartLocalServer makes it
// and the QCoreApplication the network code needs; call it once, from LLVMFuzzerInitialize.
// (Library tandemic_fuzz_server, which brings Qt Network.)
struct LocalServer {
    std::string reply;
    std::string request;
};
LocalServer& StartLocalServer(int* argc, char*** argv);

}  // namespace tandemic::fuzz
