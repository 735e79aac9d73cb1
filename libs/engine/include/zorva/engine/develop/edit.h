#pragma once
// What develop edits need besides the session: the open slider drag, and the part of a
// settings change that is carried to the other selected photos.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/catalog/model/shared_settings.h"

namespace zorva::engine {

// A drag in progress: the photo's settings change in memory only until it ends.
struct Interaction {
    std::string label;                         // of the one step the drag becomes
    catalog::model::SharedSettings start;      // the settings when it began
    catalog::model::PhotoId photo;
    std::optional<std::string> start_edited;   // the photo's edit time when it began
};

// The part of `after` that differs from `before`, or none. Objects compare member by
// member (a member only `before` has gives nothing: a delta never removes); anything
// else that differs is taken whole. An integer never equals a floating-point number.
std::optional<nlohmann::json> json_delta(const nlohmann::json& before, const nlohmann::json& after);

}  // namespace zorva::engine
