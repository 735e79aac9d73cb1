/*
 * Renames a file only when the target name is free, leaving the check and the move to one system
 * call so that nothing can take the name in between. A kernel or file system that can't do this is
 * reported as Unsupported, which place_no_replace takes as its cue for other ways.
 */
#include "zorva/fsx/rename.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

#include <fmt/format.h>

#include "rename_at.h"
#include "zorva/base/unicode.h"

namespace zorva::fsx {

// The pointer is into the path's own storage, so the path must outlive it. A NUL would cut the
// name short and make the call act on another file.
IoResult<const char*> c_path(const std::filesystem::path& path) {
    if (path.native().find('\0') != std::string::npos)
        return std::unexpected(IoError::make(
            IoKind::InvalidInput, fmt::format("{}: the path contains a NUL byte", base::to_valid_utf8(path.native()))));
    return path.c_str();
}

IoResult<void> rename_no_replace_at(int folder_fd, const std::filesystem::path& source,
                                    const std::filesystem::path& target) {
    const auto from = c_path(source);
    if (!from) return std::unexpected(from.error());
    const auto to = c_path(target);
    if (!to) return std::unexpected(to.error());
    if (::renameat2(folder_fd, *from, folder_fd, *to, RENAME_NOREPLACE) == 0) return {};
    const int err = errno;
    // Old kernels lack the call; some file systems refuse the flag.
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP)
        return std::unexpected(IoError{IoKind::Unsupported, err, std::string(NO_EXCLUSIVE_RENAME)});
    return std::unexpected(IoError::from_errno(err, target.native()));
}

IoResult<void> rename_no_replace(const std::filesystem::path& source, const std::filesystem::path& target) {
    return rename_no_replace_at(AT_FDCWD, source, target);
}

}  // namespace zorva::fsx
