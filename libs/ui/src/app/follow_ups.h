#pragma once
// What the UI does after an engine command it follows up ran: the rows of
// `commands::ENGINE_PARTS` name these.

#include <nlohmann/json_fwd.hpp>

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::follow_up {

// The crop tool remembers the aspect the active photo's crop now has ("original" when asked
// for).
void crop_aspect(ZorvaApp& app, const nlohmann::json& sent, const nlohmann::json& answer);
void crop_rotate_aspect(ZorvaApp& app, const nlohmann::json& sent, const nlohmann::json& answer);
// The adjustment shows: the mask overlay goes off.
void mask_adjust(ZorvaApp& app, const nlohmann::json& sent, const nlohmann::json& answer);
// Confirmation toasts.
void clear_previews(ZorvaApp& app, const nlohmann::json& sent, const nlohmann::json& answer);
// Saving sidecars by hand says it is done, or which failed and why.
void save_metadata(ZorvaApp& app, const nlohmann::json& sent, const nlohmann::json& answer);
void compact(ZorvaApp& app, const nlohmann::json& sent, const nlohmann::json& answer);
void auto_sync(ZorvaApp& app, const nlohmann::json& sent, const nlohmann::json& answer);
// The label's toast in its colour, or "Color label cleared".
void photo_label(ZorvaApp& app, const nlohmann::json& sent, const nlohmann::json& answer);
// The people views follow the new name.
void rename_person(ZorvaApp& app, const nlohmann::json& sent, const nlohmann::json& answer);
// The detection's summary becomes the status.
void detect_faces(ZorvaApp& app, const nlohmann::json& sent, const nlohmann::json& answer);
// What was converted, and why the rest was not.
void convert_to_dng(ZorvaApp& app, const nlohmann::json& sent, const nlohmann::json& answer);
// The search text goes with the filters.
void clear_filter(ZorvaApp& app, const nlohmann::json& sent, const nlohmann::json& answer);

}  // namespace zorva::ui::follow_up
