#pragma once
// Merge options read from a command's JSON parameters; the merge dialog reads its own with
// the id of the command it stands for.

#include <expected>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/error.h"
#include "zorva/engine/merge/job.h"

namespace zorva::engine::merge {

// "merge.hdr" gives an HDR merge, "merge.panorama" a panorama, any other id an HDR panorama.
// Every option is read whatever the kind; a bad "deghost" or "projection" is the
// invalid-parameters error of `command`.
std::expected<std::pair<MergeOptions, MergeFlags>, EngineError> parse(std::string_view command,
                                                                      const nlohmann::json& params);

}  // namespace zorva::engine::merge
