/*
 * Holds an INI document as a list of lines, each split into its content and its own line end, and
 * writes it back byte for byte apart from edits. Parse (through Load) resets the lines and the BOM
 * and CRLF flags. Text falls back on the CRLF flag for each line whose end is empty. Read scans
 * the lines tracking whether the latest section header matched. WriteString walks them the same
 * way to replace a key in place, insert it, or add a new section.
 */
#include "IniFile.h"

#include <charconv>
#include <filesystem>

#include "AtomicFileWrite.h"
#include "UtilsUnit.h"

namespace tandemic {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// A section header "[name]" gives its trimmed name.
std::optional<std::string_view> SectionName(std::string_view line) {
    const std::string_view t = Trim(line);
    // "[" alone is no header and "[]" gives an empty name; "  [ Main ] ; x" gives "Main".
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    const size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

struct KeyValue {
    std::string_view key;
    std::string_view value;
};

// "key=value"; comments (";" or "#") and lines without "=" give none.
std::optional<KeyValue> SplitKeyValue(std::string_view line) {
    const std::string_view t = Trim(line);
    // Lines starting with '[' are refused, so a broken header such as "[a=b" is never read as a
    // key.
    if (t.empty() || t.front() == ';' || t.front() == '#' || t.front() == '[') return std::nullopt;
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    // Only the first '=' splits: "a = b=c" gives key "a" and value "b=c".
    return KeyValue{Trim(t.substr(0, eq)), Trim(t.substr(eq + 1))};
}

std::optional<int32_t> ParseInt32(std::string_view text) {
    // from_chars rejects a leading '+', so it is dropped; "+-5" keeps it and fails.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    int32_t result = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    // The whole text must be used: "", "12x" and out-of-range numbers give none.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return result;
}

// Line breaks inside a value would split it into lines of their own.
std::string OneLine(std::string_view text) {
    std::string s(text);
    for (char& c : s) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return s;
}

}  // namespace

bool IniFile::Load(const std::string& path) {
    std::error_code ec;
    // A missing file leaves an empty document and is success, unless the existence check itself
    // failed.
    if (!std::filesystem::exists(path, ec)) {
        Parse({});
        return !ec;
    }
    std::string text;
    if (!ReadWholeFile(path, text)) {
        // The document is emptied here too, so no lines from an earlier load remain.
        Parse({});
        return false;
    }
    Parse(text);
    return true;
}

void IniFile::Parse(std::string_view text) {
    lines_.clear();
    bom_ = text.substr(0, kBom.size()) == kBom;
    if (bom_) text.remove_prefix(kBom.size());
    const size_t firstBreak = text.find('\n');
    // Only the first line decides: "a\r\nb\n" counts as CRLF.
    crlf_ = firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == '\r';
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // Carriage returns before the break belong to the line end and are written back as
        // they came; the last line, without a break, gets the file's usual one.
        size_t content = line.size();
        while (content > 0 && line[content - 1] == '\r') --content;
        // "a\r\r\n" gives text "a" and end "\r\r\n"; a final "b\r" without a break gets the file's
        // usual end instead.
        std::string end(line.substr(content));
        if (nl != std::string_view::npos) {
            end += '\n';
        } else if (!end.empty()) {
            end.pop_back();
            end += crlf_ ? "\r\n" : "\n";
        }
        lines_.push_back({std::string(line.substr(0, content)), std::move(end)});
        // substr with npos already took the rest of the text.
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
}

std::string IniFile::Text() const {
    const std::string_view eol = crlf_ ? "\r\n" : "\n";
    std::string text;
    if (bom_) text += kBom;
    for (const Line& line : lines_) {
        text += line.text;
        // A last line without a break gets one on saving, so "a=1" comes back as "a=1\n".
        text += line.end.empty() ? eol : std::string_view(line.end);
    }
    return text;
}

void IniFile::Insert(size_t at, std::string text) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), {}});
}

bool IniFile::Save(const std::string& path) const { return WriteFileAtomically(path, Text()); }

std::optional<std::string> IniFile::Read(std::string_view section, std::string_view key) const {
    bool inSection = false;
    for (const Line& line : lines_) {
        if (const auto name = SectionName(line.text)) {
            inSection = EqualsIgnoringCase(*name, section);
        } else if (inSection) {
            const auto kv = SplitKeyValue(line.text);
            // The first match wins across repeated sections of the same name, so a key only in a
            // later [S] is still found.
            if (kv && EqualsIgnoringCase(kv->key, key)) return std::string(kv->value);
        }
    }
    return std::nullopt;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                const std::string& defaultValue) const {
    auto value = Read(section, key);
    return value ? std::move(*value) : defaultValue;
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                             int32_t defaultValue) const {
    const auto value = Read(section, key);
    if (!value) return defaultValue;
    return ParseInt32(*value).value_or(defaultValue);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    const auto value = Read(section, key);
    if (!value) return defaultValue;
    if (EqualsIgnoringCase(*value, "true")) return true;
    if (EqualsIgnoringCase(*value, "false")) return false;
    const auto asInteger = ParseInt32(*value);
    // "2" gives true; "yes" or "2x" gives the default.
    return asInteger ? *asInteger != 0 : defaultValue;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    const std::string newLine = OneLine(key) + "=" + OneLine(value);

    // The first matching key of the first matching section is replaced in place, keeping the
    // key's spelling in the file; otherwise the key goes after the section's last non-blank line.
    bool inSection = false;
    size_t appendAt = std::string::npos;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const std::string& line = lines_[i].text;
        if (const auto name = SectionName(line)) {
            // The scan stops at the header after the first matching section, so later sections of
            // that name are never written.
            if (appendAt != std::string::npos) break;
            inSection = EqualsIgnoringCase(*name, section);
            if (inSection) appendAt = i + 1;
            continue;
        }
        if (!inSection) continue;
        if (const auto kv = SplitKeyValue(line); kv && EqualsIgnoringCase(kv->key, key)) {
            // The value is replaced and the key keeps its spelling, but spaces around '=' are
            // lost: "Key = 1" becomes "Key=2".
            lines_[i].text = std::string(kv->key) + "=" + OneLine(value);
            return;
        }
        // Trailing blank lines stay after an inserted key: "[S]\na=1\n\n[T]" with b gives
        // "[S]\na=1\nb=2\n\n[T]".
        if (!Trim(line).empty()) appendAt = i + 1;
    }
    if (appendAt != std::string::npos) {
        Insert(appendAt, newLine);
        return;
    }
    // The blank separator is added only when the file is not empty and its last line is not blank.
    if (!lines_.empty() && !Trim(lines_.back().text).empty()) Insert(lines_.size(), {});
    Insert(lines_.size(), "[" + OneLine(section) + "]");
    Insert(lines_.size(), newLine);
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    // Stored as "1" or "0", which ReadBool accepts as integers.
    WriteString(section, key, value ? "1" : "0");
}

}  // namespace tandemic
