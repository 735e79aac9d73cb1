// The card at the top of the Info tab: camera, lens, pixel and file size with the format
// badge, the exposure grid and the camera's focus mode. It only shows.

#include <array>
#include <cctype>
#include <optional>

#include "panels/right/info_parts.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/right/info.h"
#include "zorva/ui/panels/right/info_texts.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::right {
namespace {

// translated
constexpr std::array<std::string_view, 5> CARD_TEXTS{"Focal length", "Shutter speed", "Aperture", "ISO", "Focus"};
// Stands in the exposure grid for a value the photo lacks.
constexpr std::string_view NO_VALUE = "\u2014";
constexpr float CARD_TEXT = 12;

// Works byte by byte. The cast to unsigned char is needed because toupper is undefined for
// negative values, which a plain char can hold.
std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The size line, and the format badge at the row's right, centred on it.
void size_row(kit::Ui& ui, const theme::Tokens& tokens, const catalog::model::Photo& photo) {
    // The badge is laid out first because its width decides how much room the size line gets.
    const std::string badge_text = upper(photo.format);
    const kit::Galley badge = kit::Galley::layout(badge_text, {.size = 10.5f, .family = theme::PROPORTIONAL});
    const kit::Vec2 badge_size = badge.size() + kit::Vec2{10, 2};
    // Clamped, as is the text width below, so that a very narrow panel gives zero and not a
    // negative width. With 250 available and a badge 40 wide, the line gets 204.
    const float width = std::max(ui.available_width(), 0.0f);
    const std::string line = info_text::size_line(photo.width, photo.height, photo.file_size);
    const kit::Galley text = widgets::one_line(line, {.size = CARD_TEXT, .family = theme::PROPORTIONAL},
                                               std::max(width - badge_size.x - 6, 0.0f));
    // As tall as the taller of the two, which lets both be centred on the same row.
    const kit::Rect row = ui.allocate_space({width, std::max(text.size().y, badge_size.y)});
    const kit::Rect text_rect = kit::Rect::from_min_size({row.min.x, row.center().y - text.size().y / 2}, text.size());
    ui.painter().galley(text_rect.min, text, tokens.text);
    const kit::Rect box = kit::Rect::from_min_size({row.max.x - badge_size.x, row.center().y - badge_size.y / 2}, badge_size);
    ui.painter().rect_filled(box, 3, tokens.panel);
    // Half of the 10 by 2 added to the badge's size above, so the text sits in the middle of its
    // box; change the two together.
    ui.painter().galley(box.min + kit::Vec2{5, 1}, badge, tokens.text);
    kit::Context& ctx = ui.ctx();
    // Registered with the full line, whatever was done to fit it into the row, but with the
    // rectangle of the text as drawn.
    ctx.register_widget({ui.id().with("info-size"), kit::Role::Label, line, std::nullopt, false, true, std::nullopt, text_rect});
    ctx.register_widget({ui.id().with("info-format"), kit::Role::Label, badge_text, std::nullopt, false, true, std::nullopt, box});
}

// Row n pairs CARD_TEXTS[n] with values[n], so the first four texts and the array built in
// camera_card must keep the same order. The fifth text belongs to focus_row.
void exposure_grid(kit::Ui& ui, const theme::Tokens& tokens, const std::array<std::optional<std::string>, 4>& values) {
    // The grid needs its own spacing; the caller's is put back at the end so that later rows are
    // not affected.
    const kit::Vec2 spacing = ui.spacing();
    ui.set_spacing({24, 3});
    ui.grid("info-capture", 2, false, {}, [&](kit::Grid& grid) {
        for (std::size_t row = 0; row < values.size(); ++row) {
            grid.cell([&](kit::Ui& c) { info_parts::sized_label(c, i18n::tr(CARD_TEXTS[row]), CARD_TEXT, tokens.text, false); });
            grid.cell([&](kit::Ui& c) {
                info_parts::sized_label(c, values[row] ? std::string_view(*values[row]) : NO_VALUE, CARD_TEXT, tokens.text,
                                        false);
            });
            grid.end_row();
        }
    });
    ui.set_spacing(spacing);
}

void focus_row(kit::Ui& ui, const theme::Tokens& tokens, const meta::focus::FocusPoint& focus) {
    ui.add_space(3);
    const kit::Pos2 start = ui.cursor();
    // Starts as an empty rectangle at the cursor and is set inside the row to the union of both
    // labels, so the widget can be registered only after the row is laid out.
    kit::Rect used{start, start};
    ui.horizontal([&](kit::Ui& row) {
        row.set_spacing({0, 0});
        const kit::Response a = info_parts::sized_label(row, i18n::tr(CARD_TEXTS[4]), CARD_TEXT, tokens.text, false);
        row.add_space(12);
        const kit::Response b = info_parts::sized_label(row, info_text::focus_words(focus), CARD_TEXT, tokens.text_strong, false);
        used = a.rect.union_with(b.rect);
    });
    widgets::register_widget(ui.ctx(), "info:focus", used);
}

}  // namespace

// Rows for missing data are left out one by one; only the size row is there for every photo.
void camera_card(kit::Ui& ui, const theme::Tokens& tokens, const catalog::model::Photo& photo) {
    const catalog::model::Meta& meta = photo.meta;
    const kit::FrameStyle style{.inner_margin = 0, .margin = kit::Margin{12, 12, 10, 10}, .rounding = 6,
                                .fill = tokens.panel_dark, .stroke = {0, {}}};
    (void)ui.frame(style, [&](kit::Ui& card) {
        // The card spans the tab whatever its lines' widths.
        (void)card.allocate_space({card.available_width(), 0});
        if (!meta.camera.empty()) info_parts::sized_label(card, meta.camera, CARD_TEXT, tokens.text, false);
        if (!meta.lens.empty()) info_parts::sized_label(card, meta.lens, CARD_TEXT, tokens.text, true);
        size_row(card, tokens, photo);
        // Focal length, shutter, aperture and ISO, in the order of CARD_TEXTS. An empty shutter
        // string counts as missing.
        const std::array<std::optional<std::string>, 4> values{
            meta.focal_mm ? std::optional(info_text::focal_length(*meta.focal_mm)) : std::nullopt,
            meta.shutter.empty() ? std::nullopt : std::optional(info_text::shutter(meta.shutter)),
            meta.aperture ? std::optional(info_text::aperture(*meta.aperture)) : std::nullopt,
            meta.iso ? std::optional(std::to_string(*meta.iso)) : std::nullopt,
        };
        // One known value is enough to show the whole grid: a photo with only ISO 400 gets three
        // dashes and 400. With none, the grid and the gap above it are both left out.
        if (values[0] || values[1] || values[2] || values[3]) {
            card.add_space(6);
            exposure_grid(card, tokens, values);
        }
        if (meta.focus) focus_row(card, tokens, *meta.focus);
    });
}

}  // namespace zorva::ui::panels::right
