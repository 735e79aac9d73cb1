// Commits, and moving steps between the undo and redo stacks with the files they moved.

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "zorva/catalog/journal/journal.h"
#include "zorva/engine/cmd/view/browse.h"
#include "zorva/engine/files/rename/noted.h"
#include "zorva/engine/files/rename/steps.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/file_moves.h"

namespace zorva::engine {
namespace {

namespace ops = catalog::ops;

constexpr std::size_t SINGLE_PHOTO_DEPTH = 8;

// Every operation of the tree, batches opened at any depth.
template <class F>
void walk_ops(const catalog::Op& op, F&& f) {
    // A batch is opened and never passed on itself, so f sees only plain operations, in batch
    // order. There is no depth limit here, unlike in single_photo.
    if (const auto* batch = std::get_if<ops::Batch>(&op.value)) {
        for (const auto& member : batch->ops) walk_ops(member, f);
        return;
    }
    f(op);
}

EngineError files_back(const base::ErrorCause& reason) {
    return EngineError::failed("can't move the files back: " + reason.message, reason.kind);
}
EngineError files_back(const std::string& reason) { return files_back(base::ErrorCause{base::ErrorKind::Io, reason}); }

std::optional<std::string> file_path(const catalog::model::Source& source) {
    if (const auto* file = source.as_file()) return file->path;
    return std::nullopt;
}

// The operations of a result followed by others, as one batch.
catalog::Op with_follow_ops(catalog::Op op, std::vector<catalog::Op>& follow) {
    // A result that is already a batch is opened, so the list stays flat: Batch{a, b} followed by
    // {c} gives Batch{a, b, c}, and a plain a gives Batch{a, c}.
    ops::Batch batch;
    if (auto* inner = std::get_if<ops::Batch>(&op.value)) {
        batch.ops = std::move(inner->ops);
    } else {
        batch.ops.push_back(std::move(op));
    }
    for (auto& f : follow) batch.ops.push_back(std::move(f));
    follow.clear();
    return catalog::Op(std::move(batch));
}

// Swaps the ends of each move and runs the list backwards, since a later move may use a path that
// an earlier one freed: [b to c, a to b] becomes [b to a, c to b].
std::vector<rename::FileMove> reversed(const std::vector<rename::FileMove>& moves) {
    std::vector<rename::FileMove> back;
    for (auto it = moves.rbegin(); it != moves.rend(); ++it) back.emplace_back(it->second, it->first);
    return back;
}

}  // namespace

// The one photo an operation is about, or nothing. A batch of SetRating and SetFlag on photo 5
// gives 5. A member on another photo, a member of a type not listed here, an empty batch or a
// batch at depth 8 gives nothing.
std::optional<PhotoId> single_photo(const catalog::Op& op, std::size_t depth) {
    return std::visit(
        [&](const auto& alt) -> std::optional<PhotoId> {
            using A = std::remove_cvref_t<decltype(alt)>;
            if constexpr (std::is_same_v<A, ops::SetRating> || std::is_same_v<A, ops::SetFlag> ||
                          std::is_same_v<A, ops::SetLabel> || std::is_same_v<A, ops::SetDevelop> ||
                          std::is_same_v<A, ops::SetMeta> || std::is_same_v<A, ops::SetVersions> ||
                          std::is_same_v<A, ops::SetHistory> || std::is_same_v<A, ops::PushHistory> ||
                          std::is_same_v<A, ops::SetHistoryCursor>) {
                return alt.id;
            } else if constexpr (std::is_same_v<A, ops::Batch>) {
                if (depth >= SINGLE_PHOTO_DEPTH || alt.ops.empty()) return std::nullopt;
                std::optional<PhotoId> common;
                for (const auto& member : alt.ops) {
                    const auto id = single_photo(member, depth + 1);
                    if (!id || (common && *common != *id)) return std::nullopt;
                    common = id;
                }
                return common;
            } else {
                return std::nullopt;
            }
        },
        op.value);
}

// Applies op and returns its inverse. The ids are gathered first because op is moved into the
// catalog, and they are used only after success, so a refused op makes no source be forgotten and
// no faces be replaced.
std::expected<catalog::Op, EngineError> Session::apply_catalog(catalog::Op op) {
    std::vector<PhotoId> media;
    std::vector<PhotoId> content;
    walk_ops(op, [&](const catalog::Op& member) {
        std::visit(
            [&](const auto& alt) {
                using A = std::remove_cvref_t<decltype(alt)>;
                if constexpr (std::is_same_v<A, ops::AddPhoto>) {
                    media.push_back(alt.photo->id);
                } else if constexpr (std::is_same_v<A, ops::RemovePhoto> || std::is_same_v<A, ops::SetFile> ||
                                     std::is_same_v<A, ops::Relink>) {
                    media.push_back(alt.id);
                } else if constexpr (std::is_same_v<A, ops::SetContent>) {
                    media.push_back(alt.id);
                    content.push_back(alt.id);
                }
            },
            member.value);
    });
    auto inverse = library.catalog.apply(std::move(op));
    if (!inverse) return std::unexpected(std::move(inverse.error()));
    for (PhotoId id : media) this->library.sources.forget(id);
    for (PhotoId id : content) faces.content_replaced(library.face_files, id);
    return std::move(*inverse);
}

// Applies op as a new undo step. Everything that can refuse it comes before the queue and the
// stacks are touched, so a failed commit changes neither. The queue gets a copy because op itself
// is moved into the catalog.
std::expected<void, EngineError> Session::commit(std::string_view label, catalog::Op op) {
    if (auto storable = catalog::journal::Journal::check_storable(op, written_texts_); !storable)
        return std::unexpected(std::move(storable.error()));
    catalog::Op kept = op;
    auto inverse = apply_catalog(std::move(op));
    if (!inverse) return std::unexpected(std::move(inverse.error()));
    library.queued.push_back(std::move(kept));
    library.stacks.undo.push_back({std::move(*inverse), std::string(label), {}, {}, std::nullopt});
    ++library.stacks.commit_count;
    // The push above adds one step, so dropping the oldest restores the limit. Sidecar repairs
    // still attached to it go to pending_sidecars, or they would be lost with the step.
    if (library.stacks.undo.size() > UNDO_LIMIT) {
        auto& oldest = library.stacks.undo.front().sidecars;
        pending_sidecars.insert(pending_sidecars.end(), oldest.begin(), oldest.end());
        library.stacks.undo.erase(library.stacks.undo.begin());
    }
    // Redo steps were made against a state this commit has replaced, so they go, and their sidecar
    // repairs are kept as above.
    for (auto& dropped : library.stacks.redo)
        pending_sidecars.insert(pending_sidecars.end(), dropped.sidecars.begin(), dropped.sidecars.end());
    library.stacks.redo.clear();
    return {};
}

std::expected<void, EngineError> Session::commit_with_folder(std::string_view label, catalog::Op op,
                                                             FolderMove folder) {
    if (auto done = commit(label, std::move(op)); !done) return done;
    // back() is the step commit has just pushed; after a failure it would be an older step, or the
    // stack would be empty.
    library.stacks.undo.back().folder = std::move(folder);
    return {};
}

// Applies an op that undo does not cover: it is queued, but no step is pushed, the redo stack
// stays and the inverse is dropped. It also bypasses apply_catalog, so sources and faces are not
// told.
std::expected<void, EngineError> Session::apply_system(catalog::Op op) {
    // Checked like a commit: a finding that cannot be read back would break the next
    // opening's replay of the journal.
    if (auto storable = catalog::journal::Journal::check_storable(op, written_texts_); !storable)
        return std::unexpected(std::move(storable.error()));
    if (system_refusal)
        if (auto refused = system_refusal(op)) return std::unexpected(std::move(*refused));
    catalog::Op kept = op;
    auto inverse = library.catalog.apply(std::move(op));
    if (!inverse) return std::unexpected(std::move(inverse.error()));
    library.queued.push_back(std::move(kept));
    return {};
}

namespace {

// Serves undo and redo alike, with the stacks exchanged. On failure the step goes back as
// apply_with_files left it, with finished sidecar repairs gone and new follow operations added, so
// the next try goes on from there.
std::expected<std::string, EngineError> move_step(Session& session, std::vector<UndoEntry>& from,
                                                  std::vector<UndoEntry>& to, const char* nothing) {
    if (from.empty()) return std::unexpected(EngineError::Failed{nothing});
    auto step = std::move(from.back());
    from.pop_back();
    auto done = UndoSteps{session}.apply_with_files(step);
    if (!done) {
        from.push_back(std::move(step));
        return std::unexpected(std::move(done.error()));
    }
    UndoSteps{session}.show_undone(step);
    session.library.queued.push_back(step.inverse);
    std::optional<FolderMove> folder;
    // The entry for the opposite direction swaps the ends: a step that moved the folder from A to
    // B leaves one from B to A.
    if (step.folder) folder = FolderMove{step.folder->to, step.folder->from};
    to.push_back({std::move(*done), step.label, {}, {}, std::move(folder)});
    return std::move(step.label);
}

}  // namespace

std::expected<std::string, EngineError> UndoSteps::undo() {
    return move_step(session_, session_.library.stacks.undo, session_.library.stacks.redo, "nothing to undo");
}

std::expected<std::string, EngineError> UndoSteps::redo() {
    return move_step(session_, session_.library.stacks.redo, session_.library.stacks.undo, "nothing to redo");
}

// Carries out one step and returns the op that reverses it, in the order sidecar repairs, folder,
// files, catalog. The catalog comes last so that it changes only once the files are in place.
// Later failures take the folder and file moves back where they can; finished sidecar repairs stay
// done.
std::expected<catalog::Op, EngineError> UndoSteps::apply_with_files(UndoEntry& step) {
    auto& disk = *session_.files;
    const auto& storage = session_.library.storage;
    const auto check_sidecars = [&]() -> std::expected<void, EngineError> {
        for (const auto& move : step.sidecars)
            if (auto checked = move.validate_repair(disk); !checked) return std::unexpected(files_back(checked.error()));
        return {};
    };
    if (auto checked = check_sidecars(); !checked) return std::unexpected(std::move(checked.error()));

    const auto moves = file_moves(step.inverse);
    if (step.folder || !step.sidecars.empty() || !moves.empty()) {
        if (auto repaired = SidecarRepairs{session_}.repair_sidecars_with(disk); !repaired)
            return std::unexpected(files_back(base::ErrorCause::of(repaired.error())));
    }
    // Checked a second time because the repairs just run work on the same disk and may have
    // changed what the first check saw.
    if (auto checked = check_sidecars(); !checked) return std::unexpected(std::move(checked.error()));
    // The index is always 0, so the loop relies on a successful repair taking its entry out of the
    // list. After a failure the finished entries stay gone and a retry begins at the one that
    // failed.
    while (!step.sidecars.empty()) {
        if (auto done = rename::apply_repair(disk, step.sidecars, 0); !done) return std::unexpected(files_back(done.error()));
    }

    const bool folder_moves = step.folder && !step.folder->from.empty() && !step.folder->to.empty();
    // 0 stands for no noted folder move; finish is still called with it on the shared paths below.
    std::uint64_t folder_intent = 0;
    if (folder_moves) {
        auto noted = FileMoves{session_}.note_folder(disk, step.folder->from, step.folder->to);
        if (!noted) return std::unexpected(std::move(noted.error()));
        folder_intent = *noted;
    }
    if (step.folder) {
        if (auto reason = cmd::browse::folder_on_disk(disk, step.folder->from, step.folder->to)) {
            FileMoves{session_}.finish(folder_intent, true);
            return std::unexpected(EngineError::failed("can't move the folder back: " + reason->message, reason->kind));
        }
    }
    const auto folder_back = [&] {
        if (step.folder && !cmd::browse::folder_on_disk(disk, step.folder->to, step.folder->from))
            FileMoves{session_}.finish(folder_intent, true);
    };

    std::uint64_t intent = 0;
    if (!moves.empty()) {
        // Noted before move_all touches the disk. If noting fails, no file has moved yet and only
        // the folder has to go back.
        auto noted = FileMoves{session_}.note(disk, moves);
        if (!noted) {
            folder_back();
            return std::unexpected(std::move(noted.error()));
        }
        intent = *noted;
        auto moved = rename::move_all(disk, moves,
                                      storage ? rename::noted_packets(storage->intents, intent) : rename::KnownPackets{});
        FileMoves{session_}.settle(disk, moves);
        if (!moved) {
            auto& failure = moved.error();
            step.sidecars.insert(step.sidecars.end(), failure.sidecars.begin(), failure.sidecars.end());
            // The folder goes back only when no file is stuck, since moving it could carry stuck
            // files away from where they were reported.
            if (failure.stuck.empty()) folder_back();
            auto [message, inverses] = FileMoves{session_}.follow_stuck(step.inverse, failure, false);
            // Inverses from this try go in front of those from earlier tries, so the latest is
            // reversed first. with_follow_ops appends them to the catalog's inverse once a try
            // succeeds.
            step.follow_ops.insert(step.follow_ops.begin(), std::make_move_iterator(inverses.begin()),
                                   std::make_move_iterator(inverses.end()));
            FileMoves{session_}.finish(intent, false);
            return std::unexpected(files_back(message));
        }
    }

    session_.file_stage("commit");
    // Applies a copy, because move_step needs step.inverse again: for the queue on success, for a
    // retry on failure.
    auto applied = session_.apply_catalog(step.inverse);
    if (!applied) {
        if (moves.empty()) {
            folder_back();
            return std::unexpected(std::move(applied.error()));
        }
        // The catalog refused the step after its files had moved. They were moved after the
        // folder, so they go back before it.
        const auto back = reversed(moves);
        auto moved_back = rename::move_all(disk, back);
        FileMoves{session_}.settle(disk, back);
        if (moved_back) {
            FileMoves{session_}.finish(intent, true);
            folder_back();
            return std::unexpected(std::move(applied.error()));
        }
        // Some files could not return. Their sidecar repairs stay with the step for the next try,
        // and the folder is left in place because the files may now lie on both sides.
        step.sidecars.insert(step.sidecars.end(), moved_back.error().sidecars.begin(),
                             moved_back.error().sidecars.end());
        return std::unexpected(EngineError::failed(
            applied.error().message() + "; the files could not all be moved back: " + moved_back.error().message,
            base::ErrorKind::Io));
    }
    FileMoves{session_}.finish(intent, false);
    FileMoves{session_}.finish(folder_intent, false);
    if (step.folder) cmd::browse::follow_folder(session_, step.folder->from, step.folder->to);
    if (step.follow_ops.empty()) return std::move(*applied);
    return with_follow_ops(std::move(*applied), step.follow_ops);
}

// Makes the photo a step changed the active one. Nothing happens when the step is not about a
// single photo, or that photo is already active or not in the visible list.
void UndoSteps::show_undone(const UndoEntry& step) {
    const auto p = single_photo(step.inverse, 0);
    auto& library = session_.library;
    if (!p || library.view.active == p) return;
    const auto& list = session_.visible();
    if (std::find(list.begin(), list.end(), *p) == list.end()) return;
    // A selection that already holds the photo is kept whole; otherwise it becomes that photo
    // alone, so the active photo is selected either way.
    if (std::find(library.view.selection.begin(), library.view.selection.end(), *p) == library.view.selection.end())
        library.view.selection = {*p};
    library.view.active = p;
    library.active_mask.reset();
    library.active_spot.reset();
}

// Joins the last n steps so that one undo reverses them all. It does nothing for n below 2 or
// above the stack's size, or when a step carries folder, sidecar or follow work, which the joined
// entry has no place for.
void UndoSteps::merge(std::size_t n, std::string_view label) {
    auto& undo = session_.library.stacks.undo;
    if (n < 2 || n > undo.size()) return;
    const auto first = undo.end() - static_cast<std::ptrdiff_t>(n);
    if (std::any_of(first, undo.end(), [](const UndoEntry& step) {
            return step.folder || !step.sidecars.empty() || !step.follow_ops.empty();
        }))
        return;
    ops::Batch batch;
    // Newest inverse first: after a rating went 0, 3, 5, the stacked inverses set 0 and 3, and the
    // batch must set 3 and then 0 to end at 0.
    for (auto it = undo.end(); it != first;) batch.ops.push_back(std::move((--it)->inverse));
    undo.erase(first, undo.end());
    undo.push_back({catalog::Op(std::move(batch)), std::string(label), {}, {}, std::nullopt});
}

// Hands file_move_of the catalog as it stands, so this has to run before op is applied.
std::vector<rename::FileMove> UndoSteps::file_moves(const catalog::Op& op) const {
    // The last file setting of each photo counts, in the order the photos first appear.
    std::vector<catalog::model::PhotoId> order;
    std::map<catalog::model::PhotoId, std::optional<std::string>> new_paths;
    walk_ops(op, [&](const catalog::Op& member) {
        const auto* set = std::get_if<ops::SetFile>(&member.value);
        if (!set) return;
        // With SetFile on photo 1 to a, on 2 to b and on 1 to c, the order is 1, 2 and photo 1
        // goes to c.
        if (!new_paths.contains(set->id)) order.push_back(set->id);
        new_paths[set->id] = file_path(set->source);
    });
    std::vector<rename::FileMove> moves;
    std::set<std::string> used;
    for (const auto id : order)
        if (auto move = rename::file_move_of(id, new_paths, session_.library.catalog, used))
            moves.push_back(std::move(*move));
    return moves;
}

}  // namespace zorva::engine
