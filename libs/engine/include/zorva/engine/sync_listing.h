#pragma once
// A folder tree as listed once by a folder scan, so that the library's photos and their
// sidecars can be judged without asking the disk about each path. Where the listing cannot
// tell (other letter case, unusual or reserved names, links, folders not read completely)
// the answer is unknown and the caller asks the disk, counting the question.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zorva/engine/walk.h"

namespace zorva::engine::sync {

struct Listed {
    std::map<std::string, walk::EntryKind, std::less<>> names;
    std::set<std::string, std::less<>> lower;  // emptied when not trusted
    bool trusted = false;
};

// Not listed: the disk must say.
struct Unknown {
    friend bool operator==(Unknown, Unknown) = default;
};
// Certainly not there.
struct Absent {
    friend bool operator==(Absent, Absent) = default;
};
using Answer = std::variant<Unknown, Absent, walk::EntryKind>;

class Listing {
public:
    // One folder as the walk read it; replaces an earlier listing of that folder.
    void note(const std::filesystem::path& folder, const std::vector<walk::Listed>& entries, bool complete);
    Answer kind(const std::filesystem::path& path) const;

    std::size_t folders() const { return folders_.size(); }
    std::atomic<std::uint64_t> disk_questions{0};

private:
    std::map<std::filesystem::path, Listed> folders_;
};

// A name the listing may judge absent from a trusted folder: not empty, all ASCII, no ":"
// nor "~", not ending in "." or a space.
bool plain_name(std::string_view name);

}  // namespace zorva::engine::sync
