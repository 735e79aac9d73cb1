// The "view." commands that switch the main view, go back with Escape, drive the full-screen
// modes and lights out, and show or hide the filter bar and the panels.

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/query/people.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/compare/compare.h"
#include "zorva/ui/panels/slideshow/slideshow.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui::menus {

namespace {

using nlohmann::json;
using state::LightsOut;
using state::ViewMode;
using catalog::model::PhotoId;


json photo_json(std::optional<PhotoId> id) { return id ? json(id->value) : json(nullptr); }

Outcome outcome_of(std::expected<json, std::string> done) {
    if (!done) return refuse(std::move(done.error()));
    return answer(std::move(*done));
}

Outcome people(ZorvaApp& app) {
    auto& rt = app.state().runtime;
    if (auto shown = std::exchange(rt.library.shown_person, std::nullopt)) rt.library.last_person = std::move(shown);
    rt.library.return_to_person.reset();
    app.state().view = ViewMode::People;
    return answer({{"people", catalog::query::people(app.session().library.catalog).size()}});
}

Outcome person(ZorvaApp& app, const json& params) {
    const json& name = member(params, "name");
    const std::string trimmed = name.is_string() ? std::string(base::trim_white(name.get_ref<const std::string&>())) : "";
    if (trimmed.empty()) return refuse("view.person: missing `name`");
    app.state().view = ViewMode::People;
    app.state().runtime.library.return_to_person.reset();
    app.state().runtime.library.shown_person = trimmed;
    return answer({{"person", trimmed}});
}

Outcome reference(ZorvaApp& app) {
    auto& session = app.session();
    const auto visible = session.visible_cloned();
    const auto active = session.active();
    std::optional<PhotoId> ref = app.state().runtime.library.reference;
    if (!ref || !session.library.catalog.photo(*ref)) ref = active;
    if (!ref) return refuse("select a photo to use as the reference");
    app.state().runtime.library.reference = ref;
    // The two sides differ: the photo after the reference becomes the selection, or the one
    // before it when the reference is last.
    if (!active || *active == *ref) {
        const auto at = std::ranges::find(visible, *ref);
        if (at != visible.end() && visible.size() > 1) {
            const auto index = static_cast<std::size_t>(at - visible.begin());
            const PhotoId other = index + 1 < visible.size() ? visible[index + 1] : visible[index - 1];
            (void)session.execute("library.select", json{{"ids", json::array({other.value})}});
        }
    }
    app.state().view = ViewMode::Reference;
    return answer({{"reference", ref->value}, {"active", photo_json(session.active())}});
}

Outcome set_compared(ZorvaApp& app, const json& params) {
    const auto id = engine::cmd::whole_number(member(params, "id"));
    if (!id) return refuse("compare.set needs `id`");
    const json& side = member(params, "side");
    const auto chosen = side.is_string() ? std::optional<std::string_view>(side.get_ref<const std::string&>()) : std::nullopt;
    return outcome_of(panels::compare::set_photo(app, PhotoId{*id}, chosen));
}

// Escape: the first step that applies.
Outcome back(ZorvaApp& app) {
    auto& ui = app.state();
    auto& rt = ui.runtime;
    if (ui.dialog) {
        ui.dialog.reset();
    } else if (ui.lights_out != LightsOut::On) {
        ui.lights_out = LightsOut::On;
    } else if (rt.library.keyword_painter) {
        rt.library.keyword_painter.reset();
    } else if (ui.fullscreen) {
        panels::slideshow::end(app);  // leaves full screen with the show
    } else if (!ui.tool.empty()) {
        ui.tool.clear();
    } else if (ui.right == state::RightPanel::Crop && ui.view == ViewMode::Detail) {
        panel(app, state::RightPanel::Crop, "Crop, Rotate, Geometry");
    } else if (ui.view == ViewMode::People) {
        rt.library.shown_person.reset();
    } else if (ui.view == ViewMode::Compare || ui.view == ViewMode::Survey) {
        ui.view = ViewMode::Detail;
    } else if (ui.view == ViewMode::Detail) {
        const auto back_to = std::exchange(rt.library.return_to_person, std::nullopt);
        if (back_to && app.session().active() == PhotoId{back_to->second}) {
            ui.view = ViewMode::People;
            rt.library.shown_person = back_to->first;
        } else {
            ui.view = ViewMode::PhotoGrid;
        }
    }
    return answer(nullptr);
}

Outcome slideshow(ZorvaApp& app, const json& params) {
    auto started = panels::slideshow::start(app, params, app.input_time());
    if (!started) return refuse(std::move(started.error()));
    app.toast_for(std::string(i18n::tr("Slideshow · Space pauses · Esc ends")), panels::toast::SHORT_SECONDS);
    return answer(std::move(*started));
}

// "slideshow.togglePause", "slideshow.next", "slideshow.previous" and "slideshow.end" go to the
// player whole, at the toolkit's input time.
Outcome slideshow_step(ZorvaApp& app, std::string_view id) {
    auto answered = panels::slideshow::command(app, id, app.input_time());
    if (!answered) return refuse(std::move(answered.error()));
    return answer(std::move(*answered));
}

Outcome full_screen_preview(ZorvaApp& app) {
    auto& ui = app.state();
    ui.fullscreen = !ui.fullscreen;
    if (ui.fullscreen) {
        ui.zoom = state::Zoom::fit();
        ui.tool.clear();
        (void)engine::DevelopEdits{app.session()}.end_interaction();
    } else {
        panels::slideshow::end(app);
    }
    return answer({{"fullscreen", ui.fullscreen}});
}

Outcome lights_out(ZorvaApp& app, const json& params) {
    const json& mode = member(params, "mode");
    auto& ui = app.state();
    if (mode.is_string()) {
        const auto& text = mode.get_ref<const std::string&>();
        const auto names = json_enum(std::type_identity<LightsOut>{});
        const auto named = std::ranges::find_if(names, [&](const auto& n) { return n.name == text; });
        if (named == names.end())
            return refuse(fmt::format("unknown lights-out mode: {} (on|dim|off)", text));
        ui.lights_out = named->value;
    } else {
        ui.lights_out = state::next(ui.lights_out);
    }
    return answer({{"lightsOut", state::text_of(ui.lights_out)}});
}

Outcome filter_stars(ZorvaApp& app, std::string_view id) {
    const auto n = static_cast<std::uint8_t>(id.back() - '0');
    const auto& filter = app.session().library.view.filter;
    const bool already = filter.rating_op == catalog::query::RatingOp::AtLeast && filter.rating == n;
    auto done = app.run_typed("library.filter", json{{"rating", already ? 0 : n}, {"ratingOp", "atLeast"}});
    if (!done) return refuse(std::move(done.error()));
    return answer(std::move(*done));
}

Outcome filter_bar(ZorvaApp& app) {
    auto& ui = app.state();
    ui.filter_bar = !ui.filter_bar;
    if (ui.filter_bar && ui.view != ViewMode::PhotoGrid && ui.view != ViewMode::SquareGrid) ui.view = ViewMode::PhotoGrid;
    return answer({{"filterBar", ui.filter_bar}});
}

Outcome solo_sections(ZorvaApp& app, std::string_view id, const json& params) {
    auto on = bool_param(id, params);
    if (!on) return refuse(std::move(on.error()));
    auto& ui = app.state();
    ui.single_panel = on->value_or(!ui.single_panel);
    if (ui.single_panel && ui.open_sections.size() > 1) ui.open_sections.erase(ui.open_sections.begin(), ui.open_sections.end() - 1);
    return answer({{"soloSections", ui.single_panel}});
}

Outcome set_view(ZorvaApp& app, ViewMode mode) {
    app.state().view = mode;
    return answer(nullptr);
}

}  // namespace

Outcome arm::view_photo_grid(ZorvaApp& app, std::string_view, const json&) { return set_view(app, ViewMode::PhotoGrid); }
Outcome arm::view_square_grid(ZorvaApp& app, std::string_view, const json&) {
    return set_view(app, ViewMode::SquareGrid);
}
Outcome arm::view_grid_toggle(ZorvaApp& app, std::string_view, const json&) {
    return set_view(app, app.state().view == ViewMode::PhotoGrid ? ViewMode::SquareGrid : ViewMode::PhotoGrid);
}
Outcome arm::view_detail(ZorvaApp& app, std::string_view, const json&) { return set_view(app, ViewMode::Detail); }
Outcome arm::view_compare(ZorvaApp& app, std::string_view, const json&) {
    return outcome_of(panels::compare::enter_compare(app));
}
Outcome arm::compare_set(ZorvaApp& app, std::string_view, const json& params) { return set_compared(app, params); }
Outcome arm::compare_swap(ZorvaApp& app, std::string_view, const json&) { return outcome_of(panels::compare::swap(app)); }
Outcome arm::compare_make_select(ZorvaApp& app, std::string_view, const json&) {
    return outcome_of(panels::compare::make_select(app));
}
Outcome arm::view_survey(ZorvaApp& app, std::string_view, const json&) {
    app.state().view = ViewMode::Survey;
    return answer({{"photos", panels::compare::survey_photos(app).size()}});
}
Outcome arm::view_people(ZorvaApp& app, std::string_view, const json&) { return people(app); }
Outcome arm::view_person(ZorvaApp& app, std::string_view, const json& params) { return person(app, params); }
Outcome arm::view_reference(ZorvaApp& app, std::string_view, const json&) { return reference(app); }
Outcome arm::view_back(ZorvaApp& app, std::string_view, const json&) { return back(app); }
Outcome arm::view_focus_search(ZorvaApp& app, std::string_view, const json&) {
    app.state().runtime.search_focus_request = true;
    return answer(nullptr);
}
Outcome arm::view_slideshow(ZorvaApp& app, std::string_view, const json& params) { return slideshow(app, params); }
Outcome arm::slideshow_control(ZorvaApp& app, std::string_view id, const json&) { return slideshow_step(app, id); }
Outcome arm::view_slideshow_options(ZorvaApp& app, std::string_view, const json&) {
    app.state().dialog = state::Dialog(state::dialogs::Settings{"slideshow"});
    return answer(nullptr);
}
Outcome arm::view_second_window(ZorvaApp& app, std::string_view, const json& params) {
    auto& ui = app.state();
    ui.second_window = flag_or_toggle(member(params, "show"), ui.second_window);
    return answer({{"show", ui.second_window}});
}
Outcome arm::view_full_screen_preview(ZorvaApp& app, std::string_view, const json&) { return full_screen_preview(app); }
Outcome arm::view_lights_out(ZorvaApp& app, std::string_view, const json& params) { return lights_out(app, params); }
Outcome arm::view_enter_full_screen(ZorvaApp& app, std::string_view, const json& params) {
    const bool wanted = flag_or_toggle(member(params, "on"), app.window_fullscreen());
    app.state().runtime.window_fullscreen_request = wanted;
    return answer({{"windowFullscreen", wanted}});
}
// "view.filterStars1" to "view.filterStars5".
Outcome arm::view_filter_stars(ZorvaApp& app, std::string_view id, const json&) { return filter_stars(app, id); }
Outcome arm::view_filter_bar(ZorvaApp& app, std::string_view, const json&) { return filter_bar(app); }
Outcome arm::view_filmstrip(ZorvaApp& app, std::string_view, const json&) {
    app.state().filmstrip = !app.state().filmstrip;
    return answer(nullptr);
}
Outcome arm::view_left_panel(ZorvaApp& app, std::string_view, const json&) {
    app.state().left_panel = !app.state().left_panel;
    return answer(nullptr);
}
Outcome arm::view_auto_advance(ZorvaApp& app, std::string_view, const json&) {
    auto& ui = app.state();
    ui.auto_advance = !ui.auto_advance;
    app.toast_for(std::string(ui.auto_advance ? i18n::tr("Auto Advance On") : i18n::tr("Auto Advance Off")),
                  panels::toast::SHORT_SECONDS);
    return answer({{"autoAdvance", ui.auto_advance}});
}
Outcome arm::view_solo_sections(ZorvaApp& app, std::string_view id, const json& params) {
    return solo_sections(app, id, params);
}

}  // namespace zorva::ui::menus
