// One person's page: the engine's answer read leniently and kept until the catalog changes
// (or, while faces are being indexed, for a second), the header, the grids of confirmed and
// suggested faces with only their visible rows laid out, and the one action a tile reported.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/frame_scale.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/ui/render/bridge.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/faces/faces.h"
#include "zorva/ui/panels/grid/empty_views.h"
#include "zorva/ui/panels/people/people.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/button.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::person {

namespace {

using i18n::tr;
using people::font;
using kit::Rect;
using nlohmann::json;

// Limits queries while the count of indexed faces keeps changing; otherwise each change could
// cause one.
constexpr double REFETCH_SECONDS = 1.0;
constexpr float GAP = 14;
constexpr float ROW_HEIGHT = 30;  // a button's

// A missing key and a value that is not a whole number both give 0, so a caller cannot tell them
// from a real 0.
std::uint64_t whole_or_zero(const json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? 0 : engine::cmd::whole_number(*it).value_or(0);
}

// Entries that cannot be read are dropped and the rest keep their order. A missing key or a value
// that is not an array gives an empty list.
std::vector<Face> faces_in(const json& answer, const char* key) {
    std::vector<Face> out;
    const auto it = answer.find(key);
    if (it == answer.end() || !it->is_array()) return out;
    for (const json& entry : *it)
        if (auto face = face_of(entry)) out.push_back(*face);
    return out;
}

// A label in `font` at the row's cursor, centred on the height of the row's buttons.
void label_in(kit::Ui& row, std::string_view text, const kit::TextLayout& layout, kit::Color32 colour) {
    const kit::Galley g = kit::Galley::layout(text, layout);
    // Takes at least a button's height, so the text lines up with the buttons beside it.
    const Rect rect = row.allocate_space({g.size().x, std::max(g.size().y, ROW_HEIGHT)});
    row.painter().galley({rect.min.x, rect.center().y - g.size().y / 2}, g, colour);
}

// The note under "More", and the set-up step its button takes (none: no button).
struct Note {
    std::string text;
    std::optional<faces::Setup> step;
};

// The order of the cases matters. Missing set-up comes first, but only while nothing is being read
// and the page is not ready; then suggestions in sight, then photos still to go, and last the
// plain "none yet".
Note note_of(const ViewScope& view, const faces::FaceState& faces, kit::Context& ctx, const PersonPage& page,
             std::size_t shown, std::string_view name) {
    if (!faces.reading.active && !page.ready) {
        const faces::Setup state = faces::setup(view, faces, ctx);
        if (state == faces::Setup::Off)
            return {fmt::format("Face recognition is off. Turn it on to find more photos of {}.", name), state};
        return {fmt::format("Face recognition needs a model, in Settings, to find more photos of {}.", name), state};
    }
    // `shown` counts suggestions left after hiding, so hiding the last one moves on to the cases
    // below.
    if (shown > 0)
        return {fmt::format("Faces that look like {}. Click to confirm one, ↑ for all above, or × to hide.", name), std::nullopt};
    if (page.pending_photos > 0) return {fmt::format("Looking through your photos… {} left", page.pending_photos), std::nullopt};
    return {fmt::format("No other faces look like {} yet. Faces appear here as your photos are scanned.", name), std::nullopt};
}

// What a tile reported while the grids were drawn, with a copy of its face, to be acted on once
// drawing is over.
struct Chosen {
    TileAction action = TileAction::None;
    Face face;
};

// `shown` is the name as displayed, and the same string goes into the rename dialog and the filter
// command.
void header(const ViewScope& view, kit::Ui& ui, const PersonPage& page, const std::string& shown) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    ui.horizontal([&](kit::Ui& row) {
        row.add_space(16);
        const kit::Response back = widgets::arrow_button(row, tr("People"), icons::Icon::ChevronLeft, true);
        widgets::register_widget(row.ctx(), "person:back", back.rect);
        if (back.clicked()) (void)view.commands.run_typed("view.people", json::object());
        label_in(row, shown, font(15, true), t.text);
        button::Button rename;
        rename.widget("person:rename");
        rename.label = "Rename Person…";
        if (rename.show(row).clicked()) people::open_rename(view.state, shown);
        label_in(row, page.total == 1 ? std::string("1 face") : fmt::format("{} faces", page.total), font(13), t.text_weak);
        // At the row's right end.
        button::Button photos;
        photos.widget("person:photos");
        photos.label = "Show photos";
        photos.hover = "Their photos in the grid";
        // The button is placed from the right, so its width must be known before it is drawn.
        // Without a galley the text counts as 0 wide.
        const auto g = photos.galley(row);
        const kit::Vec2 size = photos.size_for(g ? g->size().x : 0);
        const float right = row.max_rect().max.x - 16;
        // In a narrow row the left edge stops at the cursor, so the button shrinks and does not
        // cover the label before it.
        const Rect at{{std::max(row.cursor().x, right - size.x), row.cursor().y}, {right, row.cursor().y + size.y}};
        // Reserves everything up to the row's right end, including the margin of 16. `at` was
        // computed beforehand because this moves the cursor.
        row.allocate_space({at.max.x - row.cursor().x + 16, size.y});
        if (photos.show_at(row, at).clicked()) {
            (void)view.commands.run_typed("library.filter", json{{"person", shown}});
            (void)view.commands.run_typed("view.photoGrid", json::object());
        }
    });
}

}  // namespace

// The rectangle, photo and index must be readable or there is no face. The score is optional:
// missing or not a number, it becomes 0 and the face is kept.
std::optional<Face> face_of(const json& value) {
    const auto face = unnamed::face_of(value);
    if (!face) return std::nullopt;
    Face out{face->rect, face->photo, face->index, 0};
    if (const auto score = value.find("score"); score != value.end() && score->is_number()) out.score = score->get<float>();
    return out;
}

// Each field is read on its own, so a bad one does not spoil the others. Anything but an object,
// such as the null passed on after a failed query, gives a default page.
PersonPage parse(const json& answer) {
    PersonPage page;
    if (!answer.is_object()) return page;
    if (const auto name = answer.find("name"); name != answer.end() && name->is_string()) page.name = name->get<std::string>();
    page.total = whole_or_zero(answer, "total");
    page.pending_photos = whole_or_zero(answer, "pendingPhotos");
    if (const auto ready = answer.find("ready"); ready != answer.end() && ready->is_boolean()) page.ready = ready->get<bool>();
    page.confirmed = faces_in(answer, "confirmed");
    page.more = faces_in(answer, "more");
    return page;
}

// Keeps the order of `faces` and includes those exactly at the threshold.
std::vector<FaceKey> at_or_above(std::span<const Face> faces, float threshold) {
    std::vector<FaceKey> out;
    for (const Face& f : faces)
        if (f.score >= threshold) out.emplace_back(f.photo, f.index);  // false for a NaN on either side
    return out;
}

// How many suggestions score at least this much, which is how many at_or_above would pick from the
// same faces. With scores 0.4, 0.6, 0.6 and 0.9, a score of 0.6 gives 3 and 0.9 gives 1. The
// halving search needs `scores` in ascending order.
std::size_t Shown::rank_of(float score) const {
    if (std::isnan(score)) return 0;
    return static_cast<std::size_t>(scores.end() - std::ranges::lower_bound(scores, score));
}

Shown shown_suggestions(const PersonPage& page, const std::set<FaceKey>& hidden) {
    Shown out;
    std::ranges::copy_if(page.more, std::back_inserter(out.faces), [&](const Face& f) { return !hidden.contains({f.photo, f.index}); });
    // NaN scores are left out because sorting needs a consistent order, which NaN breaks. Their
    // faces stay in the list and are still drawn.
    for (const Face& f : out.faces)
        if (!std::isnan(f.score)) out.scores.push_back(f.score);
    std::ranges::sort(out.scores);
    return out;
}

// Filters and sorts again only when the page or the hidden set has changed. Pages are compared by
// pointer, which works because each fetch makes a new one and the cache keeps the old one alive.
// The result stays valid for its holder after the cache is replaced.
std::shared_ptr<const Shown> shown_of(std::optional<ShownCache>& cache, const SharedPage& page, const std::set<FaceKey>& hidden) {
    if (!cache || cache->page != page || cache->hidden != hidden)
        cache = ShownCache{page, hidden, std::make_shared<const Shown>(shown_suggestions(*page, hidden))};
    return cache->shown;
}

// Called on every frame, so it must nearly always be answered from the cache. A different name or
// catalog stamp fetches at once.
SharedPage page_for(engine::Session& session, faces::FaceState& faces, std::string_view name, double now) {
    auto& cache = faces.people.page;
    const catalog::ViewStamp stamp = session.library.catalog.stamp();
    const std::uint64_t indexed = faces.reading.indexed_faces;
    // A changed count of indexed faces alone waits until the page is a second old: fetched at
    // 10.0, it is kept at 10.3 and fetched again at 11.0.
    if (cache && cache->name == name && cache->stamp == stamp &&
        (cache->indexed_faces == indexed || now - cache->time < REFETCH_SECONDS))
        return cache->page;
    // Directly on the engine: a query of every frame, no user's command.
    auto answer = session.execute("faces.person", json{{"name", name}});
    // A failed query is cached as a default page like any other answer, so it is not repeated on
    // every frame.
    cache = PageCache{std::string(name), stamp, indexed, now, std::make_shared<const PersonPage>(parse(answer ? *answer : json()))};
    return cache->page;
}

// Draws the page and collects at most one action from the tiles, then carries it out at the end,
// because the commands may change the catalog and state that drawing reads.
void show(const ViewScope& scope, faces::FaceState& faces, kit::Ui& ui, std::string_view name) {
    kit::Context& ctx = ui.ctx();
    const SharedPage page = page_for(scope.session, faces, name, ctx.input().time());
    // The engine's own spelling of the name is preferred; the requested one stands in when the
    // answer has none. It is a copy, so it survives changes to the state below.
    const std::string shown = page->name.empty() ? std::string(name) : page->name;
    const theme::Tokens t = theme::tokens(ctx);

    ui.add_space(8);
    header(scope, ui, *page, shown);
    ui.add_space(6);
    const Rect rest{ui.cursor(), ui.max_rect().max};
    if (page->total == 0) {
        empty_message::show(ui, rest, "No faces by that name", "They may have been renamed or removed. Go back to People");
        return;
    }
    auto& held = faces.people;
    const std::shared_ptr<const Shown> suggested = shown_of(held.shown, page, held.hidden);
    // A reference into `suggested`, which is held to the end of the function and so keeps the list
    // alive for the actions too.
    const std::vector<Face>& more = suggested->faces;
    const Note note = note_of(scope, faces, ctx, *page, more.size(), shown);
    const float side = people::sizes(scope.state.thumb_size).tile;
    const float ppp = pixels_per_point();
    Chosen chosen;
    std::size_t drawn = 0;

    ui.scroll_area("person-page", std::max(rest.height(), 0.0f), kit::ScrollOptions{.shrink = false}, [&](kit::Ui& body) {
        const float P = side + GAP;
        const float width = body.available_width();
        // 40 for both margins less the gap that the last column does not need, as on the People
        // page.
        const std::size_t C = people::columns(width, 40 - GAP, P);
        const std::size_t R1 = (page->confirmed.size() + C - 1) / C, R2 = (more.size() + C - 1) / C;
        // The first value is where the "More" heading starts, the second where the suggestions
        // start, with 56 between for heading and note. Tiles of 118 have a pitch of 132, so three
        // confirmed rows put them at 428 and 484.
        const float M = P * static_cast<float>(R1) + 32, G = M + 56;
        const Rect all = body.allocate_space({width, G + P * static_cast<float>(R2) + 20});
        const Rect view = body.painter().clip_rect();
        const float T = view.min.y - all.min.y, B = view.max.y - all.min.y;
        // Lays out one grid starting `offset` below the top of the page. Both grids share the
        // column count and pitch, so their tiles line up.
        const auto grid = [&](std::span<const Face> tiles, float offset, std::size_t rows, bool suggestion) {
            const people::Rows in_sight = people::visible_rows(T, B, offset, P, rows);
            for (std::size_t k = in_sight.first * C; k < std::min(tiles.size(), in_sight.last * C); ++k) {
                const float x = all.min.x + 20 + static_cast<float>(k % C) * P;
                const float y = all.min.y + offset + static_cast<float>(k / C) * P;
                // The number of faces that confirming from this tile upwards would take; confirmed
                // tiles have no such action and pass 0.
                const std::size_t r = suggestion ? suggested->rank_of(tiles[k].score) : 0;
                const TileAction a = tile(scope, body, Rect::from_min_size({x, y}, {side, side}), tiles[k], suggestion, shown, r, ppp);
                ++drawn;
                // If several tiles reported in one frame, the last would win, so no more than one
                // action is carried out.
                if (a != TileAction::None) chosen = {a, tiles[k]};
            }
        };
        grid(page->confirmed, 20, R1, false);
        people::text_at(body.painter(), {all.min.x + 20, all.min.y + M + 14}, "More", font(15, true), t.text);
        people::text_at(body.painter(), {all.min.x + 20, all.min.y + M + 36}, note.text, font(12), t.text_weak);
        if (note.step) {
            button::Button b;
            b.widget("faces:setup");
            // Only the Off state can be settled with the button itself; the other set-up states
            // lead to the faces tab in Settings.
            const bool turn_on = *note.step == faces::Setup::Off;
            b.label = turn_on ? "Turn on" : "Open Settings";
            const Rect at{{all.min.x + 350, all.min.y + M + 8}, {all.min.x + 470, all.min.y + M + 32}};
            if (b.show_at(body, at).clicked()) {
                if (turn_on)
                    faces::take_step(scope, faces, ctx, *note.step);
                else
                    (void)scope.commands.run_typed("app.settings", json{{"tab", "faces"}});
            }
        }
        grid(more, G, R2, true);
    });
    // Must come after the scroll area, whose closure does the counting.
    people::want_face_pictures(scope.bridge.renderer(), drawn);

    const Face& f = chosen.face;
    switch (chosen.action) {
        case TileAction::None: break;
        case TileAction::Open: {
            (void)scope.commands.run_typed("library.select", json{{"ids", json::array({f.photo})}, {"active", f.photo}});
            (void)scope.commands.run_typed("view.detail", json::object());
            // Notes the person and the photo to return to, then clears the open person so that the
            // People view shows its list again unless something restores it.
            auto& rt = scope.state.runtime.library;
            rt.return_to_person = std::pair<std::optional<std::string>, std::uint64_t>{shown, f.photo};
            rt.last_person = shown;
            rt.shown_person.reset();
            break;
        }
        case TileAction::Confirm:
            (void)scope.commands.run_typed("faces.setName", json{{"id", f.photo}, {"index", f.index}, {"name", shown}});
            break;
        // Passes the list as drawn, so hidden faces are left out and the number confirmed agrees
        // with the rank given to the tile.
        case TileAction::ConfirmAbove: confirm_above(scope.commands, ctx, shown, more, f.score); break;
        // No command is run: the face only joins the hidden set. The next frame finds the set
        // changed in shown_of and rebuilds the suggestions without it.
        case TileAction::Hide: faces.people.hidden.emplace(f.photo, f.index); break;
    }
}

}  // namespace zorva::ui::panels::person
