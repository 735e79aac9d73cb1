// The real disk's folder calls.

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/engine/files/rename/move_fs.h"

namespace zorva::engine::rename {
namespace {

namespace fs = std::filesystem;
using fsx::IoError;
using fsx::IoKind;
using fsx::IoResult;

std::string folder_shown(const fs::path& path) { return base::to_valid_utf8(path.native()); }

}  // namespace

bool RealFs::is_dir(const fs::path& path) {
    // A failed stat also gives false, so false doesn't prove that the path is free.
    struct stat st {};
    return calls_.stat(path, st, true) == 0 && S_ISDIR(st.st_mode);
}

IoResult<std::vector<std::string>> RealFs::list(const fs::path& folder) {
    // The names as the system lists them, with no path object made for each.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::unexpected(IoError::from_errno(errno, folder_shown(folder)));
    std::vector<std::string> out;
    while (true) {
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is cleared before each call so that an older error isn't taken for a failed listing.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") out.emplace_back(name);
    }
    // Saved first, because closedir may set errno itself.
    const int err = errno;
    ::closedir(dir);
    // A listing that broke off is refused whole; a partial one would pass for the complete folder.
    if (err != 0) return std::unexpected(IoError::from_errno(err, folder_shown(folder)));
    return out;
}

// Makes missing parents too, and a folder that already exists is a success.
IoResult<void> RealFs::make_dirs(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(IoError::from_errno(ec.value()));
    return {};
}

// Unlike make_dirs, fails when the name is taken or the parent is missing.
IoResult<void> RealFs::make_dir(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0777) != 0) return std::unexpected(IoError::from_errno(errno));
    return {};
}

// rmdir takes only an empty folder, so contents are never deleted here.
IoResult<void> RealFs::remove_dir(const fs::path& folder) {
    if (::rmdir(folder.c_str()) != 0) return std::unexpected(IoError::from_errno(errno));
    return {};
}

IoResult<void> RealFs::rename_dir(const fs::path& from, const fs::path& to) { return calls_.rename_no_replace(from, to); }

// Unlike rename_dir, goes straight to std::rename, which on POSIX replaces an existing target
// file.
IoResult<void> RealFs::rename_plain(const fs::path& from, const fs::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(IoError::from_errno(errno));
    return {};
}

}  // namespace zorva::engine::rename
