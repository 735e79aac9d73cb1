// Emptying Recently Deleted. A file leaves the disk only when the library can tell it is still
// the photo's: no kept photo uses it, it is a regular file of the recorded size and, when the
// hash is known, of the recorded content. The file checked is the file removed: it is read
// through one descriptor and unlinked only while its path still names that descriptor's file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/catalog/query/text.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/engine/cmd/trash.h"
#include "zorva/engine/file_calls.h"
#include "zorva/engine/import_move.h"
#include "zorva/engine/missing.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::trash {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view CHANGED = "the file changed while it was checked";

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
};

// Checks one file and deletes it with its sidecars when it is still the photo's.
void check_and_delete(const FileCalls& calls, const Plan& plan, const GoneFile& g, Tally& tally) {
    for (const auto& [path, size] : plan.kept)
        if ((size == 0 || size == g.size) && fsx::same_file(path, g.path)) return;
    const auto keep = [&](std::string reason) { tally.kept.push_back({{"path", g.path}, {"reason", std::move(reason)}}); };

    struct stat seen {};
    std::optional<Open> file;
    // A file simply gone is no news; a name that can't be looked at is tried, to report why.
    const bool looked = calls.stat(g.path, seen, true) == 0;
    if (!looked && errno == ENOENT) return;
    if (looked) {
        if (!S_ISREG(seen.st_mode)) return keep("not a file");
        if (g.size == 0) return keep("the library doesn't know the photo's file size, so it can't tell this is still its file");
        file.emplace(calls, calls.open_read(g.path));
        if (file->fd < 0) {
            if (errno == ENOENT) return;
            return keep(fmt::format("can't read the file to check it is the photo's: {}", std::strerror(errno)));
        }
    }
    if (file) {
        struct stat held {};
        if (::fstat(file->fd, &held) != 0 || held.st_dev != seen.st_dev || held.st_ino != seen.st_ino)
            return keep(std::string(CHANGED));
        if (static_cast<std::uint64_t>(held.st_size) != g.size)
            return keep(fmt::format("the file is {} bytes but the photo's was {} bytes: another file now has this name",
                                    held.st_size, g.size));
        if (g.hash) {
            const auto hashed = import_move::hash_open(file->fd, g.path, calls);
            if (!hashed) return keep(fmt::format("can't read the file to check it is the photo's: {}", hashed.error().message()));
            if (hashed->to_hex() != *g.hash)
                return keep("the file's content differs from the photo's: another file now has this name");
        }
        // Whatever now has the name must still be the file just checked.
        struct stat now {};
        if (calls.stat(g.path, now, true) != 0 || now.st_dev != held.st_dev || now.st_ino != held.st_ino)
            return keep(std::string(CHANGED));
    }
    const auto removed = remove(calls, g.path, g.path);
    if (!removed) {
        tally.failed.push_back({{"error", removed.error().message()}, {"path", g.path}});
        tally.failed_keys.insert(engine::missing::path_key(g.path));
        return;
    }
    if (!*removed) return;
    tally.freed = g.size > std::numeric_limits<std::uint64_t>::max() - tally.freed ? std::numeric_limits<std::uint64_t>::max()
                                                                                : tally.freed + g.size;
    ++tally.deleted_files;
    const auto sidecars = sidecars_of(g.path);
    (void)remove(calls, g.path, sidecars[0]);
    if (!stem_shared(calls, plan, g.path))
        for (std::size_t i = 1; i < sidecars.size(); ++i) (void)remove(calls, g.path, sidecars[i]);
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
    if (delete_files)
        for (const auto& g : planned.gone) check_and_delete(s.file_calls, planned, g, tally);

    std::vector<catalog::model::PhotoId> removing;
    for (const auto id : planned.ids) {
        const auto* photo = s.library.catalog.find_photo(id);
        const auto* file = photo ? photo->source.as_file() : nullptr;
        if (file && tally.failed_keys.contains(engine::missing::path_key(file->path))) continue;
        removing.push_back(id);
    }
    if (!removing.empty()) {
        auto removal = s.library.catalog.delete_photos_permanently_ops(removing);
        if (auto done = s.commit("Empty Recently Deleted", std::move(removal.batch)); !done)
            return std::unexpected(std::move(done.error()));
    }
    // Once a file is gone nothing can be undone, older steps included.
    if (tally.deleted_files > 0) {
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
        return out;
    }();
    auto& view = s.library.view;
    const bool selected = std::any_of(view.selection.begin(), view.selection.end(),
                                      [&](const auto id) { return gone_ids.contains(id.value); });
    if (selected || (view.active && gone_ids.contains(view.active->value))) {
        view.selection.clear();
        view.active.reset();
    }
    return json{{"deleted", removing.size()},     {"deletedFiles", tally.deleted_files}, {"failed", std::move(tally.failed)},
                {"freedBytes", tally.freed},      {"kept", std::move(tally.kept)},       {"removed", removing.size()},
                {"undoable", tally.deleted_files == 0}};
}

}  // namespace zorva::engine::cmd::trash
