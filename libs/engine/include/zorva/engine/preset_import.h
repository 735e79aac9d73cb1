#pragma once
// What the import of foreign presets and looks shares with other importers: the members of
// a zip archive, the preset group a folder's name gives, and a photo's XMP packet.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::engine::preset_import {

// One member unpacks to at most ZIP_MEMBER_CAP, all members of an archive together to at
// most ZIP_TOTAL_CAP, and all archives an import reads to at most ZIP_IMPORT_CAP.
inline constexpr std::uint64_t ZIP_MEMBER_CAP = std::uint64_t{256} << 20;
inline constexpr std::uint64_t ZIP_TOTAL_CAP = std::uint64_t{1} << 30;
inline constexpr std::uint64_t ZIP_IMPORT_CAP = std::uint64_t{256} << 20;

struct ZipLimits {
    std::uint64_t member = ZIP_MEMBER_CAP;
    std::uint64_t total = ZIP_TOTAL_CAP;
};

// What the archives of one import may still unpack together; each read takes what its
// members unpacked.
struct ZipBudget {
    std::uint64_t left = ZIP_IMPORT_CAP;
};

struct ZipMember {
    // As stored, UTF-8 with bad bytes replaced and backslashes turned into "/". Only text:
    // it gives extensions, stems and groups, never a path to open or write.
    std::string name;
    std::string bytes;
};

// A member the archive holds but that was not unpacked, and why.
struct ZipSkipped {
    std::string name;
    std::string reason;
    friend bool operator==(const ZipSkipped&, const ZipSkipped&) = default;
};

// How an import reads an archive: within what is left of its budget, listing the members it
// skips, and unpacking only the members whose names it reads (`wanted`; none: all of them).
struct ZipRead {
    ZipLimits limits;
    ZipBudget* budget = nullptr;
    std::vector<ZipSkipped>* skipped = nullptr;
    bool (*wanted)(std::string_view name) = nullptr;
};

// The archive's members in central-directory order, stored ones copied and deflated ones
// inflated; folders, hidden entries ("." at the start of a component) and "__MACOSX" are
// left out. Errors: "not a zip file", "bad zip central directory", "bad zip", and, behind
// the member's name and ": ", "bad local header", "truncated", "sizes disagree with its local
// header", "overlaps another member or is out of order", "overlaps the archive's directory",
// "unsupported compression method {}", "unpacks to more than {} MB, too much" or zlib's own
// description of the damage. One failing member fails the whole archive, unless the read
// lists skipped members: then it is listed there with its reason and the rest is read.
std::expected<std::vector<ZipMember>, std::string> read_zip(std::string_view archive, ZipLimits limits = {});
std::expected<std::vector<ZipMember>, std::string> read_zip(std::string_view archive, const ZipRead& how);

// The group a folder path or name gives: the last component, split at slashes and
// backslashes, that is not empty, not a ".lmp" bundle and not made only of numbers and
// generic words ("presets", "user", "version 2", ...); none when every one is.
std::optional<std::string> group_from_dir(std::string_view path);

// The first "<x:xmpmeta" … "</x:xmpmeta>" of a file's bytes, as UTF-8 with bad bytes
// replaced; none without both.
std::optional<std::string> embedded_xmp(std::string_view bytes);

}  // namespace zorva::engine::preset_import
