#pragma once

// The hand-over of "matrix.dat" to the external uploader, which takes the serial port and the
// matrix file as its two arguments. The uploader is not part of this program.

#include <string>
#include <vector>

namespace tandemic {

inline constexpr const char* kMatrixUploaderName = "uploadMatrix";

// The text is without leading and trailing blanks and control characters.
std::string TrimBlanksAndControls(const std::string& text);

// How a serial port is listed: port + " (" + device + ")".
std::string SerialPortEntry(const std::string& portName, const std::string& deviceName);

struct TMatrixUploadCommand {
    std::string Program;
    std::vector<std::string> Arguments;  // the port, then the matrix file
    std::string LogLine;                 // the command as the debug log shows it
};

// The port is the chosen entry's text before its first "(", trimmed. It keeps its letter case:
// device paths such as "/dev/ttyUSB0" are case-sensitive here.
TMatrixUploadCommand MatrixUploadCommand(const std::string& uploaderPath,
                                         const std::string& portEntry,
                                         const std::string& matrixPath);

}  // namespace tandemic
