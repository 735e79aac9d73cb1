#pragma once
// The merge commands: "merge.hdr", "merge.panorama" and "merge.hdrPanorama" make one merge
// each (or a preview that only answers), "merge.hdrBatch" an HDR merge of every bracket set
// among the photos. They run on the UI thread and merge synchronously.

#include <string_view>
#include <vector>

#include "zorva/engine/cmd/spec.h"

namespace zorva::engine::cmd::merge {

std::vector<CommandSpec> specs();
// At least two photos in the library: "the library has fewer than 2 photos".
Enabled can_merge(const Session& s);
Outcome run(Session& s, std::string_view id, const nlohmann::json& params);
Outcome run_batch(Session& s, const nlohmann::json& params);

}  // namespace zorva::engine::cmd::merge
