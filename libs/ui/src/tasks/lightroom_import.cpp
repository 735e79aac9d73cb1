// The Lightroom catalog import from the UI: the catalog read, checked and its originals
// probed on a task thread; the photos added in one command step on the UI thread, then the
// catalog's changes worked out on a task thread a batch at a time, each batch committed in a
// command step of its own (a cancel between two keeps what was committed); the import index
// written on another task thread; the inspection reads the catalog alone.

#include "zorva/ui/tasks/lightroom_import.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/log.h"
#include "zorva/engine/session/activity.h"
#include "zorva/engine/migrate/lightroom_catalog.h"
#include "zorva/engine/migrate/lightroom_job.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/texts/system_errors.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/tasks.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::lightroom_import {

namespace lj = engine::lightroom_job;
namespace lc = engine::lightroom_catalog;
using nlohmann::json;

struct LightroomTask {
    enum class Kind : std::uint8_t { Import, Inspect };
    // Reading: the task thread prepares; Applying: the catalog's batches are worked out and
    // committed; Writing: the library changed, the index is written.
    enum class Phase : std::uint8_t { Reading, Applying, Writing };

    Kind kind = Kind::Import;
    Phase phase = Phase::Reading;
    std::string path;
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    std::optional<lj::LightroomProgress> progress;  // the import's
    // While applying; worked on by one thread at a time (the task's, then the UI's).
    std::shared_ptr<lj::LightroomApply> apply;
    std::uint64_t highest_before = 0;  // the library's highest photo before the commit
    // The inspection's catalog read.
    std::shared_ptr<std::atomic<std::uint64_t>> read_total = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<std::atomic<std::uint64_t>> read_done = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::optional<engine::TaskGuard> activity;
    std::string thread;  // the name of the task thread working for it now
    // Kept while the index is written.
    zorva::json::Boxed report;
    std::optional<std::uint64_t> first;
    std::vector<std::string> notes;  // what went wrong after the library changed
    bool unsaved = false;            // a step's changes are not on disk yet: no index then
    // Why the application stopped before its end (a cancel, a failure); what came before stays.
    std::optional<engine::EngineError> stopped;
};

namespace {

using Task = std::shared_ptr<LightroomTask>;

constexpr std::string_view INSPECT_COMMAND = "library.inspectLightroom";
constexpr std::string_view INDEX_TASK = "Write Lightroom Index";

struct Shown {
    std::string_view stage;
    std::string_view label;
    std::uint64_t done = 0, total = 0;
    float fraction = 0;
};

Shown shown(const LightroomTask& task) {
    if (task.phase == LightroomTask::Phase::Writing)
        return {"index", i18n::tr("Writing the import index…"), 0, 0, 1.0f};
    if (task.phase == LightroomTask::Phase::Applying && task.apply) {
        const std::uint64_t done = task.apply->committed(), total = task.apply->total();
        const float f = total == 0 ? 1.0f : std::min(1.0f, static_cast<float>(done) / static_cast<float>(total));
        return {"apply", i18n::tr("Applying Lightroom catalog…"), done, total, f};
    }
    if (!task.progress) {
        const std::uint64_t done = task.read_done->load(std::memory_order_relaxed);
        const std::uint64_t total = task.read_total->load(std::memory_order_relaxed);
        const float f = total == 0 ? 0.0f : std::min(1.0f, static_cast<float>(done) / static_cast<float>(total));
        return {"catalog", i18n::tr("Reading Lightroom catalog…"), done, total, f};
    }
    const auto step = task.progress->step();
    const float fraction = task.progress->fraction();
    switch (step.stage) {
        case lj::LightroomStage::Catalog:
            return {"catalog", i18n::tr("Reading Lightroom catalog…"), step.done, step.total, fraction};
        case lj::LightroomStage::ReadPhotos:
            return {"readPhotos", i18n::tr("Reading photos…"), step.done, step.total, fraction};
        case lj::LightroomStage::AddPhotos:
            return {"addPhotos", i18n::tr("Adding photos…"), step.done, step.total, fraction};
    }
    return {};
}

std::string_view kind_name(const LightroomTask& task) {
    return task.kind == LightroomTask::Kind::Import ? "import" : "inspect";
}

json running_status(const LightroomTask& task) {
    const Shown s = shown(task);
    return {{"kind", kind_name(task)},
            {"path", task.path},
            {"running", true},
            {"stage", s.stage},
            {"label", s.label},
            {"done", s.done},
            {"total", s.total},
            {"fraction", s.fraction},
            {"cancelling", task.cancel->load(std::memory_order_relaxed)}};
}

json status_of(const TaskScope& scope) {
    if (scope.tasks.imports.lightroom.task) return running_status(*scope.tasks.imports.lightroom.task);
    if (scope.tasks.imports.lightroom.status) return scope.tasks.imports.lightroom.status->get();
    return nullptr;
}

bool is_current(const TaskScope& scope, const Task& task) { return scope.tasks.imports.lightroom.task == task; }

// The run ends: its last status kept, its activity row gone, the dialog queued.
void end(const TaskScope& scope, const Task& task, json status, std::optional<state::dialogs::LightroomImport> dialog = {}) {
    if (!is_current(scope, task)) return;
    scope.tasks.imports.lightroom.status = zorva::json::Boxed(std::move(status));
    scope.tasks.imports.lightroom.task.reset();
    if (dialog) scope.tasks.imports.lightroom.dialog = std::make_shared<state::dialogs::LightroomImport>(std::move(*dialog));
}

// The failure in the user's words, the engine's own in the log.
void toast_failure(const TaskScope& scope, const Task& task, const std::string& text) {
    base::log::warn("zorva_ui", fmt::format("Lightroom catalog {}: {}", task->path, text));
    scope.commands.toast_error(texts::failure_for_user(i18n::tr("Import Lightroom Catalog"),
                                            std::filesystem::path(task->path).filename().string(), text));
}

void failed(const TaskScope& scope, const Task& task, const engine::EngineError& error) {
    const std::string text = error.message();
    const bool cancelled = text == lj::cancelled().message() || task->cancel->load(std::memory_order_relaxed);
    if (cancelled)
        scope.commands.toast_for(std::string(i18n::tr("Lightroom import cancelled")), panels::toast::SHORT_SECONDS);
    else
        toast_failure(scope, task, text);
    end(scope, task,
        {{"kind", kind_name(*task)}, {"path", task->path}, {"running", false}, {"ok", false}, {"error", text},
         {"cancelled", cancelled}});
}

void succeeded(const TaskScope& scope, const Task& task) {
    state::dialogs::LightroomImport dialog = result_dialog(task->report.get(), task->first);
    for (auto& note : task->notes) dialog.summary.push_back(note);
    json status{{"kind", kind_name(*task)}, {"path", task->path}, {"running", false}, {"ok", !task->stopped},
                {"result", task->report.get()}};
    if (task->stopped) {
        // Stopped part way: what was committed stays, and the status says it is a part.
        status["error"] = task->stopped->message();
        status["cancelled"] = task->stopped->message() == lj::cancelled().message();
    }
    if (!task->notes.empty()) status["notes"] = task->notes;
    end(scope, task, std::move(status), std::move(dialog));
}

// The first photo the commit added: the lowest of the report's photos above the highest
// photo the library had before.
std::optional<std::uint64_t> first_added(const json& report, std::uint64_t highest_before) {
    std::optional<std::uint64_t> first;
    const auto mapping = report.find("mapping");
    if (mapping == report.end() || !mapping->is_object()) return first;
    for (const auto& [key, id] : mapping->items()) {
        if (!id.is_number_unsigned()) continue;
        const auto value = id.get<std::uint64_t>();
        if (value > highest_before && (!first || value < *first)) first = value;
    }
    return first;
}

void written(const TaskScope& scope, const Task& task, std::expected<void, engine::EngineError> result) {
    if (!is_current(scope, task)) return;
    if (!result) {
        // Said of the index: the photos came in.
        task->notes.push_back(fmt::format(fmt::runtime(i18n::tr("The import index was not written: {}")),
                                          result.error().message()));
        scope.commands.toast_error(task->notes.back());
    }
    succeeded(scope, task);
}

void write_index(const TaskScope& scope, const Task& task, lj::LightroomArchiveFinalization finalization) {
    task->phase = LightroomTask::Phase::Writing;
    if (task->activity) task->activity->set_cancellable(false);
    task->thread = std::string(INDEX_TASK);
    auto work = [finalization = std::move(finalization)]() mutable -> std::expected<void, engine::EngineError> {
        try {
            return std::move(finalization).finish();
        } catch (const std::exception& e) {
            return std::unexpected(lj::error(e.what()));
        }
    };
    // The work stays here when its thread cannot start: the index is one small file.
    auto kept = std::make_shared<decltype(work)>(std::move(work));
    auto started = tasks::spawn(
        scope, std::string(INDEX_TASK), std::nullopt, [kept] { return (*kept)(); },
        [task](ZorvaApp& a, kit::Context&, std::expected<void, engine::EngineError> r) { written(a, task, std::move(r)); });
    if (!started) written(scope, task, (*kept)());
}

void apply_next(const TaskScope& scope, const Task& task);
void not_saved(const TaskScope& scope, const Task& task, const engine::EngineError& error);

// On the UI thread: the photos of the prepared import added in one command step, then the
// catalog applied in batches.
void prepared(const TaskScope& scope, const Task& task, std::expected<lj::PreparedLightroom, engine::EngineError> result) {
    if (!is_current(scope, task)) {
        if (result) result->rollback();
        return;
    }
    if (!result) return failed(scope, task, result.error());
    // A cancel that came after the preparation ended still stops it: the library has not changed.
    if (task->cancel->load(std::memory_order_relaxed)) {
        result->rollback();
        return failed(scope, task, lj::cancelled());
    }
    const auto& photos = scope.session.library.catalog.photos();
    task->highest_before = photos.empty() ? 0 : photos.rbegin()->first.value;
    std::shared_ptr<lj::LightroomApply> apply;
    auto outcome = scope.session.run_command(
        "library.importLightroom", std::nullopt, [&](engine::Session& s) -> engine::cmd::Outcome {
            auto begun = lj::begin_commit(s, std::move(*result), scope.tasks.imports.lightroom.batch_photos ? scope.tasks.imports.lightroom.batch_photos
                                                                                  : lj::APPLY_BATCH_PHOTOS);
            if (!begun) return std::unexpected(std::move(begun.error()));
            apply = std::make_shared<lj::LightroomApply>(std::move(*begun));
            return json::object();
        });
    if (!apply) return failed(scope, task, outcome.error());
    if (!outcome) not_saved(scope, task, outcome.error());
    task->apply = std::move(apply);
    task->phase = LightroomTask::Phase::Applying;
    apply_next(scope, task);
}

// The library's changes could not be written yet: they stay queued, the index waits.
void not_saved(const TaskScope& scope, const Task& task, const engine::EngineError& error) {
    if (task->unsaved) return;
    task->unsaved = true;
    scope.commands.toast_error(error.message());
    task->notes.push_back(fmt::format(fmt::runtime(i18n::tr("The library is not saved yet: {}")), error.message()));
}

// The run ends with what was committed: its report, then the index of it.
void conclude(const TaskScope& scope, const Task& task) {
    auto committed = task->apply->finish();
    task->apply.reset();
    if (!committed) return failed(scope, task, committed.error());
    task->report = std::move(committed->report);
    task->first = first_added(task->report.get(), task->highest_before);
    if (task->stopped) {
        const bool cancelled = task->stopped->message() == lj::cancelled().message();
        if (cancelled)
            scope.commands.toast_for(std::string(i18n::tr("Lightroom import cancelled")), panels::toast::SHORT_SECONDS);
        else
            toast_failure(scope, task, task->stopped->message());
        task->notes.push_back(fmt::format(
            fmt::runtime(i18n::tr("Stopped part way: the {} photos applied before stay in the library.")),
            task->report->value("photos", std::uint64_t{0})));
    }
    if (task->unsaved) return succeeded(scope, task);
    write_index(scope, task, std::move(committed->finalization));
}

void stop(const TaskScope& scope, const Task& task, engine::EngineError why) {
    task->stopped = std::move(why);
    conclude(scope, task);
}

// On the UI thread: a batch worked out, committed as one command step; then the next.
void batch_ready(const TaskScope& scope, const Task& task, std::expected<lc::ApplyBatch, engine::EngineError> batch) {
    if (!is_current(scope, task)) return;
    if (!batch) return stop(scope, task, std::move(batch.error()));
    // A cancel drops the batch not committed yet.
    if (task->cancel->load(std::memory_order_relaxed)) return stop(scope, task, lj::cancelled());
    std::optional<engine::EngineError> refused;
    auto outcome = scope.session.run_command(
        "library.importLightroom", std::nullopt, [&](engine::Session& s) -> engine::cmd::Outcome {
            if (auto done = task->apply->commit(s, std::move(*batch)); !done) {
                refused = done.error();
                return std::unexpected(std::move(done.error()));
            }
            return json::object();
        });
    if (refused) return stop(scope, task, std::move(*refused));
    if (!outcome) not_saved(scope, task, outcome.error());
    apply_next(scope, task);
}

void apply_next(const TaskScope& scope, const Task& task) {
    if (task->cancel->load(std::memory_order_relaxed)) return stop(scope, task, lj::cancelled());
    if (task->apply->worked_out()) return conclude(scope, task);
    task->thread = std::string(IMPORT_TASK);
    auto started = tasks::spawn(
        scope, task->thread, std::nullopt,
        [apply = task->apply]() -> std::expected<lc::ApplyBatch, engine::EngineError> {
            try {
                return apply->next();
            } catch (const std::exception& e) {
                return std::unexpected(lj::error(e.what()));
            }
        },
        [task](ZorvaApp& a, kit::Context&, std::expected<lc::ApplyBatch, engine::EngineError> r) {
            batch_ready(a, task, std::move(r));
        });
    if (!started) stop(scope, task, lj::error(started.error().message));
}

void inspected(const TaskScope& scope, const Task& task, std::expected<json, std::string> result) {
    if (!is_current(scope, task)) return;
    if (!result) {
        const bool cancelled = task->cancel->load(std::memory_order_relaxed);
        const std::string message = cancelled ? std::string(lc::CANCELLED) : std::move(result.error());
        return failed(scope, task, engine::EngineError(engine::EngineError::BadParams{std::string(INSPECT_COMMAND), message}));
    }
    end(scope, task, {{"kind", "inspect"}, {"path", task->path}, {"running", false}, {"ok", true}, {"result", *result}});
}

std::unexpected<base::ErrorCause> refused(std::string text) {
    return std::unexpected(base::ErrorCause{base::ErrorKind::Invalid, std::move(text)});
}

std::unexpected<base::ErrorCause> engine_error(const engine::EngineError& error) {
    return std::unexpected(base::ErrorCause{error.kind(), error.message()});
}

std::expected<void, base::ErrorCause> start(const TaskScope& scope, LightroomTask::Kind kind, std::string path,
                                            bool update_existing) {
    if (scope.tasks.imports.lightroom.task) return refused("a Lightroom catalog import is already running");
    auto task = std::make_shared<LightroomTask>();
    task->kind = kind;
    task->path = path;
    const bool importing = kind == LightroomTask::Kind::Import;
    task->thread = std::string(importing ? IMPORT_TASK : INSPECT_TASK);
    std::expected<void, base::ErrorCause> started;
    if (importing) {
        auto job = lj::LightroomJob::create(scope.session, path, update_existing);
        if (!job) return engine_error(job.error());
        task->progress = job->progress();
        auto shared = std::make_shared<lj::LightroomJob>(std::move(*job));
        started = tasks::spawn(
            scope, task->thread, std::nullopt,
            [shared, cancel = task->cancel]() -> std::expected<lj::PreparedLightroom, engine::EngineError> {
                try {
                    return shared->prepare(*cancel);
                } catch (const std::exception& e) {
                    return std::unexpected(lj::error(e.what()));
                }
            },
            [task](ZorvaApp& a, kit::Context&, std::expected<lj::PreparedLightroom, engine::EngineError> r) {
                prepared(a, task, std::move(r));
            });
    } else {
        started = tasks::spawn(
            scope, task->thread, std::nullopt,
            [path, cancel = task->cancel, total = task->read_total,
             done = task->read_done]() -> std::expected<json, std::string> {
                try {
                    auto described = lc::inspect(path, *cancel, *total, *done);
                    if (!described) return std::unexpected(std::move(described.error().message));
                    return std::move(*described);
                } catch (const std::exception& e) {
                    return std::unexpected(std::string(e.what()));
                }
            },
            [task](ZorvaApp& a, kit::Context&, std::expected<json, std::string> r) { inspected(a, task, std::move(r)); });
    }
    if (!started) return std::unexpected(std::move(started.error()));
    task->activity.emplace(
        scope.session.activity.start(ACTIVITY_KIND, task->thread, engine::Cancel::shared(task->cancel)));
    task->activity->set_unit(engine::Unit::percent);
    scope.tasks.imports.lightroom.task = std::move(task);
    tick(scope);
    return {};
}

// Until the run ended; its result, or why it failed.
std::expected<json, base::ErrorCause> wait_for_end(ZorvaApp& app, kit::Context& context) {
    while (app.app_tasks().imports.lightroom.task) {
        tick(app);
        tasks::poll(app, context);
        if (app.app_tasks().imports.lightroom.task) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const json status = status_of(app);
    if (status.value("ok", false)) return status.at("result");
    const auto kind = status.value("cancelled", false) ? base::ErrorKind::Cancelled : base::ErrorKind::Invalid;
    return std::unexpected(base::ErrorCause{kind, status.value("error", std::string())});
}

bool flag(const json& params, std::string_view key) {
    if (!params.is_object()) return false;
    const auto it = params.find(key);
    return it != params.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

std::expected<json, base::ErrorCause> command(ZorvaApp& app, std::string_view id, const json& params,
                                              kit::Context& context) {
    const bool inspecting = id == INSPECT_COMMAND;
    if (flag(params, "status")) return status_of(app);
    if (flag(params, "cancel")) {
        if (!app.app_tasks().imports.lightroom.task) return refused("no Lightroom catalog import is running");
        if (app.app_tasks().imports.lightroom.task->phase == LightroomTask::Phase::Writing)
            return refused("the Lightroom catalog is already imported; only its index is still being written");
        app.app_tasks().imports.lightroom.task->cancel->store(true, std::memory_order_relaxed);
        if (flag(params, "wait")) return wait_for_end(app, context);
        return status_of(app);
    }
    const auto path = params.is_object() ? params.find("path") : params.end();
    if (!params.is_object() || path == params.end() || !path->is_string()) {
        const engine::EngineError missing =
            inspecting ? engine::EngineError(engine::EngineError::BadParams{std::string(INSPECT_COMMAND), "missing path"})
                       : lc::error("missing path");
        return engine_error(missing);
    }
    const auto kind = inspecting ? LightroomTask::Kind::Inspect : LightroomTask::Kind::Import;
    if (auto started = start(app, kind, path->get<std::string>(), flag(params, "updateExisting")); !started)
        return std::unexpected(std::move(started.error()));
    if (flag(params, "wait")) return wait_for_end(app, context);
    return status_of(app);
}

void tick(const TaskScope& scope) {
    if (const Task task = scope.tasks.imports.lightroom.task) {
        // A thread that ended without its completion (the registry told the user) ends the run.
        if (!scope.tasks.tasks.is_running(task->thread)) {
            failed(scope, task, lj::error(tasks::failed_text(i18n::language(), task->thread)));
        } else if (task->activity) {
            const Shown s = shown(*task);
            task->activity->progress(static_cast<std::uint64_t>(std::lround(s.fraction * 1000.0f)), 1000);
            task->activity->detail(s.total > 0 ? fmt::format("{} {} / {}", s.label, s.done, s.total) : std::string(s.label));
        }
    }
    if (scope.tasks.imports.lightroom.dialog && !scope.state.dialog) {
        scope.state.dialog = state::Dialog(*std::exchange(scope.tasks.imports.lightroom.dialog, nullptr));
    }
}

bool running(const tasks::AppTasks& tasks) { return tasks.imports.lightroom.task != nullptr; }

void forget(const TaskScope& scope) {
    scope.tasks.imports.lightroom.status.reset();
    scope.tasks.imports.lightroom.dialog.reset();
}

}  // namespace zorva::ui::lightroom_import
