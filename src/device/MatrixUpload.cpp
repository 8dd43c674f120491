/*
 * Builds the uploader's command from a port list entry: the bracketed device name is cut off, and
 * the port and matrix file become the arguments beside a quoted line for the log.
 */
#include "MatrixUpload.h"

namespace tandemic {

std::string TrimBlanksAndControls(const std::string& text) {
    // Only bytes above a space are kept. As an unsigned char, a byte of UTF-8 text (0x80 and up)
    // counts as kept.
    const auto kept = [](char c) { return static_cast<unsigned char>(c) > ' '; };
    size_t first = 0;
    while (first < text.size() && !kept(text[first])) ++first;
    size_t last = text.size();
    while (last > first && !kept(text[last - 1])) --last;
    return text.substr(first, last - first);
}

std::string SerialPortEntry(const std::string& portName, const std::string& deviceName) {
    return portName + " (" + deviceName + ")";
}

TMatrixUploadCommand MatrixUploadCommand(const std::string& uploaderPath,
                                         const std::string& portEntry,
                                         const std::string& matrixPath) {
    std::string port = TrimBlanksAndControls(portEntry);
    const size_t bracket = port.find('(');
    // "COM3 (USB Serial)" gives "COM3"; an entry without "(" is used whole.
    if (bracket != std::string::npos) port = TrimBlanksAndControls(port.substr(0, bracket));
    TMatrixUploadCommand command;
    command.Program = TrimBlanksAndControls(uploaderPath);
    command.Arguments = {port, matrixPath};
    // The program and matrix path are quoted in the log line, but the port is not.
    command.LogLine = "\"" + command.Program + "\" " + port + " \"" + matrixPath + "\"";
    return command;
}

}  // namespace tandemic
