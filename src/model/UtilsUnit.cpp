/*
 * Gathers small stateless helpers: byte-count texts, hex and byte-string conversions, a CRC-16, a
 * work splitter over threads, ASCII case helpers, wildcard matching and folder listing. FindFiles
 * and FindDirectories both go through ListFolder, which splits the mask, reads the folder with
 * opendir and readdir, filters each name with MatchesMask and IsFolder, and then sorts the whole
 * list with SortNamesIgnoringCase. Hex output goes through BytesToHexWith with an upper- or
 * lower-case digit table, and IntToHexBigEndian builds on IntToBytes. No function keeps state
 * between calls; FormatByteSize reads the C locale's decimal point on each call.
 */
#include "UtilsUnit.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <thread>

namespace tandemic {

namespace fs = std::filesystem;

namespace {

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Each byte gives the digit of its high nibble, then that of its low nibble, from a 16-character
// table, so byte 0xAB gives "AB" with the upper-case table and the result is always twice as long
// as the input.
std::string BytesToHexWith(std::string_view Bytes, const char* digits) {
    std::string out;
    out.reserve(Bytes.size() * 2);
    for (char ch : Bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

// "0.##": at most two decimals, none when they are zero; halves round away from zero, as the
// pattern always did (1152 bytes are "1.13 KB"). The digits come from to_chars, which ignores
// the locale, so the trimming always sees '.'; the user's separator replaces it at the end.
std::string FormatTwoDecimals(double value) {
    // Rounding to hundredths first and printing exactly two decimals means to_chars never rounds a
    // second time: 1536 bytes are 1.5 KB, so 150 hundredths print as "1.50" and trim to "1.5".
    const double hundredths = std::round(value * 100.0);
    // Fixed notation of the largest finite double needs a little over 300 characters, so 400 holds
    // any finite value.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, hundredths / 100.0,
                                            std::chars_format::fixed, 2);
    if (error != std::errc()) return "0";
    std::string text(buffer, end);
    // Zeros are trimmed only after a dot, so whole numbers such as "100" keep theirs.
    if (const auto dot = text.find('.'); dot != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    // A small negative value rounds to -0 and prints as "-0.00", which trims to "-0"; it is shown
    // as "0".
    if (text == "-0") text = "0";
    if (const auto dot = text.find('.'); dot != std::string::npos) {
        const lconv* numeric = std::localeconv();
        // The locale's separator may be longer than one character; replace puts all of it in place
        // of the single '.'.
        if (numeric && numeric->decimal_point && *numeric->decimal_point) {
            text.replace(dot, 1, numeric->decimal_point);
        }
    }
    return text;
}

// Splits a mask into its folder and its name pattern; a mask without a folder lists the
// current folder.
void SplitMask(const std::string& Mask, std::string& folder, std::string& pattern) {
    const auto slash = Mask.find_last_of('/');
    if (slash == std::string::npos) {
        folder = ".";
        pattern = Mask;
    } else {
        folder = Mask.substr(0, slash + 1);
        pattern = Mask.substr(slash + 1);
    }
}

// Whether a listed name is a folder, following symbolic links; a name that cannot be followed is
// not a folder.
bool IsFolder(int folderFd, const dirent& entry) {
    // Some file systems report DT_UNKNOWN and a link's own type says nothing of its target, so
    // only those two cases cost a stat call; fstatat without flags follows the link, and a broken
    // link fails the call and counts as a file.
    if (entry.d_type == DT_DIR) return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
    struct stat status {};
    return ::fstatat(folderFd, entry.d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
}

// Lists with the system's own calls: a start lists folders of thousands of key pictures and
// layouts, and a path object per name costs more than the listing itself.
template <typename Accept>
void ListFolder(const std::string& Mask, std::vector<std::string>& List, MaskCase Case,
                Accept accept) {
    std::string folder;
    std::string pattern;
    SplitMask(Mask, folder, pattern);
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            // The name is matched first so that IsFolder, with any stat call it makes, runs only
            // for matching names; accept then keeps either the files or the folders.
            if (MatchesMask(name, pattern, Case) && accept(IsFolder(::dirfd(dir), *entry))) {
                List.emplace_back(name);
            }
        }
        ::closedir(dir);
    }
    // The sort also covers whatever List held before the call, and runs even when the folder could
    // not be opened.
    SortNamesIgnoringCase(List);
}

}  // namespace

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

TPointF PointF(float X, float Y) { return TPointF{X, Y}; }

std::string FormatByteSize(double Size) {
    constexpr double KB = 1024.0;
    constexpr double MB = 1048576.0;
    constexpr double GB = 1073741824.0;
    if (Size > GB) return FormatTwoDecimals(Size / GB) + " GB";
    if (Size > MB) return FormatTwoDecimals(Size / MB) + " MB";
    if (Size > KB) return FormatTwoDecimals(Size / KB) + " KB";
    // Whole bytes, ties to even (the default rounding mode).
    return FormatTwoDecimals(std::nearbyint(Size)) + " B";
}

// 11, 12 and 13 fall to the default and get "th", as does any number not listed here.
std::string OrdinalSuffix(int32_t N) {
    switch (N) {
        case 1:
        case 21:
        case 31:
            return "st";
        case 2:
        case 22:
            return "nd";
        case 3:
        case 23:
            return "rd";
        default:
            return "th";
    }
}

int32_t BoolToInt(bool B) { return B ? 1 : 0; }

bool IntToBool(int32_t N) { return N == 1; }

uint8_t BinStrToByte(std::string_view S) {
    unsigned sum = 0;
    for (unsigned i = 0; i < 8; ++i) {
        // Example: "101" sets bits 7 and 5 and pads the rest with '0', giving 160 (0xA0).
        const unsigned code = i < S.size() ? static_cast<unsigned char>(S[i]) : unsigned{'0'};
        sum += (code - 48u) << (7 - i);  // unsigned: wraps, never overflows
    }
    // Masking keeps only the low byte when characters other than '0' or '1' pushed the sum past
    // 255.
    return static_cast<uint8_t>(sum & 0xFFu);
}

std::string BytesToHex(std::string_view Bytes) { return BytesToHexWith(Bytes, "0123456789ABCDEF"); }

std::string StrToHex(std::string_view Bytes) { return BytesToHexWith(Bytes, "0123456789abcdef"); }

std::string HexToStr(std::string_view Hex) {
    // The result is sized for whole pairs up front, so "ABC" gives one byte and the unpaired 'C'
    // is never read.
    std::string out(Hex.size() / 2, ' ');
    for (size_t i = 0; i < out.size(); ++i) {
        const int high = HexDigitValue(Hex[2 * i]);
        const int low = HexDigitValue(Hex[2 * i + 1]);
        if (high < 0 || low < 0) break;
        out[i] = static_cast<char>((high << 4) | low);
    }
    return out;
}

std::string IntToBytes(int32_t N) {
    // The conversion is modular, so -1 gives four 0xFF bytes.
    const auto u = static_cast<uint32_t>(N);
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((u >> (8 * i)) & 0xFFu);
    return out;
}

std::string IntToHexBigEndian(int32_t N) {
    std::string bytes = IntToBytes(N);
    // Reversing the low-first bytes puts the high byte first: 0x01020304 gives "01020304".
    std::reverse(bytes.begin(), bytes.end());
    return BytesToHex(bytes);
}

void LogStub(const std::string& /*Message*/) {}

void Crc16Update(uint8_t B, uint16_t& Crc) {
    // The byte enters the low end of the register; each of the eight shifts moves one bit out and
    // folds in the polynomial when that bit was 1.
    Crc ^= B;
    for (int bit = 0; bit < 8; ++bit) {
        Crc = (Crc & 1u) ? static_cast<uint16_t>((Crc >> 1) ^ 0xA001u)
                         : static_cast<uint16_t>(Crc >> 1);
    }
}

std::string StrCrc16(std::string_view Bytes) {
    // An empty input leaves the CRC at 0 and gives two zero bytes.
    uint16_t crc = 0;
    for (char ch : Bytes) Crc16Update(static_cast<uint8_t>(ch), crc);
    std::string out(2, '\0');
    out[0] = static_cast<char>(crc >> 8);
    out[1] = static_cast<char>(crc & 0xFFu);
    return out;
}

void ForEachOnThreads(size_t Count, size_t PerThread, const std::function<void(size_t)>& Work) {
    std::atomic<size_t> next{0};
    auto work = [&] {
        // Every index comes from the shared atomic counter, so each i is handed out exactly once
        // and faster threads simply take more; an index at or past Count ends that thread's loop.
        for (size_t i = next++; i < Count; i = next++) Work(i);
    };
    const size_t perThread = std::max<size_t>(1, PerThread);
    // Threads are capped by the cores and by Count divided by PerThread rounded up: 40 items at 16
    // per thread on 8 cores give 3, the caller and two more. hardware_concurrency may report 0,
    // hence the floor of 1, and a Count of 0 starts none.
    const size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()),
                                            (Count + perThread - 1) / perThread);
    std::vector<std::thread> started;
    try {
        for (size_t t = 1; t < threads; ++t) started.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads to be had: those started and this one finish the list.
    }
    // The calling thread works too, then joins every started thread before returning, which keeps
    // the captured counter and Work alive for as long as they are used.
    work();
    for (auto& thread : started) thread.join();
}

std::string WithTrailingSlash(std::string Folder) {
    if (Folder.empty() || Folder.back() != '/') Folder += '/';
    return Folder;
}

void FindAllFiles(const std::string& Folder, std::vector<std::string>& List) {
    const std::string base = WithTrailingSlash(Folder);
    std::error_code ec;
    // The error_code overloads keep a missing or unreadable folder from throwing: it adds nothing,
    // and a failed step ends that folder's listing.
    fs::directory_iterator it(base, ec);
    if (ec) return;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        // A symbolic link to a folder is not followed, so a link cycle cannot recurse forever.
        if (it->is_directory(typeError) && !it->is_symlink(typeError)) {
            FindAllFiles(base + name, List);
        } else {
            List.push_back(base + name);
        }
    }
}

std::vector<std::string> FindAllFiles(const std::string& Folder) {
    std::vector<std::string> list;
    FindAllFiles(Folder, list);
    return list;
}

void FindFiles(const std::string& Mask, std::vector<std::string>& List, MaskCase Case) {
    ListFolder(Mask, List, Case, [](bool folder) { return !folder; });
}

void FindDirectories(const std::string& Mask, std::vector<std::string>& List, MaskCase Case) {
    ListFolder(Mask, List, Case, [](bool folder) { return folder; });
}

std::string AsciiLower(std::string_view Text) {
    std::string out(Text);
    for (char& c : out) c = LowerChar(c);
    return out;
}

std::string AsciiUpper(std::string_view Text) {
    std::string out(Text);
    for (char& c : out) c = UpperChar(c);
    return out;
}

bool EqualsIgnoringCase(std::string_view A, std::string_view B) {
    // Different lengths can never match, since the case change maps each byte to one byte.
    if (A.size() != B.size()) return false;
    for (size_t i = 0; i < A.size(); ++i) {
        if (UpperChar(A[i]) != UpperChar(B[i])) return false;
    }
    return true;
}

void SortNamesIgnoringCase(std::vector<std::string>& List) {
    std::sort(List.begin(), List.end(), [](const std::string& a, const std::string& b) {
        // Upper-cased bytes decide first, then the shorter name, then plain byte order, so "ABC"
        // precedes "abc" and the ordering stays strict for std::sort; because letters compare
        // upper-cased, '_' (95) sorts after 'Z' (90) and "aZ" precedes "a_b".
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            const auto ca = static_cast<unsigned char>(UpperChar(a[i]));
            const auto cb = static_cast<unsigned char>(UpperChar(b[i]));
            if (ca != cb) return ca < cb;
        }
        if (a.size() != b.size()) return a.size() < b.size();
        return a < b;
    });
}

bool MatchesMask(std::string_view Name, std::string_view Pattern, MaskCase Case) {
    // The old "*.*" means every name, also names without a dot.
    if (Pattern == "*.*" || Pattern == "*") return true;
    const auto same = [Case](char a, char b) {
        return Case == MaskCase::Ignore ? UpperChar(a) == UpperChar(b) : a == b;
    };
    // Greedy matching with one backtrack point per '*'.
    size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    // Example, "*c" against "abc": the star is recorded at name position 0, then 'a' and 'b' fail
    // against 'c' and each retry lets the star cover one more character, until 'c' matches and the
    // pattern is used up. Only the latest star is retried.
    while (n < Name.size()) {
        if (p < Pattern.size() &&
            (Pattern[p] == '?' || (Pattern[p] != '*' && same(Pattern[p], Name[n])))) {
            ++n;
            ++p;
        } else if (p < Pattern.size() && Pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < Pattern.size() && Pattern[p] == '*') ++p;
    return p == Pattern.size();
}

}  // namespace tandemic
