#include <fmt/format.h>
#include <fmt/ranges.h>

#include <system_error>

#include "zorva/base/sha256.h"
#include "zorva/fetch/download.h"

namespace zorva::fetch {

base::ErrorKind DownloadError::kind() const noexcept {
    switch (reason_) {
        case Reason::NoSource: return base::ErrorKind::Unsupported;
        case Reason::Invalid: return base::ErrorKind::Invalid;
        case Reason::Cancelled: return base::ErrorKind::Cancelled;
        case Reason::Io: return io_kind_;
        case Reason::Failed: return base::ErrorKind::Io;
    }
    return base::ErrorKind::Internal;
}

std::string DownloadError::message() const {
    switch (reason_) {
        case Reason::NoSource: return "no download location is configured for this model in this build";
        case Reason::Invalid: return "invalid download: " + detail_;
        case Reason::Cancelled: return "the download was cancelled";
        case Reason::Io: return detail_;
        case Reason::Failed: return fmt::format("could not download {}: {}", file_, fmt::join(lines_, "; "));
    }
    return detail_;
}

std::expected<std::string, DownloadError> sha256_file(const std::filesystem::path& path) {
    auto digest = base::sha256_file(path);
    if (!digest)
        return std::unexpected(DownloadError::io(fmt::format("{}: {}", path.string(), std::system_category().message(digest.error().err)),
                                                 base::kind_of_errno(digest.error().err)));
    return std::move(*digest);
}

}  // namespace zorva::fetch
