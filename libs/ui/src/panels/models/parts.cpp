/*
 * Turns text, buttons and bars into kit calls, and reads engine JSON in ways that fall back to an
 * empty value when a field is missing or of the wrong type. The drawing helpers lay out a galley,
 * take space from the Ui and register what they drew under a role or name. The measuring helpers
 * repeat the button's padding, so a caller can reserve room before anything is drawn. The JSON
 * readers keep no state and check the type before each read.
 */
#include "panels/models/parts.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/models/model_scope.h"

#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::models {

ModelScope::ModelScope(ZorvaApp& app)
    : ModelScope(TaskScope(app), app.panel_state().faces, app.panel_state().denoise, app.panel_state().activity) {}

namespace {

// The toolkit button's inner margin at each side.
constexpr float BUTTON_PAD_X = 8, BUTTON_PAD_Y = 4;
constexpr float BAR_HEIGHT = 16;

}  // namespace

kit::Response text(kit::Ui& ui, std::string_view shown, kit::Color32 colour, Look look) {
    const kit::Galley g = kit::Galley::layout(
        shown, {.size = look.size,
                .family = look.semibold ? theme::SEMIBOLD_FAMILY : kit::PROPORTIONAL_FAMILY,
                .wrap_width = look.wrap ? std::max(ui.available_width(), 1.0f) : std::numeric_limits<float>::infinity()});
    // The area grows to min_height but the galley keeps its own height, so the next line can
    // centre it. A text 16 high with a min_height of 24 starts 4 below the top.
    const auto [rect, r] = ui.allocate_exact_size({g.size().x, std::max(g.size().y, look.min_height)}, kit::Sense::hover());
    ui.painter().galley({rect.min.x, rect.min.y + (rect.height() - g.size().y) / 2}, g, colour);
    ui.ctx().register_widget({r.id, kit::Role::Label, std::string(shown), std::nullopt, false, true, std::nullopt, rect});
    return r;
}

kit::Response button(kit::Ui& ui, std::string_view name, std::string_view shown) {
    kit::Response r;
    ui.push_id(name, [&](kit::Ui& in) { r = in.button(shown); });
    widgets::register_widget(ui.ctx(), std::string(name), r.rect);
    return r;
}

float button_height(std::string_view shown) { return kit::Galley::layout(shown).size().y + 2 * BUTTON_PAD_Y; }

float buttons_width(const kit::Ui& ui, const std::vector<std::string>& shown) {
    float width = 0;
    for (const auto& s : shown) width += kit::Galley::layout(s).size().x + 2 * BUTTON_PAD_X;
    // Gaps lie between buttons, so three buttons add two of them. The size check also keeps size()
    // - 1 from wrapping round to a huge number when the list is empty.
    if (shown.size() > 1) width += ui.spacing().x * static_cast<float>(shown.size() - 1);
    return width;
}

void bar(kit::Ui& ui, std::string_view name, double fraction, std::string_view shown, float width, float text_size) {
    widgets::progress_bar(ui, theme::tokens(ui.ctx()), {std::max(width, 1.0f), BAR_HEIGHT}, fraction, std::string(shown),
                          name, {.size = text_size});
}

nlohmann::json downloads(const ViewScope& scope, std::string_view feature) {
    auto answer = scope.session.execute(fmt::format("{}.models.downloads", feature), nlohmann::json::object());
    if (!answer || !answer->is_object()) return nlohmann::json::array();
    const auto it = answer->find("downloads");
    return it != answer->end() && it->is_array() ? *it : nlohmann::json::array();
}

const nlohmann::json* record_of(const nlohmann::json& records, const nlohmann::json& model) {
    if (!model.is_object() || !model.contains("id")) return nullptr;
    const nlohmann::json& id = model.at("id");
    // The pointer returned points into records, so it holds only while that array lives and stays
    // unchanged.
    for (const nlohmann::json& record : records)
        if (record.is_object() && record.contains("id") && record.at("id") == id) return &record;
    return nullptr;
}

std::uint64_t count_of(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return 0;
    const auto it = object.find(key);
    if (it == object.end()) return 0;
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    // A whole number can be stored as signed when the JSON was built in code rather than parsed.
    // It is checked to be above 0 before the cast, so -5 gives 0 and not a huge unsigned value.
    if (it->is_number_integer() && it->get<std::int64_t>() > 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
    return 0;
}

std::string text_of(const nlohmann::json& object, const char* key) {
    return is_text(object, key) ? object.at(key).get<std::string>() : std::string();
}

bool is_text(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return false;
    const auto it = object.find(key);
    return it != object.end() && it->is_string();
}

}  // namespace zorva::ui::panels::models
