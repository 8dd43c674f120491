/*
 * Builds report descriptors for tests from hex item text. Each collection builder takes the
 * report-ID item as text and splices it in right after its collection opener. The public functions
 * then concatenate whole collections in the order a node lists them. Each builder returns Bytes
 * applied to the joined text.
 */
#include "ReportDescriptors.h"

#include "ByteText.h"

namespace tandemic::test {

namespace {

std::string keyboard(const char* reportId) {
    // Adjacent literals and the report ID join with no space between them. For example, "A1 01"
    // followed by "85 04" becomes "A1 0185 04", and the same happens at every literal boundary
    // below.
    return Bytes(std::string("05 01 09 06 A1 01") +  // Generic Desktop, Keyboard, Application
                 reportId +
                 "05 07 19 E0 29 E7 15 00 25 01 75 01 95 08 81 02"        // modifiers
                 "95 01 75 08 81 01"                                      // reserved byte
                 "05 08 19 01 29 05 95 05 75 01 91 02"                    // LEDs
                 "95 01 75 03 91 01"                                      // LED padding
                 "05 07 19 00 2A FF 00 15 00 26 FF 00 95 06 75 08 81 00"  // six keys
                 "C0");
}

std::string mouse(const char* reportId) {
    // The Push/Pop pair around X, Y and wheel restores the global items in force before it, so AC
    // Pan starts from that state and then sets its own usage page, range, size and count.
    return Bytes(std::string("05 01 09 02 A1 01") + reportId +
                 "09 01 A1 00"                                            // Pointer, Physical
                 "05 09 19 01 29 05 15 00 25 01 95 05 75 01 81 02"        // five buttons
                 "95 01 75 03 81 01"                                      // padding
                 "A4"                                                     // Push
                 "05 01 09 30 09 31 16 01 80 26 FF 7F 75 10 95 02 81 06"  // X, Y
                 "09 38 15 81 25 7F 75 08 95 01 81 06"                    // wheel
                 "B4"                                                     // Pop
                 "05 0C 0A 38 02 15 81 25 7F 75 08 95 01 81 06"           // AC Pan
                 "C0 C0");
}

std::string consumerControl(const char* reportId) {
    return Bytes(std::string("05 0C 09 01 A1 01") + reportId +
                 "15 00 26 FF 03 19 00 2A FF 03 75 10 95 01 81 00 C0");
}

std::string systemControl(const char* reportId) {
    return Bytes(std::string("05 01 09 80 A1 01") + reportId +
                 "19 81 29 83 15 00 25 01 75 01 95 03 81 02 95 05 81 01 C0");
}

std::string vendorFeature(const char* reportId) {
    return Bytes(std::string("06 01 FF 09 01 A1 01") + reportId +
                 "09 01 15 00 26 FF 00 75 08 95 07 B1 02 C0");
}

// 63 bytes after the report ID in each direction: the 64-byte reports of the report layer.
std::string configuration() {
    return Bytes(
        "06 00 FF 09 01 A1 01"
        "15 00 26 FF 00 75 08 95 3F"
        "85 01 09 01 91 02"  // commands and packets
        "85 02 09 02 81 02"  // replies
        "85 03 09 03 81 02"  // data reports
        "C0");
}

}  // namespace

std::string OneInterfaceHalfDescriptor() {
    // The first three collections take IDs 4 to 6. This keeps them clear of the 1 to 3 that
    // configuration() fixes inside its own text.
    return keyboard("85 04") + mouse("85 05") + consumerControl("85 06") + configuration();
}

// There is no configuration collection on this interface, so keyboard and mouse can take IDs 1 and
// 2.
std::string KeyboardMouseInterfaceDescriptor() { return keyboard("85 01") + mouse("85 02"); }

std::string ConfigurationInterfaceDescriptor() {
    return consumerControl("85 04") + systemControl("85 05") + vendorFeature("85 06") +
           configuration();
}

std::string BootLoaderDescriptor() {
    // This repeats configuration()'s vendor collection minus its third report item, written out in
    // full because configuration() has no parameter to drop it.
    return Bytes(
        "06 00 FF 09 01 A1 01"
        "15 00 26 FF 00 75 08 95 3F"
        "85 01 09 01 91 02"
        "85 02 09 02 81 02"
        "C0");
}

}  // namespace tandemic::test
