// Output files made under a temporary name beside their target and renamed over it only when
// complete; dropped uncommitted, the temporary file goes.

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/engine/error.h"
#include "zorva/engine/files/originals.h"
#include "zorva/engine/slideshow/export/run.h"

namespace zorva::engine::slideshow_export {

namespace fs = std::filesystem;

namespace {

std::string part_shown(const fs::path& path) { return base::to_valid_utf8(path.native()); }

// The system's own text with the path said once, of the failure's kind.
base::ErrorCause system_failure(const fs::path& path, const fsx::IoError& error) {
    const std::string text = error.code() != 0 ? std::strerror(error.code()) : error.message();
    return base::ErrorCause{error.kind(), fmt::format("{}: {}", part_shown(path), text)};
}

}  // namespace

std::expected<std::pair<PartFile, print::pdf::File>, base::ErrorCause> PartFile::create(const fs::path& target) {
    if (!target.has_filename())
        return failure(base::ErrorKind::Invalid, fmt::format("{}: not a file name", part_shown(target)));
    const fs::path folder = target.parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec)
            return std::unexpected(
                base::ErrorCause::of_errno(ec.value(), fmt::format("{}: {}", part_shown(folder), ec.message())));
    }
    auto file = fsx::TempFile::create(target);
    if (!file) return std::unexpected(system_failure(target, file.error()));
    const int fd = file->release();
    return std::pair{PartFile(std::move(*file)), print::pdf::File(fd)};
}

std::expected<void, base::ErrorCause> PartFile::commit(const originals::OriginalGuard& guard) && {
    if (auto refused = guard.check(file_.target().native())) return failure(base::ErrorKind::Invalid, std::move(*refused));
    if (auto renamed = std::move(file_).replace(fsx::Sync::Yes); !renamed)
        return std::unexpected(system_failure(file_.target(), renamed.error()));
    return {};
}

}  // namespace zorva::engine::slideshow_export
