#include "classtandemickeyset.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <utility>

#include "TandemicAssignment.h"
#include "UtilsUnit.h"

namespace tandemic {

namespace {

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// The number after the last dot of a special-key name without ".png"; 0 when there is none.
int32_t SpecialKeyNumber(const std::string& fileName) {
    const std::string_view s = std::string_view(fileName).substr(0, fileName.size() - 4);
    const size_t dot = s.find_last_of('.');
    if (dot == std::string_view::npos) return 0;
    std::string_view digits = s.substr(dot + 1);
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
    int32_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return 0;
    return n;
}

}  // namespace

TKeyImage* TTandemicKeySet::FindKeyImage(int32_t Kind, int32_t KeyType, int32_t KeyCode,
                                         int32_t KeyExtra) {
    return const_cast<TKeyImage*>(
        std::as_const(*this).FindKeyImage(Kind, KeyType, KeyCode, KeyExtra));
}

const TKeyImage* TTandemicKeySet::FindKeyImage(int32_t Kind, int32_t KeyType, int32_t KeyCode,
                                               int32_t KeyExtra) const {
    for (const TTandemicKeySetCategory& category : Categories) {
        for (const TKeyImage& image : category.Images) {
            const bool match = Kind == 9999
                                   ? image.action == 9999
                                   : image.keyType == KeyType && image.keyCode == KeyCode &&
                                         image.keyExtra == KeyExtra;
            if (match) return &image;
        }
    }
    return nullptr;
}

void TTandemicKeySetMgr::Log(const std::string& line) const {
    if (OnLog) OnLog(line);
}

namespace {

// A key picture's file decoded; what stopped it is said in `failure`, as the log line for it.
std::optional<RgbaImage> DecodeKeyFile(const std::string& path, std::string& failure) {
    std::string why;
    auto decoded = DecodePngFile(path, kKeyPictureLimits, &why);
    if (!decoded) failure = "file " + path + " not loaded: " + why;
    return decoded;
}

}  // namespace

std::optional<RgbaImage> TTandemicKeySetMgr::DecodeKeyPicture(const std::string& path) const {
    std::string failure;
    auto decoded = DecodeKeyFile(path, failure);
    if (!decoded) Log(failure);
    return decoded;
}

namespace {

// What decoding a picture's pending files gave, and the lines to log for them, in order.
struct TPendingDecode {
    std::optional<RgbaImage> image;
    std::vector<std::string> log;
};

// Touches nothing shared, so pictures may be decoded on several threads at once.
TPendingDecode DecodePending(const std::vector<std::string>& pending) {
    TPendingDecode result;
    // The last file that decodes wins, as when every file is decoded in turn at loading.
    for (auto path = pending.rbegin(); path != pending.rend(); ++path) {
        if (!FileExists(*path)) {
            result.log.push_back("file " + *path + " not found");
            continue;
        }
        std::string failure;
        result.image = DecodeKeyFile(*path, failure);
        if (result.image) break;
        result.log.push_back(std::move(failure));
    }
    return result;
}

}  // namespace

const RgbaImage& TTandemicKeySetMgr::Picture(TKeyPicture& picture) const {
    if (picture.PendingFiles.empty()) return picture.Image;
    TPendingDecode decoded = DecodePending(picture.PendingFiles);
    picture.PendingFiles.clear();
    for (const std::string& line : decoded.log) Log(line);
    if (decoded.image) picture.Image = std::move(*decoded.image);
    return picture.Image;
}

void TTandemicKeySetMgr::DecodePictures(const std::vector<TKeyPicture*>& asked) const {
    // Each picture once, at its first place: a second decoding would log its failures again.
    std::vector<TKeyPicture*> pictures;
    for (TKeyPicture* picture : asked) {
        if (picture != nullptr && !picture->PendingFiles.empty() &&
            std::find(pictures.begin(), pictures.end(), picture) == pictures.end()) {
            pictures.push_back(picture);
        }
    }
    std::vector<TPendingDecode> decoded(pictures.size());
    // A key picture takes a few dozen microseconds: a thread is worth it for a dozen or so, and
    // each thread leaves some memory behind in its own allocator arena.
    constexpr size_t kPicturesPerThread = 16;
    ForEachOnThreads(pictures.size(), kPicturesPerThread, [&](size_t i) {
        decoded[i] = DecodePending(pictures[i]->PendingFiles);
    });
    // Taken in order, so the log reads as if each picture had been decoded when first drawn.
    for (size_t i = 0; i < pictures.size(); ++i) {
        pictures[i]->PendingFiles.clear();
        for (const std::string& line : decoded[i].log) Log(line);
        if (decoded[i].image) pictures[i]->Image = std::move(*decoded[i].image);
    }
}

void TTandemicKeySetMgr::LoadKeySets(const std::string& Folder) {
    const std::string folder = WithTrailingSlash(Folder);
    std::vector<std::string> names;
    FindDirectories(folder + "*", names);
    Log("Keysets Found " + std::to_string(names.size()));
    for (const std::string& name : names) {
        auto set = std::make_unique<TTandemicKeySet>();
        set->name = name;
        LoadKeySet(*set, folder + name + "/");
        Sets.push_back(std::move(set));
    }
}

void TTandemicKeySetMgr::LoadKeySet(TTandemicKeySet& Set, const std::string& SetFolder) {
    const std::string setFolder = WithTrailingSlash(SetFolder);
    std::vector<std::string> categories;
    FindDirectories(setFolder + "*", categories);
    for (const std::string& c : categories) {
        TTandemicKeySetCategory& category = Set.Categories.emplace_back();
        category.name = c;
        Log("loading category " + c);

        const std::string categoryFolder = setFolder + c + "/";
        std::vector<std::string> files;
        FindFiles(categoryFolder + "*.png", files, MaskCase::Ignore);
        Log(" cat contains " + std::to_string(files.size()) + " pngs");

        for (const std::string& f : files) {
            const auto assignment = AssignmentFromFileName(f);
            if (!assignment) continue;
            TKeyImage& image = category.Images.emplace_back();
            image.name = assignment->name;
            image.keyType = assignment->keyType;
            image.keyCode = assignment->keyCode;
            image.keyExtra = assignment->keyExtra;
            image.action = KeyTypeToAction(assignment->keyType);
            // A picture that vanished or cannot be decoded keeps its entry without an image,
            // so it is still listed and can still be assigned.
            const std::string path = categoryFolder + f;
            if (DecodeWhenDrawn) {
                image.PendingFiles.push_back(path);
                continue;
            }
            if (!FileExists(path)) {
                Log("file " + path + " not found");
                continue;
            }
            if (auto decoded = DecodeKeyPicture(path)) image.Image = std::move(*decoded);
        }
    }
}

void TTandemicKeySetMgr::LoadSpecialKeys(const std::string& Folder) {
    const std::string folder = WithTrailingSlash(Folder);
    std::vector<std::string> files;
    FindFiles(folder + "*.png", files, MaskCase::Ignore);
    for (const std::string& f : files) {
        const int32_t n = SpecialKeyNumber(f);
        if (n < 0 || n >= kSpecialKeyCount) continue;
        // An unreadable later file does not take away the picture an earlier one gave.
        if (DecodeWhenDrawn) {
            SpecialKeys[n].PendingFiles.push_back(folder + f);
        } else if (auto decoded = DecodeKeyPicture(folder + f)) {
            SpecialKeys[n].Image = std::move(*decoded);
        }
    }
}

TTandemicKeySet* TTandemicKeySetMgr::GetKeySet(const std::string& Name) {
    return const_cast<TTandemicKeySet*>(std::as_const(*this).GetKeySet(Name));
}

const TTandemicKeySet* TTandemicKeySetMgr::GetKeySet(const std::string& Name) const {
    for (const auto& set : Sets) {
        if (EqualsIgnoringCase(set->name, Name)) return set.get();
    }
    return nullptr;
}

std::unique_ptr<TTandemicKeySetMgr> ListKeySets(const std::string& keySetsFolder,
                                                const std::string& specialKeysFolder,
                                                TLogEvent onLog) {
    auto mgr = std::make_unique<TTandemicKeySetMgr>();
    mgr->OnLog = std::move(onLog);
    mgr->DecodeWhenDrawn = true;
    mgr->LoadKeySets(keySetsFolder);
    mgr->LoadSpecialKeys(specialKeysFolder);
    return mgr;
}

TKeySetsReadAhead::TKeySetsReadAhead(std::string keySetsFolder, std::string specialKeysFolder)
    : keySetsFolder_(std::move(keySetsFolder)),
      specialKeysFolder_(std::move(specialKeysFolder)),
      listed_([keySets = keySetsFolder_, specialKeys = specialKeysFolder_] {
          Listed listed;
          listed.mgr = ListKeySets(keySets, specialKeys, [&listed](const std::string& line) {
              listed.log.push_back(line);
          });
          // The lines are kept in `listed`, which is handed on: the manager no longer logs here.
          listed.mgr->OnLog = nullptr;
          return listed;
      }) {}

std::unique_ptr<TTandemicKeySetMgr> TKeySetsReadAhead::Take(const TLogEvent& onLog) {
    Listed listed = listed_.Take();
    listed.mgr->OnLog = onLog;
    if (onLog) {
        for (const std::string& line : listed.log) onLog(line);
    }
    return std::move(listed.mgr);
}

}  // namespace tandemic
