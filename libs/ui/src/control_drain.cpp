/*
 * Answers the control requests waiting in the link's queue, running each through the given runner.
 * A screenshot of the window spans two calls: one asks for the next frame to be captured and parks
 * the reply, and a later one sends the picture. Parked screenshots are settled before new requests
 * are taken.
 */
#include <imgui.h>

#include "zorva/engine/guard.h"
#include "zorva/ui/headless.h"
#include "zorva/ui/app.h"
#include "zorva/ui/control.h"
#include "zorva/ui/shell.h"

namespace zorva::ui::control {

namespace {

// The application drawn offscreen at the window's size and density.
softpaint::ImageRgba headless_picture(ZorvaApp& app) {
    // Used without an ImGui context; a window under one point in either direction also keeps the
    // default size.
    float width = 1600, height = 1000, scale = 1;
    double time = 0;
    if (ImGui::GetCurrentContext()) {
        const ImGuiIO& io = ImGui::GetIO();
        if (io.DisplaySize.x >= 1 && io.DisplaySize.y >= 1) {
            width = io.DisplaySize.x;
            height = io.DisplaySize.y;
        }
        if (io.DisplayFramebufferScale.x > 0) scale = io.DisplayFramebufferScale.x;
        time = ImGui::GetTime();
    }
    // Created on first use and kept in the app, so later shots reuse it.
    if (!app.headless_view) app.headless_view = std::make_shared<headless::HeadlessView>();
    return app.headless_view->shot(app, width, height, scale, time);
}

}  // namespace

void drain(ZorvaApp& app, ControlLink& link, Runner run) {
    const std::uint64_t passes = shell::frame_passes();
    std::erase_if(link.screenshots, [&](PendingScreenshot& pending) {
        // Parked at pass 41, a screenshot is answered once the count reaches 42.
        if (passes <= pending.after_pass) return false;
        pending.reply.send(save_screenshot(app, shell::read_frame(), pending.path));
        return true;
    });
    for (auto& request : link.receiver.take_all()) {
        if (!request.take()) continue;  // the connection gave it up
        // A failure inside the runner becomes an error reply, and the remaining requests still
        // run.
        auto outcome = engine::guard::catch_panic("control request", [&] { return run(app, request); });
        if (!outcome) {
            request.reply.send(err(outcome.error()));
        } else if (auto* reply = std::get_if<Reply>(&*outcome)) {
            request.reply.send(std::move(reply->value));
        } else {
            auto& shot = std::get<Screenshot>(*outcome);
            if (shot.headless) {
                request.reply.send(save_screenshot(app, headless_picture(app), shot.path));
                continue;
            }
            // This frame is kept as drawn; the next one answers.
            shell::capture_next_frame();
            shell::request_repaint();
            // The reply moves into the parked entry; left in the request, it would close when the
            // request is destroyed.
            link.screenshots.push_back({std::move(request.reply), std::move(shot.path), shot.headless, passes});
        }
    }
}

}  // namespace zorva::ui::control
