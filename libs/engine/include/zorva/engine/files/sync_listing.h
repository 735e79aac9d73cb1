#pragma once
// A folder tree as listed once by a folder scan, so that the library's photos and their
// sidecars can be judged without asking the disk about each path. Where the listing cannot
// tell (other letter case, unusual or reserved names, links, folders not read completely)
// the answer is unknown and the caller asks the disk, counting the question.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zorva/engine/files/walk.h"

namespace zorva::engine::sync {

// One folder's names, kept in a few flat arrays rather than a node per name: a large tree's
// listing has hundreds of thousands of names, made and freed on every scan.
class Listed {
public:
    // The entries as listed (a name listed twice keeps its last kind); names that are not
    // valid UTF-8 are left out and make the folder untrusted, as does an incomplete listing.
    Listed(const std::vector<walk::Listed>& entries, bool complete);

    std::optional<walk::EntryKind> kind_of(std::string_view name) const;
    // Trusted folders only: whether some name is this one in lower case ...
    bool has_lower(std::string_view lower) const;
    // ... and how many photo names have this lower-cased stem (the name without its extension).
    std::uint32_t photos_with_stem(std::string_view lower_stem) const;

    bool trusted = false;
    bool text = false;  // the folder's path is valid UTF-8

private:
    struct Span {
        std::uint32_t at = 0, size = 0;
    };
    struct Name {
        Span text;
        walk::EntryKind kind = walk::EntryKind::Other;
    };
    struct Stem {
        Span text;  // in lower_text_
        std::uint32_t photos = 0;
    };
    std::string_view in(const std::string& text, Span s) const { return std::string_view(text).substr(s.at, s.size); }

    std::string names_text_;
    std::vector<Name> names_;  // by name
    std::string lower_text_;
    std::vector<Span> lower_;  // by text, each once; empty when not trusted
    std::vector<Stem> stems_;  // by text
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
    Answer kind(std::string_view path) const;
    Answer kind(const std::filesystem::path& path) const { return kind(std::string_view(path.native())); }
    Answer kind(const char* path) const { return kind(std::string_view(path)); }

    // True when the file's folder is trusted and no listed name but the file's own has its
    // stem in any letter case: no sibling photo can claim the stem's sidecar.
    bool lone_stem(std::string_view path) const;
    // True when the listing tells that no sidecar of the photo lies beside it: no name of either
    // form ("IMG_1.xmp", "IMG_1.JPG.xmp") in any letter case. Every name the sidecar search
    // would try answers absent then, so the search need not run.
    bool no_sidecar(std::string_view path) const;

    std::size_t folders() const { return folders_.size(); }
    // Questions the listing could not answer and the disk had to; counted by readers.
    mutable std::atomic<std::uint64_t> disk_questions{0};

private:
    // The listing of the path's folder, if any, and the path's last component.
    const Listed* parent_of(std::string_view path, std::string_view& name) const;

    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    // By the folder's path with repeated and trailing separators dropped, so that two
    // spellings of one folder meet; asked once per path of every photo and sidecar name.
    std::unordered_map<std::string, Listed, TextHash, std::equal_to<>> folders_;
};

// A name the listing may judge absent from a trusted folder: not empty, all ASCII, no ":"
// nor "~", not ending in "." or a space.
bool plain_name(std::string_view name);

}  // namespace zorva::engine::sync
