#include "ClassTandemicLayout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>
#include <vector>

#include "AtomicFileWrite.h"
#include "ReadAhead.h"

namespace tandemic {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Wider values keep their low 32 bits, as a 32-bit field would.
int32_t Low32(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

int32_t TextToInt32(const std::string& text) {
    int64_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    return Low32(static_cast<uint64_t>(parsed));
}

int32_t FloatToInt32(double d) {
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return 0;
    return Low32(static_cast<uint64_t>(static_cast<int64_t>(d)));
}

// Members are read leniently, the way the files have always been read: a missing member is 0 or
// empty, and a member of another JSON type is converted rather than rejected. ScalarValue is one
// value as the reader needs it: its integer and its text form; a container where a scalar
// belongs reads as 0 and empty text.
struct ScalarValue {
    int32_t number = 0;
    std::string text;
    bool isNull = false;
};

// Member slots of a key entry that the reader keeps; "dev", "row" and "col" are not needed,
// they follow from the index.
enum EntryMember {
    emNone,
    emAction,
    emDesc,
    emKeyType,
    emKeyCode,
    emKeyExtra,
    emInt1,
    emInt2,
    emInt3,
    emInt4,
    emStr1,
    emStr2,
    emStr3,
    emStr4,
};

EntryMember EntryMemberOf(const std::string& key) {
    // Called for every member of every entry: decided by length first.
    switch (key.size()) {
        case 4:
            return key == "desc" ? emDesc : emNone;
        case 6:
            return key == "action" ? emAction : emNone;
        case 7:
            if (key == "keyType") return emKeyType;
            return key == "keyCode" ? emKeyCode : emNone;
        case 8:
            return key == "keyExtra" ? emKeyExtra : emNone;
        case 11: {
            const int n = key[10] - '1';
            if (n < 0 || n > 3) return emNone;
            if (key.compare(0, 10, "intsetting") == 0) return static_cast<EntryMember>(emInt1 + n);
            if (key.compare(0, 10, "strsetting") == 0) return static_cast<EntryMember>(emStr1 + n);
            return emNone;
        }
        default:
            return emNone;
    }
}

// "0" to "143" exactly (no sign, no leading zeros); -1 for any other member name.
int EntryIndexOf(const std::string& key) {
    if (key.empty() || key.size() > 3 || (key.size() > 1 && key[0] == '0')) return -1;
    int value = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value < kLayoutItemCount ? value : -1;
}

struct ParsedEntry {
    bool present = false;
    TTandemicLayoutItem item;  // keyType, keyCode and keyExtra as written, not yet cut to bytes
};

// Streams the document into what the layout needs, without building a JSON tree: a layout
// file is large for what it holds, and every start reads every layout. Members are looked up
// by name in any order; a repeated member counts with its last value, as in a parsed tree.
class LayoutFileReader final : public nlohmann::json_sax<json> {
public:
    // Set to stop at the start of "keys": what listing a layout needs comes before it.
    bool stopAtKeys = false;
    bool reachedKeys = false;
    bool sawVersion = false;
    bool topIsObject = false;
    bool keysIsObject = false;
    int32_t version = 0;
    std::string keySet;
    std::string deviceType;
    // Made when "keys" opens: a read of the members before it needs none.
    std::unique_ptr<std::array<ParsedEntry, kLayoutItemCount>> entries;

    bool null() override { return Scalar(ScalarValue{0, {}, true}); }
    bool boolean(bool value) override {
        return Scalar(ScalarValue{value ? 1 : 0, value ? "true" : "false"});
    }
    bool number_integer(number_integer_t value) override {
        return Scalar(ScalarValue{Low32(static_cast<uint64_t>(value)),
                                  WantsText() ? std::to_string(value) : std::string()});
    }
    bool number_unsigned(number_unsigned_t value) override {
        return Scalar(
            ScalarValue{Low32(value), WantsText() ? std::to_string(value) : std::string()});
    }
    bool number_float(number_float_t value, const string_t& text) override {
        return Scalar(ScalarValue{FloatToInt32(value), text});
    }
    bool string(string_t& value) override {
        const int32_t number = TextToInt32(value);
        return Scalar(ScalarValue{number, std::move(value)});
    }
    bool binary(binary_t& /*value*/) override { return Scalar(ScalarValue{}); }

    bool start_object(std::size_t /*elements*/) override { return Open(true); }
    bool start_array(std::size_t /*elements*/) override { return Open(false); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }

    bool key(string_t& name) override {
        switch (context()) {
            case Context::Top:
                topKey_ = std::move(name);
                break;
            case Context::Keys:
                entryIndex_ = EntryIndexOf(name);
                break;
            case Context::Entry:
                member_ = EntryMemberOf(name);
                break;
            default:
                break;
        }
        return true;
    }

    bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                     const nlohmann::detail::exception& /*error*/) override {
        return false;
    }

private:
    enum class Context { Root, Top, Keys, Entry, Skip };

    Context context() const { return stack_.empty() ? Context::Root : stack_.back(); }

    // Whether the value at the current place is stored as text (numbers then keep their text).
    bool WantsText() const {
        switch (context()) {
            case Context::Top:
                return topKey_ == "keySet" || topKey_ == "deviceType";
            case Context::Entry:
                return member_ == emDesc || member_ >= emStr1;
            case Context::Keys:
                return true;  // an entry is present when its text form is not empty
            default:
                return false;
        }
    }

    // A scalar value at the current place of the document.
    bool Scalar(ScalarValue value) {
        switch (context()) {
            case Context::Top:
                if (topKey_ == "version") {
                    version = value.number;
                    sawVersion = true;
                } else if (topKey_ == "keySet") {
                    keySet = std::move(value.text);
                } else if (topKey_ == "deviceType") {
                    deviceType = std::move(value.text);
                } else if (topKey_ == "keys") {
                    keysIsObject = false;
                }
                break;
            case Context::Keys:
                if (entryIndex_ >= 0) {
                    // An entry that is null or "" is missing; any other scalar is an entry
                    // without members.
                    (*entries)[entryIndex_] = ParsedEntry{};
                    (*entries)[entryIndex_].present = !value.isNull && !value.text.empty();
                }
                break;
            case Context::Entry:
                StoreMember(std::move(value));
                break;
            default:
                break;
        }
        return true;
    }

    void StoreMember(ScalarValue value) {
        TTandemicLayoutItem& item = (*entries)[entryIndex_].item;
        switch (member_) {
            case emAction:
                item.action = value.number;
                break;
            case emDesc:
                item.desc = std::move(value.text);
                break;
            case emKeyType:
                item.keyType = value.number;
                break;
            case emKeyCode:
                item.keyCode = value.number;
                break;
            case emKeyExtra:
                item.keyExtra = value.number;
                break;
            case emInt1:
                item.intsetting1 = value.number;
                break;
            case emInt2:
                item.intsetting2 = value.number;
                break;
            case emInt3:
                item.intsetting3 = value.number;
                break;
            case emInt4:
                item.intsetting4 = value.number;
                break;
            case emStr1:
                item.strsetting1 = std::move(value.text);
                break;
            case emStr2:
                item.strsetting2 = std::move(value.text);
                break;
            case emStr3:
                item.strsetting3 = std::move(value.text);
                break;
            case emStr4:
                item.strsetting4 = std::move(value.text);
                break;
            case emNone:
                break;
        }
    }

    bool Open(bool isObject) {
        Context next = Context::Skip;
        switch (context()) {
            case Context::Root:
                topIsObject = isObject;
                next = isObject ? Context::Top : Context::Skip;
                break;
            case Context::Top:
                if (topKey_ == "keys") {
                    if (stopAtKeys) {
                        reachedKeys = true;
                        return false;
                    }
                    keysIsObject = isObject;
                    entries = std::make_unique<std::array<ParsedEntry, kLayoutItemCount>>();
                    if (isObject) next = Context::Keys;
                } else {
                    // A container where a text or number belongs reads as empty / 0.
                    Scalar(ScalarValue{});
                }
                break;
            case Context::Keys:
                if (entryIndex_ >= 0) {
                    (*entries)[entryIndex_] = ParsedEntry{};
                    (*entries)[entryIndex_].present = true;
                    if (isObject) next = Context::Entry;
                }
                break;
            case Context::Entry:
                StoreMember(ScalarValue{});
                break;
            case Context::Skip:
                break;
        }
        stack_.push_back(next);
        return true;
    }

    bool Close() {
        stack_.pop_back();
        return true;
    }

    std::vector<Context> stack_;
    std::string topKey_;
    int entryIndex_ = -1;
    EntryMember member_ = emNone;
};

// Defaults for entries a file does not carry: the wheels scroll, the spare entries are unset.
void DefaultMissingEntry(TTandemicLayoutItem& item, int index) {
    if (index >= 132 && index <= 135) {
        item.action = kaMouseScroll;
        item.dev = 1;
        item.keyType = 17;
        item.col = 11;
        item.row = index - 132;
        item.keyCode = (index == 132 || index == 134) ? 1 : 255;
    } else if (index >= 136) {
        const TKeyPosition position = KeyPositionFromIndex(index);
        item.action = kaKey;
        item.keyType = 28;
        item.keyCode = 0;
        item.dev = position.dev;
        item.row = position.row;
        item.col = position.col;
    }
}

uint8_t LowByte(int32_t value) {
    return static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xFFu);
}

}  // namespace

namespace {

// Packing: each number as a zigzag varint, each text as its length (varint) and its bytes.
void PutNumber(std::string& out, int32_t value) {
    uint32_t v = (static_cast<uint32_t>(value) << 1) ^ static_cast<uint32_t>(value >> 31);
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

void PutText(std::string& out, const std::string& text) {
    PutNumber(out, static_cast<int32_t>(text.size()));
    out += text;
}

int32_t TakeNumber(const char*& p) {
    uint32_t v = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<uint8_t>(*p++);
        v |= static_cast<uint32_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) break;
    }
    return static_cast<int32_t>((v >> 1) ^ (0u - (v & 1)));
}

void TakeText(const char*& p, std::string& text) {
    const auto size = static_cast<size_t>(TakeNumber(p));
    text.assign(p, size);
    p += size;
}

}  // namespace

TLayoutItems::TLayoutItems() : Unpacked(std::make_unique<Array>()) {}

TLayoutItems::TLayoutItems(TReader read, TReadingAhead ahead)
    : Reader(std::move(read)), Ahead(std::move(ahead)) {}

TLayoutItems TLayoutItems::OfNewLayout() {
    // Made when first reached, as for a layout read later: a listed layout may never need them.
    return TLayoutItems(TReader([](Array&) { return true; }));
}

// A copy of definitions not read yet reads them first: two readings could give two results.
TLayoutItems::TLayoutItems(const TLayoutItems& other)
    : Unpacked(other.Reader || other.Unpacked ? std::make_unique<Array>(other.Full()) : nullptr),
      Packed(other.Packed),
      Failed(other.Failed) {}

TLayoutItems& TLayoutItems::operator=(const TLayoutItems& other) {
    if (this != &other) {
        Unpacked = other.Reader || other.Unpacked ? std::make_unique<Array>(other.Full()) : nullptr;
        Packed = other.Packed;
        Reader = nullptr;
        Ahead = {};
        Failed = other.Failed;
    }
    return *this;
}

void TLayoutItems::ReadAhead() {
    if (Reader && Ahead.start) Ahead.start();
}

void TLayoutItems::ForgetReadAhead() {
    if (Reader && Ahead.forget) Ahead.forget();
}

void TLayoutItems::Pack() {
    if (!Unpacked) return;
    std::string out;
    out.reserve(kLayoutItemCount * 16);
    for (const TTandemicLayoutItem& item : *Unpacked) {
        for (const int32_t n :
             {item.dev, item.row, item.col, item.action, item.keyType, item.keyCode, item.keyExtra,
              item.intsetting1, item.intsetting2, item.intsetting3, item.intsetting4}) {
            PutNumber(out, n);
        }
        for (const std::string* text : {&item.desc, &item.strsetting1, &item.strsetting2,
                                        &item.strsetting3, &item.strsetting4}) {
            PutText(out, *text);
        }
    }
    out.shrink_to_fit();
    Packed = std::move(out);
    Unpacked.reset();
}

TLayoutItems::Array& TLayoutItems::Full() const {
    if (Unpacked) return *Unpacked;
    if (Reader) {
        // Taken first: whatever the reading reaches must not read again.
        const TReader read = std::exchange(Reader, nullptr);
        Ahead = {};
        auto items = std::make_unique<Array>();
        for (int i = 0; i < kLayoutItemCount; ++i) {
            const TKeyPosition position = KeyPositionFromIndex(i);
            (*items)[i].dev = position.dev;
            (*items)[i].row = position.row;
            (*items)[i].col = position.col;
        }
        Failed = !read(*items);
        Unpacked = std::move(items);
        return *Unpacked;
    }
    auto items = std::make_unique<Array>();
    // Nothing packed: what was moved away leaves empty definitions.
    const char* p = Packed.data();
    for (TTandemicLayoutItem& item : *items) {
        if (Packed.empty()) break;
        for (int32_t* n : {&item.dev, &item.row, &item.col, &item.action, &item.keyType,
                           &item.keyCode, &item.keyExtra, &item.intsetting1, &item.intsetting2,
                           &item.intsetting3, &item.intsetting4}) {
            *n = TakeNumber(p);
        }
        for (std::string* text : {&item.desc, &item.strsetting1, &item.strsetting2,
                                  &item.strsetting3, &item.strsetting4}) {
            TakeText(p, *text);
        }
    }
    Unpacked = std::move(items);
    Packed.clear();
    Packed.shrink_to_fit();
    return *Unpacked;
}

TTandemicLayout::TTandemicLayout() : Items(TLayoutItems::OfNewLayout()) {}

void TTandemicLayout::SetItem(int32_t action, int32_t index, const std::string& desc,
                              int32_t keyType, int32_t keyCode, int32_t keyExtra) {
    Modified = false;
    if (index < 0 || index >= kLayoutItemCount) return;
    TTandemicLayoutItem& item = Items[index];
    if (item.action == action && item.desc == desc && item.keyType == keyType &&
        item.keyCode == keyCode && item.keyExtra == keyExtra) {
        return;
    }
    // A macro assigned over a macro keeps the code the key already sends.
    const bool keepCode = item.action == kaMacro && action == kaMacro;
    // Choosing a plain key for a PC-side key only changes the code the key sends.
    const bool keepAction =
        action == kaKey && (item.action == kaKey || IsMouseModeOrMacroAction(item.action));
    Modified = true;
    if (!keepAction) item.action = action;
    item.desc = desc;
    item.keyType = keyType;
    item.keyExtra = keyExtra;
    if (!keepCode) item.keyCode = keyCode;
}

void TTandemicLayout::ClearSelection() {
    for (auto& item : Items) item.Selected = false;
}

void TTandemicLayout::SelectByKeyCode(int32_t code) {
    for (auto& item : Items) {
        if (item.keyType == 1 && item.keyCode == code) {
            item.Selected = true;
            return;
        }
    }
}

std::unique_ptr<TTandemicLayout> TTandemicLayout::Clone() const {
    auto copy = std::make_unique<TTandemicLayout>();
    copy->name = name;
    copy->keySet = keySet;
    copy->IsPreset = false;
    copy->Layer = 0;
    copy->Modified = true;
    for (int i = 0; i < kLayoutItemCount; ++i) {
        copy->Items[i] = Items[i];
        copy->Items[i].Selected = false;
    }
    return copy;
}

std::string TTandemicLayout::ToJsonText() const {
    ordered_json keys = ordered_json::object();
    for (int i = 0; i < kLayoutItemCount; ++i) {
        const TTandemicLayoutItem& item = Items[i];
        ordered_json entry = ordered_json::object();
        entry["dev"] = item.dev;
        entry["col"] = item.col;
        entry["row"] = item.row;
        entry["action"] = item.action;
        entry["desc"] = item.desc;
        entry["keyType"] = item.keyType;
        entry["keyCode"] = item.keyCode;
        entry["keyExtra"] = item.keyExtra;
        entry["intsetting1"] = item.intsetting1;
        entry["intsetting2"] = item.intsetting2;
        entry["intsetting3"] = item.intsetting3;
        entry["intsetting4"] = item.intsetting4;
        entry["strsetting1"] = item.strsetting1;
        entry["strsetting2"] = item.strsetting2;
        entry["strsetting3"] = item.strsetting3;
        entry["strsetting4"] = item.strsetting4;
        keys[std::to_string(i)] = std::move(entry);
    }
    ordered_json document = ordered_json::object();
    document["version"] = kLayoutFileVersion;
    document["name"] = name;
    document["keySet"] = keySet;
    document["deviceType"] = deviceType;
    document["keys"] = std::move(keys);
    // Non-ASCII escaped; a text that is not valid UTF-8 is written with replacement characters
    // instead of failing the save.
    return document.dump(2, ' ', true, ordered_json::error_handler_t::replace);
}

bool TTandemicLayout::SaveToFile(const std::string& fileName) const {
    const std::string text = ToJsonText();
    // Definitions that could not be read from the layout's file are not the layout: written,
    // they would replace it.
    if (Items.ReadFailed()) {
        errno = EIO;
        return false;
    }
    const fs::path path(fileName);
    if (path.has_parent_path() && !CreateFolders(path.parent_path().string())) return false;
    return WriteFileAtomically(fileName, text);
}

namespace {

bool IsJsonSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
// Characters of numbers and of true, false and null.
bool IsLiteralChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
           c == '+' || c == '.';
}

// The text without the blanks between tokens: the files are indented, and the parser spends much
// of its time on the indentation. Blanks inside strings stay, and so does one blank between two
// literals, so text that was not JSON does not become JSON ("1 2" stays two values).
void DropBlanksBetweenTokens(std::string_view text, std::string& out) {
    // Written through a pointer into a buffer sized once, in runs: a push_back per character cost
    // about as much as the blanks saved the parser.
    out.resize(text.size());
    char* const first = out.data();
    char* o = first;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* q = p;
        if (*p == '"') {
            // The whole string with its quotes; an escape takes the character after it along.
            ++q;
            while (q < end && *q != '"') q += *q == '\\' ? 2 : 1;
            q = q < end ? q + 1 : end;
        } else if (IsJsonSpace(*p)) {
            while (q < end && IsJsonSpace(*q)) ++q;
            if (o != first && q < end && IsLiteralChar(o[-1]) && IsLiteralChar(*q)) *o++ = ' ';
            p = q;
            continue;
        } else {
            while (q < end && *q != '"' && !IsJsonSpace(*q)) ++q;
        }
        std::memcpy(o, p, size_t(q - p));
        o += q - p;
        p = q;
    }
    out.resize(size_t(o - first));
}

}  // namespace

LayoutLoadResult TTandemicLayout::LoadFromFile(const std::string& fileName,
                                               const TMessageEvent& showMessage) {
    std::error_code ec;
    if (!fs::exists(fs::path(fileName), ec)) return LayoutLoadResult::Missing;
    std::string text;
    if (!ReadWholeFile(fileName, text)) return LayoutLoadResult::Unreadable;
    return LoadFromJsonText(text, showMessage);
}

namespace {

// What listing a layout reads of its file; the members before "keys" fit in it, as written
// (a longer name is read whole).
constexpr size_t kListingReadSize = 1024;

// The start of a file, up to size bytes; whole tells whether that is all of it.
enum class FileStart { Read, Missing, Unreadable };
FileStart ReadFileStart(const std::string& fileName, size_t size, std::string& text, bool& whole) {
    // Not blocking: a pipe of that name must not hold the listing up (it is not a file).
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // As LoadFromFile: a name that leads nowhere is missing, any other failure unreadable.
        return errno == ENOENT || errno == ENOTDIR ? FileStart::Missing : FileStart::Unreadable;
    }
    struct stat status {};
    FileStart result = FileStart::Unreadable;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        text.resize(size + 1);
        size_t got = 0;
        // One byte more than wanted tells whether the file goes on.
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n < 0) got = SIZE_MAX;
                break;
            }
            got += static_cast<size_t>(n);
        }
        if (got != SIZE_MAX) {
            whole = got <= size;
            text.resize(std::min(got, size));
            result = FileStart::Read;
        }
    }
    ::close(fd);
    return result;
}

// A layout file read whole, for the definitions of a layout listed from its top.
struct TLayoutFileParse {
    std::unique_ptr<TTandemicLayout> layout = std::make_unique<TTandemicLayout>();
    LayoutLoadResult result = LayoutLoadResult::Missing;
    std::string message;
};

TLayoutFileParse ParseLayoutFile(const std::string& fileName) {
    TLayoutFileParse file;
    file.result = file.layout->LoadFromFile(
        fileName, [&file](const std::string& text) { file.message = text; });
    return file;
}

// What reading the definitions of a listed layout needs, shared by its reader and the reading
// ahead of it.
struct TLateDefinitions {
    std::string fileName;
    std::string listedType;
    int32_t listedVersion = 0;
    TTandemicLayout::TLateFailure lateFailure;
    // The file as read on another thread, when its reading began ahead of use.
    std::unique_ptr<TReadAhead<TLayoutFileParse>> ahead;
};

}  // namespace

LayoutLoadResult TTandemicLayout::ListFromFile(const std::string& fileName,
                                               const TMessageEvent& showMessage,
                                               TLateFailure lateFailure) {
    std::string text;
    bool whole = false;
    switch (ReadFileStart(fileName, kListingReadSize, text, whole)) {
        case FileStart::Missing:
            return LayoutLoadResult::Missing;
        case FileStart::Unreadable:
            return LayoutLoadResult::Unreadable;
        case FileStart::Read:
            break;
    }
    // A small file is read as it is.
    if (whole) return LoadFromJsonText(text, showMessage);

    // The parser stops at "keys", a few lines in: taking the blanks out first would cost more.
    LayoutFileReader reader;
    reader.stopAtKeys = true;
    json::sax_parse(text.begin(), text.end(), &reader);
    // Not written as this program writes layouts (the version, and "keys" last, within the top
    // part): read it all now.
    if (!reader.reachedKeys || !reader.topIsObject || !reader.sawVersion) {
        return LoadFromFile(fileName, showMessage);
    }
    if (reader.deviceType.empty()) reader.deviceType = "Tandemic Crest";
    if (reader.version > kLayoutFileVersion) {
        keySet = std::move(reader.keySet);
        deviceType = std::move(reader.deviceType);
        version = reader.version;
        if (showMessage) showMessage("Can't Load File Version " + std::to_string(version));
        return LayoutLoadResult::NewerVersion;
    }
    keySet = reader.keySet.empty() ? std::string("Standard") : std::move(reader.keySet);
    deviceType = std::move(reader.deviceType);
    version = reader.version;
    Modified = false;
    // Only the definitions are read later: name, key set and the rest may have been changed by
    // then, and stay as they are.
    auto late = std::make_shared<TLateDefinitions>();
    late->fileName = fileName;
    late->listedType = deviceType;
    late->listedVersion = version;
    late->lateFailure = std::move(lateFailure);
    const auto read = [late](TLayoutItems::Array& items) {
        // Whether read ahead or now, it is judged and told here, when first reached.
        TLayoutFileParse file = late->ahead ? late->ahead->Take() : ParseLayoutFile(late->fileName);
        late->ahead.reset();
        // The rest of the file must say what its top said, or it is not the layout listed.
        if (file.result == LayoutLoadResult::Loaded &&
            (file.layout->deviceType != late->listedType ||
             file.layout->version != late->listedVersion)) {
            file.result = LayoutLoadResult::Unreadable;
        }
        if (file.result != LayoutLoadResult::Loaded) {
            if (late->lateFailure) late->lateFailure(file.result, file.message);
            return false;
        }
        for (int i = 0; i < kLayoutItemCount; ++i) items[i] = std::move(file.layout->Items[i]);
        return true;
    };
    TLayoutItems::TReadingAhead ahead;
    ahead.start = [late] {
        if (late->ahead) return;
        late->ahead = std::make_unique<TReadAhead<TLayoutFileParse>>(
            [fileName = late->fileName] { return ParseLayoutFile(fileName); });
    };
    ahead.forget = [late] { late->ahead.reset(); };
    Items = TLayoutItems(read, std::move(ahead));
    return LayoutLoadResult::Loaded;
}

LayoutLoadResult TTandemicLayout::LoadFromJsonText(std::string_view text,
                                                   const TMessageEvent& showMessage) {
    // Parsed completely before anything changes, so a bad file leaves the layout as it was.
    auto reader = std::make_unique<LayoutFileReader>();
    thread_local std::string compact;
    DropBlanksBetweenTokens(text, compact);
    const bool parsed = json::sax_parse(compact.begin(), compact.end(), reader.get());
    // A large text is not kept for the thread's whole life.
    if (compact.capacity() > (1u << 20)) std::string().swap(compact);
    if (!parsed || !reader->topIsObject) {
        return LayoutLoadResult::Unreadable;
    }
    if (reader->deviceType.empty()) reader->deviceType = "Tandemic Crest";

    if (reader->version > kLayoutFileVersion) {
        keySet = std::move(reader->keySet);
        deviceType = std::move(reader->deviceType);
        version = reader->version;
        if (showMessage) showMessage("Can't Load File Version " + std::to_string(version));
        return LayoutLoadResult::NewerVersion;
    }
    if (!reader->keysIsObject) return LayoutLoadResult::Unreadable;

    keySet = reader->keySet.empty() ? std::string("Standard") : std::move(reader->keySet);
    deviceType = std::move(reader->deviceType);
    version = reader->version;
    for (int i = 0; i < kLayoutItemCount; ++i) {
        TTandemicLayoutItem& item = Items[i];
        ParsedEntry& entry = (*reader->entries)[i];
        if (!entry.present) {
            DefaultMissingEntry(item, i);
            continue;
        }
        const bool selected = item.Selected;
        item = std::move(entry.item);
        item.Selected = selected;
        // dev, row and col follow from the index whatever the file says.
        const TKeyPosition position = KeyPositionFromIndex(i);
        item.dev = position.dev;
        item.row = position.row;
        item.col = position.col;
        uint8_t keyType = LowByte(item.keyType);
        uint8_t keyCode = LowByte(item.keyCode);
        uint8_t keyExtra = LowByte(item.keyExtra);
        if (version <= 2) ConvertLegacyKeyCode(keyType, keyCode, keyExtra);
        item.keyType = keyType;
        item.keyCode = keyCode;
        item.keyExtra = keyExtra;
    }
    Modified = false;
    return LayoutLoadResult::Loaded;
}

void ConvertLegacyKeyCode(uint8_t& keyType, uint8_t& keyCode, uint8_t& keyExtra) {
    const uint8_t oldType = keyType;
    switch (oldType) {
        case 5:
            keyType = 32;
            return;
        case 17:
            if (keyCode == 1) {
                keyCode = 0;
            } else if (keyCode == 255) {
                keyCode = 1;
            }
            return;
        case 19:
            keyType = 33;
            if (keyCode >= 1 && keyCode <= 4) {
                keyCode = static_cast<uint8_t>(4 - keyCode);
                keyExtra = 1;
            } else if (keyCode >= 5 && keyCode <= 8) {
                keyCode = static_cast<uint8_t>(8 - keyCode);
            }
            return;
        case 21:
            keyType = 34;
            if (keyCode == 0) keyCode = 2;
            return;
        case 22:
            keyType = 32;
            keyExtra = 1;
            return;
        case 23:
            keyType = 2;
            return;
        case 26:
            keyType = 1;
            return;
        default:
            break;
    }
    // Old key types 112..159 were plain key codes with four flag bits folded into the type.
    if (oldType >= 112 && oldType <= 127) {
        keyType = 1;
        keyExtra = static_cast<uint8_t>(oldType - 112);
    } else if (oldType >= 128 && oldType <= 143) {
        keyType = 1;
        keyExtra = static_cast<uint8_t>(oldType - 128);
    } else if (oldType >= 144 && oldType <= 159) {
        keyType = 1;
        keyExtra = static_cast<uint8_t>((oldType - 144) * 16);
    }
}

std::string KeyCodeToText(std::string_view code) {
    uint8_t keyType = code.size() > 0 ? static_cast<uint8_t>(code[0]) : 0;
    uint8_t keyCode = code.size() > 1 ? static_cast<uint8_t>(code[1]) : 0;
    uint8_t keyExtra = 0;
    ConvertLegacyKeyCode(keyType, keyCode, keyExtra);
    return std::string{static_cast<char>(keyType), static_cast<char>(keyCode),
                       static_cast<char>(keyExtra)};
}

}  // namespace tandemic
