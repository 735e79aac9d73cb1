#pragma once
// The Titles section of the Slideshow settings: the intro and ending screens, each change sent
// as "slideshow.titles" {"intro" | "ending": {key: value}}; and the choice of what the slide
// preview shows (the photo, the intro or the ending), which an edit of a screen switches to
// that screen.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/app/view_scope.h"
#include "zorva/engine/slideshow/item.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui {
class ZorvaApp;
}
namespace zorva::engine::slide_title {
struct TitleScreen;
}

namespace zorva::ui::panels::slide_titles {

using Rgb = std::array<std::uint8_t, 3>;
using engine::slideshow::Title;

void sections(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens);
// One screen's controls, from its current record.
void screen(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, Title which,
            const ::zorva::slideshow::title::TitleScreen& current);
// Sends {screen: {key: value}} and makes the preview show that screen.
void set(const ViewScope& scope, kit::Context& ctx, Title which, std::string_view key, nlohmann::json value);
// A colour button registered as "button:" + `id`.
void colour(const ViewScope& scope, kit::Ui& ui, std::string_view id, Title which, std::string_view key, Rgb current);
// The title text, registered as "field:" + `id`; sent once per accepted edit.
void text(const ViewScope& scope, kit::Ui& ui, std::string_view id, Title which, std::string_view stored);
// A slider of `stored` times `factor` over `min`..`max` (stored units) with the unit `suffix`.
void slider(const ViewScope& scope, kit::Ui& ui, std::string_view id, std::string_view key, Title which, double stored,
            double factor, double min, double max, std::string_view suffix);

// What the preview shows: none for the photo.
std::optional<Title> preview_shows(const kit::Context& ctx);
void set_preview_shows(kit::Context& ctx, std::optional<Title> shows);
// The choice row "Photo", "Intro", "Ending".
void preview_choice(kit::Ui& ui);

}  // namespace zorva::ui::panels::slide_titles
