// The focus-point scan's commands; the work is focus_scan's.

#include "zorva/engine/cmd/library/groups.h"
#include "zorva/engine/library/focus_scan.h"
#include "zorva/engine/session.h"

#include <nlohmann/json.hpp>

namespace zorva::engine::cmd {
namespace {

// Declares the two focus-point commands and passes their calls on unchanged to focus_scan, which
// holds the logic and the state. One command asks for a scan; the other is called repeatedly to
// take in its results.
constexpr std::string_view FOCUS_MENU_PATH[] = {"Photo"};
// The span owns nothing; the array it points to has static storage, so specs can hand it out at
// any time.
constexpr std::span<const std::string_view> FOCUS_MENU = FOCUS_MENU_PATH;

}  // namespace

namespace focus {

// The focus_scan qualifier is essential: this function has the same name, and an unqualified call
// would call itself without end.
Outcome read_points(Session& s, const nlohmann::json& params) { return focus_scan::read_points(s, params); }
Outcome pump(Session& s, const nlohmann::json& params) { return focus_scan::pump(s, params); }

// Only the reading command gets a menu path. The pump's is empty, as it is meant for the app's
// frame loop rather than for a person to choose.
std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, "photo.readFocusPoints", "Read Focus Points", FOCUS_MENU,
         "{ids?, wait?: false} \u2192 {queued, running, last?: {total, done, found, none, unavailable, "
         "bytesRead, seconds, cancelled}} \u2014 read the camera's focus point for photos imported before it was "
         "read (Sony \u03b11 and A7S III raws and JPEGs), from the few KB of each file that hold it, on a "
         "background job with a row in the activity stack. Without `ids`, every photo in the library not looked "
         "at yet; with `ids`, those photos, looked at again. Photos that have a point keep it. No undo step and "
         "no sidecar write. `wait: true` returns when all are read (scripts)",
         always, read_points, true, false, "ids wait"},
        {std::nullopt, "focus.pump", "Read Focus Points in the Background", {},
         "{pace?: pause | light | normal} \u2192 {active, running?: {done, total, found}, last?, lookedAt} "
         "\u2014 cheap to call every frame (the app does): takes in what the background focus-point reader has "
         "read and commits it in batches; reads nothing new while paused and rests between files when light. "
         "Starts the reader by itself once per library opening when photos are left to look at",
         always, pump, false, false, "pace"},
    };
}

}  // namespace focus

}  // namespace zorva::engine::cmd
