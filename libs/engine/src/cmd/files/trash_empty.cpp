// Emptying Recently Deleted. A file leaves the disk only when the library can tell it is still
// the photo's: no kept photo uses it, it is a regular file of the recorded size and, when the
// hash is known, of the recorded content. The files are all checked first, then noted beside
// the library, then the catalog lets their photos go and is written, and only then are they
// deleted, each while its path still names the file checked: a crash at any point leaves
// either photos whose files are all there, or a note from which the next opening finishes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/catalog/query/text.h"
#include "zorva/fsx/safe_write.h"
#include "trash_record.h"
#include "zorva/base/log.h"
#include "zorva/engine/cmd/files/trash.h"
#include "zorva/engine/file_calls.h"
#include "zorva/engine/import/move.h"
#include "zorva/engine/files/missing.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace zorva::engine::cmd::trash {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view CHANGED = "the file changed while it was checked";
constexpr std::string_view TRASH_LOG = "zorva_engine::trash";

std::string folded_stem(const fs::path& path) {
    return catalog::query::fold_text(base::to_valid_utf8(path.stem().native()));
}

// The sidecar names of the photo's file: "{path}.xmp", then the stem names.
std::array<fs::path, 3> sidecars_of(const std::string& photo_path) {
    fs::path full(photo_path);
    full += ".xmp";
    fs::path lower(photo_path), upper(photo_path);
    lower.replace_extension("xmp");
    upper.replace_extension("XMP");
    return {full, lower, upper};
}

// Whether the stem-named sidecar may belong to another file of the folder.
bool stem_shared(const FileCalls& calls, const Plan& plan, const std::string& photo_path) {
    if (plan.stems.contains(stem_key(photo_path))) return true;
    const fs::path path(photo_path);
    if (!path.has_parent_path() || path.stem().empty()) return true;
    const auto names = calls.list(path.parent_path());
    if (!names) return true;
    const auto own = path.filename().native();
    const auto stem = folded_stem(path);
    for (const auto& name : *names) {
        if (name == own) continue;
        const fs::path entry(name);
        if (catalog::query::fold_text(base::to_valid_utf8(entry.extension().native())) == ".xmp") continue;
        if (folded_stem(entry) == stem) return true;
    }
    return false;
}

// An open file closed on every way out.
struct Open {
    Open(const FileCalls& calls, int fd) : calls(calls), fd(fd) {}
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;
    ~Open() {
        if (fd >= 0) calls.close(fd);
    }
    const FileCalls& calls;
    int fd;
};

struct Tally {
    std::uint64_t deleted_files = 0, freed = 0;
    json failed = json::array(), kept = json::array();
    std::unordered_set<std::string> failed_keys;
    std::vector<CheckedFile> checked;
    std::vector<catalog::model::PhotoId> put_back;  // photos whose file could not be deleted after all

    void fail(const std::string& path, std::string error) {
        failed.push_back({{"error", std::move(error)}, {"path", path}});
        failed_keys.insert(engine::missing::path_key(path));
    }
};

// The photos of the plan by the key of their file.
std::unordered_map<std::string, std::vector<catalog::model::PhotoId>> photos_by_file(const Session& s, const Plan& plan) {
    std::unordered_map<std::string, std::vector<catalog::model::PhotoId>> out;
    for (const auto id : plan.ids)
        if (const auto* photo = s.library.catalog.find_photo(id))
            if (const auto* file = photo->source.as_file()) out[engine::missing::path_key(file->path)].push_back(id);
    return out;
}

// Checks one file; one that is still the photo's is noted in `tally.checked` for deletion.
void check(const FileCalls& calls, const Plan& plan, const GoneFile& g, Tally& tally,
           const std::vector<catalog::model::PhotoId>& photos) {
    for (const auto& [path, size] : plan.kept)
        if ((size == 0 || size == g.size) && fsx::same_file(path, g.path)) return;
    const auto keep = [&](std::string reason) { tally.kept.push_back({{"path", g.path}, {"reason", std::move(reason)}}); };

    CheckedFile checked{g.path, photos, g.size, 0, 0, {}};
    struct stat seen {};
    // A file simply gone is no news; a name that can't be looked at is tried, to report why.
    const bool looked = calls.stat(g.path, seen, true) == 0;
    if (!looked && errno == ENOENT) return;
    if (looked) {
        if (!S_ISREG(seen.st_mode)) return keep("not a file");
        if (g.size == 0) return keep("the library doesn't know the photo's file size, so it can't tell this is still its file");
        Open file(calls, calls.open_read(g.path));
        if (file.fd < 0) {
            if (errno == ENOENT) return;
            return keep(fmt::format("can't read the file to check it is the photo's: {}", std::strerror(errno)));
        }
        struct stat held {};
        if (::fstat(file.fd, &held) != 0 || held.st_dev != seen.st_dev || held.st_ino != seen.st_ino)
            return keep(std::string(CHANGED));
        if (static_cast<std::uint64_t>(held.st_size) != g.size)
            return keep(fmt::format("the file is {} bytes but the photo's was {} bytes: another file now has this name",
                                    held.st_size, g.size));
        if (g.hash) {
            const auto hashed = import_move::hash_open(file.fd, g.path, calls);
            if (!hashed) return keep(fmt::format("can't read the file to check it is the photo's: {}", hashed.error().message()));
            if (hashed->to_hex() != *g.hash)
                return keep("the file's content differs from the photo's: another file now has this name");
        }
        // Whatever now has the name must still be the file just checked.
        struct stat now {};
        if (calls.stat(g.path, now, true) != 0 || now.st_dev != held.st_dev || now.st_ino != held.st_ino)
            return keep(std::string(CHANGED));
        checked.inode = static_cast<std::uint64_t>(now.st_ino);
        checked.modified_ns = now.st_mtim.tv_sec * 1'000'000'000LL + now.st_mtim.tv_nsec;
        // A folder that takes no deletion keeps the photo in Recently Deleted, to try again.
        const fs::path folder = fs::path(g.path).parent_path();
        if (::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0)
            return tally.fail(g.path, call_error(errno, g.path).message());
    }
    const auto sidecars = sidecars_of(g.path);
    checked.sidecars.push_back(sidecars[0].string());
    if (!stem_shared(calls, plan, g.path))
        for (std::size_t i = 1; i < sidecars.size(); ++i) checked.sidecars.push_back(sidecars[i].string());
    tally.checked.push_back(std::move(checked));
}

// Deletes a checked file with its sidecars, while its path still names the file checked.
void delete_checked(const FileCalls& calls, const CheckedFile& c, Tally& tally) {
    if (c.inode != 0) {
        struct stat now {};
        if (calls.stat(c.path, now, true) != 0) {
            if (errno == ENOENT) return;
        } else if (!still_checked(c, now)) {
            tally.kept.push_back({{"path", c.path}, {"reason", std::string(CHANGED)}});
            return;
        }
    }
    const auto removed = remove(calls, c.path, c.path);
    if (!removed) {
        tally.fail(c.path, removed.error().message());
        tally.put_back.insert(tally.put_back.end(), c.photos.begin(), c.photos.end());
        return;
    }
    if (!*removed) return;
    tally.freed = c.size > std::numeric_limits<std::uint64_t>::max() - tally.freed ? std::numeric_limits<std::uint64_t>::max()
                                                                                : tally.freed + c.size;
    ++tally.deleted_files;
    for (const auto& sidecar : c.sidecars) (void)remove(calls, c.path, sidecar);
}

// The photos and the regular albums holding them as they were before they went.
struct Before {
    std::unordered_map<std::uint64_t, catalog::model::Photo> photos;
    std::vector<catalog::model::Album> albums;

    Before(const catalog::Catalog& catalog, const std::vector<CheckedFile>& checked) {
        for (const auto& c : checked)
            for (const auto id : c.photos)
                if (const auto* photo = catalog.find_photo(id)) photos.emplace(id.value, *photo);
        for (const auto& [id, album] : catalog.albums())
            if (!album.smart && std::any_of(album.photos.begin(), album.photos.end(),
                                            [&](auto p) { return photos.contains(p.value); }))
                albums.push_back(album);
    }
};

// The photos whose file could not be deleted after the catalog let them go come back to
// Recently Deleted, and to their albums, to be tried again.
void put_back(Session& s, const Before& before, const std::vector<catalog::model::PhotoId>& ids) {
    const std::unordered_set<std::uint64_t> back = [&] {
        std::unordered_set<std::uint64_t> out;
        for (const auto id : ids) out.insert(id.value);
        return out;
    }();
    catalog::ops::Batch batch;
    for (const auto id : ids)
        if (const auto it = before.photos.find(id.value); it != before.photos.end())
            batch.ops.push_back(catalog::ops::AddPhoto{it->second});
    for (const auto& album : before.albums) {
        if (!s.library.catalog.album(album.id)) continue;
        std::vector<catalog::model::PhotoId> photos;
        for (const auto p : album.photos)
            if (back.contains(p.value) || s.library.catalog.find_photo(p)) photos.push_back(p);
        batch.ops.push_back(catalog::ops::SetAlbumPhotos{album.id, std::move(photos)});
    }
    if (batch.ops.empty()) return;
    if (auto applied = s.apply_system(catalog::Op(std::move(batch))); !applied)
        base::log::warn(TRASH_LOG, fmt::format("Recently Deleted: the photos of the files that could not be deleted "
                                               "could not come back: {}",
                                               applied.error().message()));
}

}  // namespace

fsx::IoResult<bool> remove(const FileCalls& calls, const std::string& photo_path, const fs::path& target) {
    const auto names = sidecars_of(photo_path);
    if (target != fs::path(photo_path) && std::find(names.begin(), names.end(), target) == names.end())
        return std::unexpected(fsx::IoError::make(
            fsx::IoKind::InvalidInput,
            fmt::format("{} is neither the photo's file nor one of its sidecars", base::to_valid_utf8(target.native()))));
    if (calls.unlink(target) == 0) return true;
    if (errno == ENOENT) return false;
    return std::unexpected(call_error(errno, target));
}

Outcome empty(Session& s, bool delete_files) {
    const Plan planned = plan(s);
    Tally tally;
    if (delete_files) {
        const auto photos = photos_by_file(s, planned);
        for (const auto& g : planned.gone) {
            const auto it = photos.find(engine::missing::path_key(g.path));
            check(s.file_calls, planned, g, tally, it == photos.end() ? std::vector<catalog::model::PhotoId>{} : it->second);
        }
    }

    std::vector<catalog::model::PhotoId> removing;
    for (const auto id : planned.ids) {
        const auto* photo = s.library.catalog.find_photo(id);
        const auto* file = photo ? photo->source.as_file() : nullptr;
        if (file && tally.failed_keys.contains(engine::missing::path_key(file->path))) continue;
        removing.push_back(id);
    }
    // The files are noted before the catalog lets their photos go, and deleted only once the
    // catalog without them is on disk.
    const bool noted = !tally.checked.empty() && s.library.storage && s.library.storage->persistent;
    if (noted) {
        if (auto flushed = LibraryFiles{s}.persist(); !flushed)
            return std::unexpected(EngineError::failed(
                fmt::format("the library can't be saved now, so Recently Deleted was not emptied: {}",
                            flushed.error().message()),
                base::ErrorKind::Io));
        if (auto written = write_record(s.library.storage->folder, tally.checked); !written)
            return std::unexpected(EngineError::failed(
                fmt::format("can't note the files to delete before deleting them, so Recently Deleted was not emptied: {}",
                            written.error().message()),
                base::ErrorKind::Io));
    }
    const Before before(s.library.catalog, tally.checked);
    if (!removing.empty()) {
        auto removal = s.library.catalog.delete_photos_permanently_ops(removing);
        if (auto done = s.commit("Empty Recently Deleted", std::move(removal.batch)); !done) {
            if (noted) remove_record(s.library.storage->folder);
            return std::unexpected(std::move(done.error()));
        }
    }
    std::optional<std::string> unsaved;
    if (noted)
        if (auto saved = LibraryFiles{s}.persist(); !saved) unsaved = saved.error().message();
    if (unsaved) {
        // The catalog on disk still holds their photos: the files stay, and so do the photos.
        for (const auto& c : tally.checked) {
            tally.fail(c.path, fmt::format("the library could not be saved ({}), so the file was not deleted", *unsaved));
            tally.put_back.insert(tally.put_back.end(), c.photos.begin(), c.photos.end());
        }
    } else {
        for (const auto& c : tally.checked) delete_checked(s.file_calls, c, tally);
    }
    if (!tally.put_back.empty()) put_back(s, before, tally.put_back);
    if (noted) remove_record(s.library.storage->folder);
    // Once a file is gone nothing can be undone, older steps included; nor once photos came
    // back, which the emptying's own step would add again.
    if (tally.deleted_files > 0 || !tally.put_back.empty()) {
        auto& stacks = s.library.stacks;
        for (auto* stack : {&stacks.undo, &stacks.redo}) {
            for (auto& step : *stack)
                s.pending_sidecars.insert(s.pending_sidecars.end(), step.sidecars.begin(), step.sidecars.end());
            stack->clear();
        }
    }
    const std::unordered_set<std::uint64_t> gone_ids = [&] {
        std::unordered_set<std::uint64_t> out;
        for (const auto id : removing) out.insert(id.value);
        for (const auto id : tally.put_back) out.erase(id.value);
        return out;
    }();
    auto& view = s.library.view;
    const bool selected = std::any_of(view.selection.begin(), view.selection.end(),
                                      [&](const auto id) { return gone_ids.contains(id.value); });
    if (selected || (view.active && gone_ids.contains(view.active->value))) {
        view.selection.clear();
        view.active.reset();
    }
    const std::size_t removed = gone_ids.size();
    return json{{"deleted", removed},         {"deletedFiles", tally.deleted_files}, {"failed", std::move(tally.failed)},
                {"freedBytes", tally.freed},  {"kept", std::move(tally.kept)},       {"removed", removed},
                {"undoable", tally.deleted_files == 0 && tally.put_back.empty()}};
}

}  // namespace zorva::engine::cmd::trash
