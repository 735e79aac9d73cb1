#pragma once
// The run handlers of the mask group, by file.

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/cmd/develop/masks.h"

namespace zorva::engine::cmd::masks {

// create.cpp: new masks and components, shapes replaced.
Outcome add(Session& session, const nlohmann::json& params);
Outcome add_component(Session& session, const nlohmann::json& params);
Outcome update(Session& session, const nlohmann::json& params);

// sample_color.cpp.
Outcome sample_color(Session& session, const nlohmann::json& params);

// ai_edits.cpp: another click on an Object selection, a finer pass over an AI selection.
Outcome object_point(Session& session, const nlohmann::json& params);
Outcome refine_detail(Session& session, const nlohmann::json& params);

// segment_model.cpp: the photo's encoding ahead of the first click, the model's state and download.
Outcome segment_prepare(Session& session, const nlohmann::json& params);
Outcome model_status(Session& session, const nlohmann::json& params);
Outcome model_download(Session& session, const nlohmann::json& params);
Outcome model_cancel(Session& session, const nlohmann::json& params);

// list.cpp: one mask's properties, the selection and deleting.
Outcome refine(Session& session, const nlohmann::json& params);
Outcome adjust(Session& session, const nlohmann::json& params);
Outcome select(Session& session, const nlohmann::json& params);
Outcome remove(Session& session, const nlohmann::json& params);
Outcome remove_all(Session& session, const nlohmann::json& params);
Outcome rename(Session& session, const nlohmann::json& params);
Outcome invert(Session& session, const nlohmann::json& params);
Outcome visible(Session& session, const nlohmann::json& params);

// order.cpp: copies, components and the order of the list.
Outcome duplicate(Session& session, const nlohmann::json& params);
Outcome component(Session& session, const nlohmann::json& params);
Outcome move(Session& session, const nlohmann::json& params);

// brush.cpp.
Outcome brush_stroke(Session& session, const nlohmann::json& params);

// spots.cpp.
Outcome spot_add(Session& session, const nlohmann::json& params);
Outcome spot_select(Session& session, const nlohmann::json& params);
Outcome spot_update(Session& session, const nlohmann::json& params);
Outcome spot_refresh_source(Session& session, const nlohmann::json& params);
Outcome spot_delete(Session& session, const nlohmann::json& params);

// finds.cpp.
Outcome find_dust(Session& session, const nlohmann::json& params);
Outcome find_blemishes(Session& session, const nlohmann::json& params);

// red_eye.cpp.
Outcome redeye_add(Session& session, const nlohmann::json& params);
Outcome redeye_catchlight(Session& session, const nlohmann::json& params);
Outcome redeye_delete(Session& session, const nlohmann::json& params);

}  // namespace zorva::engine::cmd::masks
