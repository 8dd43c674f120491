#pragma once

// Small stateless helpers shared by every part of the program: byte-count and ordinal texts,
// byte-string / hex conversions, the boot loader's CRC-16, and sorted file listing.
// Byte strings are std::string whose chars are the bytes (0..255).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tandemic {

struct TPointF {
    float X = 0.0f;
    float Y = 0.0f;
};

TPointF PointF(float X, float Y);

// "1.5 KB", "1024 B", "3 GB": at most two decimals, with the decimal separator of the C
// locale (the user's once the GUI has set it up).
std::string FormatByteSize(double Size);

// "st", "nd", "rd" or "th" for a day number.
std::string OrdinalSuffix(int32_t N);

int32_t BoolToInt(bool B);
// True only for 1.
bool IntToBool(int32_t N);

// Eight '0'/'1' characters, first one bit 7. No validation; positions past the end count as '0'.
uint8_t BinStrToByte(std::string_view S);

// The value of one hex digit (either case), -1 for any other character.
int HexDigitValue(char c);

// Two upper-case hex digits per byte.
std::string BytesToHex(std::string_view Bytes);
// Two lower-case hex digits per byte.
std::string StrToHex(std::string_view Bytes);
// Hex pairs to bytes; an odd last digit is ignored and conversion stops at the first bad pair,
// leaving the rest of the result as spaces.
std::string HexToStr(std::string_view Hex);

// The four bytes of N, low byte first.
std::string IntToBytes(int32_t N);
// The four bytes of N, high byte first, as eight upper-case hex digits.
std::string IntToHexBigEndian(int32_t N);

// Sink for the device link's trace lines: they are neither shown nor stored.
void LogStub(const std::string& Message);

// One step of CRC-16/ARC (reflected polynomial 0xA001, initial value 0).
void Crc16Update(uint8_t B, uint16_t& Crc);
// CRC-16/ARC of all bytes as two bytes, high byte first.
std::string StrCrc16(std::string_view Bytes);

// Calls Work(i) once for every i below Count, on the calling thread and up to one more thread per
// further core, each thread taking about PerThread of them; returns when all are done. Where no
// further thread can be had, the threads already running finish the list.
void ForEachOnThreads(size_t Count, size_t PerThread, const std::function<void(size_t)>& Work);

// Folder ending in '/': one is added when missing ("" gives "/").
std::string WithTrailingSlash(std::string Folder);

// How the name part of a file mask compares with file names.
enum class MaskCase { Exact, Ignore };

// Every file below Folder, depth first, as full paths; appended to List, not sorted.
void FindAllFiles(const std::string& Folder, std::vector<std::string>& List);
std::vector<std::string> FindAllFiles(const std::string& Folder);

// Mask is a folder and a wildcard pattern ('*', '?'), e.g. "/data/layouts/*.tandemiclayout".
// Appends the matching names (without path) to List, then sorts the whole List ignoring ASCII
// case. A missing folder finds nothing; List is still sorted.
void FindFiles(const std::string& Mask, std::vector<std::string>& List,
               MaskCase Case = MaskCase::Exact);
// The same for folders, leaving out "." and "..".
void FindDirectories(const std::string& Mask, std::vector<std::string>& List,
                     MaskCase Case = MaskCase::Exact);

// ASCII-only case changes and comparison: other bytes, UTF-8 sequences included, stay as they
// are, whatever the C locale.
std::string AsciiLower(std::string_view Text);
std::string AsciiUpper(std::string_view Text);
bool EqualsIgnoringCase(std::string_view A, std::string_view B);

// Sorts names ignoring ASCII case (ties in byte order, so the result is deterministic).
void SortNamesIgnoringCase(std::vector<std::string>& List);

// True when Name matches the wildcard Pattern ('*' any run, '?' one character).
bool MatchesMask(std::string_view Name, std::string_view Pattern, MaskCase Case = MaskCase::Exact);

}  // namespace tandemic
