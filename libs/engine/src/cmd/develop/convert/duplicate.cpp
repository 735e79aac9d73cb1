// Duplicates: a second photo with a file of its own, copied beside the first as "-copy", with
// the same settings, metadata and albums. The copy is placed without replacing anything and
// shows up complete or not at all, so a cut-short copy never looks like a photo.

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/cmd/develop/convert.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/files/rename/move_fs.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::convert {
namespace {

using Json = nlohmann::json;
namespace ops = catalog::ops;
namespace model = catalog::model;
namespace fs = std::filesystem;

constexpr std::string_view DUPLICATE_ID = "photo.duplicate";
constexpr std::string_view DUPLICATE_LABEL = "Duplicate";

// "{stem}-copy{suffix}", then "{stem}-copy-2{suffix}", "-copy-3", ... beside the file.
class CopyNames {
public:
    // Stem and suffix are split once, so each name is built from the same parts: "a.b.jpg" gives
    // the stem "a.b" and the suffix ".jpg". An empty stem becomes "photo", so a name never starts
    // with the bare "-copy".
    explicit CopyNames(const fs::path& file)
        : folder_(file.parent_path()),
          stem_(file.has_stem() ? base::to_valid_utf8(file.stem().native()) : std::string()),
          suffix_(file.has_extension() ? base::to_valid_utf8(file.extension().native()) : std::string()) {
        if (stem_.empty()) stem_ = "photo";
    }
    fs::path next() {
        // The count rises before it is used, so the first call sees 1 and leaves the number out.
        // For "sea.jpg" the calls give "sea-copy.jpg", "sea-copy-2.jpg", "sea-copy-3.jpg".
        ++n_;
        return folder_ / (n_ == 1 ? fmt::format("{}-copy{}", stem_, suffix_)
                                  : fmt::format("{}-copy-{}{}", stem_, n_, suffix_));
    }

private:
    fs::path folder_;
    std::string stem_;
    std::string suffix_;
    std::uint64_t n_ = 0;
};

// Copies the file to the first free candidate; a candidate that appears between the look and
// the copy is left as it is and the next one taken.
fsx::IoResult<fs::path> copy_beside(rename::MoveFs& disk, const fs::path& file) {
    CopyNames names(file);
    while (true) {
        fs::path candidate = names.next();
        // This look only saves a needless copy attempt; what settles whether a name is free is the
        // copy itself, which refuses to replace.
        if (disk.exists(candidate)) continue;
        auto copied = disk.copy_no_replace(file, candidate);
        if (copied) return candidate;
        // Only a taken name leads to another try. Any other failure, such as a full disk, would
        // meet the next name too, so it ends the loop.
        if (copied.error().reason() != fsx::IoKind::AlreadyExists) return std::unexpected(std::move(copied.error()));
    }
}

// Starts from a full copy of the record, so a field not named here carries over unchanged; a new
// field that must not be shared has to be reset here.
model::Photo duplicate_record(catalog::Catalog& lib, const model::Photo& photo, const fs::path& file) {
    model::Photo dup = photo;
    dup.id = lib.alloc_photo_id();
    dup.source = model::Source::file(base::to_valid_utf8(file.native()));
    dup.file_name = file.has_filename() ? base::to_valid_utf8(file.filename().native()) : std::string();
    // The new id is worked into the hash, so it differs from the source's although the bytes are
    // the same: "abc" with id 7 becomes "abc:dup7". A photo without a hash stays without one.
    if (photo.content_hash) dup.content_hash = fmt::format("{}:dup{}", *photo.content_hash, dup.id.value);
    // Duplicating a virtual copy gives a photo that stands alone, so the link to its master and
    // its copy name go.
    dup.copy_of.reset();
    dup.copy_name.reset();
    dup.history.clear();
    duplicate_kept_versions(dup.versions);
    return dup;
}

// Builds one batch that adds the photo and then puts it at the end of each plain album holding the
// source. The id is read before the record is moved away, and the add comes ahead of the albums
// that name it.
ops::Op duplicate_ops(const catalog::Catalog& lib, model::PhotoId source, model::Photo dup) {
    const model::PhotoId id = dup.id;
    ops::Batch batch;
    batch.ops.emplace_back(ops::AddPhoto{std::move(dup)});
    for (const auto& [album_id, album] : lib.albums()) {
        // Smart albums and folders get no list written, even when they show the source.
        if (album.smart || album.folder) continue;
        if (std::find(album.photos.begin(), album.photos.end(), source) == album.photos.end()) continue;
        std::vector<model::PhotoId> photos = album.photos;
        photos.push_back(id);
        batch.ops.emplace_back(ops::SetAlbumPhotos{album_id, std::move(photos)});
    }
    return ops::Op(std::move(batch));
}

}  // namespace

Outcome duplicate(Session& s, const Json& params) {
    auto targets = s.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    auto& lib = s.library.catalog;
    std::vector<model::PhotoId> made;
    for (const auto id : *targets) {
        const auto* photo = lib.find_photo(id);
        // An id without a record is passed over, while a photo without a file stops the command.
        if (!photo) continue;
        const auto* file = photo->source.as_file();
        if (!file) return std::unexpected(bad(DUPLICATE_ID, "a generated demo photo has no file to duplicate"));
        const fs::path from(file->path);
        auto copied = copy_beside(*s.files, from);
        if (!copied)
            return std::unexpected(bad(DUPLICATE_ID, fmt::format("{}: {}", file->path, copied.error().message())));
        auto record = duplicate_record(lib, *photo, *copied);
        // Kept now, since the record is moved into the batch below.
        const model::PhotoId new_id = record.id;
        auto op = duplicate_ops(lib, id, std::move(record));
        if (auto done = s.commit(DUPLICATE_LABEL, std::move(op)); !done) return std::unexpected(std::move(done.error()));
        made.push_back(new_id);
    }
    // Each photo was committed as a step of its own, so the count of steps to merge is the count
    // of photos made.
    UndoSteps{s}.merge(made.size(), DUPLICATE_LABEL);
    // With nothing made, the selection and the active photo stay as they were.
    if (!made.empty()) {
        s.library.view.selection = made;
        s.library.view.active = made.back();
    }
    Json ids = Json::array();
    for (const auto id : made) ids.push_back(id.value);
    return Json{{"ids", std::move(ids)}};
}

}  // namespace zorva::engine::cmd::convert
