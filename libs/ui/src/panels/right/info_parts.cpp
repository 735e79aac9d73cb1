// The Info tab's shared pieces: sized labels, the caption style and the commit of an edited
// field to the photos it was begun for.

#include "panels/right/info_parts.h"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::right::info_parts {
namespace {

constexpr float CAPTION_SIZE = 11.5f;
constexpr float CAPTION_DESCENT = 3;

}  // namespace

kit::Response sized_label(kit::Ui& ui, std::string_view text, float size, kit::Color32 colour, bool one_line) {
    // Size 0: the toolkit's current font.
    const kit::TextLayout font{.size = size, .family = size > 0 ? theme::PROPORTIONAL : std::string_view()};
    const float width = std::max(ui.available_width(), 0.0f);
    kit::Galley g = one_line ? widgets::one_line(text, font, width) : [&] {
        kit::TextLayout wrapped = font;
        if (ui.direction() == kit::Direction::TopDown) wrapped.wrap_width = width;
        return kit::Galley::layout(text, wrapped);
    }();
    auto [rect, response] = ui.allocate_exact_size(g.size(), kit::Sense::hover());
    ui.painter().galley(rect.min, g, colour);
    ui.ctx().register_widget(
        {response.id, kit::Role::Label, std::string(text), std::nullopt, false, ui.is_enabled(), std::nullopt, rect});
    if (one_line && kit::Galley::layout(text, font).size().x > width) ui.on_hover_text(response, text);
    return response;
}

void caption(kit::Ui& ui, std::string_view translated) {
    (void)sized_label(ui, translated, CAPTION_SIZE, theme::tokens(ui.ctx()).text_weak, false);
    // A galley is one font size per line; the descenders need room above the field's frame.
    ui.add_space(CAPTION_DESCENT);
}

void text_and_button(kit::Ui& ui, std::string_view text, float size, kit::Color32 colour, float height,
                     float button_side, const std::function<void(kit::Ui&)>& button) {
    const float width = std::max(ui.available_width(), 0.0f);
    const float gap = button ? button_side + 4 : 0;
    const kit::TextLayout font{.size = size, .family = size > 0 ? theme::PROPORTIONAL : std::string_view()};
    const kit::Galley g = widgets::one_line(text, font, std::max(width - gap, 0.0f));
    const kit::Rect row = ui.allocate_space({width, std::max({height, g.size().y, button ? button_side : 0.0f})});
    const kit::Rect text_rect = kit::Rect::from_min_size({row.min.x, row.center().y - g.size().y / 2}, g.size());
    ui.painter().galley(text_rect.min, g, colour);
    const kit::Response r = ui.interact(text_rect, ui.id().with(text).with("info-row"), kit::Sense::hover());
    ui.ctx().register_widget({r.id, kit::Role::Label, std::string(text), std::nullopt, false, true, std::nullopt, text_rect});
    if (kit::Galley::layout(text, font).size().x > width - gap) ui.on_hover_text(r, text);
    if (!button) return;
    const kit::Rect square{{row.max.x - button_side, row.center().y - button_side / 2},
                           {row.max.x, row.center().y + button_side / 2}};
    ui.child_at(square, kit::Direction::LeftToRight, button);
}

namespace {

std::vector<catalog::model::PhotoId> current_targets(const ViewScope& scope) {
    return scope.session.targets(nlohmann::json::object()).value_or(std::vector<catalog::model::PhotoId>{});
}

}  // namespace

std::optional<Pending> pending_of(const kit::Context& ctx, kit::Id id) {
    if (const auto* held = ctx.get_temp<Pending>(id)) return *held;
    return std::nullopt;
}

void keep_pending(const ViewScope& scope, kit::Context& ctx, kit::Id id, const std::optional<Pending>& held,
                  const std::string& text, std::string_view value, bool editing) {
    if (!editing) return ctx.remove_temp(id);
    Pending next = held ? *held : Pending{{}, std::string(value), current_targets(scope)};
    next.text = text;
    ctx.insert_temp(id, std::move(next));
}

std::optional<std::optional<std::string>> commit_meta(const ViewScope& scope, const std::optional<Pending>& held,
                                                      std::string_view key, const std::string& text,
                                                      std::string_view value) {
    const bool moved = held && held->targets != current_targets(scope);
    if (text == (moved ? std::string_view(held->began_with) : value)) return std::nullopt;
    nlohmann::json params{{std::string(key), text}};
    if (moved) {
        nlohmann::json ids = nlohmann::json::array();
        for (const auto id : held->targets) ids.push_back(id.value);
        params["ids"] = std::move(ids);
    }
    const auto result = scope.commands.run_typed("photo.setMeta", std::move(params));
    if (!result) return std::optional<std::string>(result.error().message);
    return std::optional<std::string>();
}

}  // namespace zorva::ui::panels::right::info_parts
