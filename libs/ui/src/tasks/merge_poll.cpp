// The merges' frame: the preview kept in step with the open dialog, what a finished preview
// shows, the full-size run's progress in the activity list, its result added to the library,
// its toast, and the batch's next set.

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "tasks/merge_outcome.h"
#include "zorva/base/log.h"
#include "zorva/codecs/display.h"
#include "zorva/engine/render/display.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/engine/merge/merges.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::merge {

namespace {

using nlohmann::json;

// By language in the order of Locale's values; an empty entry takes the English one.
using Table = std::array<std::string_view, i18n::Locale::COUNT>;
constexpr Table ADDED = {"{name} merge added"};
constexpr Table ADDED_AT_SIZE = {
    "{name} merge added at {megapixels}, the largest a panorama can be (its full size is {native})"};
constexpr Table ADDED_IN_MEMORY = {
    "{name} merge added at {megapixels}: its full size, {native}, needs more memory than this computer has"};
constexpr Table CANCELLED = {"{name} merge cancelled"};
constexpr Table FAILED = {"{name} merge failed: {error}"};
constexpr Table STOPPED = {"{name} merge stopped unexpectedly"};

std::string_view pick(const Table& table, i18n::Locale language) {
    const auto text = table[static_cast<std::size_t>(static_cast<i18n::Locale::Value>(language))];
    return text.empty() ? table[0] : text;
}

std::optional<std::string> megapixels(const json& result, std::string_view key) {
    const auto it = result.find(key);
    if (it == result.end() || !it->is_number()) return std::nullopt;
    return fmt::format("{:.0f} MP", it->get<double>());
}

enum class Received { nothing, outcome, gone };

Received receive(MergeTask& task, std::optional<Delivered>& out) {
    std::optional<tasks::Completion> completion;
    switch (task.receiver.try_receive(completion)) {
        case tasks::Receiver::State::empty: return Received::nothing;
        case tasks::Receiver::State::gone: return Received::gone;
        case tasks::Receiver::State::arrived: break;
    }
    auto* delivered = dynamic_cast<Delivered*>(completion->get());
    if (!delivered) return Received::gone;
    out.emplace(std::move(*delivered));
    return Received::outcome;
}

// Photo ids are each library's own: what a run of another library hands back is not this one's.
bool stale(const TaskScope& scope, const MergeTask& task) { return task.library != scope.session.library_generation(); }

const MergeDialog* open_dialog(const TaskScope& scope) {
    if (!scope.state.dialog) return nullptr;
    const auto* merge = scope.state.dialog->as<state::dialogs::Merge>();
    return merge ? &merge->state : nullptr;
}

// The cancelled preview let go once its worker has sent its outcome (which is discarded) or
// ended without one.
void settle_stopping(kit::Context& ctx, MergeState& runs) {
    if (!runs.stopping_preview) return;
    std::optional<Delivered> discarded;
    if (receive(*runs.stopping_preview, discarded) == Received::nothing) {
        ctx.request_repaint_after(0.05);
        return;
    }
    runs.stopping_preview.reset();
}

void preview_upkeep(const TaskScope& scope, MergeState& runs) {
    runs.preview_waiting = false;
    const MergeDialog* dialog = open_dialog(scope);
    if (!dialog) {
        runs.drop_preview_task();
        return;
    }
    const MergeDialog* shown = runs.preview_task     ? &runs.preview_task->options
                               : runs.preview_result ? &runs.preview_result->options
                                                     : nullptr;
    if ((shown && *shown == *dialog) || (runs.failed_preview && *runs.failed_preview == *dialog)) return;
    runs.drop_preview_task();
    // Each change would otherwise start a worker while the cancelled ones still hold their
    // frames; the latest options start once the stopping one has ended.
    if (runs.stopping_preview) {
        runs.preview_waiting = true;
        return;
    }
    auto task = spawn(scope, *dialog, runs.sources, true);
    if (!task) {
        runs.preview_error = std::move(task.error());
        runs.failed_preview = *dialog;
        return;
    }
    runs.preview_error.reset();
    runs.preview_task.emplace(std::move(*task));
}

// The preview's picture for the screen, as the texture the dialog shows.
void show_preview(const TaskScope& scope, MergeState& runs, raster::Rgba8Image picture) {
    if (const auto& display = scope.bridge.renderer().display()) {
        if (auto converted = codecs::display::apply(*display->profile.forward, picture.pixels()); !converted)
            base::log::warn("zorva_ui", fmt::format("display profile: {}", converted.error().message()));
    }
    const bool opaque = kit::all_opaque(picture);
    if (runs.preview_texture)
        runs.preview_texture.replace(picture, opaque);
    else
        runs.preview_texture = kit::Texture(picture, softpaint::TextureOptions{}, opaque);
    runs.preview_picture = std::make_shared<const raster::Rgba8Image>(std::move(picture));
}

void preview_outcome(const TaskScope& scope, kit::Context& ctx, MergeState& runs) {
    if (!runs.preview_task) return;
    std::optional<Delivered> delivered;
    const Received got = receive(*runs.preview_task, delivered);
    if (got == Received::nothing) {
        ctx.request_repaint_after(0.05);
        return;
    }
    MergeTask task = std::move(*runs.preview_task);
    runs.preview_task.reset();
    if (got == Received::gone || !delivered->preview || stale(scope, task)) return;
    Outcome& outcome = *delivered->preview;
    if (!outcome) {
        if (outcome.error().kind == base::ErrorKind::Cancelled) return;
        runs.preview_error = std::move(outcome.error().message);
        runs.failed_preview = task.options;
        return;
    }
    engine::merge::MergeOutput& output = *outcome;
    if (!output.preview) return;
    show_preview(scope, runs, std::move(*output.preview));
    runs.preview_result = PreviewResult{std::move(output.report), task.options};
}

// A full-size run's progress copied into its activity entry.
void follow(MergeTask& task, kit::Context& ctx) {
    float fraction = 0;
    std::string stage;
    {
        std::lock_guard lock(task.progress->lock);
        fraction = task.progress->fraction;
        stage = task.progress->stage;
    }
    const double clamped = std::isfinite(fraction) ? std::clamp(static_cast<double>(fraction), 0.0, 1.0) : 0.0;
    if (task.activity) {
        task.activity->progress(static_cast<std::uint64_t>(clamped * 1000), 1000);
        task.activity->detail(i18n::tr(stage));
    }
    ctx.request_repaint_after(0.1);
}

void final_outcome(const TaskScope& scope, kit::Context& ctx, MergeState& runs) {
    if (!runs.final_task) return;
    std::optional<Delivered> delivered;
    const Received got = receive(*runs.final_task, delivered);
    if (got == Received::nothing) {
        follow(*runs.final_task, ctx);
        return;
    }
    MergeTask task = std::move(*runs.final_task);
    runs.final_task.reset();
    task.activity.reset();
    runs.batch_running = false;
    if (stale(scope, task)) {
        // The sets still queued name photos of the library left too.
        runs.batch.clear();
        runs.sources.clear();
        if (got == Received::outcome && delivered->finished && *delivered->finished)
            base::log::warn("zorva_ui", fmt::format("merge: {} was made in another library; it is not added to this one",
                                                    (*delivered->finished)->path));
        return;
    }
    const std::string name = merge_name(task.options.command);
    const i18n::Locale language = i18n::language();
    if (got == Received::gone || !delivered->finished) {
        scope.commands.toast_for(stopped_text(language, name), panels::toast::SHORT_SECONDS);
    } else {
        std::optional<std::string> error;
        Finished& finished = *delivered->finished;
        if (finished) {
            auto added = engine::Merges{scope.session}.add(task.job, std::move(*finished));
            if (added) {
                scope.commands.toast_for(added_text(language, name, *added), panels::toast::SHORT_SECONDS);
                runs.last_result = std::move(*added);
            } else {
                error = added.error().message();
            }
        } else {
            error = std::move(finished.error().message);
        }
        if (error && task.cancel->load()) {
            runs.batch.clear();
            scope.commands.toast_for(cancelled_text(language, name), panels::toast::SHORT_SECONDS);
        } else if (error) {
            scope.state.runtime.status = *error;
            scope.commands.toast_for(failed_text(language, name, *error), panels::toast::SHORT_SECONDS);
        }
    }
    while (!runs.batch.empty() && !runs.final_task)
        if (auto failed = next_in_batch(scope))
            scope.commands.toast_for(failed_text(language, name, *failed), panels::toast::SHORT_SECONDS);
}

}  // namespace

std::string merge_name(std::string_view command) {
    if (command == PANORAMA) return std::string(i18n::tr("Panorama"));
    if (command == HDR_PANORAMA) return std::string(i18n::tr("HDR panorama"));
    return std::string(i18n::tr("HDR"));
}

std::string added_text(i18n::Locale language, std::string_view name, const json& result) {
    const auto limit = result.is_object() ? result.find("limit") : result.end();
    const auto shown = result.is_object() ? megapixels(result, "megapixels") : std::nullopt;
    const auto native = result.is_object() ? megapixels(result, "nativeMegapixels") : std::nullopt;
    const Table* table = &ADDED;
    if (limit != result.end() && shown && native) {
        if (*limit == "size") table = &ADDED_AT_SIZE;
        if (*limit == "memory") table = &ADDED_IN_MEMORY;
    }
    return fmt::format(fmt::runtime(pick(*table, language)), fmt::arg("name", name),
                       fmt::arg("megapixels", shown.value_or("")), fmt::arg("native", native.value_or("")));
}

std::string cancelled_text(i18n::Locale language, std::string_view name) {
    return fmt::format(fmt::runtime(pick(CANCELLED, language)), fmt::arg("name", name));
}

std::string failed_text(i18n::Locale language, std::string_view name, std::string_view error) {
    return fmt::format(fmt::runtime(pick(FAILED, language)), fmt::arg("name", name), fmt::arg("error", error));
}

std::string stopped_text(i18n::Locale language, std::string_view name) {
    return fmt::format(fmt::runtime(pick(STOPPED, language)), fmt::arg("name", name));
}

void poll(const TaskScope& scope, kit::Context& ctx) {
    if (!scope.tasks.merge && !open_dialog(scope)) return;
    MergeState& runs = state(scope);
    settle_stopping(ctx, runs);
    preview_upkeep(scope, runs);
    preview_outcome(scope, ctx, runs);
    final_outcome(scope, ctx, runs);
}

}  // namespace zorva::ui::merge
