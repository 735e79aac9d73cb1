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
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/panels/compare/compare.h"
#include "zorva/ui/panels/slideshow/slideshow.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::menus {

namespace {

using nlohmann::json;
using state::LightsOut;
using state::ViewMode;
using catalog::model::PhotoId;


// An absent photo becomes an explicit null, so the key is still present in the answer.
json photo_json(std::optional<PhotoId> id) { return id ? json(id->value) : json(nullptr); }

// Adapts the results of the compare panel, whose errors are plain strings, to the Outcome that the
// arms return.
Outcome outcome_of(std::expected<json, std::string> done) {
    if (!done) return refuse(std::move(done.error()));
    return answer(std::move(*done));
}

// Opens the People view with no single person shown.
Outcome people(const ViewScope& scope) {
    auto& rt = scope.state.runtime;
    // The exchange clears shown_person in the same step. last_person is replaced only if somebody
    // was shown, so calling this twice does not lose the remembered name.
    if (auto shown = std::exchange(rt.library.shown_person, std::nullopt)) rt.library.last_person = std::move(shown);
    // Drops the way back that back() would follow from Detail, since People has now been opened
    // directly.
    rt.library.return_to_person.reset();
    scope.state.view = ViewMode::People;
    return answer({{"people", catalog::query::people(scope.session.library.catalog).size()}});
}

// Opens People at one person. The name is checked before the state changes, so a refusal leaves
// the current view alone.
Outcome person(const ViewScope& scope, const json& params) {
    const json& name = member(params, "name");
    // A non-string name is treated like a missing one. Surrounding white space is removed and the
    // trimmed form is stored, so " Ana " is kept and answered as "Ana".
    const std::string trimmed = name.is_string() ? std::string(base::trim_white(name.get_ref<const std::string&>())) : "";
    if (trimmed.empty()) return refuse("view.person: missing `name`");
    scope.state.view = ViewMode::People;
    scope.state.runtime.library.return_to_person.reset();
    scope.state.runtime.library.shown_person = trimmed;
    return answer({{"person", trimmed}});
}

// Opens the Reference view, keeping the stored reference photo if it still exists and otherwise
// taking the active one. Without either it is refused and nothing changes.
Outcome reference(const ViewScope& scope) {
    auto& session = scope.session;
    const auto visible = session.visible_cloned();
    // Taken before any selection below. It serves both as the fallback reference and to see
    // whether the two sides would show the same photo.
    const auto active = session.active();
    std::optional<PhotoId> ref = scope.state.runtime.library.reference;
    // The stored id can outlive its photo, so it is looked up in the catalog before it is used
    // again.
    if (!ref || !session.library.catalog.photo(*ref)) ref = active;
    if (!ref) return refuse("select a photo to use as the reference");
    scope.state.runtime.library.reference = ref;
    // The two sides differ: the photo after the reference becomes the selection, or the one
    // before it when the reference is last.
    if (!active || *active == *ref) {
        const auto at = std::ranges::find(visible, *ref);
        // With the reference filtered out of the visible photos, or as the only one, there is no
        // neighbour to choose and the selection stays. The size test also keeps index - 1 valid
        // when the reference is last.
        if (at != visible.end() && visible.size() > 1) {
            const auto index = static_cast<std::size_t>(at - visible.begin());
            // With 4, 7, 9 visible, reference 7 selects 9, and reference 9, being last, selects 7.
            const PhotoId other = index + 1 < visible.size() ? visible[index + 1] : visible[index - 1];
            (void)session.execute("library.select", json{{"ids", json::array({other.value})}});
        }
    }
    scope.state.view = ViewMode::Reference;
    // The active photo is read from the session again because the selection above may have changed
    // it.
    return answer({{"reference", ref->value}, {"active", photo_json(session.active())}});
}

// Puts a given photo on a side of the comparison. The id is required and must be a whole number.
Outcome set_compared(const ViewScope& scope, const json& params) {
    const auto id = engine::cmd::whole_number(member(params, "id"));
    if (!id) return refuse("compare.set needs `id`");
    const json& side = member(params, "side");
    // A side that is missing or not a string is passed on as no choice. The view points into
    // params, which outlives the call.
    const auto chosen = side.is_string() ? std::optional<std::string_view>(side.get_ref<const std::string&>()) : std::nullopt;
    return outcome_of(panels::compare::set_photo(scope, PhotoId{*id}, chosen));
}

// Escape: the first step that applies.
Outcome back(const ViewScope& scope) {
    auto& ui = scope.state;
    auto& rt = ui.runtime;
    if (ui.dialog) {
        ui.dialog.reset();
    } else if (ui.lights_out != LightsOut::On) {
        ui.lights_out = LightsOut::On;
    } else if (rt.library.keyword_painter) {
        rt.library.keyword_painter.reset();
    } else if (ui.fullscreen) {
        panels::slideshow::end(scope);  // leaves full screen with the show
    } else if (!ui.tool.empty()) {
        // Only the tool goes; its tab stays open. A further press can then reach the Crop or the
        // view steps.
        ui.tool.clear();
    } else if (ui.right == state::RightPanel::Crop && ui.view == ViewMode::Detail) {
        panel(scope, state::RightPanel::Crop, "Crop, Rotate, Geometry");
    } else if (ui.view == ViewMode::People) {
        // Goes from one person back to all people. With nobody shown this has no effect, so Escape
        // does not leave the People view.
        rt.library.shown_person.reset();
    } else if (ui.view == ViewMode::Compare || ui.view == ViewMode::Survey) {
        // A second press then takes the Detail step below and ends in the photo grid.
        ui.view = ViewMode::Detail;
    } else if (ui.view == ViewMode::Detail) {
        // The exchange makes the way back good for one use: it is cleared even when the test below
        // fails.
        const auto back_to = std::exchange(rt.library.return_to_person, std::nullopt);
        // The pair holds a person's name and a photo id. For "Ana" and 12, Escape returns to Ana
        // while photo 12 is still active. After moving on to another photo it goes to the photo
        // grid instead.
        if (back_to && scope.session.active() == PhotoId{back_to->second}) {
            ui.view = ViewMode::People;
            rt.library.shown_person = back_to->first;
        } else {
            ui.view = ViewMode::PhotoGrid;
        }
    }
    return answer(nullptr);
}

// Starts the show at the scope's current time. The hint about the keys appears only once the start
// has succeeded, and a refusal shows no toast from here.
Outcome slideshow(const TaskScope& scope, const json& params) {
    auto started = panels::slideshow::start(scope, params, scope.now);
    if (!started) return refuse(std::move(started.error()));
    scope.commands.toast_for(std::string(i18n::tr("Slideshow · Space pauses · Esc ends")),
                             panels::toast::SHORT_SECONDS);
    return answer(std::move(*started));
}

// "slideshow.togglePause", "slideshow.next", "slideshow.previous" and "slideshow.end" go to the
// player whole, at the toolkit's input time.
Outcome slideshow_step(const TaskScope& scope, std::string_view id) {
    auto answered = panels::slideshow::command(scope, id, scope.now);
    if (!answered) return refuse(std::move(answered.error()));
    return answer(std::move(*answered));
}

// Toggles the full-screen preview, which shares its flag with the slideshow.
Outcome full_screen_preview(const ViewScope& scope) {
    auto& ui = scope.state;
    ui.fullscreen = !ui.fullscreen;
    if (ui.fullscreen) {
        // The preview begins with the whole photo in view and no tool in hand, and an edit still
        // in progress is ended first.
        ui.zoom = state::Zoom::fit();
        ui.tool.clear();
        (void)engine::DevelopEdits{scope.session}.end_interaction();
    } else {
        // The same flag is set during a slideshow, so leaving full screen has to stop the show
        // too.
        panels::slideshow::end(scope);
    }
    return answer({{"fullscreen", ui.fullscreen}});
}

// A named mode is set directly. Without a string "mode" the setting moves on to the next one.
Outcome lights_out(const ViewScope& scope, const json& params) {
    const json& mode = member(params, "mode");
    auto& ui = scope.state;
    if (mode.is_string()) {
        const auto& text = mode.get_ref<const std::string&>();
        // The accepted names come from the enum's JSON table, with type_identity as a tag that
        // selects the enum. The list in the error text is written by hand and has to be kept in
        // step with it.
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

// Filters to at least n stars, or removes the limit when that same filter is already on. The
// change goes through "library.filter" and is not written to the view here.
Outcome filter_stars(const ViewScope& scope, std::string_view id) {
    // The number is the last character of the id, so "view.filterStars3" gives '3' - '0' = 3. An
    // id that does not end in a digit would give a meaningless rating.
    const auto n = static_cast<std::uint8_t>(id.back() - '0');
    const auto& filter = scope.session.library.view.filter;
    // Both the operator and the rating must match. With a different operator at 3 stars, asking
    // for 3 switches to "at least 3" and does not clear the filter.
    const bool already = filter.rating_op == catalog::query::RatingOp::AtLeast && filter.rating == n;
    auto done = scope.commands.run_typed("library.filter", json{{"rating", already ? 0 : n}, {"ratingOp", "atLeast"}});
    if (!done) return refuse(std::move(done.error()));
    return answer(std::move(*done));
}

// Showing the bar from a view that is not a grid also moves to the photo grid. Hiding it leaves
// the view as it is.
Outcome filter_bar(const ViewScope& scope) {
    auto& ui = scope.state;
    ui.filter_bar = !ui.filter_bar;
    if (ui.filter_bar && ui.view != ViewMode::PhotoGrid && ui.view != ViewMode::SquareGrid) ui.view = ViewMode::PhotoGrid;
    return answer({{"filterBar", ui.filter_bar}});
}

// With solo on, at most one section is left open. An invalid flag is refused before anything
// changes.
Outcome solo_sections(const ViewScope& scope, std::string_view id, const json& params) {
    auto on = bool_param(id, params);
    if (!on) return refuse(std::move(on.error()));
    auto& ui = scope.state;
    // Two layers are unpacked here: the error was handled above, and an absent flag means toggle.
    ui.single_panel = on->value_or(!ui.single_panel);
    // Keeps only the last entry, so a, b, c becomes c. The size test is needed because end() - 1
    // is not valid on an empty list. Turning solo off does not reopen the sections that were
    // closed.
    if (ui.single_panel && ui.open_sections.size() > 1) ui.open_sections.erase(ui.open_sections.begin(), ui.open_sections.end() - 1);
    return answer({{"soloSections", ui.single_panel}});
}

// Changes the view and nothing else; tool, tab and selection are kept.
Outcome set_view(const ViewScope& scope, ViewMode mode) {
    scope.state.view = mode;
    return answer(nullptr);
}

}  // namespace

Outcome arm::view_photo_grid(const ViewScope& scope, std::string_view, const json&) {
    return set_view(scope, ViewMode::PhotoGrid);
}
Outcome arm::view_square_grid(const ViewScope& scope, std::string_view, const json&) {
    return set_view(scope, ViewMode::SquareGrid);
}
Outcome arm::view_grid_toggle(const ViewScope& scope, std::string_view, const json&) {
    // Only the photo grid leads to the square grid. From every other view, Detail included, this
    // goes to the photo grid.
    return set_view(scope, scope.state.view == ViewMode::PhotoGrid ? ViewMode::SquareGrid : ViewMode::PhotoGrid);
}
Outcome arm::view_detail(const ViewScope& scope, std::string_view, const json&) {
    return set_view(scope, ViewMode::Detail);
}
Outcome arm::view_compare(const ViewScope& scope, std::string_view, const json&) {
    // The view is not set here: entering Compare can fail, and the panel's error then becomes the
    // refusal.
    return outcome_of(panels::compare::enter_compare(scope));
}
Outcome arm::compare_set(const ViewScope& scope, std::string_view, const json& params) {
    return set_compared(scope, params);
}
Outcome arm::compare_swap(const ViewScope& scope, std::string_view, const json&) {
    return outcome_of(panels::compare::swap(scope));
}
Outcome arm::compare_make_select(const ViewScope& scope, std::string_view, const json&) {
    return outcome_of(panels::compare::make_select(scope));
}
Outcome arm::view_survey(const ViewScope& scope, std::string_view, const json&) {
    scope.state.view = ViewMode::Survey;
    // Answers with the number of photos that the survey shows, counted after the view has changed.
    return answer({{"photos", panels::compare::survey_photos(scope).size()}});
}
Outcome arm::view_people(const ViewScope& scope, std::string_view, const json&) { return people(scope); }
Outcome arm::view_person(const ViewScope& scope, std::string_view, const json& params) { return person(scope, params); }
Outcome arm::view_reference(const ViewScope& scope, std::string_view, const json&) { return reference(scope); }
Outcome arm::view_back(const ViewScope& scope, std::string_view, const json&) { return back(scope); }
Outcome arm::view_focus_search(const ViewScope& scope, std::string_view, const json&) {
    // Only leaves a request in the runtime state; the focus itself is not moved here.
    scope.state.runtime.search_focus_request = true;
    return answer(nullptr);
}
Outcome arm::view_slideshow(const TaskScope& scope, std::string_view, const json& params) {
    return slideshow(scope, params);
}
Outcome arm::slideshow_control(const TaskScope& scope, std::string_view id, const json&) {
    return slideshow_step(scope, id);
}
Outcome arm::view_slideshow_options(const ViewScope& scope, std::string_view, const json&) {
    scope.state.dialog = state::Dialog(state::dialogs::Settings{"slideshow"});
    return answer(nullptr);
}
Outcome arm::view_second_window(const ViewScope& scope, std::string_view, const json& params) {
    auto& ui = scope.state;
    // A boolean "show" sets the flag, so repeating the command is harmless. Without one, each call
    // flips it.
    ui.second_window = flag_or_toggle(member(params, "show"), ui.second_window);
    return answer({{"show", ui.second_window}});
}
Outcome arm::view_full_screen_preview(const ViewScope& scope, std::string_view, const json&) {
    return full_screen_preview(scope);
}
Outcome arm::view_lights_out(const ViewScope& scope, std::string_view, const json& params) {
    return lights_out(scope, params);
}
// This concerns the application's own window, not the full-screen preview kept in ui.fullscreen,
// so it takes the app, which knows the window's present state.
Outcome arm::view_enter_full_screen(ZorvaApp& app, std::string_view, const json& params) {
    const bool wanted = flag_or_toggle(member(params, "on"), app.window_fullscreen());
    // The change is only requested at this point, so the answer reports the state asked for, not
    // one already reached.
    app.state().runtime.window_fullscreen_request = wanted;
    return answer({{"windowFullscreen", wanted}});
}
// "view.filterStars1" to "view.filterStars5".
Outcome arm::view_filter_stars(const ViewScope& scope, std::string_view id, const json&) {
    return filter_stars(scope, id);
}
Outcome arm::view_filter_bar(const ViewScope& scope, std::string_view, const json&) { return filter_bar(scope); }
Outcome arm::view_filmstrip(const ViewScope& scope, std::string_view, const json&) {
    scope.state.filmstrip = !scope.state.filmstrip;
    return answer(nullptr);
}
Outcome arm::view_left_panel(const ViewScope& scope, std::string_view, const json&) {
    scope.state.left_panel = !scope.state.left_panel;
    return answer(nullptr);
}
Outcome arm::view_auto_advance(const ViewScope& scope, std::string_view, const json&) {
    auto& ui = scope.state;
    ui.auto_advance = !ui.auto_advance;
    // The flag has been flipped by now, so the toast and the answer both name the new state.
    scope.commands.toast_for(std::string(ui.auto_advance ? i18n::tr("Auto Advance On") : i18n::tr("Auto Advance Off")),
                             panels::toast::SHORT_SECONDS);
    return answer({{"autoAdvance", ui.auto_advance}});
}
Outcome arm::view_solo_sections(const ViewScope& scope, std::string_view id, const json& params) {
    return solo_sections(scope, id, params);
}

}  // namespace zorva::ui::menus
