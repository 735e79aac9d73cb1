#pragma once
// The develop commands: every change to a photo's develop settings made by name (sliders,
// console dials, control requests), with its resets, the settings measured from the pixels,
// white balance, profiles, point curves, crop, upright and HDR, versions, history moves and slider
// drags. One photo's change ends in DevelopEdits::set_develop; several photos' changes in one
// batch committed as one undo step.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/catalog/model/meta.h"
#include "zorva/develop/document.h"
#include "zorva/develop/presets.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/error.h"

namespace zorva::engine::cmd::develop {

using catalog::model::PhotoId;
using zorva::develop::settings::DevelopSettings;

// The 52 rows of the group, in table order.
std::vector<CommandSpec> specs();

// A candidate photo (the selection, else the active photo) on an older rendering process.
Enabled has_outdated_process(const Session& session);
// The active photo's current history step exists and is not the first.
Enabled has_history_before(const Session& session);
// The active photo's current history step exists and a later one too.
Enabled has_history_after(const Session& session);

// The photos "ids" (else "id") names, each one the catalog holds, in the given order.
std::expected<std::vector<PhotoId>, EngineError> named_photos(const Session& session, std::string_view command,
                                                              const nlohmann::json& params);

// An array of numbers as floats; none for anything else or an array holding a non-number.
std::optional<std::vector<double>> numbers(const nlohmann::json* value);

// The single-photo path: a changed copy of the active photo's settings stored under the
// label; "no active photo" under the command's id when there is none.
using Change = std::function<void(DevelopSettings&)>;
Outcome edit(Session& session, std::string_view command, std::string_view label, Change change);

// The stored aspect pair of w : h in hundredths, for "crop.aspect": both positive and finite
// with a ratio from 1:20 to 20:1, each hundredfold value from 1 to 4294967295.
std::expected<zorva::develop::settings::AspectRatio, EngineError> aspect_tuple(double w, double h);

// "groups" as settings groups (order and repeats kept); none when absent or null; anything
// else, or a name that is no group, is "invalid `groups`: {reader's text}".
std::expected<std::optional<std::vector<zorva::develop::presets::SettingsGroup>>, EngineError> groups_param(
    const nlohmann::json& params, std::string_view command);

// The user preset "id" names, to change in place (the preset generation renewed first):
// "missing id", "built-in presets can't be changed" or "unknown preset `{}`".
std::expected<zorva::develop::presets::Preset*, EngineError> user_preset(Session& session,
                                                                         const nlohmann::json& params,
                                                                         std::string_view command);

// A photo's total exposure in stops, log2(seconds × ISO ÷ f-number²), when its shutter,
// aperture and ISO give a finite one.
std::optional<double> total_exposure(const catalog::model::Meta& meta);

// Loads a history step into the photo and moves the cursor there, as one undo step.
Outcome go_to_history_step(Session& session, std::string_view command, PhotoId photo, std::uint64_t index);

}  // namespace zorva::engine::cmd::develop
