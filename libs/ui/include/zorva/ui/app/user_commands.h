#pragma once
// Running a command for the user: what a view that starts commands and shows their failures is
// given, rather than the whole application.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zorva/ui/app/command_error.h"

namespace zorva::ui {

class UserCommands {
public:
    // Every command of the UI, by its records in the session's command table: the UI's own
    // command, or its part in the engine's (which may hand the command on), then the engine's.
    // The engine's failures are logged and become the status text; no toast is shown here, so
    // a caller that does not show the failure itself runs its command through `run_for_user`.
    [[nodiscard]] virtual std::expected<nlohmann::json, CommandError> run_typed(std::string_view id,
                                                                               nlohmann::json params) = 0;
    // The engine's record of the id, past the UI's part, with the UI's follow-up after it: what
    // a part that looked at a command hands on.
    [[nodiscard]] virtual std::expected<nlohmann::json, CommandError> run_engine(std::string_view id,
                                                                                nlohmann::json params) = 0;
    // A command a user's click, key or menu started: as `run_typed`, and a failure is shown
    // as the error toast. The one place that decides this for the views, the menus and the
    // keys; a caller reading the answer for its own message shows it after this one.
    virtual std::expected<nlohmann::json, CommandError> run_for_user(std::string_view id, nlohmann::json params) = 0;
    // A failure of the command as `run_for_user` shows it: in the user's words, naming the photo,
    // file or folder it failed on (`params` are those it was run with).
    virtual std::string shown_failure(std::string_view id, const nlohmann::json& params,
                                      const CommandError& error) const = 0;
    // The toast for 6 seconds.
    virtual void toast_error(std::string text) = 0;
    // The toast for `seconds`.
    virtual void toast_for(std::string text, double seconds) = 0;

protected:
    UserCommands() = default;
    UserCommands(const UserCommands&) = default;
    UserCommands& operator=(const UserCommands&) = default;
    ~UserCommands() = default;
};

}  // namespace zorva::ui
