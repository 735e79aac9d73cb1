// The compact preset picker of the import dialog and the settings window: headings per run of
// one group, one selectable row per preset, only the rows in view drawn.

#include <fmt/format.h>
#include <imgui.h>

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/presets/presets.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::presets {
namespace {

// Rows of one generation of the presets, shared so that a picker can go on reading them while the
// entry is replaced.
struct PickCache {
    std::uint64_t generation = 0;
    std::shared_ptr<const std::vector<PickRow>> rows;
};

}  // namespace

// Unlike grouped(), this keeps the list's order and doesn't sort, so a group split into two runs
// gets two headings. Groups A, A, B give five rows: heading, 0, 1, heading, 2.
std::vector<PickRow> pick_rows(std::span<const Preset> presets) {
    std::vector<PickRow> out;
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const Preset& p = presets[i];
        // The first preset of a run decides whether its heading is translated.
        if (i == 0 || presets[i - 1].group != p.group)
            out.push_back({std::string(p.builtin ? i18n::tr(p.group) : std::string_view(p.group)), 0});
        // An empty heading marks a preset's row; the 0 stored with a heading is not read.
        out.push_back({std::nullopt, i});
    }
    return out;
}

std::shared_ptr<const std::vector<PickRow>> cached_pick_rows(kit::Context& ctx, std::span<const Preset> presets,
                                                             std::uint64_t generation) {
    // One entry serves every picker, as neither the salt nor the list is part of the id. Callers
    // must therefore pass the same presets for the same generation.
    const kit::Id id = kit::Id::of("preset-picker-rows");
    if (const PickCache* c = ctx.get_temp<PickCache>(id); c && c->generation == generation) return c->rows;
    auto rows = std::make_shared<const std::vector<PickRow>>(pick_rows(presets));
    ctx.insert_temp(id, PickCache{generation, rows});
    return rows;
}

// Returns an id only in the frame of the click and otherwise nothing. It doesn't change the choice
// itself: the caller has to store it and pass it back as `current`.
std::optional<std::string> picker_rows(kit::Ui& ui, std::string_view salt, std::span<const Preset> presets,
                                       std::uint64_t generation, const std::optional<std::string>& current) {
    const auto rows = cached_pick_rows(ui.ctx(), presets, generation);
    std::optional<std::string> picked;
    const theme::Tokens t = theme::tokens(ui.ctx());
    const float row_h = ImGui::GetFrameHeight();  // the toolkit's interactive height
    // The distance from one row's top to the next, heading or preset alike, which rows_near_view
    // needs to be constant.
    const float step = row_h + ImGui::GetStyle().ItemSpacing.y;
    ui.scroll_area(fmt::format("preset-picker/{}", salt), 300, [&](kit::Ui& inner) {
        inner.set_spacing({inner.spacing().x, ImGui::GetStyle().ItemSpacing.y});
        const kit::Rect clip = inner.painter().clip_rect();
        const float top = inner.cursor().y;
        const auto [first, last] = rows_near_view(clip.min.y, clip.max.y, top, step, rows->size());
        // One spacing less, because the layout adds it after the blank. With rows of 20, spacing 4
        // and first = 3, the blank is 72 - 4 = 68 and row 3 starts at 72.
        if (first > 0) inner.allocate_space({inner.available_width(), step * static_cast<float>(first) - inner.spacing().y});
        for (std::size_t r = first; r < last; ++r) {
            const PickRow& row = (*rows)[r];
            if (row.heading) {
                const kit::Rect at = inner.allocate_space({inner.available_width(), row_h});
                const kit::Galley g = widgets::one_line(*row.heading, {.size = 10.5f}, at.width());
                inner.painter().galley({at.min.x, at.center().y - g.size().y / 2}, g, t.text_weak);
                continue;
            }
            // The rows may come from the cache while `presets` is this call's span, so the index
            // is checked before use.
            if (row.index >= presets.size()) continue;
            const Preset& p = presets[row.index];
            // A selectable of exactly the row's height, so that every row takes the same band;
            // keyed by its preset, as only the rows in view are drawn and a preset may come above.
            const std::string widget = fmt::format("presetPick:{}:{}", salt, p.id);
            const kit::Rect at = inner.allocate_space({inner.available_width(), row_h});
            const kit::Response resp = inner.interact(at, widgets::named_id(inner, widget), kit::Sense::click_only());
            // With no current choice the comparison is false for every row.
            const bool selected = current == p.id;
            if (selected || resp.hovered())
                inner.painter().rect_filled(at, ImGui::GetStyle().FrameRounding,
                                            kit::style_color(selected ? ImGuiCol_Header : ImGuiCol_HeaderHovered));
            const std::string_view name = display_name(p);
            // Leaves 4 free at each side of the name.
            const kit::Galley g = widgets::one_line(name, {}, at.width() - 8);
            inner.painter().galley({at.min.x + 4, at.center().y - g.size().y / 2}, g, t.text);
            widgets::announce_selected(inner.ctx(), resp, name, selected);
            widgets::register_widget(inner.ctx(), widget, at);
            if (resp.clicked()) picked = p.id;
        }
        if (last < rows->size())
            inner.allocate_space({inner.available_width(), step * static_cast<float>(rows->size() - last) - inner.spacing().y});
    });
    return picked;
}

}  // namespace zorva::ui::panels::presets
