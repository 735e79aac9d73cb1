#include "zorva/fsx/rename.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace zorva::fsx {
namespace {

bool holds_zero_byte(const std::filesystem::path& p) {
    return p.native().find('\0') != std::string::npos;
}

}  // namespace

IoResult<void> rename_no_replace(const std::filesystem::path& source, const std::filesystem::path& target) {
    for (const auto* p : {&source, &target})
        if (holds_zero_byte(*p))
            return std::unexpected(IoError::make(IoKind::InvalidInput, "file name contained an unexpected NUL byte"));
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int err = errno;
    // Old kernels lack the call; some file systems refuse the flag.
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP)
        return std::unexpected(IoError{IoKind::Unsupported, err, std::string(NO_EXCLUSIVE_RENAME)});
    return std::unexpected(IoError::from_errno(err, target.native()));
}

}  // namespace zorva::fsx
