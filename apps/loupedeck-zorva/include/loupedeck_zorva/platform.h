#pragma once
// What the agent needs of the system: its per-user data folder (log and lock), running a
// tool and waiting for it, publishing the control port to the user's later programs, and
// bringing the application's window to the front.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace loupedeck_zorva::platform {

inline constexpr const char* DATA_FOLDER_NAME = "Kelvara Zorva";

// The environment the data folder is chosen from; an unset variable is none.
struct Environment {
    std::optional<std::string> home;
    std::optional<std::string> xdg_state_home;
    std::optional<std::string> xdg_runtime_dir;
    std::filesystem::path temp;  // the system's temporary folder
    uid_t uid = 0;

    static Environment current();
};

// The folder of the log and the lock: "$XDG_STATE_HOME/Kelvara Zorva" when that variable is
// an absolute path, else "$HOME/.local/state/Kelvara Zorva" (HOME unchanged: an empty one
// gives a path relative to the working folder); without HOME, "$XDG_RUNTIME_DIR/Kelvara
// Zorva" when absolute, else "Kelvara Zorva-{uid}" in the temporary folder. Only that last
// one is made here (0700), and only a real folder of this user that no one else may enter is
// taken: in a shared place another user could hold the lock or plant the log. The error is
// the folder and the reason.
std::expected<std::filesystem::path, std::string> data_dir(const Environment& env = Environment::current());

// A tool and its arguments, run without a shell.
struct Command {
    std::filesystem::path program;
    std::vector<std::string> args;
};

// Runs it with the agent's standard streams and environment and waits for it. The error is
// the system's reason when it could not start, else "thoát với mã {status}" (-1 when a
// signal ended it).
std::expected<void, std::string> run_ok(const Command& command);

// Where the tools are; tests point these at stand-ins.
struct Tools {
    std::filesystem::path systemctl = "/usr/bin/systemctl";
    std::filesystem::path wmctrl = "/usr/bin/wmctrl";
};

// Sets ZORVA_CONTROL_PORT in the user manager's environment, which programs it starts later
// inherit, and logs the outcome; on failure the line tells the user to start zorva with
// --control.
void export_control_port(std::uint16_t port, const Tools& tools = {});

// Raises the application's window (by its title); logs only a failure.
void bring_zorva_to_front(const Tools& tools = {});

}  // namespace loupedeck_zorva::platform
