#pragma once

// A layout: a named set of 144 key definitions, and its JSON file ("*.tandemiclayout").

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "TandemicActions.h"

namespace tandemic {

// Key definitions per layout: 132 key positions, the four wheel entries and eight spare entries.
inline constexpr int kLayoutItemCount = 144;
// Format version written by this program; newer files are not read.
inline constexpr int kLayoutFileVersion = 3;

struct TKeyPosition {
    int32_t dev = 0;
    int32_t row = 0;
    int32_t col = 0;
};

// Key position index: col * 6 + row, plus 66 for the right half (dev 1).
constexpr int KeyPositionIndex(int32_t dev, int32_t row, int32_t col) {
    return col * 6 + row + (dev == 1 ? 66 : 0);
}

// The reverse; entries 132 to 143 come out as dev 1, columns 11 and 12.
constexpr TKeyPosition KeyPositionFromIndex(int index) {
    const bool right = index >= 66;
    const int k = right ? index - 66 : index;
    return TKeyPosition{right ? 1 : 0, k % 6, k / 6};
}

// One key definition, copied by value.
struct TTandemicLayoutItem {
    int32_t dev = 0;
    int32_t row = 0;
    int32_t col = 0;
    int32_t action = kaDefault;
    std::string desc;
    int32_t keyType = 0;
    int32_t keyCode = 0;
    int32_t keyExtra = 0;
    int32_t intsetting1 = 0;
    int32_t intsetting2 = 0;
    int32_t intsetting3 = 0;
    int32_t intsetting4 = 0;
    std::string strsetting1;
    std::string strsetting2;
    std::string strsetting3;
    std::string strsetting4;
    // Highlight on the device picture; never stored.
    bool Selected = false;

    bool operator==(const TTandemicLayoutItem&) const = default;
};

// The 144 definitions of a layout, used like the array they are. A layout that is only listed
// may keep them packed (a few KiB instead of some 30), or not read them from its file yet: they
// are unpacked or read, once, the first time anything reaches them. Not for use by two threads
// at once.
class TLayoutItems {
public:
    using Array = std::array<TTandemicLayoutItem, kLayoutItemCount>;
    using value_type = TTandemicLayoutItem;
    using size_type = Array::size_type;
    using difference_type = Array::difference_type;
    using reference = Array::reference;
    using const_reference = Array::const_reference;
    using iterator = Array::iterator;
    using const_iterator = Array::const_iterator;

    // Fills the definitions, which start as those of a new layout; false when it could not.
    using TReader = std::function<bool(std::array<TTandemicLayoutItem, kLayoutItemCount>&)>;

    // A reading that may begin ahead of use: `start` begins it on another thread, and what it
    // read is taken (a failure told) when the definitions are first reached, as if read then;
    // `forget` drops what it read, so they are read when first reached as if never begun.
    struct TReadingAhead {
        std::function<void()> start;
        std::function<void()> forget;
    };

    TLayoutItems();
    // Definitions that read is asked for the first time anything reaches them.
    explicit TLayoutItems(TReader read, TReadingAhead ahead = {});
    // Those of a new layout: every item zero or empty but dev, row and col, which follow the
    // index.
    static TLayoutItems OfNewLayout();
    TLayoutItems(const TLayoutItems& other);
    TLayoutItems& operator=(const TLayoutItems& other);
    TLayoutItems(TLayoutItems&&) noexcept = default;
    TLayoutItems& operator=(TLayoutItems&&) noexcept = default;

    reference operator[](size_type i) { return Full()[i]; }
    const_reference operator[](size_type i) const { return Full()[i]; }
    reference at(size_type i) { return Full().at(i); }
    const_reference at(size_type i) const { return Full().at(i); }
    iterator begin() { return Full().begin(); }
    iterator end() { return Full().end(); }
    const_iterator begin() const { return Full().begin(); }
    const_iterator end() const { return Full().end(); }
    static constexpr size_type size() { return kLayoutItemCount; }
    bool operator==(const TLayoutItems& other) const { return Full() == other.Full(); }

    // Packs the definitions until they are next reached (the selection flags are not kept).
    void Pack();
    bool IsPacked() const { return !Unpacked && !Reader; }
    // Not read yet: nothing has reached the definitions since they were listed (or made).
    bool IsUnread() const { return static_cast<bool>(Reader); }
    // The reading failed: the definitions are those of a new layout, not the file's.
    bool ReadFailed() const { return Failed; }
    // Begins reading definitions not read yet on another thread, where their reading can (see
    // TReadingAhead); ForgetReadAhead drops what that read while they are still not reached.
    void ReadAhead();
    void ForgetReadAhead();

private:
    Array& Full() const;
    mutable std::unique_ptr<Array> Unpacked;
    mutable std::string Packed;
    mutable TReader Reader;
    mutable TReadingAhead Ahead;  // of Reader
    mutable bool Failed = false;
};

// What LoadFromFile made of a file.
enum class LayoutLoadResult {
    Loaded,        // the layout was filled from the file
    Missing,       // no such file; the layout is untouched
    NewerVersion,  // a newer format: only keySet, deviceType and version were taken
    Unreadable,    // not JSON, or not shaped like a layout file; the layout is untouched
};

using TMessageEvent = std::function<void(const std::string&)>;

class TTandemicLayout {
public:
    // Every item zero or empty except dev, row and col, which follow the index.
    TTandemicLayout();

    int32_t version = 0;
    std::string name;
    std::string keySet;
    std::string deviceType;
    bool IsPreset = false;
    int32_t Layer = 0;  // 0 none, 1 Default ... 6 Orange; never stored in the file
    bool Modified = false;
    TLayoutItems Items;

    // Changes one definition; Modified tells whether anything changed. An index outside
    // 0..143 only clears Modified.
    void SetItem(int32_t action, int32_t index, const std::string& desc, int32_t keyType,
                 int32_t keyCode, int32_t keyExtra);
    void ClearSelection();
    // Selects the first keyType-1 item sending code; earlier selections stay.
    void SelectByKeyCode(int32_t code);
    // A user copy of the definitions: name, keySet and every stored item field; not a preset,
    // no layer, marked modified, version 0, no deviceType.
    std::unique_ptr<TTandemicLayout> Clone() const;

    // Writes the file (indented JSON, non-ASCII escaped), creating missing folders. The file is
    // replaced only once the new text is completely written. False when that fails.
    bool SaveToFile(const std::string& fileName) const;
    // Fills the layout from a file. A newer format shows "Can't Load File Version <n>" through
    // showMessage (when given).
    LayoutLoadResult LoadFromFile(const std::string& fileName,
                                  const TMessageEvent& showMessage = {});
    // The JSON text SaveToFile writes.
    std::string ToJsonText() const;
    // LoadFromFile on text already read.
    LayoutLoadResult LoadFromJsonText(std::string_view text, const TMessageEvent& showMessage = {});
    // LoadFromFile for a layout that is listed: what listing needs (version, keySet, deviceType)
    // is read from the top of the file, and the definitions when they are first reached, through
    // Items. A reading then that does not give a layout of this version and product leaves the
    // definitions of a new layout (Items.ReadFailed()), and tells lateFailure the file's result
    // and its message (empty, or the newer-version text).
    using TLateFailure = std::function<void(LayoutLoadResult, const std::string& message)>;
    LayoutLoadResult ListFromFile(const std::string& fileName, const TMessageEvent& showMessage,
                                  TLateFailure lateFailure);
};

// Converts one key code written by format version 2 or older to the current codes, in place.
void ConvertLegacyKeyCode(uint8_t& keyType, uint8_t& keyCode, uint8_t& keyExtra);

// Two bytes (keyType, keyCode) of a legacy code to the three bytes of the current code.
// Missing bytes count as 0.
std::string KeyCodeToText(std::string_view code);

}  // namespace tandemic
