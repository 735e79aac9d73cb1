#pragma once
// The members of a zip archive, read within budgets per member, per archive and per import.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/base/error.h"

namespace zorva::foreign {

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
    base::ErrorKind kind = base::ErrorKind::Malformed;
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
// Kinds: too large past a budget, unsupported for a compression method, malformed otherwise.
std::expected<std::vector<ZipMember>, base::ErrorCause> read_zip(std::string_view archive, ZipLimits limits = {});
std::expected<std::vector<ZipMember>, base::ErrorCause> read_zip(std::string_view archive, const ZipRead& how);

}  // namespace zorva::foreign
