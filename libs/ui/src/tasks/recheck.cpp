// The recheck of preview-only raws and the focus-scan pump: per-frame work beside the tasks.

#include "zorva/ui/tasks/recheck.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/log.h"
#include "zorva/engine/cmd/files/recheck.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/tasks/focus_scan.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui {

namespace recheck {

namespace {
// Does two independent pieces of background upkeep. `tick` looks once per library generation for
// stale raws, probes them in a task, and applies the results through `finish`, which logs an error
// or shows a toast. The focus-scan `pump` repeatedly asks the engine to advance, at a pace chosen
// from window state and recent input.
constexpr std::string_view TARGET = "zorva_ui::recheck";
constexpr std::string_view NAME = "Checking raw files";
}  // namespace

void tick(const TaskScope& scope) {
    const std::uint64_t generation = scope.session.library_generation();
    auto& mark = scope.state.runtime.recheck_mark;
    if (mark == generation) return;
    // Marked before the checks below, so a library without a prober or stale raws isn't searched
    // again on every frame. A failed start isn't retried either until the generation changes.
    mark = generation;
    const auto prober = scope.session.media.prober;
    if (!scope.session.files || !prober) return;
    auto list = engine::cmd::recheck::stale(scope.session.library.catalog, false);
    if (list.empty()) return;
    // Probing reads only the files; the results are applied here, and dropped for another library.
    auto started = tasks::spawn(
        scope, std::string(NAME), std::string("recheck"),
        [prober, list = std::move(list)]() mutable { return engine::cmd::recheck::probe(prober, std::move(list)); },
        [generation](ZorvaApp& a, kit::Context&, engine::cmd::recheck::Probed probed) {
            // The library may have been switched while probing ran; without this check the results
            // would be applied to the wrong catalog.
            if (a.session().library_generation() != generation) return;
            auto done = engine::cmd::recheck::apply(a.session(), std::move(probed));
            if (!done) return finish(a, generation, std::unexpected(done.error().message()));
            finish(a, generation, std::move(done->cleared));
        });
    if (!started) base::log::warn(TARGET, started.error().message);
}

void finish(const TaskScope& scope, std::uint64_t generation, std::expected<std::vector<catalog::PhotoId>, std::string> cleared) {
    if (scope.session.library_generation() != generation) return;
    if (!cleared) {
        base::log::warn(TARGET, fmt::format("recheck of preview-only raws: {}", cleared.error()));
        return;
    }
    // There may be no text for the count, and then no toast is shown.
    if (auto text = tasks::recheck_text(i18n::language(), cleared->size()))
        scope.commands.toast_for(std::move(*text), panels::toast::SHORT_SECONDS);
}

}  // namespace recheck

namespace focus_scan {

// The order decides: minimized wins, then pointer movement, then scrolling. Focused at time 10.0,
// a pointer move at 9.8 gives "pause"; a move at 9.0 with a scroll at 8.0 gives "light". An
// unfocused window ignores both times and gets "normal".
std::string_view pace(bool minimized, bool focused, double now, double last_pointer, double last_scroll) {
    if (minimized) return "light";
    if (focused && now - last_pointer < 0.4) return "pause";
    if (focused && now - last_scroll < 3.0) return "light";
    return "normal";
}

// The due time moves forward only while the engine reports an active scan. After an error or an
// inactive answer it stays in the past, so the next frame asks again, but no repaint is requested
// just for that.
void pump(engine::Session& session, Caches& caches, const shell::Frame& frame) {
    const double now = frame.time;
    if (now < caches.focus_scan_due) return;
    const auto chosen = pace(frame.minimized, frame.focused, now, caches.last_pointer, caches.last_scroll);
    auto result = session.execute("focus.pump", nlohmann::json{{"pace", chosen}});
    if (!result || !result->is_object()) return;
    const auto active = result->find("active");
    if (active == result->end() || *active != true) return;
    caches.focus_scan_due = now + 0.25;
    shell::request_repaint_after(0.25);
}

}  // namespace focus_scan

}  // namespace zorva::ui
