#include "zorva/print/profile_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "zorva/fsx/read.h"

namespace zorva::print {

std::expected<std::string, ProfileFileError> read_profile_file(const std::filesystem::path& path, std::uint64_t cap) {
    using Kind = ProfileFileError::Kind;
    // Metadata first, so that a sparse giant is refused by its size without a read.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        return std::unexpected(ProfileFileError{Kind::System, std::generic_category().message(err), base::kind_of_errno(err)});
    }
    if (!S_ISREG(st.st_mode)) return std::unexpected(ProfileFileError{Kind::NotRegular, "not a regular file", base::ErrorKind::Invalid});
    if (static_cast<std::uint64_t>(st.st_size) > cap) return std::unexpected(ProfileFileError{Kind::TooLarge, {}});
    auto bytes = fsx::read_regular(path, cap);
    if (bytes) return std::move(*bytes);
    const auto& e = bytes.error();
    if (e.reason() == fsx::IoKind::InvalidInput && e.code() == 0) {
        // Swapped for something else since the check, or grown past the cap while read.
        if (e.message() == "not a regular file") return std::unexpected(ProfileFileError{Kind::NotRegular, e.message()});
        return std::unexpected(ProfileFileError{Kind::TooLarge, e.message()});
    }
    return std::unexpected(ProfileFileError{Kind::System, e.message(), e.kind()});
}

}  // namespace zorva::print
