// "file-moves.pending": written before file moves, emptied once their catalog changes are in
// the journal, and read back on opening after a crash.

#include <unistd.h>

#include <fstream>
#include <map>
#include <set>

#include <fmt/format.h>

#include "library/log_target.h"
#include "zorva/base/log.h"
#include "zorva/catalog/query/paths.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/fsx/sweep.h"
#include "zorva/engine/cmd/view/browse.h"
#include "zorva/engine/files/rename/intent.h"
#include "zorva/engine/files/rename/listed.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/files/file_moves.h"

namespace zorva::engine {
namespace {

namespace fs = std::filesystem;
namespace ops = catalog::ops;

constexpr std::string_view INTENT_LOG = "zorva_engine::rename";

std::optional<std::string> path_of(const catalog::model::Photo& photo) {
    if (const auto* file = photo.source.as_file()) return file->path;
    return std::nullopt;
}

// The sidecars a photo file may have beside it, as they are now; names its folder's listing
// shows absent are not asked about.
std::vector<rename::RetainedPacket> packets_beside(rename::MoveFs& disk, rename::ListedPaths& listed,
                                                   const std::string& photo) {
    const fs::path p(photo);
    std::vector<rename::RetainedPacket> out;
    for (const auto& candidate : {fs::path(p).replace_extension("xmp"), fs::path(p).replace_extension("XMP"),
                                  fs::path(photo + ".xmp"), fs::path(photo + ".XMP")}) {
        if (listed.absent(candidate)) continue;
        // An upper-case name counts only as listed (a volume that ignores case finds both).
        if (!disk.is_file(candidate) || (candidate.extension() == ".XMP" && !disk.listed(candidate))) continue;
        auto version = disk.packet_version(candidate);
        out.push_back({version ? std::optional(*version) : std::nullopt, candidate.string()});
    }
    return out;
}

// The name a sidecar of `from` has beside `to`.
std::optional<std::string> sidecar_at(const std::string& sidecar, const std::string& from, const std::string& to) {
    if (sidecar.starts_with(from) && sidecar.size() > from.size()) return to + sidecar.substr(from.size());
    const fs::path s(sidecar), f(from);
    if (fs::path(s).replace_extension() != fs::path(f).replace_extension()) return std::nullopt;
    return fs::path(to).replace_extension(s.extension()).string();
}

// Whether the entry is there under exactly this spelling.
bool present(rename::MoveFs& disk, const std::string& path) { return disk.exists(path) && disk.listed(path); }

// The temporary files of the process in the folder, of any writer.
std::vector<std::string> temporaries_of(rename::MoveFs& disk, const fs::path& folder, pid_t pid) {
    std::vector<std::string> out;
    auto names = disk.list(folder);
    if (!names) return out;
    for (const auto& name : *names)
        if (fsx::temp_owner(name) == pid) out.push_back((folder / name).string());
    return out;
}

// The hidden entries of the folder whose names hold the marker.
std::vector<std::string> hidden_of(rename::MoveFs& disk, const fs::path& folder, const std::string& marker) {
    std::vector<std::string> out;
    auto names = disk.list(folder);
    if (!names) return out;
    for (const auto& name : *names)
        if (name.starts_with(".") && name.find(marker) != std::string::npos) out.push_back((folder / name).string());
    return out;
}

// The entry added to the record on disk, or why the moves may not start.
std::expected<std::uint64_t, EngineError> push_intent(Session& s, rename::IntentEntry entry) {
    s.file_stage("intent");
    auto& intents = s.library.storage->intents;
    intents.push_back(std::move(entry));
    if (auto written = rename::write_intent(s.library.storage->folder, intents); !written) {
        intents.pop_back();
        return std::unexpected(EngineError::failed(
            fmt::format("can't record the moves before making them: {}", written.error().message()),
            base::ErrorKind::Io));
    }
    return intents.back().id;
}

}  // namespace

std::expected<std::uint64_t, EngineError> FileMoves::note(rename::MoveFs& disk,
                                                                   std::span<const rename::FileMove> moves) {
    if (!session_.library.storage || !session_.library.storage->persistent || moves.empty()) return 0;
    // The photos of each moving file, found in one pass over the catalog.
    std::map<std::string_view, std::vector<catalog::model::PhotoId>> photos_of;
    for (const auto& [from, to] : moves) photos_of.try_emplace(from);
    for (const auto& [id, photo] : session_.library.catalog.photos())
        if (const auto* file = photo->source.as_file())
            if (auto it = photos_of.find(file->path); it != photos_of.end()) it->second.push_back(id);
    rename::IntentEntry entry{session_.library.storage->next_intent++, ::getpid(), {}, false};
    rename::ListedPaths listed(disk);  // a shoot's sidecars found in one listing of its folder
    for (const auto& [from, to] : moves) {
        rename::IntentMove move;
        move.from = from;
        move.to = to;
        move.photos = photos_of.at(from);
        if (rename::is_respelling(disk, from, to)) move.temporary = rename::first_free_temporary(disk, from);
        move.packets = packets_beside(disk, listed, from);
        entry.moves.push_back(std::move(move));
    }
    return push_intent(session_, std::move(entry));
}

std::expected<std::uint64_t, EngineError> FileMoves::note_folder(rename::MoveFs& disk, const std::string& from,
                                                                    const std::string& to) {
    if (!session_.library.storage || !session_.library.storage->persistent) return 0;
    rename::IntentMove move;
    move.from = from;
    move.to = to;
    move.folder = true;
    for (const auto& [id, photo] : session_.library.catalog.photos())
        if (auto path = path_of(*photo); path && catalog::query::folder_within(*path, from)) move.photos.push_back(id);
    if (rename::is_respelling(disk, from, to))
        move.temporary = (fs::path(from).parent_path() / fmt::format(".bn-rename-{}", ::getpid())).string();
    return push_intent(session_, {session_.library.storage->next_intent++, ::getpid(), {std::move(move)}, false});
}

void FileMoves::settle(std::span<const rename::FileMove> moves) const {
    if (!session_.library.storage || session_.library.storage->intents.empty()) return;
    std::set<std::string> folders;
    for (const auto& [from, to] : moves) {
        folders.insert(fs::path(from).parent_path().string());
        folders.insert(fs::path(to).parent_path().string());
    }
    for (const auto& folder : folders) (void)fsx::sync_folder(folder.empty() ? "." : folder);
}

void FileMoves::settle(const rename::MoveFs& disk, std::span<const rename::FileMove> moves) const {
    if (!disk.batch_syncs_folders()) settle(moves);
}

void FileMoves::finish(std::uint64_t entry, bool nothing_left) {
    if (entry == 0 || !session_.library.storage) return;
    auto& intents = session_.library.storage->intents;
    const auto it = std::find_if(intents.begin(), intents.end(), [&](const auto& e) { return e.id == entry; });
    if (it == intents.end()) return;
    if (!nothing_left) {
        it->done = true;
        return;
    }
    intents.erase(it);
    if (auto written = rename::write_intent(session_.library.storage->folder, intents); !written)
        base::log::warn(INTENT_LOG, fmt::format("file moves: the record could not be updated: {}", written.error().message()));
}

namespace {

// Setting right what a crash left of the record's moves: the warnings the library shows, and
// the catalog's changes to follow the files, gathered over every move and applied at once.
struct Reconciling {
    Session& session;
    rename::MoveFs& disk;
    std::vector<std::string> warnings;
    ops::Batch follow;

    void warn(std::string text) {
        base::log::warn(INTENT_LOG, text);
        warnings.push_back(std::move(text));
    }

    // Hidden copies of an interrupted copy are never the only copy: the source stays until the
    // copy is complete under its real name. An item under a temporary name goes back to the
    // name it had.
    void clear_leftovers(const rename::IntentEntry& entry, const rename::IntentMove& move) {
        const auto rename_prefix = fmt::format(".bn-rename-{}", entry.pid);
        const std::set<std::string> folders = {fs::path(move.from).parent_path().string(),
                                               fs::path(move.to).parent_path().string()};
        for (const auto& folder : folders)
            for (const auto& left : temporaries_of(disk, folder, static_cast<pid_t>(entry.pid)))
                if (!disk.remove_file(left)) warn(fmt::format("{} could not be removed; it was left as it is", left));
        for (const auto& folder : folders)
            for (const auto& left : hidden_of(disk, folder, rename_prefix)) {
                if (!fs::path(left).filename().string().starts_with(rename_prefix)) continue;
                std::string back = move.from;
                if (!move.folder)
                    if (auto version = disk.packet_version(left))
                        for (const auto& packet : move.packets)
                            if (packet.version == *version && !disk.exists(packet.path)) back = packet.path;
                if (disk.exists(back) || !disk.rename_no_replace(left, back))
                    warn(fmt::format("{} could not be given its name {} back; it was left as it is", left, back));
            }
    }

    // Stopped between placing the new name and removing the old one: one file under two names,
    // or a verified copy beside its original. The end the catalog knows stays; true when so.
    bool drop_second_name(const rename::IntentMove& move) {
        if (move.folder || !(disk.same_file(move.from, move.to) || disk.same_content(move.from, move.to))) return false;
        const bool catalog_at_to = std::any_of(move.photos.begin(), move.photos.end(), [&](auto id) {
            const auto* photo = session.library.catalog.find_photo(id);
            return photo && path_of(*photo) && rename::same_path(*path_of(*photo), move.to);
        });
        const auto& extra = catalog_at_to ? move.from : move.to;
        if (!disk.remove_file(extra)) warn(fmt::format("{} could not be removed; it was left as it is", extra));
        return true;
    }

    // The catalog follows the item from where it was to where it is now.
    void point(const rename::IntentMove& move, const std::string& was, const std::string& now) {
        if (move.folder) {
            for (auto& op : cmd::browse::folder_follow_ops(session.library.catalog, was, now)) follow.ops.push_back(std::move(op));
            return;
        }
        for (const auto id : move.photos) {
            const auto* photo = session.library.catalog.find_photo(id);
            if (!photo) continue;
            if (const auto path = path_of(*photo); path && rename::same_path(*path, was))
                follow.ops.push_back(ops::SetFile{id, fs::path(now).filename().string(), catalog::model::Source::file(now)});
        }
    }

    // The photo's sidecars still at the end it left go where it is now.
    void carry_sidecars(const rename::IntentMove& move, const std::string& was, const std::string& now) {
        for (const auto& packet : move.packets) {
            const auto here = sidecar_at(packet.path, move.from, now);
            const auto there = sidecar_at(packet.path, move.from, was);
            if (!here || !there || !present(disk, *there)) continue;
            if (present(disk, *here)) {
                // The sidecar arrived and the old one was about to go: it goes unless another
                // photo still has it.
                if (!disk.same_file(*here, *there) && disk.same_content(*here, *there) && !disk.stem_sibling(*there) &&
                    !disk.remove_file(*there))
                    warn(fmt::format("{} could not be removed; it was left as it is", *there));
                continue;
            }
            auto version = disk.packet_version(*there);
            session.pending_sidecars.push_back({*there, *here, {{version ? std::optional(*version) : std::nullopt, *there}},
                                                disk.stem_sibling(*there).has_value()});
        }
    }

    void settle(const rename::IntentEntry& entry, const rename::IntentMove& move) {
        clear_leftovers(entry, move);
        const bool at_from = present(disk, move.from), at_to = present(disk, move.to);
        if (at_from && at_to && drop_second_name(move)) return;
        if (at_from == at_to) {
            warn(fmt::format("an interrupted move of {} to {} left {}; it was left as it is", move.from, move.to,
                             at_from ? "something at both places" : "nothing at either place"));
            return;
        }
        const auto& now = at_to ? move.to : move.from;
        const auto& was = at_to ? move.from : move.to;
        point(move, was, now);
        if (!move.folder) carry_sidecars(move, was, now);
    }

    // The followed files and the carried sidecars into the catalog.
    void apply() {
        if (!follow.ops.empty())
            if (auto applied = session.apply_system(catalog::Op(std::move(follow))); !applied)
                warn(fmt::format("the library could not follow the files of an interrupted move: {}",
                                 applied.error().message()));
        // The sidecars left at the old names go to their photos now: noted only in memory, they
        // would stay behind for good once the library closed before another move.
        if (!session.pending_sidecars.empty())
            if (auto repaired = SidecarRepairs{session}.repair_sidecars_with(disk); !repaired)
                warn(fmt::format("the sidecars of an interrupted move could not join their photos yet: {}",
                                 repaired.error().message()));
    }

    void show_warnings() {
        auto& shown = session.library.storage->warnings;
        shown.insert(shown.end(), warnings.begin(), warnings.end());
    }
};

std::string text_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

void FileMoves::reconcile() {
    if (!session_.library.storage || !session_.library.storage->persistent) return;
    const auto record = session_.library.storage->folder / rename::INTENT_FILE;
    std::error_code ec;
    if (!fs::exists(record, ec)) return;
    Reconciling reconciling{session_, *session_.files, {}, {}};
    auto entries = rename::parse_intent(text_of(record));
    if (!entries) {
        reconciling.warn(fmt::format("{}: {}; it was left as it is", record.string(), entries.error().message));
        reconciling.show_warnings();
        return;
    }
    for (const auto& entry : *entries)
        for (const auto& move : entry.moves) reconciling.settle(entry, move);
    reconciling.apply();
    reconciling.show_warnings();
    if (auto persisted = LibraryFiles{session_}.persist(); !persisted) return;
    if (auto written = rename::write_intent(session_.library.storage->folder, {}); !written)
        base::log::warn(INTENT_LOG, fmt::format("file moves: {}", written.error().message()));
}

}  // namespace zorva::engine
