#include "zorva/ui/app.h"

#include <algorithm>
#include <chrono>

#include <nlohmann/json.hpp>

#include "zorva/ui/headless.h"
#include "zorva/ui/panels/settings.h"

namespace zorva::ui {

std::size_t render_workers(std::optional<unsigned> processors) {
    if (!processors || *processors == 0) return 4;
    return std::max<std::size_t>(2, std::min<std::size_t>(6, *processors - 1));
}

namespace {

double system_wall_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

ZorvaApp::ZorvaApp(engine::Session session_, Services services_)
    : wall_ms(&system_wall_ms),
      renderer(std::make_unique<RenderPort>()),
      services(std::move(services_)),
      session(std::move(session_)) {
    // The engine answers on this window's UI thread.
    session.desktop = true;
}

ZorvaApp::~ZorvaApp() = default;
ZorvaApp::ZorvaApp(ZorvaApp&&) noexcept = default;

void ZorvaApp::with_control(control::QueueReceiver receiver) {
    control = std::move(receiver);
    renderer->keep_cpu_copies();
}

std::expected<nlohmann::json, std::string> ZorvaApp::run(std::string_view id, nlohmann::json params) {
    auto result = run_typed(id, std::move(params));
    if (!result) return std::unexpected(std::move(result.error().message));
    return std::move(*result);
}

std::string ZorvaApp::window_title() const {
    if (session.library && session.library->persistent)
        if (auto name = panels::settings::library_name(session.library->folder.string()))
            return "Kelvara Zorva \u2014 " + *name;
    return "Kelvara Zorva";
}

bool ZorvaApp::shutdown(std::chrono::milliseconds budget) {
    // The GPU layer has no work of its own yet: stopping the render pool is all there is.
    return renderer->stop(budget);
}

namespace panels::notices {
// Nothing runs that a close would cut short yet.
bool may_close(ZorvaApp&) { return true; }
}  // namespace panels::notices

}  // namespace zorva::ui
