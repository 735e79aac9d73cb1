#pragma once
// A region being laid out: widgets allocate rectangles from it top to bottom or left to right
// (also wrapping into rows), with a sense; children are rows, grids, scroll areas, frames
// and popups. Ids come from the region's salted path and its automatic counter.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/painter.h"

namespace zorva::ui::kit {

enum class Direction : std::uint8_t { TopDown, LeftToRight };

struct Margin {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// The GUI style's colour of one of its colour slots (an ImGuiCol value).
Color32 style_color(int which);

// A scroll area's choices beyond its height: whether it shrinks to a shorter content, an
// offset it takes before its content is laid out (clamped to what the content allows), and
// whether it shows its bar.
struct ScrollOptions {
    bool shrink = true;
    std::optional<float> offset;
    bool bar = true;  // the scroll bar is drawn
};

struct FrameStyle {
    float inner_margin = 6;
    std::optional<Margin> margin;  // per side, in place of inner_margin
    float rounding = 4;
    Color32 fill;
    Stroke stroke;
};

class Grid;

class Ui {
public:
    // A region of the window whose draw list is `painter`'s.
    Ui(Context& ctx, Painter painter, Rect max_rect, Id id, Direction direction = Direction::TopDown, bool wrap = false);

    Context& ctx() const { return *ctx_; }
    Painter& painter() { return painter_; }
    Id id() const { return id_; }
    Rect max_rect() const { return max_rect_; }
    // The area used so far.
    Rect min_rect() const { return min_rect_; }
    Pos2 cursor() const { return cursor_; }
    Direction direction() const { return direction_; }
    bool is_enabled() const { return enabled_; }
    // Disables the widgets added from now on (they still show hover texts).
    void set_enabled(bool enabled) { enabled_ = enabled_ && enabled; }
    Vec2 spacing() const { return spacing_; }
    void set_spacing(Vec2 spacing) { spacing_ = spacing; }
    float available_width() const { return max_rect_.max.x - cursor_.x; }
    Vec2 available_size() const { return max_rect_.max - cursor_; }

    // ---- ids ---------------------------------------------------------------------------
    Id make_persistent_id(std::string_view salt) const { return id_.with(salt); }
    Id make_persistent_id(std::uint64_t salt) const { return id_.with(salt); }
    // The next id of this region's counter: stable while the same widgets are added in order.
    Id next_auto_id() { return id_.with(std::uint64_t{auto_id_++}); }

    // ---- allocation --------------------------------------------------------------------
    // A rectangle of exactly `size` at the cursor (the next row when a wrapping row is full).
    Rect allocate_space(Vec2 size);
    // `count` rectangles of `size` in a row, exactly as that many allocate_space calls place
    // them (for long lists that only need the places of rows out of view); the last one's
    // rectangle, or an empty one at the cursor for none.
    Rect allocate_spaces(Vec2 size, std::size_t count);
    std::pair<Rect, Response> allocate_exact_size(Vec2 size, Sense sense);
    Response allocate_response(Vec2 size, Sense sense) { return allocate_exact_size(size, sense).second; }
    // The full available width, `height` high.
    std::pair<Rect, Response> allocate_at_least_width(float height, Sense sense) {
        return allocate_exact_size({available_width(), height}, sense);
    }
    void add_space(float amount);
    // Makes an existing rectangle interactive under `id`.
    Response interact(Rect rect, Id id, Sense sense);
    // The pointer is over this region's window (not over another window above it).
    bool layer_hovered() const { return layer_hovered_; }

    // ---- children ------------------------------------------------------------------------
    void scope(const std::function<void(Ui&)>& add);
    void push_id(std::string_view salt, const std::function<void(Ui&)>& add);
    void horizontal(const std::function<void(Ui&)>& add);
    void horizontal_wrapped(const std::function<void(Ui&)>& add);
    void vertical(const std::function<void(Ui&)>& add);
    // A child laid out in `rect`, which this region then counts as used.
    void child_at(Rect rect, Direction direction, const std::function<void(Ui&)>& add);
    // `columns` cells per row (see Grid); column widths are the widest cell of the last
    // frame, odd rows striped when `striped`.
    void grid(std::string_view salt, std::size_t columns, bool striped, Color32 stripe,
              const std::function<void(class Grid&)>& add);
    // A vertical scroll area no taller than `max_height`, scrolled by the wheel (in points).
    void scroll_area(std::string_view salt, float max_height, const std::function<void(Ui&)>& add);
    // The same with `options`; the area's id, under which `scroll_offset` finds it.
    Id scroll_area(std::string_view salt, float max_height, const ScrollOptions& options,
                   const std::function<void(Ui&)>& add);
    // The vertical offset the area with `id` shows next (the wheel's last move included);
    // none before it was shown.
    static std::optional<float> scroll_offset(const Context& ctx, Id id);
    // Scrolls the scroll area this region lies in (from the next frame) so that `rect` comes
    // into sight: its bottom edge, as far as its top stays in sight. Nothing outside an area.
    void scroll_into_view(Rect rect);
    // Content in a box with a margin, fill and outline; the box's rectangle.
    Rect frame(const FrameStyle& style, const std::function<void(Ui&)>& add);
    void separator(Stroke stroke = {1, Color32{90, 90, 90, 255}});

    // ---- widgets of the toolkit ------------------------------------------------------------
    Response label(std::string_view text, Color32 color = Color32{220, 220, 220, 255});
    // Text in sections of their own colours, wrapped in a top-down region.
    Response rich_label(std::span<const TextSection> sections, Color32 color = Color32{220, 220, 220, 255});
    Response button(std::string_view text);
    Response selectable(bool selected, std::string_view text);
    Response link(std::string_view text);
    // A hover text shown while `response` is hovered (enabled or not).
    void on_hover_text(const Response& response, std::string_view text);
    void on_disabled_hover_text(const Response& response, std::string_view text);
    // A hover text shown while `response` is hovered and enabled, clear of `keep` (what it
    // tells of, which stays in sight): on the `side` of it, on the other when the window has
    // no room there. A long text wraps.
    enum class Beside : std::uint8_t { Above, Below };
    void on_hover_text_beside(const Response& response, std::string_view text, Rect keep, Beside side);
    // A popup under `anchor`, open while `open` (kept in memory) says so; returns whether shown.
    static bool is_popup_open(Context& ctx, Id id);
    static void toggle_popup(Context& ctx, Id id);
    // Opens the popup `id`, in place of any other open at its level.
    static void open_popup(Context& ctx, Id id);
    bool popup_below(Id id, const Response& anchor, const std::function<void(Ui&)>& add);
    // The same, moved left where it would reach past the window's right edge, and above the
    // anchor where it would reach past the bottom edge.
    bool popup_below_fitting(Id id, const Response& anchor, const std::function<void(Ui&)>& add);
    // The same with the popup's bottom edge on the anchor's top (for controls along the
    // window's bottom).
    bool popup_above(Id id, const Response& anchor, const std::function<void(Ui&)>& add);
    // A button that opens a menu of `add`'s items below it.
    Response menu_button(std::string_view text, const std::function<void(Ui&)>& add);
    // An item that opens a sub-menu beside itself: whether it is open, and its row across
    // the menu.
    struct SubMenu {
        bool open = false;
        Rect entry;
    };
    SubMenu sub_menu(std::string_view text, const std::function<void(Ui&)>& add);
    // A menu at the pointer after a secondary click on `response`.
    void context_menu(const Response& response, const std::function<void(Ui&)>& add);
    // A combo box showing `selected_text`; `indicator` draws its arrow into the given rect.
    Response combo(std::string_view salt, std::string_view selected_text, float width,
                   const std::function<void(Painter&, Rect, bool open)>& indicator, const std::function<void(Ui&)>& add);
    // A one-line text edit of `text`; its cursor is kept by the toolkit. Characters beyond
    // U+FFFF survive editing.
    Response text_edit(std::string_view salt, std::string& text, float width);

private:
    Ui child(Rect max_rect, Direction direction, bool wrap);
    bool popup_at(Id id, Pos2 at, float pivot_y, const std::function<void(Ui&)>& add);
    void advance(Rect used);

    Context* ctx_;
    Painter painter_;
    Rect max_rect_, min_rect_;
    Pos2 cursor_;
    float row_extent_ = 0;  // height of the current row (left to right) or width of the column
    Id id_;
    std::uint64_t auto_id_ = 0;
    Direction direction_;
    bool wrap_;
    bool enabled_ = true;
    bool layer_hovered_ = false;
    Vec2 spacing_{8, 4};
    // The scroll area being filled: its id and the part of the screen it shows.
    struct ScrollView {
        Id id;
        Rect view;
    };
    std::optional<ScrollView> scroll_;
};

class Grid {
public:
    // The next cell of the row.
    void cell(const std::function<void(Ui&)>& add);
    void end_row();

private:
    friend class Ui;
    Grid(Ui& ui, std::size_t columns, bool striped, Color32 stripe, std::vector<float> widths, std::vector<float> heights);
    Ui& ui_;
    std::size_t columns_;
    bool striped_;
    Color32 stripe_;
    std::vector<float> last_widths_, last_heights_, widths_, heights_;
    std::size_t column_ = 0, row_ = 0;
    float row_top_, row_height_ = 0;
    Pos2 origin_;
};

}  // namespace zorva::ui::kit
