#pragma once
// The pieces the model dialogs, model rows and AI Denoise panels are drawn from: a text in a
// size and colour, a button registered under a name of its own, a bar with its text, and the
// engine's numbers read leniently.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::ui::panels::models {

struct Look {
    float size = 13;
    bool semibold = false;
    bool wrap = true;
    float min_height = 0;  // taller than its lines: they are centred in it
};

// `text` as given, laid out to the width left (one line when not wrapping).
kit::Response text(kit::Ui& ui, std::string_view text, kit::Color32 colour, Look look = {});

// The toolkit's button showing `shown` (already translated), registered as `name`; its id
// comes from the name, so buttons coming and going beside it keep their presses.
kit::Response button(kit::Ui& ui, std::string_view name, std::string_view shown);

// The height of `button` showing `shown`, for a text beside it to be centred on.
float button_height(std::string_view shown);
// The buttons' width as `button` draws them side by side.
float buttons_width(const kit::Ui& ui, const std::vector<std::string>& shown);

// A bar filled to `fraction` (0 … 1) with `text` over it, `width` wide, registered as `name`.
void bar(kit::Ui& ui, std::string_view name, double fraction, std::string_view text, float width, float text_size);

// The "downloads" of the feature's downloads list, asked of the engine itself; none when it
// could not answer (nothing is said about that).
nlohmann::json downloads(const ViewScope& scope, std::string_view feature);
// The first download record of `model`: the same id, JSON type and all.
const nlohmann::json* record_of(const nlohmann::json& records, const nlohmann::json& model);

// A member that is a whole number at or above 0; 0 for anything else.
std::uint64_t count_of(const nlohmann::json& object, const char* key);
// A member that is text; empty for anything else.
std::string text_of(const nlohmann::json& object, const char* key);
bool is_text(const nlohmann::json& object, const char* key);

}  // namespace zorva::ui::panels::models
