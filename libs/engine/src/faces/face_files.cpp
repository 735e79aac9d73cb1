/*
 * Builds file errors and rewrites a whole file through `fsx::replace`. The hook is placed by
 * swapping the rename call in a local set of system calls, so the other calls are left as they
 * were.
 */
#include "face_files.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "zorva/fsx/calls.h"
#include "zorva/fsx/safe_write.h"

namespace zorva::engine::faces_index {

base::ErrorCause file_failure(const std::filesystem::path& path, int err) {
    return base::ErrorCause::of_errno(err, fmt::format("{}: {}", path.string(), std::strerror(err)));
}

std::expected<void, base::ErrorCause> rewrite_whole(const std::filesystem::path& path, std::string_view bytes,
                                                    const std::function<void()>& before_rename) {
    fsx::FileCalls calls = fsx::FileCalls::system();
    if (before_rename)
        calls.rename_over = [&](const std::filesystem::path& from, const std::filesystem::path& to) {
            before_rename();
            return fsx::FileCalls::system().rename_over(from, to);
        };
    auto written = fsx::replace(path, bytes, fsx::Sync::Yes, calls);
    // An error without a code would give errno 0, which reads as success, so EIO stands in.
    if (!written) return std::unexpected(file_failure(path, written.error().code() != 0 ? written.error().code() : EIO));
    return {};
}

}  // namespace zorva::engine::faces_index
