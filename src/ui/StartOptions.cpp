/*
 * Answers --help and --version from argv alone, with a fixed usage text and the version string, so
 * nothing else needs to start first.
 */
#include "StartOptions.h"

#include <string_view>

#include "TandemicUpdate.h"

namespace tandemic {

std::string StartUsage() {
    return "Usage: tandemic [options]\n"
           "Configures the Tandemic split keyboards Crest and Glide; with no options it opens\n"
           "its window, or brings the running program's to the front.\n"
           "\n"
           "Options:\n"
           "  -m, --minimize      start with the window hidden, only the tray icon shown\n"
           "  -d, --debug         start in debug mode, with the debug log shown\n"
           "  -p, --pxmode        show the developer menu \"Inhouse\"\n"
           "  -i, --install FILE  hand the layout FILE to the running program, which imports it\n"
           "  -h, --help          print this usage and end\n"
           "      --version       print the version and end\n";
}

std::optional<std::string> StartInformation(int argc, const char* const* argv) {
    // argv[0], the program's own name, is skipped.
    for (int i = 1; i < argc; ++i) {
        // A null entry is treated as an empty argument.
        const std::string_view argument = argv[i] != nullptr ? argv[i] : "";
        if (argument == "-i" || argument == "--install") {
            // Skips the file after -i, so "tandemic -i --help" does not print the usage; a final
            // -i just moves i past argc and ends the loop.
            ++i;
        } else if (argument == "--help" || argument == "-h") {
            // The first of --help, -h or --version wins, so "--version --help" prints the version.
            return StartUsage();
        } else if (argument == "--version") {
            return std::string("Tandemic Software ") + TandemicVersion + "\n";
        }
    }
    return std::nullopt;
}

}  // namespace tandemic
