// The filter bar's drawing: rows of controls laid out left to right, each centred in its row,
// and the commands their clicks send. A group that finds no room on its row starts the next.

#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/engine/session.h"
#include "zorva/json/codec.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/panels/label_swatch.h"
#include "zorva/ui/texts/labels.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/bars/filterbar.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::filterbar {

// Keeps hold of the panel caches beside what ViewScope offers; value_pickers gets its lists of
// cameras, lenses and keywords through them.
BarScope::BarScope(ZorvaApp& app) : ViewScope(app), caches(app.panel_state().caches) {}

namespace {

using catalog::model::ColorLabel;
using i18n::tr;
using kit::Rect;
using nlohmann::json;

constexpr float NO_LIMIT = std::numeric_limits<float>::infinity();

// The flag buttons' hover texts, and the group captions.
// translated
constexpr std::string_view FLAG_TIPS[] = {"Picked", "Rejected", "Unflagged"};
// translated
constexpr std::string_view CAPTIONS[] = {"Rating", "Flag", "Label", "Camera", "Lens", "Keyword"};

// The prompt's texts, translated by the dialog host.
// translated
constexpr std::string_view PROMPT[] = {"Save Filter Preset", "Preset name"};

const kit::TextLayout& font() {
    static const kit::TextLayout f{.size = 12.5f, .family = kit::PROPORTIONAL_FAMILY};
    return f;
}

// The keys whose values come from the user's catalog and not from the UI. The picker must show
// such values untranslated, or a keyword that happens to match a UI word would change with the
// language.
bool user_value_key(std::string_view key) { return key == "camera" || key == "lens" || key == "keyword"; }

// A widget that lays itself out, `height` tall, centred in the row; the row's cursor stays on
// its top edge.
void centred(kit::Ui& row, float height, const std::function<void(kit::Ui&)>& add) {
    // The child reaches from the cursor to the row's right edge, so the widget can take the width
    // it wants. Only the height is fixed, and the space above the widget is half of what the
    // widget leaves free: none when it is taller than the row.
    const Rect rest{row.cursor(), {row.max_rect().max.x, row.cursor().y + ROW}};
    row.child_at(rest, kit::Direction::TopDown, [&](kit::Ui& c) {
        c.add_space(std::max((ROW - height) / 2, 0.0f));
        add(c);
    });
}

// A cell of `size` centred in a slot of the row's height.
Rect cell(kit::Ui& row, kit::Vec2 size) {
    // The slot takes the full row height while the returned rect has just the asked size, so cells
    // of different heights share one centre line.
    const Rect slot = row.allocate_space({size.x, ROW});
    return Rect::from_center_size(slot.center(), size);
}

// The toolkit's button in the bar's font, enabled or not; its response.
kit::Response bar_button(kit::Ui& row, std::string_view widget, std::string_view label, bool enabled) {
    ImFont* f = kit::font_for(kit::PROPORTIONAL_FAMILY, 12.5f);
    // The height has to be known before the button is drawn, because centred places it by that
    // number. It is measured with the same font that is pushed for the drawing.
    const float h = kit::Galley::layout(label, {.font = f}).size().y + 8;
    kit::Response r;
    // The push and the pop must stay paired around the drawing, or the font would carry over to
    // later widgets.
    ImGui::PushFont(f);
    centred(row, h, [&](kit::Ui& c) {
        c.set_enabled(enabled);
        r = c.button(label);
    });
    ImGui::PopFont();
    widgets::register_widget(row.ctx(), std::string(widget), r.rect);
    return r;
}

// The state of one drawing of the bar. It refers to the scope and the filter instead of owning
// them, so both must outlive it, as they do in draw_bar. Stars, flags and labels do not run
// commands; they leave their partial filter in send, where a later click in the same frame would
// replace an earlier one. The buttons and pickers run theirs directly.
struct Bar {
    const BarScope& view;
    const catalog::query::Filter& filter;
    theme::Tokens t;
    std::optional<json> send;  // the one partial filter a click asked for

    // Stars up to the filter's rating are filled, whatever the operator is: rating 3 fills stars 1
    // to 3 also for "at most". The whole 17 by 26 cell takes the click, not just the 14 wide icon.
    void stars(kit::Ui& row) {
        for (std::uint8_t n = 1; n <= 5; ++n) {
            const Rect r = cell(row, {17, 26});
            const kit::Response resp = row.interact(r, kit::Id::of("filter-star").with(std::uint64_t{n}),
                                                    kit::Sense::click_only());
            widgets::announce(row.ctx(), resp, fmt::format("{} \u2605", n));
            widgets::register_widget(row.ctx(), fmt::format("filter:star{}", n), r);
            const bool on = n <= filter.rating;
            icons::paint_with(row.painter(), Rect::from_center_size(r.center(), {14, 14}),
                              on ? icons::Icon::StarFilled : icons::Icon::Star,
                              on ? t.star : resp.hovered() ? t.text_dim : t.icon);
            // The number is passed with the current filter because a click on the star that is
            // already the rating takes the rating back to 0.
            if (resp.clicked()) send = star_params(n, filter);
        }
    }

    // Three buttons of which at most one is selected. The value of each serves as its id, as part
    // of its widget name and as what is sent, while the tip is display text and is translated.
    void flags(kit::Ui& row) {
        struct Flag {
            std::string_view value;
            icons::Icon icon;
            std::string_view tip;
            kit::Color32 on;
        };
        const Flag all[] = {{"pick", icons::Icon::Flag, FLAG_TIPS[0], t.text_strong},
                            {"reject", icons::Icon::FlagRejected, FLAG_TIPS[1], t.danger},
                            {"none", icons::Icon::Ring, FLAG_TIPS[2], t.text}};
        for (const Flag& f : all) {
            const Rect r = cell(row, {26, 26});
            const kit::Response resp =
                row.interact(r, kit::Id::of("filter-flag").with(f.value), kit::Sense::click_only());
            // Asks what a click would send instead of comparing flags again: null means the click
            // would clear this flag, so it is the one in force. With "pick" set, the pick button
            // gets null and is selected, and the reject button gets "reject" and is not.
            const bool selected = flag_params(f.value, filter).at("flag").is_null();
            const std::string_view tip = tr(f.tip);
            widgets::announce_selected(row.ctx(), resp, tip, selected);
            widgets::register_widget(row.ctx(), fmt::format("filter:{}", f.value), r);
            // The back goes first, as the icon is painted over it.
            toggle_back(row.painter(), t, r, 5, selected, resp.hovered());
            icons::paint_with(row.painter(), r.shrink(5), f.icon,
                              selected ? f.on : resp.hovered() ? t.text_dim : t.icon);
            row.on_hover_text(resp, tip);
            if (resp.clicked()) send = flag_params(f.value, filter);
        }
    }

    void labels(kit::Ui& row) {
        // Taken once before the loop, so a single label and a list of labels light up the same
        // way. Several swatches can be selected at a time.
        const std::vector<ColorLabel> set = working_labels(filter);
        for (const ColorLabel label : ALL_LABELS) {
            const Rect r = cell(row, {26, 26});
            // The codec's name goes into the id and the widget name; the tooltip uses the name the
            // catalog gives the label, which may differ.
            const std::string word(zorva::json::Codec<ColorLabel>::name_of(label));
            const kit::Response resp = row.interact(r, kit::Id::of("filter-label").with(word), kit::Sense::click_only());
            const bool selected = std::ranges::find(set, label) != set.end();
            const std::string tip = label_tooltip(i18n::color_label(view.session.library.catalog, label));
            widgets::announce_selected(row.ctx(), resp, tip, selected);
            widgets::register_widget(row.ctx(), "filter:label-" + word, r);
            toggle_back(row.painter(), t, r, 5, selected, resp.hovered());
            row.painter().circle_filled(r.center(), 5.5f, label_swatch(label));
            row.on_hover_text(resp, tip);
            if (resp.clicked()) send = label_params(label, filter);
        }
    }

    void value_pickers(kit::Ui& row) {
        // The shared pointer has to be held until the loop ends: the terms below refer to the
        // lists inside it and do not copy them.
        const std::shared_ptr<const FilterValues> values = view.caches.filter_values(view.session.library.catalog);
        struct Term {
            std::string_view key, caption;
            const std::optional<std::string>& current;
            const std::vector<std::string>& values;
        };
        const Term terms[] = {{"camera", CAPTIONS[3], filter.camera, values->cameras},
                              {"lens", CAPTIONS[4], filter.lens, values->lenses},
                              {"keyword", CAPTIONS[5], filter.keyword, values->keywords}};
        for (const Term& term : terms) {
            const std::vector<Option> options = value_options(term.key, term.caption, term.current, term.values);
            // A chosen value is shortened for the button only; the options keep it in full. With
            // no value chosen the caption stands in, which the picker then translates.
            const std::string label = term.current ? cut_label(*term.current) : std::string(term.caption);
            picker(view, row, term.key, label, term.current.has_value(), options);
        }
    }

    void buttons(kit::Ui& row) {
        // Compared with a default filter, so any differing field counts. It enables saving and
        // clearing, which have nothing to work on otherwise.
        const bool filtered = !(filter == catalog::query::Filter{});
        if (bar_button(row, "button:filterSave", tr("Save as Smart Album…"), filtered).clicked())
            view.commands.run_for_user("dialog.newSmartAlbum", json::object());
        if (bar_button(row, "button:filterClear", tr("Clear"), filtered).clicked()) {
            // The search field is emptied with the filter, as it keeps a text of its own.
            view.state.search.clear();
            view.commands.run_for_user("library.clearFilter", json::object());
        }
        presets(row, filtered);
    }

    // The dropdown's response is needed after centred returns: its rect anchors the popup and its
    // id gives the popup's id. A click toggles the popup, so a second click on the button closes
    // it.
    void presets(kit::Ui& row, bool filtered) {
        const std::string_view label = tr("Presets");
        kit::Response r;
        centred(row, std::max(kit::Galley::layout(label, font()).size().y, 20.0f), [&](kit::Ui& c) {
            r = widgets::dropdown_within(c, "filterPresets", label, font(), t.text, NO_LIMIT);
        });
        widgets::register_widget(row.ctx(), "button:filterPresets", r.rect);
        const kit::Id popup = r.id.with("menu");
        if (r.clicked()) kit::Ui::toggle_popup(row.ctx(), popup);
        row.popup_below(popup, r, [&](kit::Ui& menu) {
            // Counts the entries drawn, so that an empty menu can say that there are no presets.
            std::size_t shown = 0;
            for (const auto& preset : view.session.library.prefs.filter_presets) {
                const std::string& name = preset.name;
                ++shown;
                const kit::Response b = menu.button(name);
                if (b.clicked()) {
                    view.commands.run_for_user("filter.applyPreset", {{"name", name}});
                    ImGui::CloseCurrentPopup();
                }
                // Deleting sits in a context menu on the entry, apart from the plain click that
                // applies the preset.
                menu.context_menu(b, [&](kit::Ui& m) {
                    if (m.button(tr("Delete Preset")).clicked()) {
                        view.commands.run_for_user("filter.deletePreset", {{"name", name}});
                        ImGui::CloseCurrentPopup();
                    }
                });
            }
            if (shown == 0) menu.label(tr("No filter presets yet"), t.text_weak);
            widgets::menu_separator(menu);
            menu.scope([&](kit::Ui& s) {
                // Without a filter in force the entry is disabled. The scope limits this to the
                // one button.
                s.set_enabled(filtered);
                if (s.button(tr("Save Current Filter as Preset…")).clicked()) {
                    dialogs::prompt(view.state, std::string(PROMPT[0]), std::string(PROMPT[1]), "", "filter.savePreset",
                                    json::object(), "name");
                    ImGui::CloseCurrentPopup();
                }
            });
        });
    }
};

}  // namespace

// Paints the back of a toggle: selected wins over hovered, and with neither nothing is painted.
// The outline is drawn half a unit inside the rect, so that its width of 1 does not spill over the
// edge.
void toggle_back(kit::Painter& p, const theme::Tokens& t, Rect r, float rounding, bool selected, bool hovered) {
    if (selected) {
        p.rect_filled(r, rounding, t.selected);
        p.rect_stroke(r.shrink(0.5f), rounding, {1, t.accent});
    } else if (hovered) {
        p.rect_filled(r, rounding, t.control_hover);
    }
}

// Takes the English text and translates it here, so callers must not translate it first. The slot
// is as wide as the translated text, which makes a group's width depend on the language.
void caption(kit::Ui& row, std::string_view text) {
    const kit::Galley g = kit::Galley::layout(tr(text), {.size = 12, .family = kit::PROPORTIONAL_FAMILY});
    const Rect slot = row.allocate_space({g.size().x, ROW});
    row.painter().galley({slot.min.x, slot.center().y - g.size().y / 2}, g, theme::tokens(row.ctx()).text_weak);
}

// A dropdown button with its menu of options. The key names the widget and, for camera, lens and
// keyword, also tells which options hold a user's value. Label and option texts arrive in English
// and are translated here, user values excepted. A choice sends the option's params as a partial
// filter.
void picker(const BarScope& view, kit::Ui& row, std::string_view key, std::string_view label, bool active,
            std::span<const Option> options) {
    kit::Context& ctx = row.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const bool user = user_value_key(key);
    // An inactive camera picker shows its caption, which is UI text, so the key alone does not
    // settle it: only an active one has a user's value as its label.
    const std::string shown(active && user ? label : tr(label));
    const std::string id = fmt::format("filter-{}", key);
    kit::Response r;
    centred(row, std::max(kit::Galley::layout(shown, font()).size().y, 20.0f), [&](kit::Ui& c) {
        r = widgets::dropdown_within(c, id, shown, font(), active ? t.text : t.text_dim, NO_LIMIT);
    });
    if (active) row.painter().rect_stroke(r.rect.expand(2.5f), 4, {1, theme::scaled(t.accent, 0.7f)});
    const kit::Id popup = r.id.with("menu");
    if (r.clicked()) kit::Ui::toggle_popup(ctx, popup);
    // The choice is kept as an index and sent once the popup has been drawn, not from inside the
    // loop over the options.
    std::optional<std::size_t> chosen;
    row.popup_below(popup, r, [&](kit::Ui& menu) {
        std::vector<std::string_view> labels;
        labels.reserve(options.size());
        for (const Option& o : options) {
            const json& params = o.params;
            // A null under the key marks the option that lifts the filter, such as "Any camera".
            // That one is UI text and gets translated, while its neighbours in the same menu are
            // shown as they are.
            const bool user_option = user && params.contains(key) && !params.at(key).is_null();
            labels.push_back(user_option ? std::string_view(o.label) : tr(o.label));
        }
        // A scroll area takes the width it is given, and a menu offers any: the widest
        // option's, with room for the scroll bar.
        float width = 64;
        // The measuring uses the texts as shown, after translation, and starts from 64 so that a
        // menu of short options is not too narrow.
        for (const std::string_view l : labels) width = std::max(width, kit::Galley::layout(l).size().x + 16);
        width += ImGui::GetStyle().ScrollbarSize;
        menu.child_at(Rect::from_min_size(menu.cursor(), {width, 320}), kit::Direction::TopDown, [&](kit::Ui& column) {
            column.scroll_area(id, 320, [&](kit::Ui& list) {
                list.allocate_space({64, 0});
                for (std::size_t i = 0; i < options.size(); ++i)
                    if (list.selectable(options[i].selected, labels[i]).clicked()) {
                        chosen = i;
                        ImGui::CloseCurrentPopup();
                    }
                // A short list is filled up to a height of 64: with 20 in use, 44 more are taken.
                if (const float h = list.min_rect().height(); h < 64) list.allocate_space({64, 64 - h});
            });
        });
    });
    if (chosen) view.commands.run_for_user("library.filter", *options[*chosen].params);
}

namespace {
void draw_bar(const BarScope& view, kit::Ui& ui, Rect area, const std::array<std::size_t, GROUPS>& rows);
// The groups' widths as the last frame drew them (none yet: all 0, nothing wraps).
kit::Id widths_id() { return kit::Id::of("filterbar-group-widths"); }
}  // namespace

// Places the groups by the widths measured in the previous frame, as this frame's are not known
// until they are drawn, yet the bar's height is needed beforehand. On the first frame the zero
// widths leave the gaps and the width threshold in group_rows to decide. Row numbers never fall
// from one group to the next, so the last group's number plus one is the number of rows.
void show(const BarScope& view, kit::Ui& outer) {
    const float width = outer.available_width();
    const GroupWidths* kept = outer.ctx().get_temp<GroupWidths>(widths_id());
    const auto rows = group_rows(width, kept ? *kept : GroupWidths{});
    const Rect area = Rect::from_min_size(outer.cursor(), {width, height_of(rows.back() + 1)});
    // Drawn in a child over the bar, so that the bar is what the layout counts.
    outer.child_at(area, kit::Direction::TopDown, [&](kit::Ui& ui) {
        ui.allocate_space(area.size());
        draw_bar(view, ui, area, rows);
    });
}

namespace {

// Draws the bar with the given row for each group, measures the groups on the way and stores their
// widths for the next frame. The click left in bar.send is sent last.
void draw_bar(const BarScope& view, kit::Ui& ui, Rect area, const std::array<std::size_t, GROUPS>& rows) {
    kit::Context& ctx = ui.ctx();
    // A copy, since pickers and buttons run commands while the bar is still being drawn; the
    // remaining controls go on reading the filter this frame began with.
    const catalog::query::Filter filter = view.session.library.view.filter;
    Bar bar{view, filter, theme::tokens(ctx), std::nullopt};
    ui.painter().rect_filled(area, 0, bar.t.panel);
    ui.painter().line_segment({area.min.x, area.max.y - 0.5f}, {area.max.x, area.max.y - 0.5f}, {1, bar.t.divider});
    widgets::register_widget(ctx, "filterbar", area);
    const auto row_rect = [&](std::size_t r) {
        // The 4 above the first row is half of the 8 that height_of adds to the rows; the other
        // half stays below the last row.
        const float top = area.min.y + 4 + ROW * static_cast<float>(r);
        return Rect{{area.min.x + SIDE_MARGIN, top}, {area.max.x - SIDE_MARGIN, top + ROW}};
    };
    // The order matters: the index of a group here is also its index in rows and widths, and the
    // value pickers have to stay at PICKERS, which both this function and group_rows treat apart.
    const std::function<void(kit::Ui&)> groups[GROUPS] = {
        [&](kit::Ui& row) {
            caption(row, CAPTIONS[0]);
            // Passed as inactive because the operator always has some value; it gets no outline
            // and its symbol goes through the translation like other UI text.
            picker(view, row, "ratingOp", rating_symbol(filter.rating_op), false, rating_op_options(filter));
            bar.stars(row);
        },
        [&](kit::Ui& row) {
            caption(row, CAPTIONS[1]);
            bar.flags(row);
        },
        [&](kit::Ui& row) {
            caption(row, CAPTIONS[2]);
            bar.labels(row);
        },
        [&](kit::Ui& row) {
            picker(view, row, "kind", type_label(filter), type_active(filter), type_options(filter));
            picker(view, row, "edited", edit_label(filter), filter.edited.has_value(), edit_options(filter));
        },
        [&](kit::Ui& row) { bar.value_pickers(row); },
        [&](kit::Ui& row) { bar.buttons(row); },
    };
    GroupWidths widths{};
    // The outer loop opens one child per row and has no step of its own. The inner loop advances
    // g, at least once because rows[g] equals r at its start. With rows {0, 0, 0, 0, 1, 1} the
    // first child draws groups 0 to 3 and the second 4 and 5.
    for (std::size_t g = 0; g < GROUPS;) {
        const std::size_t r = rows[g];
        ui.child_at(row_rect(r), kit::Direction::LeftToRight, [&](kit::Ui& row) {
            row.set_spacing({ITEM_SPACING, 0});
            for (bool first = true; g < GROUPS && rows[g] == r; ++g, first = false) {
                // No gap between the edit and the camera pickers.
                if (!first && g != PICKERS) row.add_space(GROUP_GAP);
                // Measured after the gap, so the stored width is the group's own. group_rows adds
                // the gaps itself and would count them twice otherwise.
                const float start = row.cursor().x;
                groups[g](row);
                widths[g] = std::max(row.min_rect().max.x - start, 0.0f);
            }
        });
    }
    const GroupWidths* kept = ctx.get_temp<GroupWidths>(widths_id());
    // Stored only on a change. The repaint is asked for only when the new widths lead to other
    // rows, so a settled bar does not keep requesting frames.
    if (!kept || *kept != widths) {
        ctx.insert_temp<GroupWidths>(widths_id(), widths);
        // A group that changed width may move to another row: shown in the next frame.
        if (group_rows(area.width(), widths) != rows) ctx.request_repaint();
    }
    if (bar.send) view.commands.run_for_user("library.filter", *bar.send);
}

}  // namespace
}  // namespace zorva::ui::panels::filterbar
