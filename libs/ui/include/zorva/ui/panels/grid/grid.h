#pragma once
// The photo grid: the derived data it keeps between frames, the navigation helpers shared
// with the filmstrip and the shortcut handler, the thumbnail policy, and the view itself
// (title row or folder header, group headers, cells with their badges).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/dates/group_by.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/catalog/query/sort_key.h"
#include "zorva/engine/view/source.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/grid/layout.h"

namespace zorva::catalog {
class Catalog;
}
namespace zorva::catalog::model {
struct Photo;
}
namespace zorva::engine {
class Session;
}
namespace zorva::ui {
class ZorvaApp;
class UserCommands;
class Caches;
}
namespace zorva::ui::render {
class Renderer;
}
namespace zorva::ui::state {
struct UiState;
}
namespace zorva::ui::kit {
class OpaqueLayer;
}

namespace zorva::ui::i18n {
class Locale;
}

namespace zorva::ui::panels::grid {

using catalog::model::PhotoId;
using catalog::model::StackId;

struct BrowseState;

// What the grid's helpers, and the filmstrip's, are given: a view's scope and the browse state
// they keep.
struct GridScope : ViewScope {
    GridScope(const ViewScope& view, BrowseState& browse) : ViewScope(view), browse(browse) {}
    // From the whole application, for the views that still hold it.
    GridScope(ZorvaApp& app);  // NOLINT(google-explicit-constructor)

    BrowseState& browse;
};

namespace photo_menu {
class Runner;
}

// What the grid view is given: the grid's scope, the caches its filter bar reads, and the
// runner its photo menu and the Recently Deleted buttons go through (it also says which
// commands may run).
struct GridFrameScope : GridScope {
    GridFrameScope(const GridScope& grid, Caches& caches, photo_menu::Runner& runner)
        : GridScope(grid), caches(caches), runner(runner) {}
    // From the whole application, for the wiring that holds it: with the application's runner.
    GridFrameScope(ZorvaApp& app);  // NOLINT(google-explicit-constructor)

    Caches& caches;
    photo_menu::Runner& runner;
};

// Derived data of the visible list, each entry rebuilt when its key changes.
struct GridCache {
    struct LocalCount {
        std::uint64_t stamp = 0;
        std::size_t value = 0;
    };
    struct DateRuns {
        std::uint64_t stamp = 0;
        std::optional<catalog::query::SortKey> key;
        catalog::dates::GroupBy granularity = catalog::dates::GroupBy::Day;
        std::vector<catalog::dates::DateRun> runs;
        std::size_t until = 0;    // the runs were asked to cover the photos before it
        std::size_t covered = 0;  // they cover the photos before it
    };
    struct Layout {
        std::uint64_t stamp = 0;
        std::optional<catalog::query::SortKey> key;
        catalog::dates::GroupBy granularity = catalog::dates::GroupBy::Day;
        std::uint32_t width_bits = 0, thumb_bits = 0;  // compared bit for bit
        bool square = false;
        std::shared_ptr<const GridLayout> layout;
    };
    using StackIndex = std::unordered_map<PhotoId, std::pair<StackId, std::size_t>>;
    struct Stacks {
        std::uint64_t stamp = 0;
        std::shared_ptr<const StackIndex> index;
    };
    // The selection's ids as a set, rebuilt when the selection changes, so that a cell's
    // state is one look-up however many photos are selected.
    struct Selected {
        std::vector<PhotoId> ids;
        std::unordered_set<PhotoId> set;
    };
    std::optional<LocalCount> local_count;
    std::optional<DateRuns> date_runs;
    std::optional<Layout> layout;
    std::optional<Stacks> stack_index;
    Selected selected;
};

// The layout inputs of the view.
struct LayoutKey {
    std::optional<catalog::query::SortKey> key;  // none: no grouping (Recently Deleted)
    catalog::dates::GroupBy granularity = catalog::dates::GroupBy::Day;
    float width = 0, thumb = 0;
    bool square = false;
};
// The date key and granularity the view groups by, for a thumbnail size.
LayoutKey layout_key(const GridScope& scope, float width);
// The width the cells are laid out in, in a grid area `area_width` wide: the strip of its
// scroll bar is kept free, then 4 points of margin on either side.
float cells_width(float area_width);

// The cache's entries for the current visible list; rebuilt only when their keys differ.
// The date runs cover at least the photos before `until`; the layout at least `reach`
// (by default everything), the runs as far as it needs them.
const std::vector<catalog::dates::DateRun>& date_runs(const GridScope& scope, std::uint64_t stamp,
                                                      std::span<const PhotoId> visible, const LayoutKey& key,
                                                      std::size_t until);
std::shared_ptr<const GridLayout> layout_of(const GridScope& scope, std::uint64_t stamp, std::span<const PhotoId> visible,
                                            const LayoutKey& key, const Reach& reach = {});
std::shared_ptr<const GridCache::StackIndex> stack_index(const GridScope& scope, std::uint64_t stamp);
std::size_t local_count(const GridScope& scope, std::uint64_t stamp, std::span<const PhotoId> visible);
// The selection set follows the session's selection; once a frame, before the cells.
void sync_selection(const GridScope& scope);
// 2 for the active photo, 1 for another selected photo, else 0 (as of the last sync).
int state_of(const GridScope& scope, PhotoId photo);

// How far Up (`down` false) or Down moves in the visible list; none when the grid cannot
// tell (another view, no active photo, no layout of the current list yet).
std::optional<std::size_t> row_distance(const GridScope& scope, bool down);

// The scroll delta of this frame's notched wheel over `rect` (one line scrolls a third of
// `step`); such input is taken from everyone else. Point-measured scrolling gives (0, 0).
kit::Vec2 wheel_step(kit::Ui& ui, kit::Id id, kit::Rect rect, bool horizontal, float step);

// Whether the view must bring the active photo into view in this pass.
bool follow_active(kit::Context& ctx, kit::Id id, std::optional<PhotoId> active,
                   const engine::view::LibrarySource& source);

// ---- thumbnails ----

// What the thumbnail policy asks of the render bridge and the session for one photo.
class ThumbPort {
public:
    virtual ~ThumbPort() = default;
    // A develop interaction is open on the photo and a thumbnail texture exists.
    virtual bool dragging_with_texture() = 0;
    virtual bool current(std::uint64_t bucket, std::uint32_t priority) = 0;
    virtual bool quick_final(std::uint64_t bucket, std::uint32_t priority) = 0;
    virtual bool quick_pending(std::uint64_t bucket) = 0;
    // Builds the full job for `size` pixels; its render key.
    virtual std::optional<std::uint64_t> full_job(std::uint64_t size) = 0;
    virtual bool has_full_texture() = 0;
    // Builds the quick job from the embedded preview; whether there is one.
    virtual bool quick_job() = 0;
    virtual bool embedded_final() = 0;
    virtual void remember(std::uint64_t bucket, std::uint64_t key, bool quick, bool embedded_final) = 0;
    virtual void request_quick(std::uint32_t priority) = 0;
    virtual void request_full(std::uint32_t priority) = 0;
};
// The policy: nothing while dragging or when current; the embedded preview first (one above
// `priority`), the full render after it at 3, none when the preview is final.
void thumb_policy(ThumbPort& port, std::uint64_t size, std::uint32_t priority);
// The policy on the session's photo and the renderer's thumbnails.
void request_thumb(engine::Session& session, render::Renderer& renderer, PhotoId photo, std::uint64_t size, std::uint32_t priority);
// The size a cell asks for: 256, 384 or 512 from its image area's larger side in pixels.
std::uint64_t requested_size(float pixels_per_point, float larger_side);

// ---- texts and small geometry ----

struct Crumb {
    std::string name;
    std::string path;
};
// The folder path as crumbs: one per segment, each with the path up to it; a leading drive
// ("C:") gets its separator.
std::vector<Crumb> crumbs(std::string_view path);
// How many of `n` crumbs show in `width` points: the last clamp(width / 80, 1, 4).
std::size_t crumbs_shown(std::size_t n, float width);
// "{visible} of {total} photos" or "{visible} photos", with "{n} selected · " before it for
// two or more selected photos.
std::string count_text(std::size_t visible, std::optional<std::size_t> total, bool filtered, std::size_t selected);
// "· {n} photo{s}" of a date header.
std::string group_count(std::uint64_t n);
// The stack badge's text: the count when collapsed, else "{position + 1}/{count}".
std::string stack_text(std::size_t position, std::size_t count, bool collapsed);
// The square grid's information line for `grid_info` ("date", "exposure", else the name).
std::string info_line(const catalog::model::Photo& photo, std::string_view grid_info);
// The marks of a thumbnail's file, the same in the grid and the filmstrip, each telling its
// text on hover: "!" amid the hole of a thumbnail that failed, and a "!" badge in the
// picture's corner while the file is known to be damaged (decoded only in part).
void failure_mark(const GridScope& scope, kit::Ui& ui, PhotoId photo, kit::Rect hole);
void damage_mark(const GridScope& scope, kit::Ui& ui, PhotoId photo, kit::Rect picture);
// The same marks for any picture (an import's file, say), with their hover text, interaction
// id and registered name; the damage badge is a circle of DAMAGE_RADIUS around `centre`.
inline constexpr float DAMAGE_RADIUS = 9;
void failure_mark_at(kit::Ui& ui, kit::Rect hole, std::string_view why, kit::Id id, const std::string& name);
void damage_mark_at(kit::Ui& ui, kit::Pos2 centre, std::string_view why, kit::Id id, const std::string& name);
// The cell's accessibility label: name, stars, flag and colour label.
std::string cell_label(const catalog::Catalog& catalog, const catalog::model::Photo& photo);
// The sticky header's top: the band's top, pushed up by the next header.
double sticky_top(double band_top, std::optional<double> next_header_top);
// The header drawn pinned for the band's top: the last header starting above it.
std::optional<std::size_t> sticky_header(const GridLayout& layout, double band_top);

// ---- the view ----

// The badge following the pointer while photos are dragged; clears the dragged photos once
// the button is up. Once a frame, after the panels holding drop targets.
void drag_feedback(const GridScope& scope, kit::Context& ctx);
// A drop target's text for the badge, for this frame only.
void drag_hint(kit::Context& ctx, std::string text);

// Where a cell's opaque pixels go: its opaque pictures and fills into `layer` when given; with
// `ground`, the colour already under the cell (the renderer's clear), a fill of it is left out.
struct CellPixels {
    kit::OpaqueLayer* layer = nullptr;
    std::optional<kit::Color32> ground;
};
// One photo's cell at `rect` on screen: picture, outlines, badges, pointer. False when the
// catalog does not know the photo: nothing is drawn.
bool cell(const GridFrameScope& scope, kit::Ui& ui, PhotoId photo, kit::Rect rect, bool square, bool in_view,
          float pixels_per_point, CellPixels pixels = {});
// What lies over a cell (a stack badge, the pinned header) senses the pointer before the
// cell does, so that its clicks are its own, and is drawn after it with what it sensed.

// The stack badge's press over a stacked photo's cell; none when the catalog has no such stack.
std::optional<kit::Response> sense_stack_badge(const GridScope& scope, kit::Ui& ui, PhotoId photo, StackId stack,
                                               std::size_t position, kit::Rect rect, bool square);
// The stack badge over the cell.
void stack_badge(const GridScope& scope, kit::Ui& ui, PhotoId photo, StackId stack, std::size_t position, kit::Rect rect,
                 bool square, const kit::Response& sensed);
kit::Response sense_group_header(kit::Ui& ui, const catalog::dates::DateRun& run, kit::Rect rect, bool sticky);
// A date group's header at `rect`; the pinned copy fills its strip first.
void group_header(const GridScope& scope, kit::Ui& ui, const catalog::dates::DateRun& run, std::span<const PhotoId> visible,
                  kit::Rect rect, bool sticky, const kit::Response& sensed);

// Draws the grid view (title or folder header, chips, the grid or an empty message) in `ui`.
void show_inner(const GridFrameScope& scope, kit::Ui& ui);

// What the view shows when its list is empty: a title and a hint (English, unless composed
// with a count), or the first-run screen of an empty library. `filtered`: a filter chip shows.
struct EmptyView {
    std::string title, hint;
    bool library = false;
    bool operator==(const EmptyView&) const = default;
};
EmptyView empty_view(engine::Session& session, bool filtered);

// Why Local photos cannot go into an album (translated).
std::string albums_hint();
// "{n} Local photo{s} skipped: …" of a count, in the current language.
std::string skipped_text(std::uint64_t n);
std::string skipped_text_in(i18n::Locale language, std::uint64_t n);
// After photos were added to an album: the toast for the Local photos the result says were
// skipped ("skipped" a whole number above 0); nothing otherwise.
void toast_skipped(UserCommands& commands, const nlohmann::json& result);

}  // namespace zorva::ui::panels::grid
