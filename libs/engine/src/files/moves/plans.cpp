// Carrying out rename plans as one undo step: the files first, the catalog only once every
// file moved; after a partial failure the catalog follows the files that stayed moved.

#include <map>
#include <set>

#include <fmt/format.h>

#include "zorva/engine/files/rename/listed.h"
#include "zorva/engine/files/rename/noted.h"
#include "zorva/engine/files/rename/plan.h"
#include "zorva/engine/files/rename/steps.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/file_moves.h"

namespace zorva::engine {
namespace {

namespace ops = catalog::ops;

// Failures of a move are reported as I/O errors, whatever the text says.
EngineError move_failure(std::string message) { return EngineError::failed(std::move(message), base::ErrorKind::Io); }

std::string plural(std::size_t n) { return n == 1 ? "" : "s"; }

std::string joined_moves(const std::vector<rename::FileMove>& moves) {
    std::string out;
    for (const auto& [from, to] : moves) {
        if (!out.empty()) out += ", ";
        out += fmt::format("{} \u2192 {}", from, to);
    }
    return out;
}

std::string kept_new_name(const std::vector<rename::FileMove>& stuck) {
    return fmt::format(". {} file{} could not be moved back and kept the new name; the library now points there: {}",
                       stuck.size(), plural(stuck.size()), joined_moves(stuck));
}

std::string could_not_follow(const std::vector<rename::FileMove>& stuck, const std::string& why) {
    return fmt::format(
        ". {} file{} could not be moved back and the library could not follow ({}); relink with Find Missing "
        "Photos: {}",
        stuck.size(), plural(stuck.size()), why, joined_moves(stuck));
}

// The operations of a returned inverse: a batch's members, else the one operation.
std::vector<catalog::Op> members_of(catalog::Op op) {
    if (auto* batch = std::get_if<ops::Batch>(&op.value)) return std::move(batch->ops);
    std::vector<catalog::Op> out;
    out.push_back(std::move(op));
    return out;
}

}  // namespace

// Only works out names: it reads the catalog and the disk and returns the plans, which apply_plans
// carries out later.
std::vector<rename::RenamePlan> FileMoves::plan_rename(std::span<const PhotoId> ids, std::string_view name_template,
                                                     std::uint64_t start) {
    const auto photos = rename::rename_photos(session_.library.catalog, ids);
    auto& disk = *session_.files;
    // A large shoot's names are planned against one listing of its folder, not a question each.
    rename::ListedPaths listed(disk);
    // Whether a name is taken is answered from the listing, but whether two paths are one file is
    // asked of the disk itself.
    return rename::plan_rename_core(
        photos, name_template, start, [&](const std::filesystem::path& p) { return listed.exists(p); },
        [&](const std::filesystem::path& a, const std::filesystem::path& b) { return disk.same_file(a, b); });
}

// Returns how many photo records changed, not how many files moved: two photos on one file give
// one move and a count of 2. The batch is built from the catalog as it stands before any file
// moves, so that it can still be matched by the old paths.
std::expected<std::size_t, EngineError> FileMoves::apply_plans(rename::MoveFs& disk,
                                                                  std::span<const rename::RenamePlan> plans,
                                                                  const PlanLabel& label) {
    // Older sidecar moves are settled first; if one can't be, nothing of this rename has been
    // noted or moved yet.
    if (auto repaired = SidecarRepairs{session_}.repair_sidecars_with(disk); !repaired) return std::unexpected(std::move(repaired.error()));

    const auto by_path = rename::plans_by_path(plans);
    ops::Batch batch;
    for (const auto& [id, photo] : session_.library.catalog.photos()) {
        const rename::RenamePlan* plan = nullptr;
        const auto* file = photo->source.as_file();
        if (file) {
            // Matched by path, not id, so every photo that shares the file follows it, even one
            // the plans don't name.
            if (auto found = by_path.find(file->path); found != by_path.end()) plan = &found->second;
        } else {
            // A photo without a file has no path to match, so its plan is found by id, and only a
            // plan without a from_path counts.
            for (const auto& candidate : plans)
                if (candidate.id == id && !candidate.from_path) {
                    plan = &candidate;
                    break;
                }
        }
        if (!plan) continue;
        auto source = photo->source;
        // A path that already names the target keeps its recorded spelling; only a real change of
        // place gives a new source.
        if (plan->to_path && (!file || !rename::same_path(file->path, *plan->to_path)))
            source = catalog::model::Source::file(*plan->to_path);
        // A photo whose name and source both stay adds no operation, so it counts neither in the
        // label nor in the result.
        if (plan->to == photo->file_name && source == photo->source) continue;
        batch.ops.push_back(ops::SetFile{id, plan->to, std::move(source)});
    }

    std::vector<rename::FileMove> moves;
    for (const auto& plan : plans)
        if (auto move = rename::file_move_of(plan)) moves.push_back(std::move(*move));

    // Taken before the batch is moved into the operation, which would leave nothing to count.
    const auto count = batch.ops.size();
    catalog::Op op(std::move(batch));
    // The moves are noted before the first file is touched; without that note no move starts.
    const auto intent = note(disk, moves);
    if (!intent) return std::unexpected(std::move(intent.error()));
    // The sidecars were just read for the record: the moves take their versions from it.
    const auto noted = session_.library.storage ? rename::noted_packets(session_.library.storage->intents, *intent) : rename::KnownPackets{};
    auto moved = rename::move_all(disk, moves, noted);
    // Settled whether or not the moves succeeded, since a failed run can still leave files at new
    // names.
    settle(disk, moves);
    if (!moved) {
        // The operation hasn't been applied yet, so follow_stuck can still pick from it the
        // records of the files that stayed moved.
        auto [message, unused] = follow_stuck(op, moved.error(), true);
        finish(*intent, false);
        return std::unexpected(move_failure(std::move(message)));
    }
    // With no record to change there is nothing to commit, and no empty step lands on the undo
    // stack.
    if (count == 0) {
        finish(*intent, true);
        return 0;
    }
    session_.file_stage("commit");
    auto committed = session_.commit(label(count), std::move(op));
    if (committed) {
        finish(*intent, false);
        return count;
    }
    std::vector<rename::FileMove> back;
    // The catalog refused the step, so each pair is swapped: a move from a.jpg to b.jpg is undone
    // as b.jpg to a.jpg.
    for (const auto& [from, to] : moves) back.emplace_back(to, from);
    auto returned = rename::move_all(disk, back);
    settle(disk, back);
    if (returned) {
        finish(*intent, true);
        return std::unexpected(std::move(committed.error()));
    }
    // What stayed moved is left for the next opening to reconcile.
    session_.pending_sidecars.insert(session_.pending_sidecars.end(), returned.error().sidecars.begin(), returned.error().sidecars.end());
    return std::unexpected(move_failure(fmt::format("{}; the renamed files could not all be moved back: {}",
                                                    committed.error().message(), returned.error().message)));
}

std::expected<std::size_t, EngineError> FileMoves::apply_rename(rename::MoveFs& disk,
                                                                   std::span<const rename::RenamePlan> plans) {
    return apply_plans(disk, plans,
                            [](std::size_t n) { return fmt::format("Rename {} Photo{}", n, plural(n)); });
}

// Brings the catalog in line with the files that couldn't be moved back and returns the message to
// show. With commit_step the change becomes an undo step of its own and the list is empty; without
// it the change is applied and queued, and the list holds the operations that reverse it.
std::pair<std::string, std::vector<catalog::Op>> FileMoves::follow_stuck(const catalog::Op& batch,
                                                                       const rename::BatchMoveError& error,
                                                                       bool commit_step) {
    // Sidecars alone are reason to go on only when a step is committed, because only that branch
    // stores them.
    if (error.stuck.empty() && (!commit_step || error.sidecars.empty())) return {error.message, {}};
    std::set<std::string> targets;
    // The new paths of the stuck files select the operations to keep: if 2 of 10 files stayed
    // moved, only records that point at those 2 targets change.
    for (const auto& move : error.stuck) targets.insert(move.second);
    ops::Batch follow;
    rename::set_file_ops_to(batch, targets, follow.ops);
    std::string message = error.message;
    if (commit_step) {
        const auto n = error.stuck.size();
        // With no stuck file the batch can be empty; the step is then committed to carry the
        // sidecar moves.
        const auto label = n > 0 ? fmt::format("Rename {} Photo{} (partly)", n, plural(n)) : "Repair Rename Sidecars";
        if (auto done = session_.commit(label, catalog::Op(std::move(follow))); done) {
            // This relies on the commit having just pushed its step, so the last undo entry is the
            // one these sidecars belong to.
            auto& kept = session_.library.stacks.undo.back().sidecars;
            kept.insert(kept.end(), error.sidecars.begin(), error.sidecars.end());
            if (n > 0) message += kept_new_name(error.stuck);
        } else {
            // The sidecars stay recorded: dropping them would strand them with no note of where
            // they belong.
            session_.pending_sidecars.insert(session_.pending_sidecars.end(), error.sidecars.begin(), error.sidecars.end());
            message += could_not_follow(error.stuck, done.error().message());
        }
        return {std::move(message), {}};
    }
    // Copied first, because applying consumes the operation and the same change must also be
    // queued.
    catalog::Op kept = catalog::Op(follow);
    auto applied = session_.apply_catalog(catalog::Op(std::move(follow)));
    if (!applied) {
        message += could_not_follow(error.stuck, applied.error().message());
        return {std::move(message), {}};
    }
    // Queued only after the catalog accepted it, so a refused change never reaches the queue.
    session_.library.queued.push_back(std::move(kept));
    if (!error.stuck.empty()) message += kept_new_name(error.stuck);
    return {std::move(message), members_of(std::move(*applied))};
}

}  // namespace zorva::engine
