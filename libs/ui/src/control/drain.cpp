/*
 * Takes the queued requests off the receiver and runs those it can claim through the given runner.
 * The outcome decides who answers: an error or a Reply is sent at once, while a Deferred is left
 * to its handler. A Screenshot moves the reply channel into a PendingShot, so the client waits
 * until the inbox deals with it.
 */
#include "zorva/engine/guard.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/control/control.h"
#include "zorva/ui/shell/shell.h"

namespace zorva::ui::control {

namespace {

constexpr double SHOT_DELAY_MS = 120;
constexpr double SHOT_BUSY_LIMIT_MS = 3000;

}  // namespace

void drain(ZorvaApp& app, QueueReceiver& receiver, double now_ms, Runner run) {
    for (auto& request : receiver.take_all()) {
        if (!request.take()) continue;  // the connection gave it up
        auto outcome = engine::guard::guarded("control request", [&] { return run(app, request); });
        if (!outcome) {
            request.reply.send(err(outcome.error().message));
        } else if (auto* reply = std::get_if<Reply>(&*outcome)) {
            request.reply.send(std::move(reply->value));
        } else if (std::holds_alternative<Deferred>(*outcome)) {
            // its handler sends the reply
        } else {
            auto& shot = std::get<Screenshot>(*outcome);
            PendingShot pending{.reply = std::move(request.reply)};
            pending.path = std::move(shot.path);
            // Asked at now_ms 1000, the shot is due at 1120 and expires at 4000.
            pending.due = now_ms + SHOT_DELAY_MS;
            pending.expires = now_ms + SHOT_BUSY_LIMIT_MS;
            pending.headless = shot.headless;
            app.control_state().inbox.ask_shot(std::move(pending));
            shell::request_repaint();
        }
    }
}

}  // namespace zorva::ui::control
