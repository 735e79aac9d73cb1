#include "zorva/ui/app/app.h"
#include "zorva/ui/app/ui_commands.h"
#include "zorva/ui/app/view_scope.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/gpu/gpu.h"
#include "zorva/preview/cache.h"
#include "zorva/preview/disk.h"
#include "zorva/ui/app/headless.h"
#include "zorva/ui/panels/context_menu/entries.h"
#include "zorva/ui/panels/settings/settings.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui {

namespace {

double system_wall_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

ZorvaApp::ZorvaApp(engine::Session given_session, Services given_services)
    : wall_ms_(&system_wall_ms),
      services_(std::move(given_services)),
      held_state_(std::make_unique<state::UiState>()),
      held_session_(std::make_unique<engine::Session>(std::move(given_session))),
      state_(*held_state_),
      session_(*held_session_) {
    menu_runner_ = std::make_unique<panels::grid::photo_menu::AppRunner>(*this);
    // The engine answers on this window's UI thread.
    session().desktop = true;
    // AI mask work is queued to the segmenter and collected by the frame loop's poll.
    session().segmenter.background = true;
    // The UI's commands join the engine's in the session's table.
    (void)commands::register_into(session().command_table);
}

ViewScope::ViewScope(ZorvaApp& app)
    : ViewScope(app.session(), app.state(), app.bridge(), app.services(), app.commands()) {}

ZorvaApp::~ZorvaApp() = default;

panels::grid::photo_menu::Runner& ZorvaApp::menu_runner() {
    menu_runner_->point_at(*this);
    return *menu_runner_;
}
ZorvaApp::ZorvaApp(ZorvaApp&&) noexcept = default;

void ZorvaApp::with_control(control::QueueReceiver receiver) {
    control_.inbox.connect(std::move(receiver));
    bridge_.renderer().keep_cpu_copies(true);
}

std::expected<nlohmann::json, std::string> ZorvaApp::run(std::string_view id, nlohmann::json params) {
    auto result = run_typed(id, std::move(params));
    if (!result) return std::unexpected(std::move(result.error().message));
    return std::move(*result);
}

std::string ZorvaApp::window_title() const {
    if (session().library.storage && session().library.storage->persistent)
        return "Kelvara Zorva \u2014 " + panels::settings::library_name(session().library.storage->folder.string());
    return "Kelvara Zorva";
}

bool ZorvaApp::shutdown(std::chrono::milliseconds budget) {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    const auto left = [&] {
        return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()),
                        std::chrono::milliseconds(0));
    };
    bridge_.closing()->store(true);
    // No long-lived thread starts from here on; the running ones are told to stop.
    session().long_threads.close();
    tasks_.tasks.gate.close();
    (void)session().activity.cancel_all();
    // No new GPU work starts; renders already on the device finish within what is left.
    gpu::begin_shutdown();
    // Waiting jobs are dropped, no new one is taken and the workers get the whole budget.
    bool stopped = bridge_.renderer().stop(budget);
    stopped = gpu::wait_idle(left()) && stopped;
    // The import's worker takes back what it placed and did not hand over, once dropped.
    const auto import_ended = tasks_.imports.task ? tasks_.imports.task->worker_ended() : nullptr;
    tasks_.imports.task.reset();
    // A stopped build still finishes the photo it holds, and a detached thread (a cancelled
    // scan still probing) must not run while the libraries it uses are torn down.
    if (!session().long_threads.wait_idle(left()) || !tasks_.tasks.gate.wait_idle(left())) return false;
    // Thumbnails still being written must be whole (and in place) before the process ends, and
    // a clearing of the thumbnails deletes all it hides (the old files would be found at the
    // next start).
    const auto busy = [this, &import_ended] {
        const auto& cache = session().media.preview_cache();
        const bool clearing = cache && cache->disk() && !cache->disk()->end_clearing();
        return (cache && cache->pending() > 0) || clearing || (import_ended && !import_ended->load());
    };
    while (busy()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return stopped;
}

}  // namespace zorva::ui
