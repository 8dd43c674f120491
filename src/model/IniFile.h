#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandemic {

// An INI document that keeps the file as it was: unknown sections, keys, comments and
// malformed lines survive a load and save unchanged. Section and key names are compared
// ignoring ASCII case; values are trimmed. A key written for the first time goes to the end of
// its section, a new section to the end of the file after a blank line. Every line keeps its own
// line end (carriage returns included); lines written new take the first line's (CRLF or LF;
// LF in a new file).
class IniFile {
public:
    // A missing file gives an empty document; false when the file exists but cannot be read.
    bool Load(const std::string& path);
    void Parse(std::string_view text);
    // Replaces the file through a temporary file and a rename; false on any failure, with errno
    // telling why.
    bool Save(const std::string& path) const;
    std::string Text() const;

    std::optional<std::string> Read(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           const std::string& defaultValue) const;
    // A missing key or a value that is no decimal 32-bit integer gives the default.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
    // "1"/"0" (any decimal integer, non-zero is true) or "true"/"false"; else the default.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);
    // Written as "1" or "0".
    void WriteBool(std::string_view section, std::string_view key, bool value);

private:
    struct Line {
        std::string text;
        std::string end;  // "\n" after any carriage returns; empty: the file's usual one
    };
    void Insert(size_t at, std::string text);

    std::vector<Line> lines_;
    bool crlf_ = false;
    bool bom_ = false;
};

}  // namespace tandemic
