#pragma once
// What a view is given in place of the application: the session it shows, the UI state it
// keeps, the render bridge of its pictures, the platform's services and the way its clicks run
// commands. The rest of the application (its tasks, the control channel, other views' state,
// the window) is out of its reach.

namespace zorva::engine {
class Session;
}
namespace zorva::ui::state {
struct UiState;
}
namespace zorva::ui::render {
class Bridge;
}

namespace zorva::ui {

class ZorvaApp;
class UserCommands;
struct Services;

struct ViewScope {
    ViewScope(engine::Session& session, state::UiState& state, render::Bridge& bridge, Services& services,
              UserCommands& commands)
        : session(session), state(state), bridge(bridge), services(services), commands(commands) {}
    // From the whole application, for the callers that still hold it.
    ViewScope(ZorvaApp& app);  // NOLINT(google-explicit-constructor)

    engine::Session& session;
    state::UiState& state;
    render::Bridge& bridge;
    Services& services;
    UserCommands& commands;
};

}  // namespace zorva::ui
