/*
 * Builds the command table of the library group by laying the commands that have handlers over the
 * list from later::library(), matched by id. The handlers for next, previous, down and up are
 * thin: each turns its command into a signed distance and hands it to step(), which does the
 * moving. The other entries name handlers declared in library.h directly, so this code holds no
 * state of its own.
 */
#include "library.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "later.h"
#include "zorva/engine/cmd/groups.h"

namespace zorva::engine::cmd::library {
namespace {

constexpr std::string_view VIEW[] = {"View"};
constexpr std::string_view VIEW_SORT[] = {"View", "Sort"};
constexpr std::string_view EDIT[] = {"Edit"};

Outcome next(Session& s, const nlohmann::json&) { return step(s, 1); }
Outcome previous(Session& s, const nlohmann::json&) { return step(s, -1); }
Outcome down(Session& s, const nlohmann::json& params) { return step(s, rows_of(params)); }
// Same distance as `down` with the sign turned: {rows: 4} gives step(s, -4). rows_of caps its
// result at 2^20, so the negation cannot overflow.
Outcome up(Session& s, const nlohmann::json& params) { return step(s, -rows_of(params)); }

// Fills in what the commands here share: `always` and the two closing flags. A command that needs
// other values there has to build its CommandSpec itself.
CommandSpec entry(std::optional<std::string_view> shortcut, std::string_view id, std::string_view label,
                  std::span<const std::string_view> menu, std::string_view params, RunHandler run) {
    return {shortcut, id, label, menu, params, always, run, true, false};
}

}  // namespace

std::vector<CommandSpec> specs() {
    const CommandSpec built[] = {
        entry(std::nullopt, FILTER, "Filter", {},
              "partial Filter: {text?, rating?, ratingOp?: atLeast|exactly|atMost, flag?: pick|reject|none|null, "
              "label?, kind?, merged?: hdr|panorama|hdrPanorama|any, edited?, date?, libraryFolder?: a path from "
              "library.folders, keyword?, person?, camera?}",
              filter),
        entry(std::nullopt, "library.clearFilter", "Clear Filters", VIEW, "{}", clear_filter),
        entry(std::nullopt, SORT, "Sort", VIEW_SORT,
              "{key?: captureDate|importDate|editDate|fileName|rating|fileSize|random, ascending?: bool, group?: "
              "auto|none|day|month|year, seed?: u64 (the shuffle `random` gives)}",
              sort),
        entry(std::nullopt, SELECT, "Select Photos", {},
              "{ids: [id], active?: id, mode?: replace|add|toggle|range} \u2014 every id must be a photo of the "
              "library",
              select),
        entry("Cmd+A", "library.selectAll", "Select All", EDIT, "{}", select_all),
        entry("Right", "library.next", "Next Photo", {}, "{}", next),
        entry("Left", "library.previous", "Previous Photo", {}, "{}", previous),
        entry("Down", "library.down", "Photo Below", {},
              "{rows?: n (photos to move forward; default 1, the grid passes the distance to the cell below)}", down),
        entry("Up", "library.up", "Photo Above", {},
              "{rows?: n (photos to move back; default 1, the grid passes the distance to the cell above)}", up),
    };
    std::vector<CommandSpec> out = later::library();
    // A match is overwritten in place, so the order and length of the list stay those of
    // later::library(). An id that list does not hold adds nothing.
    for (const CommandSpec& spec : built) {
        const auto at = std::find_if(out.begin(), out.end(), [&](const CommandSpec& e) { return e.id == spec.id; });
        if (at != out.end()) *at = spec;
    }
    return out;
}

}  // namespace zorva::engine::cmd::library
