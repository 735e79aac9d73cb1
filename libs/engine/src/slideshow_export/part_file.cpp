// Output files made under "<name>.part" beside their target and renamed over it only when
// complete; dropped uncommitted, the part file goes.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/catalog/safe_file/safe_file.h"
#include "zorva/engine/originals.h"
#include "zorva/engine/slideshow_export/run.h"

namespace zorva::engine::slideshow_export {

namespace fs = std::filesystem;

namespace {

std::string part_shown(const fs::path& path) { return base::to_valid_utf8(path.native()); }

}  // namespace

std::expected<std::pair<PartFile, pdf::File>, std::string> PartFile::create(const fs::path& target) {
    if (!target.has_filename()) return std::unexpected(fmt::format("{}: not a file name", part_shown(target)));
    const fs::path folder = target.parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) return std::unexpected(fmt::format("{}: {}", part_shown(folder), ec.message()));
    }
    fs::path part = target;
    part += ".part";
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(fmt::format("{}: {}", part_shown(part), std::strerror(errno)));
    return std::pair{PartFile(std::move(part), target), pdf::File(fd)};
}

PartFile::PartFile(PartFile&& other) noexcept
    : part_(std::move(other.part_)), target_(std::move(other.target_)),
      committed_(std::exchange(other.committed_, true)) {}

PartFile& PartFile::operator=(PartFile&& other) noexcept {
    if (this != &other) {
        drop();
        part_ = std::move(other.part_);
        target_ = std::move(other.target_);
        committed_ = std::exchange(other.committed_, true);
    }
    return *this;
}

PartFile::~PartFile() { drop(); }

void PartFile::drop() noexcept {
    if (!committed_ && !part_.empty()) ::unlink(part_.c_str());
    committed_ = true;
}

std::expected<void, std::string> PartFile::commit(const originals::OriginalGuard& guard) && {
    if (auto refused = guard.check(target_.native())) return std::unexpected(std::move(*refused));
    if (std::rename(part_.c_str(), target_.c_str()) != 0)
        return std::unexpected(fmt::format("{}: {}", part_shown(target_), std::strerror(errno)));
    committed_ = true;
    catalog::safe_file::sync_dir(target_.has_parent_path() ? target_.parent_path() : fs::path("."));
    return {};
}

}  // namespace zorva::engine::slideshow_export
