#pragma once
// Which file is a photo's XMP sidecar: the names it may carry, the order they are looked
// for in, and who of several photos sharing a stem ("IMG_1.CR3" and "IMG_1.JPG") may use the
// short name "IMG_1.xmp". Nothing here keeps state; any thread may call it.

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/library/xmp_prefs.h"

namespace zorva::catalog {
class Catalog;
}
namespace zorva::catalog::model {
struct Photo;
}

namespace zorva::engine::sidecar {

// The short (stem) and long (full) sidecar names, each ending "xmp" and then "XMP". Whoever
// must be sure that no sidecar name is taken tests all four.
std::array<std::filesystem::path, 4> sidecar_names(const std::filesystem::path& photo);

// Whether a regular file lies at the path; none: ask the disk.
using FileTest = std::function<bool(std::string_view path)>;

// The sidecar names to look for, in search order, produced one at a time: the preferred form
// first, each base name as "xmp", "XMP" and "Xmp", the full form also under the photo name's
// other letter cases. The disk (or `is_file`) is asked only when the stem form is reached.
class Candidates {
public:
    Candidates(std::filesystem::path photo, SidecarNaming preferred, FileTest is_file = {});
    // None after the last.
    std::optional<std::filesystem::path> next();

private:
    std::vector<std::filesystem::path> bases(SidecarNaming form);

    std::filesystem::path photo_;
    FileTest is_file_;
    std::array<SidecarNaming, 2> forms_;
    std::size_t form_ = 0;
    std::vector<std::filesystem::path> bases_;  // of the current form
    std::size_t base_ = 0;
    std::size_t spelling_ = 3;  // of the current base; 3: take the next base
};

Candidates sidecar_candidates(const std::filesystem::path& photo, SidecarNaming preferred, FileTest is_file = {});

// The first candidate that is a regular file (links followed).
std::optional<std::filesystem::path> find_sidecar(const std::filesystem::path& photo, SidecarNaming preferred);

// The stem sidecar's path, lower-cased and written one way whatever the spelling of the path:
// photos whose names differ only in extension or letter case share it.
std::string stem_key(std::string_view photo_path);
// The same into a reused buffer, built directly for a plain ASCII path.
void stem_key_into(std::string_view photo_path, std::string& out);

// True when another photo file of a supported kind with the same stem lies in the folder and
// ranks first (raw before others, then by lower-cased path), so this photo may not use the stem.
bool stem_claimed_by_sibling(std::string_view photo_path, const FileTest& is_file = {});

// For some photos of interest: the owner of each stem that two or more catalog photos share.
// Built for one batch of work, then only read.
class StemOwners {
public:
    static StemOwners among(const catalog::Catalog& catalog, std::span<const catalog::model::PhotoId> ids);

    // The form the photo's sidecar really takes (`is_file` asked about siblings on disk).
    SidecarNaming naming(const catalog::model::Photo& photo, SidecarNaming preferred,
                         const FileTest& is_file = {}) const;
    std::optional<catalog::model::PhotoId> owner(std::string_view stem) const;
    std::size_t size() const { return owners_.size(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, catalog::model::PhotoId, Hash, std::equal_to<>> owners_;
};

// One form per id, in order; an id naming no photo gets the preferred form.
std::vector<SidecarNaming> namings_in(const catalog::Catalog& catalog, SidecarNaming preferred,
                                      std::span<const catalog::model::PhotoId> ids, const FileTest& is_file = {});

}  // namespace zorva::engine::sidecar
