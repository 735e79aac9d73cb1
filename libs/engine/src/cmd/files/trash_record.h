#pragma once
// The record of an emptying of Recently Deleted that deletes files ("recently-deleted.pending"
// beside the library): the files checked and about to go, written before the catalog lets
// their photos go and removed once the files are deleted. A process killed in between leaves
// it behind, and the next opening finishes the deletion of the files whose photos have left
// the catalog; the others are the library's still and stay.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/fsx/io_error.h"

namespace zorva::engine {
class Session;
}

namespace zorva::engine::cmd::trash {

inline constexpr std::string_view RECORD_FILE = "recently-deleted.pending";

// A file that passed every check, as it was then.
struct CheckedFile {
    std::string path;
    std::vector<catalog::model::PhotoId> photos;  // whose file it is
    std::uint64_t size = 0;
    std::uint64_t inode = 0;
    std::int64_t modified_ns = 0;
    std::vector<std::string> sidecars;  // the names deleted after it
    friend bool operator==(const CheckedFile&, const CheckedFile&) = default;
};

std::string record_json(const std::vector<CheckedFile>& files);
std::expected<std::vector<CheckedFile>, std::string> parse_record(std::string_view text);

// Written whole and synced, with the library folder.
fsx::IoResult<void> write_record(const std::filesystem::path& library_folder, const std::vector<CheckedFile>& files);
void remove_record(const std::filesystem::path& library_folder);

// Whether the file at the path is still the one checked.
bool still_checked(const CheckedFile& file, const struct stat& now);

// On opening: the files of a leftover record whose photos left the catalog are deleted, with
// their sidecars, while they are the files checked; then the record goes.
void finish_interrupted(Session& s);

}  // namespace zorva::engine::cmd::trash
