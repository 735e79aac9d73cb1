// The bottom bar: its three groups laid out right, left, then the rating pill between them.

#include "zorva/ui/panels/bars/bottombar.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <imgui.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/panels/compare/compare.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::bottombar {

namespace {

using i18n::tr;
using kit::Color32;
using kit::Pos2;
using kit::Rect;
using kit::Vec2;
using nlohmann::json;
using state::ViewMode;
namespace zm = catalog::model;

constexpr float INNER_MARGIN = 12;
constexpr float RIGHT_GROUP_MOST = 360;
constexpr float SLIDER_WIDTH = 110, SLIDER_HEIGHT = 20;
// Thumbnail sizes run from 90 to 90 + 390 = 480; the slider, its handle and its announced range
// are all worked out from this pair.
constexpr float THUMB_MIN = 90, THUMB_SPAN = 390;

// The view buttons' hover texts, also the View menu's labels, in the order of VIEWS.
// translated
constexpr std::array<std::string_view, 6> VIEW_HOVERS = {"Photo Grid (G)", "Square Grid (G toggles)", "Detail (D)",
                                                         "Compare (Shift+C)", "Survey (N)", "People"};
// One view choice, shared by the row of buttons and the compact menu, so both send the same
// command for it.
struct ViewEntry {
    // Ends up in the command "view.<id>", in the button's key and in the menu row's name
    // "menu:view-<id>"; changing it changes all three.
    std::string_view id;
    ViewMode view;
    icons::Icon icon;
};
// Indexed together with VIEW_HOVERS, so a view added, removed or moved here needs the same change
// there. ViewMode::Reference has no entry, which is why compact() needs a fallback icon.
constexpr std::array<ViewEntry, 6> VIEWS = {{
    {"photoGrid", ViewMode::PhotoGrid, icons::Icon::PhotoGrid},
    {"squareGrid", ViewMode::SquareGrid, icons::Icon::SquareGrid},
    {"detail", ViewMode::Detail, icons::Icon::Detail},
    {"compare", ViewMode::Compare, icons::Icon::Compare},
    {"survey", ViewMode::Survey, icons::Icon::Survey},
    {"people", ViewMode::People, icons::Icon::Person},
}};

// The flag buttons' accessible names, in the order of FLAGS.
// translated
constexpr std::array<std::string_view, 3> FLAG_NAMES = {"Unflagged", "Pick", "Reject"};
// One flag button. The name and the parameter differ on purpose for the first entry: the widget is
// "flag:unflag" while the command receives "none".
struct FlagEntry {
    std::string_view name;  // registered as "flag:" + name
    // The value sent as "flag" in the photo.flag command.
    std::string_view parameter;
    zm::Flag flag;
    icons::Icon icon;
};
// Indexed together with FLAG_NAMES, so the two lists must keep the same order and length.
constexpr std::array<FlagEntry, 3> FLAGS = {{
    {"unflag", "none", zm::Flag::None, icons::Icon::Ban},
    {"pick", "pick", zm::Flag::Pick, icons::Icon::Flag},
    {"reject", "reject", zm::Flag::Reject, icons::Icon::FlagRejected},
}};

// The hover texts of the toggles: auto advance, before/after, face boxes, filmstrip.
// translated
constexpr std::array<std::string_view, 4> TOGGLE_HOVERS = {"Auto Advance after rating or flagging", "Before/After (Y)",
                                                           "Face boxes", "Filmstrip (/)"};

// Used both to measure a label and to draw it. A face is sized from the measurement, so a
// different font in either place would make the text miss its box.
const kit::TextLayout DROPDOWN_FONT{.size = 13, .family = theme::PROPORTIONAL};

// A region of its own over `rect` of the bar, laid out left to right.
kit::Ui region(kit::Ui& bar, Rect rect, std::string_view salt) {
    // The salt is mixed into the bar's id, so two regions in the bar need different salts to keep
    // their widgets apart.
    kit::Ui out(bar.ctx(), bar.painter(), rect, bar.id().with(salt), kit::Direction::LeftToRight);
    // Spacing is zeroed because the callers work out every gap themselves when they choose the
    // rectangle.
    out.set_spacing({0, 0});
    return out;
}

// Places right to left along the bar's row, each item vertically centred on `cy`.
class RightToLeft {
public:
    RightToLeft(kit::Ui& bar, float right, float cy) : bar_(bar), x_(right), right_(right), cy_(cy) {}
    kit::Context& ctx() { return bar_.ctx(); }
    // The rectangle for the next item `size` big; its left edge becomes the cursor.
    Rect take(Vec2 size) {
        // The 6-point gap goes in only between items, so the first one touches the right edge.
        // From 1000, two 30-point items take 970 to 1000 and then 934 to 964.
        if (any_) x_ -= SPACING;
        const Rect r{{x_ - size.x, cy_ - size.y / 2}, {x_, cy_ + size.y / 2}};
        x_ = r.min.x;
        any_ = true;
        return r;
    }
    // Adds to the usual gap rather than replacing it: after space(10) the next item stands 16
    // points from the last one.
    void space(float points) { x_ -= points; }
    kit::Ui at(Rect r, std::string_view salt) { return region(bar_, r, salt); }
    // Until something has been taken this is the starting edge, even if space() has already moved
    // the cursor.
    float left() const { return any_ ? x_ : right_; }

private:
    static constexpr float SPACING = 6;
    kit::Ui& bar_;
    float x_, right_, cy_;
    bool any_ = false;
};

// Draws the state it is given in `on` and changes nothing itself; a click only runs the command,
// and the button shows the new state once the caller passes it in.
void icon_toggle(const ViewScope& view, RightToLeft& row, std::string_view key, icons::Icon icon, bool on,
                 std::string_view hover, std::string_view command) {
    kit::Ui place = row.at(row.take({30, 30}), key);
    if (widgets::icon_button(place, key, icon, on, true, hover, 30, 30).clicked())
        view.commands.run_for_user(command, json::object());
}

// A drop-down face sized to its text, opening its own popup of `menu`.
void dropdown(RightToLeft& row, std::string_view key, const std::string& label,
              const std::function<void(kit::Ui&)>& menu) {
    const theme::Tokens t = theme::tokens(row.ctx());
    const kit::Galley g = kit::Galley::layout(label, DROPDOWN_FONT);
    // The face is the text plus 20 points across and at least 20 points high, so a 30 by 16 label
    // gives a 50 by 20 face.
    kit::Ui place = row.at(row.take({g.size().x + 20, std::max(g.size().y, 20.0f)}), key);
    const kit::Response r = widgets::dropdown_within(place, key, label, DROPDOWN_FONT, t.text_dim, 1e6f);
    // Derived from the face's own id, so each drop-down opens and closes independently of the
    // others.
    const kit::Id popup = r.id.with("menu");
    if (r.clicked()) kit::Ui::toggle_popup(place.ctx(), popup);
    // Called on each pass, not just after a click: the click only toggles the open state, and this
    // call is what takes the menu's contents.
    place.popup_above(popup, r, menu);
}

// Writes the zoom straight into the view state, with no command in between, unlike
// click_zoom_menu.
void zoom_menu(const ViewScope& view, kit::Ui& menu) {
    // translated
    static constexpr std::array<std::string_view, 6> LABELS = {"Fit", "Fill", "50%", "100%", "200%", "400%"};
    // Matched to LABELS by index, so the two must stay in step.
    static constexpr std::array<state::Zoom, 6> ZOOMS = {state::Zoom::fit(),
                                                          state::Zoom::fill(),
                                                          state::Zoom::with_percent(50),
                                                          state::Zoom::with_percent(100),
                                                          state::Zoom::with_percent(200),
                                                          state::Zoom::with_percent(400)};
    for (std::size_t i = 0; i < ZOOMS.size(); ++i) {
        const kit::Response r = menu.selectable(view.state.zoom == ZOOMS[i], tr(LABELS[i]));
        // Built from the untranslated label, so the name, such as "menu:zoom-50%", is the same in
        // every language.
        widgets::register_widget(menu.ctx(), fmt::format("menu:zoom-{}", LABELS[i]), r.rect);
        if (r.clicked()) {
            view.state.zoom = ZOOMS[i];
            // A new zoom also puts the pan back to its middle value; otherwise the offset chosen
            // at the old zoom would carry over.
            view.state.pan = {0.5f, 0.5f};
            ImGui::CloseCurrentPopup();
        }
    }
}

void thumb_slider(const ViewScope& view, RightToLeft& row) {
    const theme::Tokens t = theme::tokens(row.ctx());
    kit::Ui place = row.at(row.take({SLIDER_WIDTH, SLIDER_HEIGHT}), "thumbSize");
    auto [rect, r] = place.allocate_exact_size({SLIDER_WIDTH, SLIDER_HEIGHT}, kit::Sense::click_and_drag());
    // The button being down counts as well as a drag or a click, so the size jumps to the pointer
    // at once on press. The pointer is checked first because it may have no position, and it is
    // dereferenced below.
    if ((r.dragged() || r.clicked() || r.is_pointer_button_down_on()) && place.ctx().input().pointer())
        view.state.thumb_size = thumb_size_at(rect.min.x, rect.width(), place.ctx().input().pointer()->x);
    const float cy = rect.center().y;
    place.painter().line_segment({rect.min.x, cy}, {rect.max.x, cy}, {2, t.track});
    // Read after the update above, so the handle is drawn at the new size in the same frame as the
    // movement.
    const float hx = thumb_handle_x(rect.min.x, rect.width(), view.state.thumb_size);
    place.painter().rect_filled(Rect::from_center_size({hx, cy}, {3, 14}), 1, t.knob_hover);
    place.ctx().register_widget({r.id, kit::Role::Slider, std::string(tr("Thumbnail size")),
                                 fmt::format("{:.0f}", view.state.thumb_size), false, true,
                                 kit::WidgetRange{THUMB_MIN, THUMB_MIN + THUMB_SPAN, 0}, rect});
    widgets::register_widget(place.ctx(), "slider:thumbSize", rect);
}

// The active photo's record, if any.
const zm::Photo* active_photo(const ViewScope& view) {
    // The result is null when no photo is active or the lookup finds none, so callers must test it
    // before reading a rating or flag.
    const auto& active = view.session.library.view.active;
    return active ? view.session.library.catalog.find_photo(*active) : nullptr;
}

void run_on_target(const ViewScope& view, std::string_view command, json params) {
    // Must come before the command, because params is moved away on the next line.
    compare::target_active(view, params);
    view.commands.run_for_user(command, std::move(params));
}

// Built afresh by show() on each pass. It holds references to the scope and the bar, so it must
// not outlive that call.
struct Left {
    const ViewScope& view;
    kit::Ui& bar;
    theme::Tokens t;
    float cy;
    // True when right_side has left out the click zoom drop-down; the compact menu then offers it
    // instead.
    bool narrow;

    // The left group over [left, right]; the right edge of what it drew.
    float draw(float left, float right) {
        float x = left;
        // Hands out regions from left to right, leaving x 2 points past each one, ready for the
        // next.
        const auto next = [&](Vec2 size, std::string_view salt) {
            const Rect r{{x, cy - size.y / 2}, {x + size.x, cy + size.y / 2}};
            x = r.max.x + 2;
            return region(bar, r, salt);
        };
        // The width tested is what the right group left over, not the width of the whole bar, so
        // the buttons may fold into one menu in some views and not in others.
        if (right - left >= FULL_SWITCHER_FROM) {
            for (std::size_t i = 0; i < VIEWS.size(); ++i) {
                const ViewEntry& v = VIEWS[i];
                kit::Ui place = next({32, 32}, v.id);
                if (widgets::icon_button(place, v.id, v.icon, view.state.view == v.view, true, VIEW_HOVERS[i], 32, 32).clicked())
                    view.commands.run_for_user(fmt::format("view.{}", v.id), json::object());
            }
            // The 2 points already added by next() make this a 12-point gap before the divider.
            // With left at 0 the six buttons end at 202 and the line covers 214 to 215.
            x += 10;
            bar.painter().rect_filled(Rect::from_min_size({x, cy - 11}, {1, 22}), 0, t.control_border);
            // Steps over the 1-point line and leaves 12 points after it, matching the other side:
            // the sort button then covers 227 to 257.
            x += 1 + 2 + 10;
            kit::Ui place = next({30, 30}, "sort");
            const kit::Response r = widgets::icon_button(place, "sort", icons::Icon::Sort, false, true, "Sort", 30, 30);
            const kit::Id popup = r.id.with("menu");
            if (r.clicked()) kit::Ui::toggle_popup(place.ctx(), popup);
            place.popup_above(popup, r, [&](kit::Ui& menu) { sort_menu(view, menu); });
        } else {
            compact(next({40, 32}, "viewOptions"));
        }
        // Takes off the gap that next() added after the last item, so the caller gets the true
        // edge: left + 257 for the full row, left + 40 for the compact button.
        return x - 2;
    }

    // Stands in for the whole row when space is short: one button showing the current view's icon,
    // whose menu holds the views, the sort menu and at times the click zoom.
    void compact(kit::Ui place) {
        // The search can fail, since the current view may not be in VIEWS; a general image icon is
        // shown then.
        const auto current = std::find_if(VIEWS.begin(), VIEWS.end(), [&](const ViewEntry& v) { return v.view == view.state.view; });
        const icons::Icon icon = current == VIEWS.end() ? icons::Icon::Image : current->icon;
        const kit::Response r = widgets::icon_button(place, "viewOptions", icon, true, true, "View", 40, 32);
        // A small arrow centred 5 points in from the button's bottom right corner, marking that it
        // opens a menu.
        icons::paint_with(place.painter(), Rect::from_center_size(r.rect.max - Vec2{5, 5}, {7, 7}), icons::Icon::ChevronDown,
                          t.text);
        const kit::Id popup = r.id.with("menu");
        if (r.clicked()) kit::Ui::toggle_popup(place.ctx(), popup);
        place.popup_above(popup, r, [&](kit::Ui& menu) {
            for (std::size_t i = 0; i < VIEWS.size(); ++i) {
                const ViewEntry& v = VIEWS[i];
                const kit::Response e = menu.selectable(view.state.view == v.view, tr(VIEW_HOVERS[i]));
                widgets::register_widget(menu.ctx(), fmt::format("menu:view-{}", v.id), e.rect);
                if (e.clicked()) {
                    view.commands.run_for_user(fmt::format("view.{}", v.id), json::object());
                    ImGui::CloseCurrentPopup();
                }
            }
            widgets::menu_separator(menu);
            widgets::menu_button(menu, tr("Sort"), [&](kit::Ui& sub) { sort_menu(view, sub); });
            // The same two views in which right_side would show the drop-down, so the setting is
            // offered only where it applies.
            if (narrow && (view.state.view == ViewMode::Detail || view.state.view == ViewMode::Compare))
                widgets::menu_button(menu, click_zoom_label(i18n::language(), view.state.click_zoom),
                                     [&](kit::Ui& sub) { click_zoom_menu(view, sub); });
        });
    }
};

// Draws into whatever room the two side groups leave. It too holds references and lasts for one
// call of show().
struct Pill {
    const ViewScope& view;
    kit::Ui& bar;
    theme::Tokens t;
    float cy;

    void draw(float centre_x, float left_limit, float right_limit) {
        // The clipboard decides the wording here and the action in copy_button; the two tests must
        // agree or the button would do other than it says.
        const std::string_view label = view.session.develop_clipboard ? tr("Paste Edit Settings") : tr("Copy Edit Settings");
        const kit::Galley text = kit::Galley::layout(label, DROPDOWN_FONT);
        // Measured before placing, because the label's width, which varies with language and
        // clipboard state, decides whether the copy button and gear fit.
        const float bw = copy_width(text.size().x);
        const auto place = rating_place(centre_x, left_limit, right_limit, bw);
        // Not even the bare pill fits, so nothing is drawn.
        if (!place) return;
        const zm::Photo* photo = active_photo(view);
        // 30 points high with a corner radius of 15, which makes the ends half circles.
        const Rect pill{{place->x0, cy - 15}, {place->x0 + PILL_WIDTH, cy + 15}};
        bar.painter().rect_filled(pill, 15, t.panel_dark);
        rating_row(pill, photo);
        // Only the pill itself fits; the copy button and gear are dropped together, never one
        // alone.
        if (!place->full) return;
        const Rect copy{{place->x0 + PILL_WIDTH + 10, cy - 15}, {place->x0 + PILL_WIDTH + 10 + bw, cy + 15}};
        copy_button(copy, label, text, photo != nullptr);
        // The offsets here and in the copy rectangle (10, then 4, then 30 wide) are the ones
        // rating_place adds up, so a change must be made in both.
        gear(Rect{{copy.max.x + 4, cy - 15}, {copy.max.x + 34, cy + 15}});
    }

    // Stars, 6 points, then the flags, 3 points apart, from 10 points inside the pill.
    void rating_row(Rect pill, const zm::Photo* photo) {
        const float right = pill.max.x - 10;
        kit::Ui stars(bar.ctx(), bar.painter(), Rect{{pill.min.x + 10, cy - 19.0f / 2}, {right, cy + 19.0f / 2}},
                      bar.id().with("rating"), kit::Direction::LeftToRight);
        stars.set_spacing({3, 0});
        // With no active photo the row shows zero stars. A value comes back only when the user
        // picks one.
        if (const auto rating = widgets::stars(stars, "bottom", photo ? photo->rating : 0, 19))
            run_on_target(view, "photo.rate", {{"rating", *rating}});
        // Starts from where the stars really ended, so they must be laid out first. The 3 stands
        // for the spacing after the last star and the 6 for the extra gap.
        kit::Ui flags(bar.ctx(), bar.painter(), Rect{{stars.min_rect().max.x + 3 + 6, cy - 11}, {right, cy + 11}},
                      bar.id().with("flags"), kit::Direction::LeftToRight);
        flags.set_spacing({3, 0});
        for (std::size_t i = 0; i < FLAGS.size(); ++i) {
            const FlagEntry& f = FLAGS[i];
            auto [rect, r] = flags.allocate_exact_size({22, 22}, kit::Sense::click_only());
            // Null-safe: with no active photo none of the three flags is marked.
            const bool selected = photo && photo->flag == f.flag;
            widgets::announce_selected(flags.ctx(), r, tr(FLAG_NAMES[i]), selected);
            widgets::register_widget(flags.ctx(), fmt::format("flag:{}", f.name), rect);
            // The unflag button never shows as chosen.
            const Color32 colour = selected && f.flag == zm::Flag::Pick     ? t.text_strong
                                   : selected && f.flag == zm::Flag::Reject ? t.danger
                                   : r.hovered()                            ? t.text
                                                                            : t.icon;
            icons::paint_with(flags.painter(), rect.shrink(3), f.icon, colour);
            if (r.clicked()) run_on_target(view, "photo.flag", {{"flag", f.parameter}});
        }
    }

    // `active` says whether there is an active photo. Without one the button stays in place with
    // dimmed text and ignores clicks.
    void copy_button(Rect rect, std::string_view label, const kit::Galley& text, bool active) {
        kit::Context& ctx = bar.ctx();
        const kit::Response r =
            ctx.interact(rect, bar.painter().clip_rect(), bar.id().with("copy-settings"), kit::Sense::click_only(), true,
                         bar.layer_hovered());
        widgets::announce(ctx, r, label);
        widgets::register_widget(ctx, "button:copySettings", rect);
        bar.painter().rect_filled(rect, 15, r.hovered() ? t.control_hover : t.panel_dark);
        bar.painter().galley(rect.center() - text.size() * 0.5f, text, active ? t.text_dim : t.text_disabled);
        if (!r.clicked() || !active) return;
        if (view.session.develop_clipboard) {
            // The message appears only if the command reports success, so a failed paste or copy
            // is not announced as done.
            if (view.commands.run_for_user("develop.paste", json::object())) view.commands.toast_for(std::string(tr("Settings pasted")), toast::SHORT_SECONDS);
        } else if (view.commands.run_for_user("develop.copy", json::object())) {
            view.commands.toast_for(std::string(tr("Edit settings copied")), toast::SHORT_SECONDS);
        }
    }

    // Opens the dialog whether or not a photo is active, unlike the copy button beside it.
    void gear(Rect rect) {
        kit::Context& ctx = bar.ctx();
        const kit::Response r = ctx.interact(rect, bar.painter().clip_rect(), bar.id().with("copy-gear"),
                                             kit::Sense::click_only(), true, bar.layer_hovered());
        widgets::announce(ctx, r, tr("Copy Settings…"));
        widgets::register_widget(ctx, "icon:copyGear", rect);
        bar.painter().rect_filled(rect, 15, r.hovered() ? t.control_hover : t.panel_dark);
        icons::paint_with(bar.painter(), rect.shrink(7), icons::Icon::Gear, t.icon);
        if (r.clicked()) view.commands.run_for_user("dialog.copySettings", json::object());
    }
};

}  // namespace

// 12 points of padding each side, but never under 136: a 100-point label gives 136, a 130-point
// one gives 154.
float copy_width(float label_width) { return std::max(label_width + 24, 136.0f); }

// Places the pill, with or without its companions, between the two groups. It returns nothing if
// the room is under PILL_WIDTH, which also covers limits that have crossed.
std::optional<RatingPlace> rating_place(float centre_x, float left_limit, float right_limit, float copy_width) {
    const float avail = right_limit - left_limit;
    if (avail < PILL_WIDTH) return std::nullopt;
    // The pill, the gap, the copy button, the gap and the gear. With the smallest copy button this
    // is PILL_WIDTH + 180.
    const float full = PILL_WIDTH + 10 + copy_width + 4 + 30;
    const bool whole = avail >= full;
    const float width = whole ? full : PILL_WIDTH;
    // The pill's own middle aims 60 points left of the centre, then is pushed inside the limits.
    // The checks above ensure the width fits, so the lower bound given to std::clamp cannot exceed
    // the upper one.
    return RatingPlace{std::clamp(centre_x - PILL_WIDTH / 2 - 60, left_limit, right_limit - width), whole};
}

// The pointer may be outside the track during a drag, so the fraction is held to 0 to 1. With left
// 100 and width 110, x = 155 is halfway and gives 90 + 195 = 285. The width must not be zero.
float thumb_size_at(float left, float width, float x) {
    const float t = std::clamp((x - left) / width, 0.0f, 1.0f);
    return THUMB_MIN + THUMB_SPAN * t;
}

// The inverse of thumb_size_at: size 285 on the same track goes back to 100 + 110 * 195 / 390 =
// 155.
float thumb_handle_x(float left, float width, float thumb_size) {
    return left + width * (thumb_size - THUMB_MIN) / THUMB_SPAN;
}

// Returns the English text; right_side passes it through tr() before showing it.
std::string zoom_label(const state::Zoom& zoom) {
    switch (zoom.kind) {
        case state::Zoom::Kind::Fit: return "Fit";
        case state::Zoom::Kind::Fill: return "Fill";
        case state::Zoom::Kind::Percent: break;
    }
    // Rounded to a whole percent, halves away from zero, so 66.6 reads "67%" and 12.5 reads "13%".
    return fmt::format("{:.0f}%", std::round(zoom.percent));
}

std::string click_zoom_label(i18n::Locale language, std::uint32_t click_zoom) {
    // The ratio's place per language; {} is the ratio.
    static constexpr std::array<std::string_view, i18n::Locale::COUNT> FORMS = {
        "Click {}:1",    "点按 {}:1",     "點按 {}:1",     "クリック {}:1", "Clique {}:1",  "Clic {}:1",   "Klick {}:1",
        "Щелчок {}:1", "Clic {}:1", "Клік {}:1", "Kliknięcie {}:1", "Kliknutí {}:1", "Clic {}:1", "დაწკაპება {}:1",
    };
    // The language's number is the index, so FORMS must follow the order of the locale values.
    // click_zoom is held in hundredths of the ratio: 200 gives "2:1".
    return fmt::format(fmt::runtime(FORMS[static_cast<std::size_t>(static_cast<i18n::Locale::Value>(language))]),
                       click_zoom / 100);
}

// Items are placed from the right edge inward, so the first call here is the rightmost item. The
// returned left edge is what show() uses to limit the other two groups.
float right_side(const ViewScope& scope, kit::Ui& ui, Rect area, bool narrow) {
    RightToLeft row(ui, area.max.x, area.center().y);
    const ViewMode view = scope.state.view;
    if (view == ViewMode::Compare || view == ViewMode::Survey)
        icon_toggle(scope, row, "autoAdvance", icons::Icon::ChevronsRight, scope.state.auto_advance,
                    TOGGLE_HOVERS[0], "view.autoAdvance");
    if (view == ViewMode::Detail || view == ViewMode::Compare) {
        // Relies on the order of the BeforeAfter values: SideBySide and those after it count as
        // on.
        icon_toggle(scope, row, "beforeAfter", icons::Icon::BeforeAfter,
                    scope.state.before_after >= state::BeforeAfter::SideBySide, TOGGLE_HOVERS[1], "view.beforeAfter");
        if (view == ViewMode::Detail)
            icon_toggle(scope, row, "faceBoxes", icons::Icon::FaceBoxes, scope.state.face_boxes, TOGGLE_HOVERS[2], "view.faceBoxes");
        icon_toggle(scope, row, "filmstrip", icons::Icon::Filmstrip, scope.state.filmstrip, TOGGLE_HOVERS[3], "view.filmstrip");
        row.space(10);
        dropdown(row, "zoom", std::string(tr(zoom_label(scope.state.zoom))), [&](kit::Ui& menu) { zoom_menu(scope, menu); });
        if (!narrow) {
            row.space(6);
            dropdown(row, "clickZoom", click_zoom_label(i18n::language(), scope.state.click_zoom),
                     [&](kit::Ui& menu) { click_zoom_menu(scope, menu); });
        }
    }
    if (view == ViewMode::PhotoGrid || view == ViewMode::SquareGrid || view == ViewMode::Reference ||
        view == ViewMode::People)
        thumb_slider(scope, row);
    return row.left();
}

// The bar's rectangle along the bottom of the area. Its height is cut to what the area has, so a
// 30-point area under a 44-point bar gives 30, and a negative height counts as zero.
Rect strip(kit::Context& ctx, Rect area) {
    const float height = std::clamp(theme::tokens(ctx).bottom_bar_height, 0.0f, std::max(area.height(), 0.0f));
    return {{area.min.x, area.max.y - height}, area.max};
}

// The order matters: the right group is drawn first and limits the left one, and the edges of both
// then limit the pill.
void show(const ViewScope& view, kit::Ui& ui) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    const Rect panel = strip(ui.ctx(), ui.max_rect());
    if (!panel.is_positive()) return;
    ui.painter().rect_filled(panel, 0, t.panel);
    const Rect inner{{panel.min.x + INNER_MARGIN, panel.min.y}, {panel.max.x - INNER_MARGIN, panel.max.y}};
    const float width = inner.width();
    const bool narrow = width < NARROW_UNDER;
    const float cy = inner.center().y;

    const float right_edge =
        right_side(view, ui, Rect{{std::max(inner.max.x - RIGHT_GROUP_MOST, inner.min.x), inner.min.y}, inner.max}, narrow);
    // Keeps 12 points clear of the right group, but never goes left of the bar's inner edge when
    // that group fills it.
    const float right_limit = std::max(right_edge - 12, inner.min.x);
    Left left{view, ui, t, cy, narrow};
    const float left_limit = left.draw(inner.min.x, right_limit) + 12;
    Pill pill{view, ui, t, cy};
    pill.draw(inner.center().x, left_limit, right_limit);
}

// Shared by the sort button and the compact menu. Each choice sends library.sort with just the one
// setting that was picked: key, direction or grouping.
void sort_menu(const ViewScope& view, kit::Ui& menu) {
    using catalog::query::SortKey;
    using catalog::dates::GroupBy;
    // translated
    static constexpr std::array<std::string_view, 7> KEY_LABELS = {"Capture Date", "Import Date", "Modified Date",
                                                                   "File Name",    "Rating",      "File Size",
                                                                   "Random"};
    // The position is cast to SortKey below, so both the names and the labels must follow the
    // order of that enum.
    static constexpr std::array<std::string_view, 7> KEY_NAMES = {"captureDate", "importDate", "editDate", "fileName",
                                                                  "rating",      "fileSize",   "random"};
    // translated
    static constexpr std::array<std::string_view, 5> GROUP_LABELS = {"Automatic", "Day", "Month", "Year", "None"};
    static constexpr std::array<std::string_view, 5> GROUP_NAMES = {"auto", "day", "month", "year", "none"};
    static constexpr std::array<GroupBy, 5> GROUPS = {GroupBy::Auto, GroupBy::Day, GroupBy::Month, GroupBy::Year,
                                                      GroupBy::None};
    // A copy, so a command run partway through does not change which rows are marked or shown in
    // the rest of this pass.
    const catalog::query::Sort sort = view.session.library.view.sort;
    const bool random = sort.key == SortKey::Random;
    kit::Context& ctx = menu.ctx();
    // Draws the row as well as testing it. In the conditions below it must therefore come after
    // the &&, so the row is left out altogether when the first test fails.
    const auto entry = [&](std::string_view label, bool selected, std::string name) {
        const kit::Response r = menu.selectable(selected, label);
        widgets::register_widget(ctx, std::move(name), r.rect);
        return r.clicked();
    };
    (void)menu.label(tr("Sort by"), kit::style_color(ImGuiCol_TextDisabled));
    for (std::size_t i = 0; i < KEY_NAMES.size(); ++i)
        if (entry(tr(KEY_LABELS[i]), sort.key == static_cast<SortKey>(i), fmt::format("menu:sort-{}", KEY_NAMES[i])))
            view.commands.run_for_user("library.sort", {{"key", KEY_NAMES[i]}});
    if (random && entry(tr("Reshuffle"), false, "menu:sortReshuffle")) view.commands.run_for_user("library.shuffle", json::object());
    if (view.session.library.view.hold && entry(tr("Refresh View"), false, "button:refreshView"))
        view.commands.run_for_user("library.refresh", json::object());
    widgets::menu_separator(menu);
    menu.scope([&](kit::Ui& order) {
        // A random order has no direction, so both rows are disabled, neither is marked and clicks
        // are ignored until another key is chosen.
        order.set_enabled(!random);
        for (const bool ascending : {true, false}) {
            const kit::Response r =
                order.selectable(!random && sort.ascending == ascending, ascending ? tr("Ascending") : tr("Descending"));
            widgets::register_widget(ctx, ascending ? "menu:sortAscending" : "menu:sortDescending", r.rect);
            if (r.clicked() && !random) view.commands.run_for_user("library.sort", {{"ascending", ascending}});
        }
    });
    widgets::menu_separator(menu);
    (void)menu.label(tr("Group by date"), kit::style_color(ImGuiCol_TextDisabled));
    for (std::size_t i = 0; i < GROUPS.size(); ++i)
        if (entry(tr(GROUP_LABELS[i]), sort.group == GROUPS[i], fmt::format("menu:group-{}", GROUP_NAMES[i])))
            view.commands.run_for_user("library.sort", {{"group", GROUP_NAMES[i]}});
}

// The state is compared in hundredths while the command takes the plain ratio: the "2:1" row is
// marked when click_zoom is 200 and sends 2.
void click_zoom_menu(const ViewScope& view, kit::Ui& menu) {
    for (const std::uint32_t ratio : {1u, 2u, 3u, 4u, 8u}) {
        const kit::Response r = menu.selectable(view.state.click_zoom == ratio * 100, fmt::format("{}:1", ratio));
        widgets::register_widget(menu.ctx(), fmt::format("menu:clickZoom-{}", ratio), r.rect);
        if (r.clicked()) {
            view.commands.run_for_user("view.clickZoom", {{"ratio", ratio}});
            ImGui::CloseCurrentPopup();
        }
    }
}

}  // namespace zorva::ui::panels::bottombar
