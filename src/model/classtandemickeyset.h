#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LogEvent.h"
#include "ReadAhead.h"
#include "RgbaImage.h"

namespace tandemic {

// A decoded key picture and its tinted face copies (one a layer colour, one for inverted keys).
// The copies stay empty until the drawing code first needs them and then live as long as the
// picture.
struct TKeyPicture {
    RgbaImage Image;  // null when the file could not be decoded (or is not decoded yet)
    // Files still to decode when the picture is first needed, the one that wins last (see
    // TTandemicKeySetMgr::Picture); empty once decoded.
    std::vector<std::string> PendingFiles;
    std::unique_ptr<RgbaImage> WhiteFace;
    std::unique_ptr<RgbaImage> YellowFace;
    std::unique_ptr<RgbaImage> BlueFace;
    std::unique_ptr<RgbaImage> GreyFace;
    std::unique_ptr<RgbaImage> RedFace;
    std::unique_ptr<RgbaImage> GreenFace;
    std::unique_ptr<RgbaImage> OrangeFace;
    std::unique_ptr<RgbaImage> DarkFace;
};

// A key picture with the codes from its file name.
struct TKeyImage : TKeyPicture {
    std::string name;
    int32_t action = 0;
    int32_t keyType = 0;
    int32_t keyCode = 0;
    int32_t keyExtra = 0;
};

// A numbered special-key picture (the number is an action); Image is null when no file gave
// the number.
struct TSpecialKeyImage : TKeyPicture {};

inline constexpr int kSpecialKeyCount = 31;

class TTandemicKeySetCategory {
public:
    std::string name;
    std::vector<TKeyImage> Images;  // in sorted file-name order
};

class TTandemicKeySet {
public:
    std::string name;
    std::vector<TTandemicKeySetCategory> Categories;  // in sorted folder-name order

    // The first image with these codes (Kind 9999: the first whose action is 9999), categories
    // in order; null when none.
    TKeyImage* FindKeyImage(int32_t Kind, int32_t KeyType, int32_t KeyCode, int32_t KeyExtra);
    const TKeyImage* FindKeyImage(int32_t Kind, int32_t KeyType, int32_t KeyCode,
                                  int32_t KeyExtra) const;
};

// Every key-image set and the special-key pictures, loaded once at start. Addresses of sets,
// images and faces stay valid for the manager's lifetime.
class TTandemicKeySetMgr {
public:
    std::vector<std::unique_ptr<TTandemicKeySet>> Sets;  // in sorted folder-name order
    TLogEvent OnLog;
    std::array<TSpecialKeyImage, kSpecialKeyCount> SpecialKeys;
    // When set, loading only lists the pictures; each is decoded the first time Picture() asks
    // for it, so a start spends nothing on pictures it does not show.
    bool DecodeWhenDrawn = false;

    // The decoded picture, decoding it now if it was left for later; what cannot be decoded is
    // logged once and stays null.
    const RgbaImage& Picture(TKeyPicture& picture) const;
    // Decodes what is left to decode of these pictures on several threads at once; the pictures
    // and the log end as if Picture() had asked for each in this order.
    void DecodePictures(const std::vector<TKeyPicture*>& pictures) const;

    // Every sub-folder of Folder is a set, every sub-folder of a set a category, every "*.png"
    // (any letter case) of a category a key image.
    void LoadKeySets(const std::string& Folder);
    void LoadKeySet(TTandemicKeySet& Set, const std::string& SetFolder);
    // "<any name>.<n>.png" with n from 0 to 30 fills slot n; a name without a number fills 0.
    void LoadSpecialKeys(const std::string& Folder);

    // The first set whose name equals Name ignoring case; null when none.
    TTandemicKeySet* GetKeySet(const std::string& Name);
    const TTandemicKeySet* GetKeySet(const std::string& Name) const;

private:
    void Log(const std::string& line) const;
    // Within the size of a key picture; what is refused is logged.
    std::optional<RgbaImage> DecodeKeyPicture(const std::string& path) const;
};

// The key sets of `keySetsFolder` and the special-key pictures of `specialKeysFolder`, each
// picture left to decode when it is first drawn; the manager logs to `onLog`.
std::unique_ptr<TTandemicKeySetMgr> ListKeySets(const std::string& keySetsFolder,
                                                const std::string& specialKeysFolder,
                                                TLogEvent onLog);

// ListKeySets on another thread while the program does something else: a start lists the key
// sets while it builds its window, and the window takes them for the same folders.
class TKeySetsReadAhead {
public:
    TKeySetsReadAhead(std::string keySetsFolder, std::string specialKeysFolder);
    bool IsFor(const std::string& keySetsFolder, const std::string& specialKeysFolder) const {
        return keySetsFolder == keySetsFolder_ && specialKeysFolder == specialKeysFolder_;
    }
    // Waits for the listing to end; once. What it logged goes to `onLog` now, in order, as if
    // it had been listed here, and the manager logs to `onLog` from then on.
    std::unique_ptr<TTandemicKeySetMgr> Take(const TLogEvent& onLog);

private:
    struct Listed {
        std::unique_ptr<TTandemicKeySetMgr> mgr;
        std::vector<std::string> log;
    };
    std::string keySetsFolder_;
    std::string specialKeysFolder_;
    TReadAhead<Listed> listed_;
};

}  // namespace tandemic
