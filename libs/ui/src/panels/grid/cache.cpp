// The grid's derived data, its navigation helpers and the thumbnail policy.

#include <algorithm>
#include <bit>
#include <cmath>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/dates/views.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/engine/view/selection_edit.h"
#include "zorva/ui/panels/grid/browse_state.h"
#include "zorva/ui/panels/grid/grid.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "zorva/engine/render/jobs.h"

namespace zorva::ui::panels::grid {
namespace {

using catalog::dates::GroupBy;
using Kind = engine::view::LibrarySource::Kind;

// Derives what the photo views need from the session and keeps it until its inputs change. Date
// runs, layout, stack index, local count and selected set live in the browse state's grid_cache;
// the first four are checked against the stamp of the visible list, the last against the selection
// itself. layout_of() pulls date_runs() in growing portions until the rows asked for are settled.
// wheel_step() and follow_active() remember their state in the context under the caller's id.
// thumb_policy() decides which thumbnail renders to ask for, and SessionThumbs carries that out on
// session and renderer.
bool same_stamp(std::uint64_t a, std::uint64_t b) { return a == b; }

std::vector<Group> groups_of(const std::vector<catalog::dates::DateRun>& runs) {
    std::vector<Group> out;
    out.reserve(runs.size());
    for (const auto& r : runs) out.push_back({static_cast<std::size_t>(r.start), static_cast<std::size_t>(r.count)});
    return out;
}

// What follow_active remembers between passes.
struct FollowRecord {
    std::optional<PhotoId> active;
    engine::view::LibrarySource source;
    std::uint64_t pass = 0;
};

// The wheel-ownership mark.
struct WheelMark {};

// Serves one request and carries state between the calls: full_job() fills job_, quick_job()
// builds quick_ from it, and the two request methods hand these over. The methods must therefore
// be called in the order thumb_policy() uses.
class SessionThumbs final : public ThumbPort {
public:
    SessionThumbs(engine::Session& session, render::Renderer& renderer, PhotoId photo)
        : session_(session), renderer_(renderer), photo_(photo), record_(session.library.catalog.photo(photo)) {}

    bool dragging_with_texture() override {
        const auto& open = session_.library.interaction;
        // While an interaction is open on this photo and a thumbnail exists, the policy leaves
        // that thumbnail alone.
        return open && open->photo == photo_ && renderer_.thumb(photo_);
    }
    bool current(std::uint64_t bucket, std::uint32_t priority) override {
        // Without a catalog record this and the two checks below answer no; full_job() then
        // returns nothing and the policy stops, so the later methods may dereference record_ and
        // job_.
        return record_ && renderer_.thumb_current(record_, bucket, priority);
    }
    bool quick_final(std::uint64_t bucket, std::uint32_t priority) override {
        return record_ && renderer_.thumb_quick_is_final(record_, bucket, priority);
    }
    bool quick_pending(std::uint64_t bucket) override {
        return record_ && renderer_.thumb_quick_pending(record_, bucket);
    }
    std::optional<std::uint64_t> full_job(std::uint64_t size) override {
        if (!record_) return std::nullopt;
        job_ = engine::RenderJobs{session_}.thumb(photo_, size);
        if (!job_) return std::nullopt;
        return job_->key;
    }
    bool has_full_texture() override { return renderer_.current(render::Slot::thumb(photo_)) != nullptr; }
    bool quick_job() override {
        quick_ = engine::RenderJobs{session_}.quick_thumb(*job_);
        return quick_.has_value();
    }
    bool embedded_final() override { return engine::RenderJobs{session_}.embedded_thumb_is_final(*record_); }
    void remember(std::uint64_t bucket, std::uint64_t key, bool quick, bool embedded_final) override {
        if (embedded_final) {
            renderer_.remember_embedded_thumb(session_.library.catalog, record_, bucket, key);
        } else {
            renderer_.remember_thumb(session_.library.catalog, record_, bucket, key, quick);
        }
    }
    void request_quick(std::uint32_t priority) override {
        // Moves the quick job out, so this can be called once per quick_job(). The full job is
        // passed without a move and stays available.
        renderer_.request_quick(render::Slot::thumb_quick(photo_), std::move(*quick_), priority);
    }
    void request_full(std::uint32_t priority) override {
        renderer_.request(render::Slot::thumb(photo_), *job_, priority);
    }

private:
    engine::Session& session_;
    render::Renderer& renderer_;
    PhotoId photo_;
    catalog::PhotoPtr record_;
    std::optional<engine::RenderJob> job_;
    std::optional<engine::QuickJob> quick_;
};

}  // namespace

// Collects what the rows depend on, so that comparing keys tells whether cached runs and rows
// still hold. The source goes before the chosen sort: recently deleted photos get no date key and
// so no date groups, recently added ones are keyed by import date.
LayoutKey layout_key(const GridScope& scope, float width) {
    LayoutKey k;
    const auto& view = scope.session.library.view;
    if (view.source.kind == Kind::RecentlyDeleted) k.key = std::nullopt;
    else if (view.source.kind == Kind::RecentlyAdded) k.key = catalog::query::SortKey::ImportDate;
    else k.key = view.sort.key;
    k.thumb = scope.state.thumb_size;
    k.granularity = view.sort.group;
    if (k.granularity == GroupBy::Auto)
        k.granularity = k.thumb >= 150 ? GroupBy::Day : k.thumb >= 110 ? GroupBy::Month : GroupBy::Year;
    k.width = width;
    k.square = scope.state.view == state::ViewMode::SquareGrid;
    return k;
}

const std::vector<catalog::dates::DateRun>& date_runs(const GridScope& scope, std::uint64_t stamp,
                                                      std::span<const PhotoId> visible, const LayoutKey& key,
                                                      std::size_t until) {
    auto& entry = scope.browse.grid_cache.date_runs;
    // Runs read for a smaller `until` are read again unless they already cover the whole list. The
    // reference returned points into the cache, so it holds until a call that rebuilds the entry.
    if (!entry || !same_stamp(entry->stamp, stamp) || entry->key != key.key || entry->granularity != key.granularity ||
        (entry->until < until && entry->covered < visible.size())) {
        GridCache::DateRuns fresh{stamp, key.key, key.granularity, {}, until, visible.size()};
        if (key.key) {
            fresh.runs = catalog::dates::date_runs(scope.session.library.catalog, visible, *key.key, key.granularity, until);
            // The end of the last run read: one starting at 180 with 45 photos gives 225. Without
            // a key or without runs, `covered` stays at the list's size, which tells layout_of()
            // that nothing more is to come.
            if (!fresh.runs.empty()) fresh.covered = fresh.runs.back().start + fresh.runs.back().count;
        }
        entry = std::move(fresh);
    }
    return entry->runs;
}

namespace {

// The layout asked for holds every row the reach needs.
bool reaches(const GridLayout& layout, const Reach& reach) {
    // An unfinished layout will do if its exact rows go below the wanted bottom and its last row
    // starts after the wanted photo.
    return layout.complete ||
           (layout.exact_bottom > reach.bottom && !layout.rows.empty() && layout.rows.back().start > reach.index);
}

// About as many photos as the rows down to content y `bottom` hold, or more: rows of the
// target size, each with as many cells as fit at half its width (a row of tall photos holds
// more than one of wide ones). Only that many photos' date runs are read at first, each a
// look-up of a record: a new result list costs what is on screen. Fewer than the rows need
// are read again twice as far.
std::size_t photos_within(double bottom, const LayoutKey& key) {
    const double thumb = std::max(static_cast<double>(key.thumb), 1.0);
    // For a width of 1200, thumbnails of 200 and a bottom at 900 this gives 1200 / 100 = 12 per
    // row and ceil(4.5) + 1 = 6 rows, so 72 photos. The minimum of 1 keeps the divisions from
    // zero, and the cap keeps the cast in range.
    const double per_row = std::ceil(std::max(static_cast<double>(key.width), 1.0) / (thumb / 2));
    const double rows = std::ceil(std::max(bottom, 0.0) / thumb) + 1;
    return static_cast<std::size_t>(std::min(per_row * rows, 1e9));
}

}  // namespace

// Returns a shared pointer, so a caller can go on using its layout after a later call has replaced
// the cached one.
std::shared_ptr<const GridLayout> layout_of(const GridScope& scope, std::uint64_t stamp, std::span<const PhotoId> visible,
                                            const LayoutKey& key, const Reach& reach) {
    auto& entry = scope.browse.grid_cache.layout;
    // Sizes are compared by their bits, so even a NaN matches itself and doesn't force a new
    // layout on each call.
    const std::uint32_t wb = std::bit_cast<std::uint32_t>(key.width), tb = std::bit_cast<std::uint32_t>(key.thumb);
    const bool same = entry && same_stamp(entry->stamp, stamp) && entry->key == key.key &&
                      entry->granularity == key.granularity && entry->width_bits == wb && entry->thumb_bits == tb &&
                      entry->square == key.square;
    if (same && reaches(*entry->layout, reach)) return entry->layout;
    // Only the rows the view needs are laid out (and only their date runs read), the rest
    // estimated: a new result list costs what is on screen. A layout that must grow lays out
    // twice as far as before, so that scrolling down the list costs it about once.
    Reach want = reach;
    // If the cached rows are exact down to 3000 and 3200 is wanted, the new layout goes to 6000.
    // With another list or key there is nothing to grow from and the reach is taken as asked.
    if (same) want.bottom = std::max(want.bottom, 2 * entry->layout->exact_bottom);
    const auto& catalog = scope.session.library.catalog;
    const AspectAt aspect = [&](std::size_t i) { return key.square ? 1.0f : aspect_of(catalog.find_photo(visible[i])); };
    // An unbounded reach reads the runs of the whole list at once. Otherwise the wanted photo's
    // index is always included, however far below the wanted bottom it lies.
    std::size_t until = std::isinf(want.bottom) ? visible.size() : std::max(want.index + 1, photos_within(want.bottom, key));
    while (true) {
        const auto& runs = date_runs(scope, stamp, visible, key, until);
        const std::size_t covered = scope.browse.grid_cache.date_runs->covered;
        // Photos past the last run read, whose grouping the layout doesn't know yet.
        want.unknown = visible.size() - std::min(covered, visible.size());
        auto laid = std::make_shared<const GridLayout>(
            layout(visible.size(), aspect, groups_of(runs), key.square, key.width, key.thumb, want));
        // Stopped short of the runs' end: the reach is met. Else the runs must go on.
        if (want.unknown == 0 || laid->cells.size() < covered) {
            entry = GridCache::Layout{stamp, key.key, key.granularity, wb, tb, key.square, std::move(laid)};
            return entry->layout;
        }
        // Asks for at least one photo beyond those covered, so the loop gets ahead even when a
        // long run reached past `until`: from 72 with 900 covered, the next try is max(144, 901) =
        // 901.
        until = std::max(until * 2, covered + 1);
    }
}

std::shared_ptr<const GridCache::StackIndex> stack_index(const GridScope& scope, std::uint64_t stamp) {
    auto& entry = scope.browse.grid_cache.stack_index;
    // The cached index is replaced and not altered, so a holder of the earlier pointer keeps a
    // consistent one.
    if (!entry || !same_stamp(entry->stamp, stamp))
        entry = GridCache::Stacks{stamp, std::make_shared<const GridCache::StackIndex>(scope.session.library.catalog.stack_index())};
    return entry->index;
}

// Counts the listed photos marked local, once per stamp; ids without a record don't count.
std::size_t local_count(const GridScope& scope, std::uint64_t stamp, std::span<const PhotoId> visible) {
    auto& entry = scope.browse.grid_cache.local_count;
    if (!entry || !same_stamp(entry->stamp, stamp)) {
        std::size_t n = 0;
        for (const PhotoId id : visible)
            if (const auto* p = scope.session.library.catalog.find_photo(id); p && p->local) ++n;
        entry = GridCache::LocalCount{stamp, n};
    }
    return entry->value;
}

// Call this before state_of(), which looks photos up in the set built here. The ids are kept
// beside the set so that an unchanged selection costs a comparison and no rehashing.
void sync_selection(const GridScope& scope) {
    auto& sel = scope.browse.grid_cache.selected;
    if (sel.ids == scope.session.library.view.selection) return;
    sel.ids = scope.session.library.view.selection;
    sel.set = std::unordered_set<PhotoId>(sel.ids.begin(), sel.ids.end(), sel.ids.size());
}

int state_of(const GridScope& scope, PhotoId photo) {
    return engine::view::state_of(scope.session.library.view.active, scope.browse.grid_cache.selected.set.contains(photo),
                                  photo);
}

// Tells how many places in the list one row up or down is. No value means the question doesn't
// apply: another view, no active photo, one not in the list, or no layout for this list. 0 means
// there is no row that way.
std::optional<std::size_t> row_distance(const GridScope& scope, bool down) {
    if (scope.state.view != state::ViewMode::PhotoGrid && scope.state.view != state::ViewMode::SquareGrid)
        return std::nullopt;
    const auto active = scope.session.library.view.active;
    if (!active) return std::nullopt;
    const auto [stamp, list] = scope.session.visible_shared();
    const auto at = std::find(list->begin(), list->end(), *active);
    if (at == list->end()) return std::nullopt;
    const auto& entry = scope.browse.grid_cache.layout;
    // The cached layout is used as it is and not rebuilt here; with another stamp its indices
    // would belong to a different list.
    if (!entry || entry->stamp != stamp) return std::nullopt;
    const auto index = static_cast<std::size_t>(at - list->begin());
    const auto neighbour = vertical_neighbor(*entry->layout, index, down);
    if (!neighbour) return 0;
    // Subtracts the smaller from the larger, as the indices are unsigned: from 14, a neighbour at
    // 20 gives 6 and one at 9 gives 5.
    return *neighbour > index ? *neighbour - index : index - *neighbour;
}

// Turns wheel lines into a distance and keeps the scroll delta that comes with them from being
// used as well. The mark under `id` says that a wheel owns the scrolling, and it can last for
// several passes.
kit::Vec2 wheel_step(kit::Ui& ui, kit::Id id, kit::Rect rect, bool horizontal, float step) {
    kit::Context& ctx = ui.ctx();
    kit::Input& input = ctx.input();
    const auto pointer = input.pointer();
    // A window above (a dialog over the view) takes the wheel itself.
    if (!std::isfinite(step) || !pointer || !rect.contains(*pointer) || !ui.layer_hovered()) {
        ctx.remove_temp(id);
        return {};
    }
    kit::Vec2 sum;
    for (const shell::MouseWheel& w : input.wheel_events()) {
        // Events without a line count are passed over; their movement stays in the scroll delta,
        // which the caller may consume.
        if (!w.lines) continue;
        if (w.modifiers.alt || w.modifiers.ctrl || w.modifiers.shift || w.modifiers.command) continue;
        if (!std::isfinite(w.lines->x) || !std::isfinite(w.lines->y)) continue;
        sum = sum + kit::Vec2{w.lines->x, w.lines->y};
    }
    // The mark outlives the wheel event while some scroll delta is still left, so that this
    // remainder is swallowed too. A pass with neither lines nor delta drops it.
    const bool pending = input.scroll_delta() != kit::Vec2{};
    if (sum != kit::Vec2{}) ctx.insert_temp(id, WheelMark{});
    else if (!pending) ctx.remove_temp(id);
    // Without the mark the delta is left untouched; the filmstrip takes a trackpad's swipe from it
    // right after this call.
    if (!ctx.get_temp<WheelMark>(id)) return {};
    (void)input.consume_scroll();
    // Three lines make one full step: with a step of 900, one line moves 300. Sideways, both axes
    // add up, so an ordinary vertical wheel works too.
    if (horizontal) return {step / 3 * (sum.x + sum.y), 0};
    return {0, step / 3 * sum.y};
}

bool follow_active(kit::Context& ctx, kit::Id id, std::optional<PhotoId> active,
                   const engine::view::LibrarySource& source) {
    const FollowRecord* before = ctx.get_temp<FollowRecord>(id);
    // Copied before the insert below, which replaces the record `before` points to.
    const std::optional<FollowRecord> last = before ? std::optional(*before) : std::nullopt;
    ctx.insert_temp(id, FollowRecord{active, source, ctx.pass()});
    if (!last || last->active != active || !(last->source == source)) return true;
    // True after a gap, when the view wasn't asking for a while: last seen in pass 10, pass 12
    // follows again and pass 11 doesn't.
    return last->pass + 1 < ctx.pass();
}

void thumb_policy(ThumbPort& port, std::uint64_t size, std::uint32_t priority) {
    const std::uint64_t bucket = engine::thumb_bucket(size);
    if (port.dragging_with_texture()) return;
    // These checks come before any job is built, so a thumbnail that is current, final or on its
    // way costs little when asked for again in the next pass.
    if (port.current(bucket, priority) || port.quick_final(bucket, priority) || port.quick_pending(bucket)) return;
    const auto key = port.full_job(size);
    if (!key) return;
    bool quick = false, final = false;
    // A quick version is tried just for a photo without a full texture; one that has it keeps
    // showing it until the new full render arrives.
    if (!port.has_full_texture()) {
        quick = port.quick_job();
        if (quick) final = port.embedded_final();
    }
    // Recorded before the requests go out, together with whether the result is a quick one and
    // whether the embedded picture will do for good.
    port.remember(bucket, *key, quick, final);
    if (!quick) {
        port.request_full(priority);
        return;
    }
    // The quick job goes one above the caller's number, so the filmstrip's 8 becomes 9.
    port.request_quick(priority + 1);
    // A final embedded picture needs no full render. If the quick job is still pending, the full
    // one isn't asked for in this call.
    if (final || port.quick_pending(bucket)) return;
    port.request_full(3);
}

void request_thumb(engine::Session& session, render::Renderer& renderer, PhotoId photo, std::uint64_t size,
                   std::uint32_t priority) {
    SessionThumbs port(session, renderer, photo);
    thumb_policy(port, size, priority);
}

std::uint64_t requested_size(float pixels_per_point, float larger_side) {
    const double s = std::ceil(static_cast<double>(pixels_per_point) * larger_side);
    // Rounds up to one of three sizes: 1.5 pixels per point on a side of 200 is 300 and gives 384,
    // 2 on 200 is 400 and gives 512. Larger needs stay at 512.
    return s <= 256 ? 256 : s <= 384 ? 384 : 512;
}

}  // namespace zorva::ui::panels::grid
