#pragma once
// Asking for files or folders without blocking the frame: `pick::ask` hands a request to the
// platform's background picker and remembers the command that asked; `pick::poll` (once a
// frame) runs that command again through the typed runner with the chosen paths under its
// key. Without a background picker the caller's immediate chooser answers at once, blocking
// the UI thread while it is open.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/json/boxed.h"
#include "zorva/ui/pick/request.h"

namespace zorva::ui {

class ZorvaApp;
struct TaskScope;
namespace kit {
class Context;
}

namespace pick {

// One request waiting for its answer: the command to run with it, its parameters as they
// were when it asked, and the key the answer goes under.
struct Pending {
    PathReceiver answer;
    std::string command;
    zorva::json::Boxed params;
    std::string key;
    PickRequest::Kind kind = PickRequest::Kind::file;
};

struct AskOutcome {
    enum class Kind : std::uint8_t {
        asked,     // the answer comes later (or a pick of that command is already pending)
        answered,  // the immediate chooser gave `paths`
        nothing,   // no chooser, or the immediate one was cancelled
    };
    Kind kind = Kind::nothing;
    PathList paths;
};

// The caller's immediate chooser for its request; empty when the platform lacks it.
using Fallback = std::function<PathList()>;
Fallback fallback_of(const std::function<PathList()>& choose_paths);
// A one-path chooser answers a one-element list.
Fallback fallback_of(const std::function<std::optional<std::string>()>& choose_path);
Fallback fallback_of(const std::function<std::optional<std::string>(std::string_view)>& choose_save,
                     std::string default_name);

AskOutcome ask(const TaskScope& scope, std::string_view command, const nlohmann::json& params, std::string_view key,
               PickRequest request, const Fallback& fallback);

// A copy of `params` (an empty object when they are not one) with `key` set to the answer:
// every path as an array for the several-files kind, else the first path as a text ("" for
// none).
nlohmann::json with_answer(const nlohmann::json& params, std::string_view key, PickRequest::Kind kind,
                           const PathList& paths);

// Once a frame: the answered picks run their commands, cancelled ones are dropped.
void poll(const TaskScope& scope, kit::Context& ctx);

}  // namespace pick

}  // namespace zorva::ui
