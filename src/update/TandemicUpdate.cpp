/*
 * Reads the update server's JSON version record and judges the names it gives. ParseUpdateInfo
 * parses without exceptions and takes members as text through MemberText. It compares the offered
 * version with RunningVersion as decimals through VersionNumber, fills the version placeholder in
 * the file name, then vets that name with IsPlainFileName. IsLinuxPackage is a separate suffix
 * test on a name.
 */
#include "TandemicUpdate.h"

#include <array>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "UtilsUnit.h"

namespace tandemic {

namespace {

using Json = nlohmann::ordered_json;

// A member as text: strings as they are, numbers as written, nothing for missing or null.
std::string MemberText(const Json& document, const char* name) {
    // A non-object document, such as an array or a bare number, yields empty text for every
    // member.
    if (!document.is_object()) return {};
    const auto it = document.find(name);
    if (it == document.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    // Non-strings are serialized: a numeric version 3.1 comes back as "3.1", and a boolean as
    // "true".
    return it->dump();
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement that contains from is not
    // expanded again. "a-{{version}}" with "3.1" becomes "a-3.1".
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    // Keeps only the last suffix.size() characters, then compares them without regard to case.
    text.remove_prefix(text.size() - suffix.size());
    return EqualsIgnoringCase(text, suffix);
}

}  // namespace

std::optional<double> VersionNumber(std::string_view Text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!Text.empty() && blank(Text.front())) Text.remove_prefix(1);
    while (!Text.empty() && blank(Text.back())) Text.remove_suffix(1);
    double value = 0;
    // Fixed format takes digits with an optional point and no exponent, and the whole trimmed text
    // must be consumed. So "3.08" gives 3.08, while "3,08" and "3.08b" give nothing.
    const auto [end, error] =
        std::from_chars(Text.data(), Text.data() + Text.size(), value, std::chars_format::fixed);
    if (Text.empty() || error != std::errc() || end != Text.data() + Text.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

TUpdateRecord TTandemicUpdater::ParseUpdateInfo(const std::string& Text,
                                                TTandemicUpdateInfo& Info) const {
    // With exceptions off, bad text, including an empty answer, gives a discarded value instead of
    // throwing.
    const Json document = Json::parse(Text, nullptr, false);
    if (document.is_discarded()) return TUpdateRecord::None;

    Info.Version = MemberText(document, "version");
    Info.Available = false;
    // A missing version leaves Available false without any comparison. Versions compare as
    // decimals: "3.10" reads as 3.1, which is above 3.08 and equal to "3.1".
    if (!Info.Version.empty()) {
        const auto offered = VersionNumber(Info.Version);
        const auto running = VersionNumber(RunningVersion);
        if (!offered || !running) return TUpdateRecord::BadVersion;
        Info.Available = *offered > *running;
    }
    // The placeholder is filled before the name check below, so characters brought in by the
    // version are checked too.
    Info.FileName = ReplaceAll(MemberText(document, "file"), "{{version}}", Info.Version);
    Info.History = MemberText(document, "history");
    // The name is appended to the download address: "../" in it would ask the host for another
    // file than the packages'.
    if (!Info.FileName.empty() && !IsPlainFileName(Info.FileName)) return TUpdateRecord::BadFile;
    return TUpdateRecord::Read;
}

bool IsPlainFileName(std::string_view Name) {
    // A leading dot rules out ".", ".." and hidden files. Control bytes, path separators, and the
    // characters an address reads as query, fragment or escape are refused.
    if (Name.empty() || Name.front() == '.') return false;
    for (const char c : Name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
        if (std::string_view("/\\?#%").find(c) != std::string_view::npos) return false;
    }
    return true;
}

bool IsLinuxPackage(std::string_view FileName) {
    // Multi-part suffixes such as .tar.gz are listed whole. The size test below keeps a bare
    // ".deb" from counting as a package.
    static constexpr std::array<std::string_view, 9> packages = {
        ".deb", ".rpm",    ".AppImage", ".flatpak", ".tar.gz",
        ".tgz", ".tar.xz", ".tar.bz2",  ".tar.zst"};
    const auto slash = FileName.find_last_of('/');
    if (slash != std::string_view::npos) FileName.remove_prefix(slash + 1);
    for (const auto suffix : packages) {
        if (FileName.size() > suffix.size() && EndsWithIgnoringCase(FileName, suffix)) return true;
    }
    return false;
}

}  // namespace tandemic
