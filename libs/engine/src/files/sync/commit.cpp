// The applying half of a synchronisation, on the session's thread: each step becomes at most
// one undo step, and at the end they fold into one "Synchronize Folder" step, unless another
// library was opened or the user recorded or undid steps of their own in between.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/cmd/files/missing.h"
#include "zorva/engine/import/commit.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/sync_job.h"
#include "zorva/engine/files/sidecars.h"

namespace zorva::engine::sync {
namespace zo = catalog::ops;
using nlohmann::json;

namespace {

constexpr std::string_view SYNC_DROPPED = "another library was opened: the rest of the synchronize was dropped";
constexpr std::string_view SYNC_FOLDED = "Synchronize Folder";

}  // namespace

json SyncReport::to_json() const {
    json list = json::array();
    // Each failure becomes a two-element array of path and message; the path is empty where a
    // whole step failed.
    for (const auto& [path, message] : failed) list.push_back(json::array({path, message}));
    return json{{"failed", std::move(list)}, {"imported", imported}, {"read", metadata}, {"relinked", relinked},
                {"removed", removed}};
}

// Does nothing but report once the open library is not the one the steps were made for, since
// their photo ids mean nothing in another.
void SyncCommit::apply(Session& s, SyncStep step) {
    if (s.library.token != token_) {
        // Added again for each step that still arrives; finish folds the equal neighbours into
        // one.
        report_.failed.emplace_back("", std::string(SYNC_DROPPED));
        return;
    }
    auto& stacks = s.library.stacks;
    // If the last own step left 5 undo steps and there are now 4, the user undid one. The mark is
    // never cleared, so finish will then fold nothing.
    if (has_steps_ && stacks.undo.size() != undo_length_) interleaved_ = true;
    // The commit count, not the report, tells whether the step recorded anything: one with nothing
    // left to do leaves the count and the remembered undo length alone.
    const std::uint64_t before = stacks.commit_count;
    apply_step(s, step);
    if (stacks.commit_count != before) {
        steps_added_ += stacks.commit_count - before;
        has_steps_ = true;
        undo_length_ = stacks.undo.size();
    }
}

// Steps were worked out earlier than they are applied, so photos are looked up in the catalog
// again here. A failed commit is reported with an empty path, and later steps still run.
void SyncCommit::apply_step(Session& s, SyncStep& step) {
    const auto fail_step = [&](const EngineError& e) { report_.failed.emplace_back("", e.message()); };
    const auto& catalog = s.library.catalog;
    if (auto* batch = std::get_if<ImportStep>(&step)) {
        auto report = import::commit_prepared(s, commit_job_, import_time_, std::move(batch->prepared));
        if (!report) return fail_step(report.error());
        report_.imported += report->imported.size();
        // The import's own failures arrive as JSON; entries that are not a pair of strings are
        // passed over, as get would throw on them.
        const json& failed = report->failed.get();
        if (failed.is_array())
            for (const auto& pair : failed)
                if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
                    report_.failed.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    } else if (auto* relink = std::get_if<RelinkStep>(&step)) {
        zo::Batch ops;
        // A photo gone from the catalog since the step was made is dropped from the batch.
        for (const auto& [id, path] : relink->moves)
            if (catalog.find_photo(id)) ops.ops.push_back(cmd::missing::relink_op(id, path));
        if (ops.ops.empty()) return;
        // Counted before the batch is moved into the op, and added to the report only once the
        // commit has succeeded.
        const std::size_t n = ops.ops.size();
        if (auto done = s.commit("Relink Moved Photos", zo::Op(std::move(ops))); !done) return fail_step(done.error());
        report_.relinked += n;
    } else if (auto* remove = std::get_if<RemoveStep>(&step)) {
        // Photos already deleted or local by now are left out, so they are neither counted nor
        // given a change to undo. The removal only sets the deleted mark.
        zo::Batch ops;
        for (const auto id : remove->ids)
            if (const auto* photo = catalog.find_photo(id); photo && !photo->deleted && !photo->local)
                ops.ops.push_back(zo::SetDeleted{id, true});
        if (ops.ops.empty()) return;
        const std::size_t n = ops.ops.size();
        if (auto done = s.commit("Remove Missing Photos", zo::Op(std::move(ops))); !done)
            return fail_step(done.error());
        report_.removed += n;
    } else if (auto* metadata = std::get_if<MetadataStep>(&step)) {
        zo::Batch ops;
        for (auto& read : metadata->reads) {
            // One unreadable sidecar costs only itself: it is reported under its own path and the
            // other reads still go into the batch.
            if (!read.data) {
                report_.failed.emplace_back(read.path, std::move(read.data.error().message));
                continue;
            }
            auto op = Sidecars{s}.op_of(read.id, std::move(*read.data));
            if (!op) {
                report_.failed.emplace_back(read.path, op.error().message());
                continue;
            }
            ops.ops.push_back(std::move(*op));
        }
        if (ops.ops.empty()) return;
        const std::size_t n = ops.ops.size();
        if (auto done = s.commit("Read Metadata from File", zo::Op(std::move(ops))); !done)
            return fail_step(done.error());
        report_.metadata += n;
    }
}

// Moves the report out, hence callable only on an expiring object: call it once, after the last
// apply.
SyncReport SyncCommit::finish(Session& s) && {
    auto& failed = report_.failed;
    // Only equal neighbours fall together: three dropped steps in a row leave one message, while
    // the same failure reported at two distant places stays twice.
    failed.erase(std::unique(failed.begin(), failed.end()), failed.end());
    auto& undo = s.library.stacks.undo;
    std::size_t fold = 0;
    // Folding takes the topmost undo steps, so they must be this run's own: same library, nothing
    // in between, and the length still as the last step left it. With 10 undo steps of which 3
    // were added, fold is 3; the minimum keeps it within the stack.
    if (s.library.token == token_ && !interleaved_ && has_steps_ && undo.size() == undo_length_)
        fold = static_cast<std::size_t>(std::min<std::uint64_t>(undo.size(), steps_added_));
    if (fold >= 2) UndoSteps{s}.merge(fold, SYNC_FOLDED);
    // A single step has nothing to merge with and only takes the common label.
    if (fold == 1 && !undo.empty()) undo.back().label = std::string(SYNC_FOLDED);
    return std::move(report_);
}

// Runs the whole job on the calling thread. The steps are collected until the work has ended and
// only then applied in order, so the catalog does not change under the work through its own steps.
// A failed start returns before anything is applied.
std::expected<SyncReport, EngineError> synchronize(Session& s, FolderChanges changes, const SyncOptions& options) {
    auto job = SyncJob::start(s, std::move(changes), options);
    if (!job) return std::unexpected(std::move(job.error()));
    SyncProgress progress;  // nothing raises its cancel flag
    std::vector<SyncStep> steps;
    std::move(job->work).run(progress, [&](SyncStep step) {
        steps.push_back(std::move(step));
        return true;
    });
    for (auto& step : steps) job->commit.apply(s, std::move(step));
    return std::move(job->commit).finish(s);
}

}  // namespace zorva::engine::sync
