// Output files made under a temporary name beside their target and renamed over it only when
// complete; dropped uncommitted, the temporary file goes.

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/engine/originals.h"
#include "zorva/engine/slideshow_export/run.h"

namespace zorva::engine::slideshow_export {

namespace fs = std::filesystem;

namespace {

std::string part_shown(const fs::path& path) { return base::to_valid_utf8(path.native()); }

// The system's own text: the path is said once, by the message.
std::string system_text(const fsx::IoError& error) {
    return error.code() != 0 ? std::strerror(error.code()) : error.message();
}

}  // namespace

std::expected<std::pair<PartFile, print::pdf::File>, std::string> PartFile::create(const fs::path& target) {
    if (!target.has_filename()) return std::unexpected(fmt::format("{}: not a file name", part_shown(target)));
    const fs::path folder = target.parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) return std::unexpected(fmt::format("{}: {}", part_shown(folder), ec.message()));
    }
    auto file = fsx::TempFile::create(target);
    if (!file) return std::unexpected(fmt::format("{}: {}", part_shown(target), system_text(file.error())));
    const int fd = file->release();
    return std::pair{PartFile(std::move(*file)), print::pdf::File(fd)};
}

std::expected<void, std::string> PartFile::commit(const originals::OriginalGuard& guard) && {
    if (auto refused = guard.check(file_.target().native())) return std::unexpected(std::move(*refused));
    if (auto renamed = std::move(file_).replace(fsx::Sync::Yes); !renamed)
        return std::unexpected(fmt::format("{}: {}", part_shown(file_.target()), system_text(renamed.error())));
    return {};
}

}  // namespace zorva::engine::slideshow_export
