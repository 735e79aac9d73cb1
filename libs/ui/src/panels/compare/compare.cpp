// The pair of Compare, the surveyed photos and the steps, side changes and clicks that move
// them; the rating target and the advance after a rating; the per-frame preparation.

#include "zorva/ui/panels/compare/compare.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/catalog/model/photo.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/photo_sources.h"
#include "zorva/engine/view/selection_edit.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::panels::compare {

namespace {

using nlohmann::json;
using state::ViewMode;

// Holds the two photos of Compare and the list shown in Survey, and moves them by running
// library.select on the session. The pair is kept in the app's runtime state, the selection and
// the active photo in the session; select_pair writes both so that they agree. Functions that act
// on the pair get it from compare_pair, which rebuilds it when it no longer holds. Failures come
// back as text in the Answer. Apart from that, advance picks the step that suits the view, and
// prepare fits image sources and renderer slots to it.
constexpr std::string_view NOTHING = "nothing to compare";

// A deleted photo can still be found in the catalog, so finding it is not enough.
bool usable(const ZorvaApp& app, PhotoId id) {
    const auto* photo = app.session().library.catalog.find_photo(id);
    return photo && !photo->deleted;
}

std::string no_photo(PhotoId id) { return fmt::format("no photo {}", id.value); }

json pair_json(const Pair& p) { return {{"select", p.select.value}, {"candidate", p.candidate.value}}; }

std::optional<std::size_t> index_in(const std::vector<PhotoId>& list, PhotoId id) {
    const auto at = std::ranges::find(list, id);
    if (at == list.end()) return std::nullopt;
    return static_cast<std::size_t>(at - list.begin());
}

// Computed in signed numbers so that a step below 0 stops at 0; index 3 of 6 with a delta of 5
// stops at 5. The count must be at least 1, or the bounds of the clamp would be reversed; both
// callers return early on an empty list.
std::size_t clamped_step(std::size_t index, std::int64_t delta, std::size_t count) {
    const auto last = static_cast<std::int64_t>(count) - 1;
    return static_cast<std::size_t>(std::clamp(static_cast<std::int64_t>(index) + delta, std::int64_t{0}, last));
}

std::optional<Pair> default_pair(ZorvaApp& app) {
    auto& session = app.session();
    const auto visible = session.visible_cloned();
    const auto active = session.active();
    if (visible.empty() && !active) return std::nullopt;
    const PhotoId select = active.value_or(visible.front());
    // Another selected photo is preferred over a neighbour and need not be visible.
    for (const PhotoId id : session.library.view.selection)
        if (id != select) return Pair{select, id};
    const auto i = index_in(visible, select);
    if (!i || visible.size() < 2) return std::nullopt;
    // Takes the next visible photo, or the previous one at the end: of five photos, index 0 pairs
    // with 1 and index 4 with 3. The size check above guarantees that a neighbour exists.
    const std::size_t other = *i == 0 ? 1 : *i + 1 < visible.size() ? *i + 1 : *i - 1;
    return Pair{select, visible[other]};
}

}  // namespace

// The stored pair is reused while its photos differ and neither is deleted or gone; otherwise a
// new one is made from the selection and the visible photos.
std::optional<Pair> compare_pair(ZorvaApp& app) {
    auto& stored = app.state().runtime.library.compare;
    if (stored) {
        const auto [select, candidate] = *stored;
        if (select != candidate && usable(app, select) && usable(app, candidate)) return Pair{select, candidate};
    }
    const auto made = default_pair(app);
    // Stored so that later calls return the same pair even after the selection has changed.
    if (made) stored = {made->select, made->candidate};
    return made;
}

void select_pair(ZorvaApp& app, PhotoId select, PhotoId candidate, std::optional<PhotoId> active) {
    app.state().runtime.library.compare = {select, candidate};
    json params{{"ids", json::array({select.value, candidate.value})}};
    // Without an active photo the key is still sent, as an explicit null.
    params["active"] = active ? json(active->value) : json(nullptr);
    (void)app.session().execute("library.select", std::move(params));
}

Answer enter_compare(ZorvaApp& app) {
    // Forgets the pair of an earlier visit, so that the new one follows the current selection. The
    // view changes only once a pair is found, so a failure leaves the user where they were.
    app.state().runtime.library.compare.reset();
    const auto pair = compare_pair(app);
    if (!pair) return std::unexpected(std::string("Compare needs at least two photos"));
    app.state().view = ViewMode::Compare;
    select_pair(app, pair->select, pair->candidate, pair->candidate);
    return pair_json(*pair);
}

// Promotes the candidate to select and looks for a new candidate, first after it in visible order,
// then before it. With A B C D visible, candidate C is followed by D, and candidate D by C.
Answer make_select(ZorvaApp& app) {
    const auto pair = compare_pair(app);
    if (!pair) return std::unexpected(std::string(NOTHING));
    const auto visible = app.session().visible_cloned();
    const std::size_t i = index_in(visible, pair->candidate).value_or(0);
    std::optional<PhotoId> found;
    for (std::size_t k = i + 1; k < visible.size() && !found; ++k)
        if (visible[k] != pair->candidate) found = visible[k];
    for (std::size_t k = i; k > 0 && !found; --k)
        if (visible[k - 1] != pair->candidate) found = visible[k - 1];
    if (!found) return std::unexpected(std::string("no next photo"));
    select_pair(app, pair->candidate, *found, *found);
    return pair_json({pair->candidate, *found});
}

Answer swap(ZorvaApp& app) {
    const auto pair = compare_pair(app);
    if (!pair) return std::unexpected(std::string(NOTHING));
    // Keeps the active photo, so only the sides change. If none is active, the former candidate
    // becomes active.
    select_pair(app, pair->candidate, pair->select, app.session().active().value_or(pair->candidate));
    return json(nullptr);
}

Answer compare_step(ZorvaApp& app, std::int64_t delta) {
    const auto pair = compare_pair(app);
    if (!pair) return std::unexpected(std::string(NOTHING));
    auto others = app.session().visible_cloned();
    // With the select taken out, a step passes over it and the two sides cannot become equal. With
    // A B C D visible, select B and candidate A, one step forward gives C.
    std::erase(others, pair->select);
    if (others.empty()) return json(nullptr);
    const std::size_t i = index_in(others, pair->candidate).value_or(0);
    const PhotoId next = others[clamped_step(i, delta, others.size())];
    select_pair(app, pair->select, next, next);
    return json{{"candidate", next.value}};
}

Answer set_photo(ZorvaApp& app, PhotoId photo, std::optional<std::string_view> side) {
    if (!usable(app, photo)) return std::unexpected(no_photo(photo));
    const auto pair = compare_pair(app);
    if (!pair) return std::unexpected(std::string(NOTHING));
    // Without a named side, the side holding the active photo is replaced; if neither side is
    // active, it is the candidate.
    const std::string_view chosen = side ? *side : app.session().active() == pair->select ? "select" : "candidate";
    Pair next = *pair;
    if (chosen == "select") {
        next.select = photo;
        // Choosing the other side's photo swaps the two instead of showing it twice: for select A
        // and candidate B, putting B on the select side gives B and A.
        if (photo == pair->candidate) next.candidate = pair->select;
    } else if (chosen == "candidate") {
        next.candidate = photo;
        if (photo == pair->select) next.select = pair->candidate;
    } else {
        return std::unexpected(fmt::format("unknown side `{}` (select or candidate)", chosen));
    }
    select_pair(app, next.select, next.candidate, photo);
    return pair_json(next);
}

Answer select_with_modifier(ZorvaApp& app, PhotoId photo, bool extend) {
    if (!usable(app, photo)) return std::unexpected(no_photo(photo));
    const auto pair = compare_pair(app);
    if (!pair) return std::unexpected(std::string(NOTHING));
    auto& session = app.session();
    const std::optional<PhotoId> before = session.library.view.active;
    // The edit is made on a copy, and the session's selection changes only through the command
    // below.
    engine::view::Selection copy{session.library.view.selection, before};
    if (extend) {
        engine::view::extend_to(copy, session.visible_cloned(), photo);
    } else {
        engine::view::toggle(copy, photo);
    }
    // Toggling may have removed a photo of the pair, so both are put back: what is being compared
    // always stays selected.
    for (const PhotoId kept : {pair->select, pair->candidate})
        if (!engine::view::contains(copy, kept)) copy.ids.push_back(kept);
    // The active photo is kept while it is still selected; otherwise the candidate takes over.
    const PhotoId active = before && engine::view::contains(copy, *before) ? *before : pair->candidate;
    json ids = json::array();
    for (const PhotoId id : copy.ids) ids.push_back(id.value);
    auto done = session.execute("library.select", json{{"ids", std::move(ids)}, {"active", active.value}});
    if (!done) return std::unexpected(std::string(done.error().message()));
    return std::move(*done);
}

// Lists the selected photos in visible order, then those hidden from the current view in selection
// order. With A B C D visible and D, X, B selected, the result is B, D, X. If that gives nothing,
// the active photo stands alone, and the list is cut at SURVEY_MAX.
std::vector<PhotoId> survey_photos(ZorvaApp& app) {
    auto& session = app.session();
    const auto& selection = session.library.view.selection;
    std::vector<PhotoId> out;
    if (!selection.empty()) {
        const std::unordered_set<PhotoId> chosen(selection.begin(), selection.end());
        for (const PhotoId id : session.visible())
            if (chosen.contains(id)) out.push_back(id);
        const std::unordered_set<PhotoId> shown(out.begin(), out.end());
        for (const PhotoId id : selection)
            if (!shown.contains(id) && session.library.catalog.find_photo(id)) out.push_back(id);
    }
    if (out.empty()) {
        if (const auto active = session.active()) out.push_back(*active);
    }
    if (out.size() > SURVEY_MAX) out.resize(SURVEY_MAX);
    return out;
}

Answer survey_step(ZorvaApp& app, std::int64_t delta) {
    const auto list = survey_photos(app);
    if (list.empty()) return json(nullptr);
    const auto active = app.session().active();
    // With no active photo, or one outside the list, the step counts from the first entry.
    const std::size_t i = active ? index_in(list, *active).value_or(0) : 0;
    const PhotoId next = list[clamped_step(i, delta, list.size())];
    // At either end the clamped step can land on the same photo, and then no command is run.
    if (active != next) make_active(app, next);
    return json{{"active", next.value}};
}

// Resends the present selection along with the new active photo, so a step in Survey does not
// shrink the set on show. Ids no longer in the catalog are left out.
void make_active(ZorvaApp& app, PhotoId photo) {
    auto& session = app.session();
    json ids = json::array();
    for (const PhotoId id : session.library.view.selection)
        if (session.library.catalog.find_photo(id)) ids.push_back(id.value);
    (void)session.execute("library.select", json{{"ids", std::move(ids)}, {"active", photo.value}});
}

// In Compare and Survey several photos are selected, so a command is narrowed to the active one by
// filling in its ids. Ids given by the caller take precedence, and in other views the parameters
// are left as they are.
void target_active(const ViewScope& view, json& params) {
    const ViewMode mode = view.state.view;
    if (mode != ViewMode::Compare && mode != ViewMode::Survey) return;
    if (params.is_object() && params.contains("ids")) return;
    const auto active = view.session.active();
    if (!active) return;
    // Setting a key on a JSON array or plain value would throw, so anything but an object is
    // replaced first.
    if (!params.is_object()) params = json::object();
    params["ids"] = json::array({active->value});
}

void advance(ZorvaApp& app) {
    switch (app.state().view) {
        case ViewMode::Compare: (void)compare_step(app, 1); break;
        case ViewMode::Survey: (void)survey_step(app, 1); break;
        default: (void)app.session().execute("library.next", json::object()); break;
    }
}

void prepare(ZorvaApp& app) {
    const ViewMode mode = app.state().view;
    engine::PhotoSources{app.session()}.set_on_screen(mode == ViewMode::Detail ? app.session().active() : std::nullopt);
    auto& sources = app.session().library.sources;
    // Outside Detail the loupe's regions and their two renderer slots are given up, so they do not
    // hold memory for a view that is not shown.
    if (mode != ViewMode::Detail) {
        app.loupe().loupe_regions = {};
        app.loupe().loupe_region_views.clear();
        app.renderer().release(render::Slot::region());
        app.renderer().release(render::Slot::region_before());
        if (mode == ViewMode::Compare || mode == ViewMode::Reference) {
            sources.set_full_capacity(2);
            // Returns before the cleanup below, because these two views still use the compare
            // regions.
            return;
        }
    }
    sources.set_full_capacity(1);
    app.loupe().compare_regions = {};
    app.loupe().compare_region_views.clear();
    for (std::uint8_t k = 0; k < 2; ++k) {
        const auto slot = render::Slot::compare_region(k);
        // Releases a slot only if it holds an image or waits for one, so repeated calls with empty
        // slots do nothing.
        if (app.renderer().current(slot) || app.renderer().pending(slot)) app.renderer().release(slot);
    }
}

}  // namespace zorva::ui::panels::compare
