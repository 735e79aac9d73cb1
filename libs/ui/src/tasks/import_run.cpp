// Running an import in the background: the confirmed dialog becomes the import's options and
// a task; its worker ("zorva-import") prepares batch after batch while the UI thread commits
// each one through the command runner and follows the progress, then hands the task to
// `finish`.

#include <algorithm>
#include <atomic>
#include <mutex>
#include <span>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tasks/import_channel.h"
#include "tasks/import_common.h"
#include "zorva/base/log.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/import/import.h"
#include "zorva/engine/guard.h"
#include "zorva/engine/import/commit.h"
#include "zorva/engine/import/job.h"
#include "zorva/engine/session.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/tasks/import.h"

namespace zorva::ui::import {

namespace zi = engine::import;
using nlohmann::json;
using catalog::model::AlbumId;

namespace {

constexpr std::string_view RUN_TARGET = "zorva_ui";
constexpr std::size_t BATCHES_PER_FRAME = 4;
// The failed files the report names; the rest are counted.
constexpr std::size_t NAMED_FAILURES = 3;

}  // namespace

// What the worker shares with the UI thread besides the counters and the cancel flag.
struct RunShared {
    Channel<zi::Prepared> batches;
    std::mutex probes_lock;
    zi::ProbeCache unused_probes;  // handed back by the worker as it ends
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
};

struct ImportRun {
    std::optional<AlbumId> album;
    std::optional<std::string> album_name;
    std::shared_ptr<RunShared> shared;
    // The options, import time and file calls every commit reads.
    zi::ImportJob commit_job;
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    zi::ImportCounters counters;

    ImportRun() = default;
    ImportRun(const ImportRun&) = delete;
    ImportRun& operator=(const ImportRun&) = delete;
    // Batches sent but not committed would leave their placed files claimed by nothing: they
    // are taken back here, and the worker takes back any it sends later.
    ~ImportRun() {
        cancel->store(true);
        if (!shared) return;
        for (auto& waiting : shared->batches.close_receiver()) waiting.rollback(commit_job.calls);
    }
};

ImportTask::ImportTask() = default;
ImportTask::ImportTask(ImportTask&&) noexcept = default;
ImportTask& ImportTask::operator=(ImportTask&&) noexcept = default;
ImportTask::~ImportTask() = default;

ImportTask ImportTask::create(std::vector<std::string> paths, json options, std::uint64_t undo_mark, bool local) {
    ImportTask task;
    task.total = paths.size();
    task.paths = std::move(paths);
    task.options = std::move(options);
    task.undo_mark = undo_mark;
    task.local = local;
    return task;
}

json ImportTask::status() const {
    return {{"done", done}, {"total", total}, {"imported", imported}, {"cancelled", cancelled}};
}

bool ImportTask::worker_running() const { return run && run->shared && !run->shared->ended->load(); }

std::shared_ptr<const std::atomic<bool>> ImportTask::worker_ended() const {
    if (!run || !run->shared) return nullptr;
    return run->shared->ended;
}

void replace_task(const TaskScope& scope, ImportTask task) {
    scope.tasks.imports.task.reset();
    scope.tasks.imports.task.emplace(std::move(task));
}

void keep_active_shown(engine::Session& s) {
    const auto& view = s.library.view;
    const auto& list = s.visible();
    if (view.active && std::find(list.begin(), list.end(), *view.active) != list.end()) return;
    if (list.empty() && view.selection.empty() && !view.active) return;
    const engine::view::Selection shown =
        list.empty() ? engine::view::Selection{} : engine::view::Selection{{list.front()}, list.front()};
    (void)s.execute("library.select", zorva::json::to_value(shown));
}

namespace {

// Set once the worker's channel is closed and its last batch is taken back or sent.
struct EndedMark {
    std::shared_ptr<std::atomic<bool>> ended;
    ~EndedMark() { ended->store(true); }
};

void import_worker(zi::ImportJob job, std::vector<std::string> paths, std::size_t batch_files,
                   const std::shared_ptr<RunShared>& shared, const std::shared_ptr<std::atomic<bool>>& cancel,
                   const std::function<void()>& wake) {
    const EndedMark mark{shared->ended};
    {
        SendEnd<zi::Prepared> end(std::shared_ptr<Channel<zi::Prepared>>(shared, &shared->batches));
        // The first batch is prepared as soon as its files are found, not after every path.
        zi::FileBatches batches(job, std::move(paths), batch_files);
        while (!cancel->load()) {
            const auto batch = batches.next(*cancel);
            if (batch.empty() || cancel->load()) break;
            auto prepared = engine::guard::guarded("import", [&] { return job.prepare_files(batch, *cancel); });
            if (!prepared) break;
            if (!end.send(*prepared)) {
                prepared->rollback(job.calls);
                break;
            }
            if (wake) wake();
        }
        const std::lock_guard hold(shared->probes_lock);
        shared->unused_probes = std::exchange(job.probe_cache, {});
    }
    if (wake) wake();
}

void fail_start(const TaskScope& scope, const std::string& message) {
    base::log::warn(RUN_TARGET, fmt::format("import: {}", message));
    scope.commands.toast_for(fmt::format(fmt::runtime(i18n::tr("Import failed: {}")), message), RESULT_SECONDS);
}

// The first tick: the worker started, or the task dropped with a toast.
bool start_worker(const TaskScope& scope, ImportTask& task) {
    json params = task.options.get().is_object() ? task.options.get() : json::object();
    params["paths"] = task.paths;
    auto request = engine::cmd::library::import_params(scope.session, params);
    if (!request) {
        fail_start(scope, request.error().message());
        return false;
    }
    auto job = zi::ImportJob::create(scope.session, request->options);
    if (!job) {
        fail_start(scope, job.error().message());
        return false;
    }
    auto run = std::make_unique<ImportRun>();
    run->album = request->album;
    run->album_name = request->album_name;
    run->shared = std::make_shared<RunShared>();
    run->commit_job.options = job->options;
    run->commit_job.import_time = job->import_time;
    run->commit_job.calls = job->calls;
    run->commit_job.mode = job->mode;
    run->counters = job->counters;
    const std::size_t batch_files = std::max<std::size_t>(1, task.batch_files.value_or(zi::batch_size()));
    auto started = start_detached(scope, "zorva-import", [job = std::move(*job), paths = std::exchange(task.paths, {}),
                                                   batch_files, shared = run->shared, cancel = run->cancel,
                                                   wake = scope.tasks.tasks.wake]() mutable {
        import_worker(std::move(job), std::move(paths), batch_files, shared, cancel, wake);
    });
    if (!started) {
        // Nothing was sent: the run has nothing to take back.
        fail_start(scope, fmt::format("could not start: {}", started.error()));
        return false;
    }
    if (task.is_auto) task.keep_selection = engine::view::Selection{scope.session.library.view.selection, scope.session.library.view.active};
    task.library = scope.session.library_generation();
    task.activity.reset();
    task.activity.emplace(scope.session.activity.start("import", task.local ? "Reading folder" : "Importing",
                                                     engine::Cancel::shared(run->cancel)));
    task.run = std::move(run);
    return true;
}

std::size_t list_size(const json& result, std::string_view key) {
    const auto found = result.find(key);
    return found != result.end() && found->is_array() ? found->size() : 0;
}

std::optional<PhotoId> first_id(const json& result, std::string_view key) {
    const auto found = result.find(key);
    if (found == result.end() || !found->is_array() || found->empty()) return std::nullopt;
    const auto& id = found->front();
    if (!id.is_number_unsigned()) return std::nullopt;
    return PhotoId{id.get<std::uint64_t>()};
}

void fold_result(ImportTask& task, ImportRun& run, const json& result) {
    if (const auto album = result.find("album"); album != result.end() && album->is_number_unsigned() && !run.album)
        run.album = AlbumId{album->get<std::uint64_t>()};
    task.imported += list_size(result, "imported");
    task.restored += list_size(result, "restored");
    task.duplicates += list_size(result, "duplicates");
    task.failed += list_size(result, "failed");
    if (const auto failed = result.find("failed"); failed != result.end() && failed->is_array())
        for (const auto& f : *failed) {
            if (task.failures.size() >= NAMED_FAILURES) break;
            if (!f.is_array() || f.size() < 2 || !f[0].is_string() || !f[1].is_string()) continue;
            const std::string path = f[0].get<std::string>();
            const auto slash = path.find_last_of('/');
            task.failures.emplace_back(slash == std::string::npos ? path : path.substr(slash + 1), f[1].get<std::string>());
        }
    task.moved += list_size(result, "moved");
    task.kept += list_size(result, "kept");
    if (const auto dups = result.find("duplicates"); dups != result.end() && dups->is_array())
        for (const auto& d : *dups)
            if (d.is_object())
                if (const auto existing = d.find("existing"); existing != d.end() && existing->is_number_unsigned())
                    task.duplicate_ids.push_back(PhotoId{existing->get<std::uint64_t>()});
    if (const auto warnings = result.find("warnings"); warnings != result.end() && warnings->is_array())
        for (const auto& w : *warnings)
            if (auto read = zorva::json::from_value<engine::ImportWarning>(w)) task.warnings.push_back(std::move(*read));
    if (const auto kept = result.find("kept"); kept != result.end() && kept->is_array())
        for (const auto& k : *kept) {
            const auto text = [&](const char* key) {
                const auto v = k.is_object() ? k.find(key) : k.end();
                return k.is_object() && v != k.end() && v->is_string() ? v->get<std::string>() : std::string();
            };
            base::log::warn(RUN_TARGET, fmt::format("import: kept {}: {}", text("path"), text("reason")));
        }
    if (!task.first) task.first = first_id(result, "imported");
    if (!task.first) task.first = first_id(result, "restored");
}

// An automatic import keeps the selection the batch found, put back inside the batch's own
// command (which moved it to the photos it added to an album) so that the command's end sees
// no change. A restore, not a selection of the user's: the selection command would end an open
// slider drag and drop the chosen mask at every batch. A local import keeps its active photo
// among the folder's, a change of the view, made by the selection command.
void put_back_view(engine::Session& s, const ImportTask& task) {
    auto& view = s.library.view;
    if (task.keep_selection) {
        view.selection = task.keep_selection->ids;
        view.active = task.keep_selection->active;
    }
    if (task.local && view.source.kind == engine::view::LibrarySource::Kind::Folder) keep_active_shown(s);
}

void commit_batch(const TaskScope& scope, ImportTask& task, zi::Prepared batch) {
    auto& session = scope.session;
    auto& run = *task.run;
    const std::size_t items = batch.items.size();
    batch.revalidate_add(session.library.catalog, run.commit_job.calls);
    // The selection the user has when the batch lands, not the one the import started with:
    // a photo picked meanwhile stays picked.
    if (task.is_auto) task.keep_selection = engine::view::Selection{session.library.view.selection, session.library.view.active};
    bool taken = false;
    auto outcome = session.run_command("library.import", std::nullopt, [&](engine::Session& s) -> engine::cmd::Outcome {
        taken = true;
        auto report = zi::commit_prepared(s, run.commit_job, run.commit_job.import_time, std::move(batch));
        if (!report) {
            put_back_view(s, task);
            return std::unexpected(std::move(report.error()));
        }
        auto done = engine::cmd::library::import_batch_done(s, *report, run.album, run.album_name);
        put_back_view(s, task);
        return done;
    });
    // Refused before the commit ran: its placed files are taken back here.
    if (!taken) batch.rollback(run.commit_job.calls);
    if (outcome) {
        fold_result(task, run, *outcome);
    } else {
        base::log::warn(RUN_TARGET, fmt::format("import: {}", outcome.error().message()));
        task.failed += items;
        if (task.failures.size() < NAMED_FAILURES) task.failures.emplace_back(std::string(), outcome.error().message());
    }
    // Within a command of its own, so that the photo the view leaves still gets its version;
    // not a journal line, as the batch's own command is none.
    if (!taken)
        (void)session.run_command("library.select", std::nullopt, [&](engine::Session& s) -> engine::cmd::Outcome {
            put_back_view(s, task);
            return json::object();
        });
}

}  // namespace

void tick(const TaskScope& scope) {
    if (!scope.tasks.imports.task) return;
    ImportTask task = std::move(*scope.tasks.imports.task);
    scope.tasks.imports.task.reset();
    if (task.run && task.library != scope.session.library_generation()) {
        // Its batches, album and undo mark are the library's it was started in: dropped, the
        // run cancels and takes back what it sent.
        base::log::warn(RUN_TARGET, "import: stopped, the library it was started in is no longer open");
        return;
    }
    if (!task.run && !start_worker(scope, task)) return;
    shell::request_repaint_after(POLL_SECONDS);

    auto& run = *task.run;
    std::vector<zi::Prepared> received;
    bool finished = false;
    while (received.size() < BATCHES_PER_FRAME) {
        std::optional<zi::Prepared> one;
        const auto got = run.shared->batches.try_receive(one);
        if (got == Channel<zi::Prepared>::Got::item) {
            received.push_back(std::move(*one));
            continue;
        }
        finished = got == Channel<zi::Prepared>::Got::closed && received.empty();
        break;
    }

    auto& view = scope.session.library.view;
    const auto now_seen = [&] {
        return std::pair{engine::view::Selection{view.selection, view.active}, view.source};
    };
    if (task.seen_view && *task.seen_view != now_seen()) task.view_touched = true;
    for (auto& batch : received) commit_batch(scope, task, std::move(batch));
    task.seen_view = now_seen();

    task.total = std::max(task.total, run.counters.found->load());
    task.done = run.counters.decided->load();
    if (task.activity) {
        task.activity->progress(task.done, task.total);
        if (task.activity->is_cancelled()) task.cancelled = true;
    }

    if (!finished) {
        scope.tasks.imports.task.emplace(std::move(task));
        return;
    }
    {
        const std::lock_guard hold(run.shared->probes_lock);
        for (auto& [path, cached] : run.shared->unused_probes) scope.session.probe_cache.insert_or_assign(path, std::move(cached));
        run.shared->unused_probes.clear();
    }
    finish(scope, std::move(task));
}

std::expected<json, std::string> start(const TaskScope& scope, const ImportDialog& dialog) {
    if (sync_running(scope.tasks)) return std::unexpected(std::string(i18n::tr("A folder is being synchronized")));
    if (scope.tasks.imports.scan && !scope.tasks.imports.scan->browse)
        return std::unexpected(std::string("still scanning the source; import when the photos are listed"));
    auto paths = dialog.selected_paths();
    if (paths.empty()) return std::unexpected(std::string("no photos selected"));

    std::optional<std::uint64_t> album = dialog.album;
    if (!album) {
        const std::string name(base::trim_white(dialog.album_name));
        if (!name.empty()) {
            auto created = scope.session.execute("album.create", json{{"name", name}});
            if (!created) return std::unexpected(created.error().message());
            if (created->is_object())
                if (const auto id = created->find("id"); id != created->end() && id->is_number_unsigned())
                    album = id->get<std::uint64_t>();
        }
    }

    json options{{"mode", !dialog.transfer ? "add" : dialog.move_files ? "move" : "copy"},
                 {"keywords", dialog.keyword_list()}};
    if (!dialog.on_deleted.empty()) options["onDeleted"] = dialog.on_deleted;
    if (album) options["album"] = *album;
    if (!dialog.preset.empty()) options["preset"] = dialog.preset;
    if (!dialog.metadata.empty()) options["metadataPreset"] = dialog.metadata;
    if (dialog.transfer) {
        if (const auto destination = base::trim_white(dialog.destination); !destination.empty())
            options["destination"] = std::string(destination);
        auto organize = dialog.organize_param();
        if (!organize) return std::unexpected(std::move(organize.error()));
        if (*organize) options["organize"] = **organize;
        if (const auto rename = base::trim_white(dialog.rename); !rename.empty()) {
            options["rename"] = std::string(rename);
            options["renameStart"] = 1;
        }
        if (dialog.dng && !dialog.move_files) options["dng"] = true;
    }
    const std::size_t count = paths.size();
    replace_task(scope, ImportTask::create(std::move(paths), std::move(options), undo_depth(scope), false));
    scope.bridge.renderer().forget_imports();
    return json{{"importing", count}};
}

}  // namespace zorva::ui::import
