// The per-frame key handling: the commands whose shortcuts this frame pressed, collected in
// one pass over the input, then run with their meaning in the current view and panel.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "zorva/base/log.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/docking/area.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/menus/shortcut_state.h"
#include "zorva/ui/menus/shortcuts.h"
#include "zorva/ui/panels/compare/compare.h"
#include "zorva/ui/panels/detail/detail.h"
#include "zorva/ui/panels/grid/grid.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/panels/person/person.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::shortcuts {

namespace {

using nlohmann::json;
using i18n::tr;
using state::RightPanel;
using state::ViewMode;
constexpr double TOAST_SECONDS = panels::toast::SHORT_SECONDS;

// A key that is not a bindable command: its text, the command and its parameters (JSON).
struct FixedKey {
    // `params` stays JSON text so that the table can be constexpr; it is parsed only when the key
    // is pressed.
    std::string_view text, id, params;
};
// Every text must parse, because chords_of dereferences the result without a check. "advance" is
// no parameter of the command itself: run_fixed takes it out and moves on to the next photo.
constexpr FixedKey FIXED_KEYS[] = {
    {"Cmd+D", "library.selectNone", "{}"},
    {"Shift+E", "dialog.export", "{}"},
    {"Cmd+E", "app.exportPrevious", "{}"},
    {"Space", "view.zoomToggle", "{}"},
    {"F6", "view.filmstrip", "{}"},
    {"F7", "view.leftPanel", "{}"},
    {"Shift+M", "version.create", "{}"},
    {"Plus", "view.thumbSizeUp", "{}"},
    {"Shift+Plus", "view.thumbSizeUp", "{}"},
    {"Shift+X", "photo.flag", R"({"flag": "reject", "advance": true})"},
    {"Shift+Z", "photo.flag", R"({"flag": "pick", "advance": true})"},
    {"Shift+U", "photo.flag", R"({"flag": "none", "advance": true})"},
    {"Shift+6", "photo.label", R"({"label": "red", "advance": true})"},
    {"Shift+7", "photo.label", R"({"label": "yellow", "advance": true})"},
    {"Shift+8", "photo.label", R"({"label": "green", "advance": true})"},
    {"Shift+9", "photo.label", R"({"label": "blue", "advance": true})"},
    {"Shift+{", "brush.featherLess", "{}"},
    {"Shift+}", "brush.featherMore", "{}"},
    {"Alt+1", "keyword.toggleFromSet", R"({"index": 1})"},
    {"Alt+2", "keyword.toggleFromSet", R"({"index": 2})"},
    {"Alt+3", "keyword.toggleFromSet", R"({"index": 3})"},
    {"Alt+4", "keyword.toggleFromSet", R"({"index": 4})"},
    {"Alt+5", "keyword.toggleFromSet", R"({"index": 5})"},
    {"Alt+6", "keyword.toggleFromSet", R"({"index": 6})"},
    {"Alt+7", "keyword.toggleFromSet", R"({"index": 7})"},
    {"Alt+8", "keyword.toggleFromSet", R"({"index": 8})"},
    {"Alt+9", "keyword.toggleFromSet", R"({"index": 9})"},
};

// The digit and grid keys: the text and the pseudo-command it stands for.
struct PseudoKey {
    // The id is not a real command. run_id takes it apart by character position, so its layout
    // must not change on one side alone.
    std::string_view text, id;
    bool grid_only = false;
};
// In "rate:4:1" the first number is the rating and the second says whether to move on afterwards.
// The rows marked true work only in a grid view outside fullscreen.
constexpr PseudoKey PSEUDO_KEYS[] = {
    {"0", "rate:0:0"},       {"1", "rate:1:0"},        {"2", "rate:2:0"},          {"3", "rate:3:0"},
    {"4", "rate:4:0"},       {"5", "rate:5:0"},        {"Shift+0", "rate:0:1"},    {"Shift+1", "rate:1:1"},
    {"Shift+2", "rate:2:1"}, {"Shift+3", "rate:3:1"},  {"Shift+4", "rate:4:1"},    {"Shift+5", "rate:5:1"},
    {"6", "label:red"},      {"7", "label:yellow"},    {"8", "label:green"},       {"9", "label:blue"},
    {"Home", "grid:first", true},                     {"End", "grid:last", true},
    {"Shift+Left", "grid:extend:-1", true},           {"Shift+Right", "grid:extend:1", true},
};

// Two lists, because fixed keys carry parameters and go to run_fixed, while plain ids go to
// run_id, which gives them a meaning by view and panel.
struct Collected {
    std::vector<std::pair<std::string_view, json>> fixed;  // fixed keys with their parameters
    std::vector<std::string_view> ids;                     // bindable and pseudo-commands
};

bool is_grid(ViewMode view) { return view == ViewMode::PhotoGrid || view == ViewMode::SquareGrid; }
bool compare_or_survey(ViewMode view) { return view == ViewMode::Compare || view == ViewMode::Survey; }

// Taken this frame by a drawn part, or delivered by the native menu bar.
bool claimed(const ShortcutState& keys, std::string_view text) {
    // This is asked for many keys in each frame, so the string is built only when there is
    // something to look up.
    if (keys.claimed.empty() && keys.native.empty()) return false;
    // The lookup is by text and not by chord: a claim counts only if it is spelled like the
    // shortcut it takes.
    const std::string key(text);
    return keys.claimed.contains(key) || keys.native.contains(key);
}

// True when the user has given this chord to a command of their own, which takes it away from a
// fixed or pseudo key.
bool overridden(const std::vector<Chord>& overrides, const Chord& chord) {
    return std::ranges::any_of(overrides, [&](const Chord& o) { return same_chord(o, chord, FOLD_CTRL); });
}

// A fixed text's chord, parsed once.
template <std::size_t N, class Row>
const std::array<Chord, N>& chords_of(const Row (&rows)[N]) {
    // The cache belongs to the pair of row type and length. FIXED_KEYS and PSEUDO_KEYS have
    // different row types and so get one each; two tables of the same type and length would share
    // the chords of whichever came first.
    static const std::array<Chord, N> chords = [&] {
        std::array<Chord, N> out{};
        for (std::size_t i = 0; i < N; ++i) out[i] = *parse(rows[i].text);
        return out;
    }();
    return chords;
}

// Only gathers and runs nothing, so a command that changes the view or the panel can't alter which
// keys of the same frame are matched. The order is Enter in the grid, bindable commands, fixed
// keys, then pseudo keys.
Collected collect(const ViewScope& scope, const ShortcutState& keys, kit::Context& ctx, bool popup_open) {
    const kit::Input& input = ctx.input();
    const auto& keymap = scope.state.settings.keymap;
    const bool grid = is_grid(scope.state.view);
    Collected out;
    // The overrides' chords, and per bindable command the chord its override gives.
    std::vector<Chord> overrides;
    // The first number is the command's place in the bindable list. An empty optional means that
    // the user removed the shortcut.
    std::vector<std::pair<std::size_t, std::optional<Chord>>> by_place;
    for (const auto& [id, text] : keymap) {
        // An empty text is an unbinding: it adds nothing to `overrides`, but still gets an entry
        // without a chord in `by_place`, which suppresses the default below.
        auto chord = text.empty() ? std::nullopt : parse(text);
        if (chord) overrides.push_back(*chord);
        if (const auto place = bindable_index(id)) {
            // An override that does not parse leaves the default.
            if (text.empty() || chord) by_place.emplace_back(*place, chord);
        }
    }
    // The keymap is not ordered by place. Sorting lets the loop below walk the bindable list and
    // the overrides side by side in one pass.
    std::ranges::sort(by_place, {}, &std::pair<std::size_t, std::optional<Chord>>::first);
    if (grid && scope.session.active() && !popup_open) {
        const Chord enter{.key = GLFW_KEY_ENTER};
        // Enter gives way both to a part that claimed it and to a user's command bound to the same
        // chord.
        if (matches(input, enter) && !claimed(keys, "Enter") && !overridden(overrides, enter))
            out.ids.push_back("view.detail");
    }
    const auto list = bindable();
    auto next_override = by_place.begin();
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::optional<Chord> chord;
        std::optional<std::string_view> text;
        // An override replaces the default even when it holds no chord. With overrides at places 2
        // and 5, places 0 and 1 use their defaults, 2 takes the override, and the iterator then
        // waits for 5.
        if (next_override != by_place.end() && next_override->first == i) {
            chord = next_override->second;
            // The result of find is used unchecked. This holds as long as bindable_index returns
            // the position in the list that bindable() gives.
            text = keymap.find(std::string(list[i].id))->second;
            ++next_override;
        } else if (list[i].shortcut) {
            chord = default_chord(i);
            text = list[i].shortcut;
        }
        // `text` is set wherever `chord` is, so it can be dereferenced once the chord has been
        // tested.
        if (!chord || claimed(keys, *text)) continue;
        // While a popup is open, Escape is left to it; other shortcuts still go through.
        if (popup_open && chord->key == GLFW_KEY_ESCAPE) continue;
        if (!matches(input, *chord)) continue;
        // No id here means that another command owns the bracket key, and the press is dropped for
        // this one.
        if (auto id = grid_bracket_command(keymap, grid, list[i].id, *chord)) out.ids.push_back(*id);
    }
    const auto& fixed_chords = chords_of(FIXED_KEYS);
    for (std::size_t i = 0; i < std::size(FIXED_KEYS); ++i) {
        const auto& row = FIXED_KEYS[i];
        // Fixed keys yield to claims and to the user's overrides, but not to default shortcuts. A
        // row that shares its chord with a default would therefore run along with it.
        if (!matches(input, fixed_chords[i]) || claimed(keys, row.text) || overridden(overrides, fixed_chords[i]))
            continue;
        out.fixed.emplace_back(row.id, zorva::json::parse_text_or_discarded(row.params));
    }
    const auto& pseudo_chords = chords_of(PSEUDO_KEYS);
    // Fullscreen turns off Home, End and the extending arrows even if the view is still a grid.
    const bool grid_keys = grid && !scope.state.fullscreen;
    for (std::size_t i = 0; i < std::size(PSEUDO_KEYS); ++i) {
        const auto& row = PSEUDO_KEYS[i];
        if (row.grid_only && !grid_keys) continue;
        if (!matches(input, pseudo_chords[i]) || claimed(keys, row.text) || overridden(overrides, pseudo_chords[i]))
            continue;
        out.ids.push_back(row.id);
    }
    return out;
}

// Runs a rating, flag or label command on the compare view's target, then moves on when asked
// for or when "autoAdvance" is on.
bool run_on_target(const ViewScope& scope, std::string_view id, json params, bool advance) {
    // Has to come before the run, which moves the parameters away.
    panels::compare::target_active(scope, params);
    const auto done = scope.commands.run_for_user(id, std::move(params));
    // A failed command stays on the photo, even with auto-advance on.
    if (done && (advance || scope.state.auto_advance)) panels::compare::advance(scope);
    return done.has_value();
}

// A rating of 3 gives "Rated " and three stars; 0 has its own wording, since it would leave the
// stars empty.
std::string rated_text(int rating) {
    if (rating == 0) return std::string(tr("Rating cleared"));
    std::string stars;
    for (int i = 0; i < rating; ++i) stars += "\u2605";
    return std::string(tr("Rated ")) + stars;
}

std::string_view flag_text(catalog::model::Flag flag) {
    switch (flag) {
        case catalog::model::Flag::Pick: return tr("Flagged as Pick");
        case catalog::model::Flag::Reject: return tr("Flagged as Reject");
        case catalog::model::Flag::None: break;
    }
    return tr("Unflagged");
}

// A template of the catalog's words for the language, with English where a translation
// would not take the values.
template <class... Args>
std::string filled(std::string_view translated, std::string_view english, const Args&... args) {
    // Translations are formatted at run time, and a broken placeholder throws. Only the translated
    // attempt is guarded, so the English template must itself be valid for the arguments.
    try {
        return fmt::format(fmt::runtime(translated), args...);
    } catch (const fmt::format_error&) {
        return fmt::format(fmt::runtime(english), args...);
    }
}

// "Added 3 photos to Trip" / "Removed 1 photo from Trip".
std::string target_album_text(const json& result, std::size_t count) {
    // Missing fields don't stop the message: without "added" it reads as a removal, and without a
    // name the album part stays empty.
    const bool added = result.is_object() && result.value("added", false);
    const std::string name = result.is_object() && result.contains("name") && result["name"].is_string()
                                 ? result["name"].get<std::string>()
                                 : std::string();
    // The photo count is worded first and then put into the sentence as a whole. Only exactly 1
    // takes the singular, so 0 reads "0 photos".
    const std::string photos = count == 1 ? filled(tr("{} photo"), "{} photo", count)
                                          : filled(tr("{} photos"), "{} photos", count);
    return added ? filled(tr("Added {} to {}"), "Added {} to {}", photos, name)
                 : filled(tr("Removed {} from {}"), "Removed {} from {}", photos, name);
}

// Runs a fixed key's command with its parameters. Unlike run_id it takes no account of the panel,
// so F6 toggles the filmstrip even while a spot is active.
void run_fixed(const ViewScope& scope, std::string_view id, json params) {
    if (id == "photo.flag" || id == "photo.rate" || id == "photo.label") {
        bool advance = false;
        if (params.is_object() && params.contains("advance")) {
            // Removed before the run, because it is meant for this function and not for the
            // command. Only a literal true counts.
            advance = params["advance"] == json(true);
            params.erase("advance");
        }
        run_on_target(scope, id, std::move(params), advance);
        return;
    }
    // During a slideshow the zoom key pauses or resumes instead, and the toast is worded by the
    // state the command reports back.
    if (id == "view.zoomToggle" && scope.state.slideshow) {
        const auto done = scope.commands.run_for_user("slideshow.togglePause", json::object());
        if (done) {
            const bool paused = done->is_object() && done->value("paused", false);
            scope.commands.toast_for(std::string(paused ? tr("Slideshow paused") : tr("Slideshow resumed")),
                                     TOAST_SECONDS);
        }
        return;
    }
    // Parameters that are no object, such as a discarded parse, are replaced by an empty object.
    const auto done = scope.commands.run_for_user(id, params.is_object() ? std::move(params) : json::object());
    // An export may answer with a plain string or with an object holding "message"; any other
    // shape shows no toast.
    if (done && (id == "app.export" || id == "app.exportPrevious")) {
        if (done->is_string())
            scope.commands.toast_for(done->get<std::string>(), TOAST_SECONDS);
        else if (done->is_object() && done->contains("message") && (*done)["message"].is_string())
            scope.commands.toast_for((*done)["message"].get<std::string>(), TOAST_SECONDS);
    }
}

// The right and bottom edges are excluded: a slider at x 10 with width 20 covers 10 up to just
// below 30. With no pointer position the answer is false.
bool pointer_over_slider(const std::vector<NamedRect>& widgets, const kit::Context& ctx) {
    const auto at = ctx.input().pointer();
    if (!at) return false;
    return std::ranges::any_of(widgets, [&](const NamedRect& r) {
        return std::string_view(r.name).starts_with("slider:") && at->x >= r.x && at->x < r.x + r.width &&
               at->y >= r.y && at->y < r.y + r.height;
    });
}

// With `add` the photo joins the selection and no active photo is named; otherwise the photo is
// also passed as the active one.
void select_one(const ViewScope& scope, catalog::model::PhotoId photo, bool add) {
    json params{{"ids", json::array({photo.value})}};
    if (add)
        params["mode"] = "add";
    else
        params["active"] = photo.value;
    (void)scope.commands.run_for_user("library.select", std::move(params));
}

// Moves over the visible photos in their current order. First and last work without an active
// photo, but extending needs one that is still visible; otherwise the key does nothing.
void run_grid_key(const ViewScope& scope, std::string_view id) {
    const auto& visible = scope.session.visible();
    if (visible.empty()) return;
    if (id == "grid:first" || id == "grid:last") {
        select_one(scope, id == "grid:first" ? visible.front() : visible.back(), false);
        return;
    }
    const auto active = scope.session.active();
    if (!active) return;
    const auto at = std::ranges::find(visible, *active);
    if (at == visible.end()) return;
    // There is no wrap at the ends. With a, b, c visible and b active, extending by -1 adds a and
    // by 1 adds c; with a active, -1 does nothing.
    if (id == "grid:extend:-1") {
        if (at != visible.begin()) select_one(scope, *(at - 1), true);
    } else if (at + 1 != visible.end()) {
        select_one(scope, *(at + 1), true);
    }
}

// The open panel decides what Delete removes. Masking, Remove and Red Eye return in every case, so
// pressing it there with no mask or spot active doesn't fall through to deleting the photo.
void run_delete(const ViewScope& scope) {
    switch (scope.state.right) {
        case RightPanel::Masking:
            if (scope.session.library.active_mask) (void)scope.commands.run_for_user("mask.delete", json::object());
            return;
        case RightPanel::Remove:
            if (scope.session.library.active_spot) (void)scope.commands.run_for_user("spot.delete", json::object());
            return;
        case RightPanel::RedEye: return;
        default: break;
    }
    // The order matters: the album is tried first, then the confirmation. The direct delete runs
    // only when both return false.
    if (menus::delete_in_album(scope) || menus::confirm_delete(scope)) return;
    (void)scope.commands.run_for_user("photo.delete", json::object());
}

// Runs one collected id as the view and the panel mean it.
void run_id(ZorvaApp& app, kit::Context& ctx, std::string_view id) {
    // The view and panel are read once, before anything runs, so all tests below judge the same
    // state. The tests are ordered and each match returns: a slideshow, for instance, takes next
    // and previous before the compare view can.
    const ViewMode view = app.state().view;
    const RightPanel right = app.state().right;
    const bool grid = is_grid(view);
    if (app.state().slideshow && (id == "library.next" || id == "library.previous")) {
        (void)app.run_for_user(id == "library.next" ? "slideshow.next" : "slideshow.previous", json::object());
        return;
    }
    if (id.starts_with("rate:")) {
        // Position 5 follows "rate:" and position 7 follows the second colon, so "rate:4:1" sets 4
        // and moves on. This works only for ratings of one digit.
        const int rating = id[5] - '0';
        if (run_on_target(app, "photo.rate", json{{"rating", rating}}, id[7] == '1'))
            app.toast_for(rated_text(rating), TOAST_SECONDS);
        return;
    }
    if (id.starts_with("label:")) {
        // Cuts off "label:" and keeps the colour. The Shift variants that move on are fixed keys
        // and don't pass here.
        run_on_target(app, "photo.label", json{{"label", id.substr(6)}}, false);
        return;
    }
    if (id.starts_with("grid:")) {
        run_grid_key(app, id);
        return;
    }
    // Here and in the next two tests the grid gives a command's key another job. The match is by
    // id, so if the user rebinds the command, the grid action moves to the new key with it.
    if (grid && id == "panel.presets") {
        run_on_target(app, "photo.flag", json{{"flag", "pick"}}, true);
        return;
    }
    if (grid && id == "view.softProof") {
        (void)app.run_for_user("stack.toggle", json::object());
        return;
    }
    if (grid && id == "tool.brush") {
        // Counted before the run, so the message speaks of the selection the command was given.
        const std::size_t selected = app.session().selected().size();
        if (const auto done = app.run_for_user("album.toggleTarget", json::object())) {
            std::size_t skipped = 0;
            // A missing, negative or fractional value counts as nothing skipped.
            if (done->is_object() && done->contains("skipped") && (*done)["skipped"].is_number_unsigned())
                skipped = (*done)["skipped"].get<std::size_t>();
            // The min keeps the unsigned subtraction from wrapping: 5 selected and 2 skipped give
            // 3, while a report of 7 skipped gives 0.
            app.toast_for(target_album_text(*done, selected - std::min(skipped, selected)), TOAST_SECONDS);
        }
        return;
    }
    // In fullscreen the info key switches the overlay instead of the panel.
    if (app.state().fullscreen && id == "panel.info") {
        (void)app.run_for_user("view.infoOverlay", json::object());
        return;
    }
    // Next and previous step within the comparison here. These calls bypass run_for_user, so their
    // error has to be shown at this point.
    if (compare_or_survey(view) && (id == "library.next" || id == "library.previous")) {
        const std::int64_t step = id == "library.next" ? 1 : -1;
        const auto done = view == ViewMode::Compare ? panels::compare::compare_step(app, step)
                                                    : panels::compare::survey_step(app, step);
        if (!done) app.toast_error(done.error());
        return;
    }
    if (id == "library.up" || id == "library.down") {
        // With the pointer over a slider, Up and Down don't move through the photos.
        if (pointer_over_slider(app.control_state().widget_registry, ctx)) return;
        // There are three cases: no distance runs the plain command, a distance above 0 is passed
        // on as "rows", and 0 runs nothing.
        if (const auto rows = panels::grid::row_distance(app, id == "library.down")) {
            if (*rows > 0) (void)app.run_for_user(id, json{{"rows", *rows}});
        } else {
            (void)app.run_for_user(id, json::object());
        }
        return;
    }
    // The crop panel borrows keys from overlay commands. The replacements go straight to
    // run_for_user and not through run_id, so a borrowed id is not translated a second time.
    if (right == RightPanel::Crop) {
        if (id == "view.visualizeSpots") {
            (void)app.run_for_user("crop.aspect", json{{"aspect", "toggle"}});
            return;
        }
        // The meanings shift by one: the mask overlay key shows the crop overlay, and the crop
        // overlay key turns its orientation.
        if (id == "view.maskOverlay" || id == "view.cropOverlay") {
            (void)app.run_for_user(id == "view.maskOverlay" ? "view.cropOverlay" : "view.cropOverlayOrientation",
                                   json::object());
            return;
        }
    } else if (id == "crop.rotateAspect") {
        return;
    }
    // With masks open the crop overlay key changes the colour of the mask overlay.
    if (right == RightPanel::Masking && id == "view.cropOverlay") {
        (void)app.run_for_user("view.maskOverlayColor", json::object());
        return;
    }
    // Needs an active spot; without one the key keeps its normal meaning and falls through to the
    // filmstrip.
    if (right == RightPanel::Remove && app.session().library.active_spot && id == "view.filmstrip") {
        (void)app.run_for_user("spot.refreshSource", json::object());
        return;
    }
    if (id == "photo.delete") {
        run_delete(app);
        return;
    }
    if (compare_or_survey(view) && (id == "photo.cycleFlag" || id == "photo.increaseFlag" || id == "photo.decreaseFlag")) {
        if (!run_on_target(app, id, json::object(), false)) return;
        if (const auto active = app.session().active())
            if (const auto* photo = app.session().library.catalog.find_photo(*active))
                app.toast_for(std::string(flag_text(photo->flag)), TOAST_SECONDS);
        return;
    }
    // Goes through the target helper, so the change applies to the compare view's target and
    // auto-advance is respected.
    if (id == "photo.increaseRating" || id == "photo.decreaseRating") {
        run_on_target(app, id, json::object(), false);
        return;
    }
    // Everything not handled above runs under its own id. A failure ends here, so the toasts below
    // confirm only what was done.
    if (!app.run_for_user(id, json::object())) return;
    if (id == "edit.undo" || id == "edit.redo") {
        app.toast_for(std::string(id == "edit.undo" ? tr("Undo") : tr("Redo")), TOAST_SECONDS);
    } else if (id == "photo.pick" || id == "photo.reject" || id == "photo.unflag") {
        // The new flag follows from the command itself, so there is no need to read the photo
        // back.
        const auto flag = id == "photo.pick"     ? catalog::model::Flag::Pick
                          : id == "photo.reject" ? catalog::model::Flag::Reject
                                                 : catalog::model::Flag::None;
        app.toast_for(std::string(flag_text(flag)), TOAST_SECONDS);
    }
}

}  // namespace

// Entry point for one frame's keys. It first gives way to dialogs, to widgets that own the
// keyboard and to a running drag, then lets parts claim keys, collects the matches and finally
// runs them.
void handle(ZorvaApp& app, kit::Context& ctx) {
    const auto& dialog = app.state().dialog;
    // Leaves before the reset below, so that a key being recorded in this dialog survives from
    // frame to frame. Outside the dialog a leftover recording is cleared.
    if (dialog && dialog->as<state::dialogs::KeyboardShortcuts>()) return;
    app.shortcut_state().recording.reset();
    if (dialog) return;
    const bool owned = keyboard_owned(app, ctx);
    // The faces panel gets the keys ahead of all shortcuts, and if it uses one, the rest of the
    // frame is skipped.
    if (!owned && panels::person::handle_bulk_key(app, app.panel_state().faces, app.control_state().widget_registry, ctx))
        return;
    if (owned || app.shortcut_state().recording || docking::drag_in_progress(ctx)) return;
    // Must come before collect, which skips the claimed keys.
    panels::detail::claim_keys(app, app.panel_state(), app.shortcut_state());
    const bool popup_open = ImGui::GetCurrentContext() && ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup);
    Collected keys = collect(app, app.shortcut_state(), ctx, popup_open);
    // One failing command does not stop the rest of the frame's.
    const auto guarded = [&](std::string_view id, const auto& run) {
        // Any std::exception is logged and shown with the command's id, so the user can tell which
        // key failed.
        try {
            run();
        } catch (const std::exception& e) {
            base::log::error("zorva_ui", fmt::format("shortcut {}: {}", id, e.what()));
            app.toast_error(fmt::format("{}: {}", id, e.what()));
        }
    };
    // Fixed keys run before the plain ids. The parameters are moved out, so each entry can be run
    // only once.
    for (auto& [id, params] : keys.fixed) guarded(id, [&] { run_fixed(app, id, std::move(params)); });
    // With the crop panel open the key shared by reject and the aspect turn turns the aspect
    // only (the aspect turn is dropped in every other panel).
    const bool aspect_turn = app.state().right == RightPanel::Crop &&
                             std::ranges::find(keys.ids, "crop.rotateAspect") != keys.ids.end();
    for (const auto id : keys.ids) {
        if (aspect_turn && id == "photo.reject") continue;
        guarded(id, [&] { run_id(app, ctx, id); });
    }
    // The Return that finished a tool does nothing more: the canvas, which has the keyboard
    // after a drag on it, would take it as a click and zoom.
    if (std::ranges::find(keys.ids, "tool.done") != keys.ids.end()) {
        // Both Enter keys are consumed after the loop, when all chords have been matched, so this
        // hides the press only from code that reads the input later.
        kit::Input& input = ctx.input();
        (void)input.consume_key({}, GLFW_KEY_ENTER);
        (void)input.consume_key({}, GLFW_KEY_KP_ENTER);
    }
}

}  // namespace zorva::ui::shortcuts
