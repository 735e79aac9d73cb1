/*
 * Lays out and draws regions of widgets, frame by frame, on top of Dear ImGui. A region has a
 * cursor that moves on as space is taken and an extent that grows around what was used; a nested
 * region runs its callback in the space left and its extent then advances the parent. A widget
 * measures its text, allocates a rectangle, gets its response from the context, paints and
 * registers itself. Sizes known only after layout, such as grid columns and scroll heights, are
 * kept in the context for the next frame.
 */
#include "zorva/ui/kit/ui.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "zorva/ui/kit/fonts.h"

namespace zorva::ui::kit {
// Channels are clamped and rounded to the nearest byte: 0.5 gives 127.5 + 0.5, so 128.
Color32 style_color(int which) {
    const ImVec4 c = ImGui::GetStyleColorVec4(which);
    const auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return Color32::from_rgba_unmultiplied(byte(c.x), byte(c.y), byte(c.z), byte(c.w));
}

namespace {

constexpr Vec2 BUTTON_PADDING{8, 4};

}  // namespace

// The used extent starts as an empty rectangle at the top left corner, where the cursor also
// starts, so a region that adds nothing reports zero size.
Ui::Ui(Context& ctx, Painter painter, Rect max_rect, Id id, Direction direction, bool wrap)
    : ctx_(&ctx),
      painter_(painter.with_clip_rect(max_rect)),
      max_rect_(max_rect),
      min_rect_{max_rect.min, max_rect.min},
      cursor_(max_rect.min),
      id_(id),
      direction_(direction),
      wrap_(wrap) {
    // Over this region's window, or over no window of the toolkit at all (the first frame
    // has none yet).
    layer_hovered_ = ImGui::GetCurrentContext() &&
                     (ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) ||
                      !ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem |
                                              ImGuiHoveredFlags_AllowWhenBlockedByPopup));
}

// The child takes one of this region's automatic ids and inherits its settings, including the
// hover state, which replaces the one its constructor worked out. The parent's cursor does not
// move: the caller has to pass the child's extent to advance().
Ui Ui::child(Rect max_rect, Direction direction, bool wrap) {
    Ui c(*ctx_, painter_, max_rect, next_auto_id(), direction, wrap);
    c.enabled_ = enabled_;
    c.spacing_ = spacing_;
    c.layer_hovered_ = layer_hovered_;
    c.scroll_ = scroll_;
    return c;
}

// Moves the cursor past a used rectangle. Top down, with a spacing of 4, a rectangle ending at y =
// 30 puts the cursor at the left edge and y = 34. In a row the cursor stays at the rectangle's
// top, and the tallest item is remembered for the next wrap.
void Ui::advance(Rect used) {
    min_rect_ = min_rect_.union_with(used);
    if (direction_ == Direction::TopDown) {
        cursor_ = {max_rect_.min.x, used.max.y + spacing_.y};
    } else {
        cursor_ = {used.max.x + spacing_.x, used.min.y};
        row_extent_ = std::max(row_extent_, used.height());
    }
}

Rect Ui::allocate_space(Vec2 size) {
    // An item wraps only when something already stands before it in the row, so one wider than the
    // region is placed at the left edge instead of leaving an empty row. In a region from 0 to
    // 100, an item 40 wide at x = 70 would reach 110 and wraps.
    if (direction_ == Direction::LeftToRight && wrap_ && cursor_.x > max_rect_.min.x && cursor_.x + size.x > max_rect_.max.x) {
        cursor_ = {max_rect_.min.x, cursor_.y + row_extent_ + spacing_.y};
        row_extent_ = 0;
    }
    const Rect r = Rect::from_min_size(cursor_, size);
    advance(r);
    return r;
}

// Has the effect of calling allocate_space() count times, but returns only the last rectangle. A
// count of 0 takes no space and gives an empty rectangle at the cursor.
Rect Ui::allocate_spaces(Vec2 size, std::size_t count) {
    if (count == 0) return Rect{cursor_, cursor_};
    Rect last = allocate_space(size);
    if (direction_ != Direction::TopDown) {
        for (std::size_t i = 1; i < count; ++i) last = allocate_space(size);
        return last;
    }
    if (count == 1) return last;
    // Top down every rectangle after the first starts at the region's left edge, so the
    // first and the last bound them all.
    const float step = spacing_.y, top = cursor_.y;
    const std::size_t more = count - 1;
    // Multiples of 1/16 below 2^20 add up exactly in float: the last place is then found at
    // once, else the cursor steps as advance() steps it.
    const auto on_grid = [](double v) { return std::trunc(v * 16) == v * 16 && std::abs(v) < double(1 << 20); };
    const double pitch = double(size.y) + double(step);
    // A bound at or past the last bottom edge, so the sums on the way stay below the limit too.
    // With top = 34, height 20, spacing 4 and two more rectangles, the pitch is 24: the last one
    // starts at 58 and ends at 78, while this bound is 102.
    const double end = double(top) + double(more) * pitch + double(size.y);
    if (size.y >= 0 && step >= 0 && on_grid(top) && on_grid(size.y) && on_grid(step) && on_grid(end)) {
        last = Rect::from_min_size({cursor_.x, static_cast<float>(double(top) + double(more - 1) * pitch)}, size);
    } else {
        float at = top;
        for (std::size_t i = 0; i < more; ++i) {
            last = Rect::from_min_size({cursor_.x, at}, size);
            at = last.max.y + step;
        }
    }
    advance(last);
    return last;
}

// The automatic id depends on the order of calls, so a widget added or left out earlier in the
// region can shift the ids of those after it.
std::pair<Rect, Response> Ui::allocate_exact_size(Vec2 size, Sense sense) {
    const Id id = next_auto_id();
    const Rect r = allocate_space(size);
    return {r, interact(r, id, sense)};
}

// Only the cursor moves, not the used extent: space added after the last item does not make the
// region larger.
void Ui::add_space(float amount) {
    if (direction_ == Direction::TopDown) {
        cursor_.y += amount;
    } else {
        cursor_.x += amount;
    }
}

// The clip rectangle goes along with the widget's own, so the context can tell which part of it is
// in view.
Response Ui::interact(Rect rect, Id id, Sense sense) {
    return ctx_->interact(rect, painter_.clip_rect(), id, sense, enabled_, layer_hovered_);
}

void Ui::child_at(Rect rect, Direction direction, const std::function<void(Ui&)>& add) {
    Ui c = child(rect, direction, false);
    add(c);
    // A child put over space already taken (buttons inside a title row) must not bring the
    // cursor back up: what follows would be laid out over it.
    const float below = cursor_.y;
    // The corner of the given rectangle is joined in, so a child that adds nothing still counts as
    // standing there.
    advance(c.min_rect_.union_with(Rect{rect.min, rect.min}));
    // If a title row left the cursor at 40 and a child inside it ends at 30, the cursor stays at
    // 40.
    if (direction_ == Direction::TopDown) cursor_.y = std::max(cursor_.y, below);
}

namespace {
// Where a child starts: the rest of this region from the cursor.
Rect rest_of(const Ui& ui) { return {ui.cursor(), ui.max_rect().max}; }
}  // namespace

// A child that took no width and no height is passed over, so an empty scope does not add a line
// of spacing to its parent.
void Ui::scope(const std::function<void(Ui&)>& add) {
    Ui c = child(rest_of(*this), direction_, wrap_);
    add(c);
    if (c.min_rect_.is_positive() || c.min_rect_.width() > 0 || c.min_rect_.height() > 0) advance(c.min_rect_);
}

void Ui::push_id(std::string_view salt, const std::function<void(Ui&)>& add) {
    Ui c = child(rest_of(*this), direction_, wrap_);
    // Set before the callback runs, so that ids made inside derive from the salt and this region's
    // id, not from the automatic id child() drew.
    c.id_ = id_.with(salt);
    add(c);
    if (c.min_rect_.width() > 0 || c.min_rect_.height() > 0) advance(c.min_rect_);
}

// Unlike scope(), this advances even when the callback adds nothing, so an empty row still costs
// the item spacing.
void Ui::horizontal(const std::function<void(Ui&)>& add) {
    Ui c = child(rest_of(*this), Direction::LeftToRight, false);
    add(c);
    advance(c.min_rect_);
}

// Wrapped rows start at the child's left edge, which is this region's cursor at the time of the
// call, not always this region's own left edge.
void Ui::horizontal_wrapped(const std::function<void(Ui&)>& add) {
    Ui c = child(rest_of(*this), Direction::LeftToRight, true);
    add(c);
    advance(c.min_rect_);
}

void Ui::vertical(const std::function<void(Ui&)>& add) {
    Ui c = child(rest_of(*this), Direction::TopDown, false);
    add(c);
    advance(c.min_rect_);
}

// ---- grid ------------------------------------------------------------------------------

Grid::Grid(Ui& ui, std::size_t columns, bool striped, Color32 stripe, std::vector<float> widths, std::vector<float> heights)
    : ui_(ui),
      columns_(columns),
      striped_(striped),
      stripe_(stripe),
      last_widths_(std::move(widths)),
      last_heights_(std::move(heights)),
      widths_(columns, 0.0f),
      row_top_(ui.cursor().y),
      origin_(ui.cursor()) {
    // On the first frame, or after the number of columns changed, the columns without a kept width
    // start at 0.
    last_widths_.resize(columns, 0.0f);
}

// Places one cell at its column's left edge and measures it. Cells must come row by row, left to
// right, since the position follows from the cells already added.
void Grid::cell(const std::function<void(Ui&)>& add) {
    // The stripe is painted before the cell's content so that it lies underneath. Its size is last
    // frame's, as this row is not measured yet; a row that had no height then gets no stripe this
    // frame.
    if (column_ == 0 && striped_ && row_ % 2 == 1 && row_ < last_heights_.size()) {
        float width = 0;
        for (float w : last_widths_) width += w;
        width += ui_.spacing().x * static_cast<float>(columns_ - 1);
        ui_.painter().rect_filled(Rect::from_min_size({origin_.x, row_top_}, {width, last_heights_[row_]}), 0, stripe_);
    }
    float x = origin_.x;
    // A column is as wide as the larger of last frame's width and this frame's so far. With 50
    // kept, 60 measured and a spacing of 8, the next column starts 68 further right; rows above
    // that were placed by the 50 line up on the next frame.
    for (std::size_t c = 0; c < column_; ++c) x += std::max(last_widths_[c], widths_[c]) + ui_.spacing().x;
    const Rect max{{x, row_top_}, {ui_.max_rect().max.x, ui_.max_rect().max.y}};
    Rect used{max.min, max.min};
    ui_.child_at(max, Direction::TopDown, [&](Ui& c) {
        add(c);
        used = c.min_rect();
    });
    if (column_ < columns_) widths_[column_] = std::max(widths_[column_], used.width());
    row_height_ = std::max(row_height_, used.height());
    ++column_;
    if (column_ >= columns_) end_row();
}

// A row without cells is ignored, so calling this after a full row, which cell() has already
// closed, adds no blank row.
void Grid::end_row() {
    if (column_ == 0) return;
    heights_.push_back(row_height_);
    row_top_ += row_height_ + ui_.spacing().y;
    row_height_ = 0;
    column_ = 0;
    ++row_;
}

void Ui::grid(std::string_view salt, std::size_t columns, bool striped, Color32 stripe,
              const std::function<void(Grid&)>& add) {
    struct Sizes {
        std::vector<float> widths, heights;
    };
    const Id id = make_persistent_id(salt);
    const Sizes last = ctx_->get_temp<Sizes>(id) ? *ctx_->get_temp<Sizes>(id) : Sizes{};
    Ui c = child(rest_of(*this), Direction::TopDown, false);
    c.id_ = id;
    // At least one column: the stripe's width uses columns_ - 1, which would wrap round to a huge
    // number at 0.
    Grid g(c, std::max<std::size_t>(columns, 1), striped, stripe, last.widths, last.heights);
    add(g);
    // Closes a last row that has fewer cells than columns, so its height is kept as well.
    g.end_row();
    // Only this frame's measurements are stored, without last frame's maximum, so columns can
    // become narrower again.
    ctx_->insert_temp(id, Sizes{g.widths_, g.heights_});
    advance(c.min_rect_);
}

// ---- scroll area, frame, separator ---------------------------------------------------------

namespace {
// What a scroll area keeps between frames besides its content's height.
struct ScrollKept {
    float offset = 0;
};
Id kept_id(Id area) { return area.with("scroll-kept"); }
// The points an area scrolls down once its content is laid out, asked for by scroll_into_view.
Id reveal_id(Id area) { return area.with("scroll-reveal"); }
}  // namespace

// Asks the enclosing scroll area to move down until the rectangle is visible; outside such an area
// it does nothing. The request is kept under the area's id, and scroll_area() applies it once its
// content is laid out.
void Ui::scroll_into_view(Rect rect) {
    if (!scroll_) return;
    const Rect view = scroll_->view;
    // Its bottom into sight, but never its top out of it.
    const float down = std::min(rect.max.y - view.max.y, rect.min.y - view.min.y);
    // Rectangles already in view or above it give no positive distance. For a view from 0 to 100,
    // one from 90 to 130 asks for 30; a tall one from 20 to 300 asks for 20, which puts its top at
    // the view's top.
    if (!(down > 0.5f)) return;
    const float* asked = ctx_->get_temp<float>(reveal_id(scroll_->id));
    // Several requests in one frame are merged to the largest, since each is measured from the
    // same scroll position.
    ctx_->insert_temp(reveal_id(scroll_->id), std::max(down, asked ? *asked : 0.0f));
    ctx_->request_repaint();
}

void Ui::scroll_area(std::string_view salt, float max_height, const std::function<void(Ui&)>& add) {
    (void)scroll_area(salt, max_height, ScrollOptions{}, add);
}

// Gives the offset stored at the end of the area's last layout, or nothing if none is stored for
// this id.
std::optional<float> Ui::scroll_offset(const Context& ctx, Id id) {
    const auto* kept = ctx.get_temp<ScrollKept>(kept_id(id));
    return kept ? std::optional(kept->offset) : std::nullopt;
}

Id Ui::scroll_area(std::string_view salt, float max_height, const ScrollOptions& options,
                   const std::function<void(Ui&)>& add) {
    const Id id = make_persistent_id(salt);
    // Copied by value: this is the height measured last frame, or max_height the first time, and
    // it is compared with the new height further down, before that replaces it.
    const float content = ctx_->get_temp_mut_or<float>(id, max_height);
    // Never 0 high: the toolkit's child region would take all the height left.
    const Vec2 size{available_width(), std::max(1.0f, options.shrink ? std::min(max_height, content) : max_height)};
    ImGui::SetCursorScreenPos(cursor_);
    // Keeps the child windows of several areas apart, as all of them are named "scroll". The mask
    // makes the id fit a non-negative int.
    ImGui::PushID(static_cast<int>(id.value() & 0x7fffffff));
    // Taken when the child window begins, before its content's places are known.
    if (options.offset) ImGui::SetNextWindowScroll({-1.0f, std::max(0.0f, *options.offset)});
    // The toolkit's own wheel handling is off because the wheel is applied by hand below;
    // otherwise one turn could scroll twice.
    ImGui::BeginChild("scroll", ImVec2{size.x, size.y}, false,
                      ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav |
                          (options.bar ? ImGuiWindowFlags_None : ImGuiWindowFlags_NoScrollbar));
    // The toolkit has already moved this position by the scroll offset, so content laid out from
    // here lands where it should be seen.
    const Pos2 top = ImGui::GetCursorScreenPos();
    Ui inner(*ctx_, Painter(ImGui::GetWindowDrawList()), Rect{top, {top.x + ImGui::GetContentRegionAvail().x, top.y + 1e6f}},
             id);
    inner.enabled_ = enabled_;
    inner.spacing_ = spacing_;
    const Rect shown = Rect::from_min_size(cursor_, size);
    // Replaces the painter from the constructor, whose clip was the very tall content rectangle.
    // Drawing and hit testing are now limited to the visible box.
    inner.painter_ = Painter(ImGui::GetWindowDrawList(), shown);
    inner.scroll_ = ScrollView{id, shown};
    add(inner);
    const float height = inner.min_rect_.height();
    ImGui::SetCursorScreenPos(top);
    // Reports the content's size to the toolkit, which works out its scroll range from its own
    // items and does not see what the region painted.
    ImGui::Dummy({std::max(1.0f, inner.min_rect_.width()), std::max(1.0f, height)});
    float next = ImGui::GetScrollY();
    // The wheel scrolls the area under the pointer, by the points it moved.
    const auto pointer = ctx_->input().pointer();
    // The content has run by now, so a nested area under the pointer has already consumed the
    // wheel and the outer one stays still.
    if (pointer && inner.layer_hovered_ && shown.contains(*pointer) && ctx_->input().scroll_delta().y != 0) {
        const float dy = ctx_->input().consume_scroll().y;
        // With content 500 high in a box of 200 the offset runs from 0 to 300: at 280, a dy of -50
        // gives 330 and is held at 300.
        next = std::clamp(ImGui::GetScrollY() - dy, 0.0f, std::max(0.0f, height - size.y));
        ImGui::SetScrollY(next);
    }
    if (const float* down = ctx_->get_temp<float>(reveal_id(id))) {
        // Added to the offset the wheel just set, then removed so that it acts once. SetScrollY
        // works on the current window, so it has to come before EndChild.
        next = std::clamp(next + *down, 0.0f, std::max(0.0f, height - size.y));
        ctx_->remove_temp(reveal_id(id));
        ImGui::SetScrollY(next);
    }
    ImGui::EndChild();
    ImGui::PopID();
    // The area sizes itself from this height on the next frame: draw it, or a window that
    // waits for input stays at the old size.
    if (options.shrink && std::abs(height - content) > 0.5f) ctx_->request_repaint();
    ctx_->insert_temp(id, height);
    // Kept under an id of its own, because the area's id already holds the content height as a
    // float.
    ctx_->insert_temp(kept_id(id), ScrollKept{next});
    // The parent moves past the visible box, however tall the content is.
    advance(shown);
    return id;
}

// The background needs the content's size, yet has to lie below it. The draw list is split in two:
// content goes to channel 1 first, fill and border to channel 0 afterwards, and the merge puts
// channel 0 underneath.
Rect Ui::frame(const FrameStyle& style, const std::function<void(Ui&)>& add) {
    ImDrawListSplitter splitter;
    ImDrawList* list = painter_.draw_list();
    splitter.Split(list, 2);
    splitter.SetCurrentChannel(list, 1);
    const float m = style.inner_margin;
    const Margin margin = style.margin.value_or(Margin{m, m, m, m});
    const Rect inner_max{cursor_ + Vec2{margin.left, margin.top}, max_rect_.max - Vec2{margin.right, margin.bottom}};
    Ui c = child(inner_max, Direction::TopDown, false);
    add(c);
    // Content of 100 by 20 with margins of 8 gives an outer rectangle of 116 by 36, which is also
    // the space taken from the parent.
    const Rect outer{c.min_rect_.min - Vec2{margin.left, margin.top}, c.min_rect_.max + Vec2{margin.right, margin.bottom}};
    splitter.SetCurrentChannel(list, 0);
    painter_.rect_filled(outer, style.rounding, style.fill);
    painter_.rect_stroke(outer, style.rounding, style.stroke);
    splitter.Merge(list);
    advance(outer);
    return outer;
}

void Ui::separator(Stroke stroke) {
    if (direction_ == Direction::TopDown) {
        const Rect r = allocate_space({available_width(), 1});
        painter_.line_segment({r.min.x, r.center().y}, {r.max.x, r.center().y}, stroke);
    } else {
        // In a row the line is as tall as the tallest item so far, and at least one text line;
        // taller items added later do not lengthen it.
        const Rect r = allocate_space({1, std::max(row_extent_, ImGui::GetFontSize())});
        painter_.line_segment({r.center().x, r.min.y}, {r.center().x, r.max.y}, stroke);
    }
}

// ---- widgets ---------------------------------------------------------------------------------

Response Ui::label(std::string_view text, Color32 color) {
    // Text wraps only in a top-down region. In a row the width is unlimited, so a label goes on to
    // the right instead of folding into the space left.
    const Galley g = Galley::layout(text, {.wrap_width = direction_ == Direction::TopDown ? available_width()
                                                                                            : std::numeric_limits<float>::infinity()});
    auto [rect, response] = allocate_exact_size(g.size(), Sense::hover());
    painter_.galley(rect.min, g, color);
    ctx_->register_widget({response.id, Role::Label, std::string(text), std::nullopt, false, enabled_, std::nullopt, rect});
    return response;
}

Response Ui::rich_label(std::span<const TextSection> sections, Color32 color) {
    const Galley g = Galley::layout_rich(
        sections, {.wrap_width = direction_ == Direction::TopDown ? available_width() : std::numeric_limits<float>::infinity()});
    auto [rect, response] = allocate_exact_size(g.size(), Sense::hover());
    painter_.galley(rect.min, g, color);
    // The sections are joined, so the registered label is the whole text without its styling.
    std::string text;
    for (const auto& s : sections) text += s.text;
    ctx_->register_widget({response.id, Role::Label, std::move(text), std::nullopt, false, enabled_, std::nullopt, rect});
    return response;
}

Response Ui::button(std::string_view text) {
    const Galley g = Galley::layout(text);
    auto [rect, response] = allocate_exact_size(g.size() + BUTTON_PADDING * 2, Sense::click_only());
    // The order matters: a disabled button shows no hover or press colour, and a pressed one,
    // usually hovered as well, shows the pressed colour.
    const ImGuiCol fill = !enabled_ ? ImGuiCol_FrameBg
                          : response.is_pointer_button_down_on() ? ImGuiCol_ButtonActive
                          : response.hovered()                   ? ImGuiCol_ButtonHovered
                                                                 : ImGuiCol_Button;
    painter_.rect_filled(rect, ImGui::GetStyle().FrameRounding, style_color(fill));
    painter_.galley(rect.min + BUTTON_PADDING, g, style_color(enabled_ ? ImGuiCol_Text : ImGuiCol_TextDisabled));
    if (response.hovered() && enabled_) ctx_->set_cursor(CursorIcon::PointingHand);
    ctx_->register_widget({response.id, Role::Button, std::string(text), std::nullopt, false, enabled_, std::nullopt, rect});
    return response;
}

Response Ui::selectable(bool selected, std::string_view text) {
    const Galley g = Galley::layout(text);
    auto [rect, response] = allocate_exact_size(g.size() + BUTTON_PADDING * 2, Sense::click_only());
    // A selected entry keeps its own colour under the pointer; one neither selected nor hovered
    // has no background.
    if (selected || response.hovered())
        painter_.rect_filled(rect, ImGui::GetStyle().FrameRounding,
                             style_color(selected ? ImGuiCol_Header : ImGuiCol_HeaderHovered));
    painter_.galley(rect.min + BUTTON_PADDING, g, style_color(enabled_ ? ImGuiCol_Text : ImGuiCol_TextDisabled));
    ctx_->register_widget({response.id, Role::Selectable, std::string(text), std::nullopt, selected, enabled_, std::nullopt, rect});
    return response;
}

Response Ui::link(std::string_view text) {
    const Galley g = Galley::layout(text);
    auto [rect, response] = allocate_exact_size(g.size(), Sense::click_only());
    // The selection's accent: a control colour is a background one, hardly seen as text.
    const Color32 color = style_color(ImGuiCol_NavHighlight);
    painter_.galley(rect.min, g, color);
    if (response.hovered()) {
        painter_.line_segment({rect.min.x, rect.max.y}, rect.max, {1, color});
        ctx_->set_cursor(CursorIcon::PointingHand);
    }
    ctx_->register_widget({response.id, Role::Link, std::string(text), std::nullopt, false, enabled_, std::nullopt, rect});
    return response;
}

void Ui::on_hover_text(const Response& response, std::string_view text) {
    if (!response.hovered() || !response.enabled) return;
    // Drawn with the toolkit's own font: characters it lacks yet (" › ") are queued.
    note_drawn(text);
    ctx_->note_hover_text(text);
    ImGui::BeginTooltip();
    // The end pointer is passed because a string_view need not end in a zero byte.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::EndTooltip();
}

// The counterpart of on_hover_text() for disabled widgets: for one response at most one of the two
// shows its tooltip, so a caller can use both.
void Ui::on_disabled_hover_text(const Response& response, std::string_view text) {
    if (!response.hovered() || response.enabled) return;
    note_drawn(text);
    ctx_->note_hover_text(text);
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::EndTooltip();
}

void Ui::on_hover_text_beside(const Response& response, std::string_view text, Rect keep, Beside side) {
    if (!response.hovered() || !response.enabled) return;
    note_drawn(text);
    ctx_->note_hover_text(text);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float wrap = ImGui::GetFontSize() * 26;
    // Measured before the tooltip begins, since its place depends on its height. The wrap width
    // has to equal the one pushed below, or the box would not match its text.
    const ImVec2 text_size = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false, wrap);
    const Vec2 size{text_size.x + 2 * style.WindowPadding.x, text_size.y + 2 * style.WindowPadding.y};
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    constexpr float GAP = 4;
    const float above = keep.min.y - GAP - size.y, below = keep.max.y + GAP;
    const bool room_above = above >= 0, room_below = below + size.y <= display.y;
    // The preferred side is used if it has room, otherwise the other one; if neither has room, the
    // preferred side is kept.
    const bool up = side == Beside::Above ? room_above || !room_below : !room_below && room_above;
    const auto pointer = ctx_->input().pointer();
    // On a display 800 wide, a tooltip 300 wide with the pointer at 700 starts at 500. One wider
    // than the display starts at 0.
    const float x = std::clamp(pointer ? pointer->x : keep.min.x, 0.0f, std::max(0.0f, display.x - size.x));
    ImGui::SetNextWindowPos({x, up ? above : below});
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

// ---- popups and menus -------------------------------------------------------------------------

namespace {
// The toolkit hashes this name with the current window's id stack, so a popup has to be opened,
// tested and begun in the same window and id scope.
std::string popup_name(Id id) { return "##popup" + std::to_string(id.value()); }

// The popup's content laid out by a child region over the popup window.
void popup_body(Context& ctx, Id id, const std::function<void(Ui&)>& add) {
    const Pos2 top = ImGui::GetCursorScreenPos();
    Ui inner(ctx, Painter(ImGui::GetWindowDrawList()), Rect{top, {top.x + 1e4f, top.y + 1e4f}}, id);
    add(inner);
    ImGui::SetCursorScreenPos(top);
    // An auto-resizing window takes its size from the toolkit's items, so the region's extent is
    // handed over as one item.
    ImGui::Dummy({std::max(1.0f, inner.min_rect().width()), std::max(1.0f, inner.min_rect().height())});
}
}  // namespace

bool Ui::is_popup_open(Context&, Id id) { return ImGui::IsPopupOpen(popup_name(id).c_str()); }

void Ui::toggle_popup(Context& ctx, Id id) {
    if (is_popup_open(ctx, id)) {
        // The toolkit closes a popup only from inside it. A false is left under the popup's id,
        // and popup_at() finds it when it next begins the popup.
        ctx.insert_temp<bool>(id, false);
    } else {
        ImGui::OpenPopup(popup_name(id).c_str());
    }
}

void Ui::open_popup(Context&, Id id) { ImGui::OpenPopup(popup_name(id).c_str()); }

bool Ui::popup_below(Id id, const Response& anchor, const std::function<void(Ui&)>& add) {
    return popup_at(id, {anchor.rect.min.x, anchor.rect.max.y}, 0, add);
}

bool Ui::popup_below_fitting(Id id, const Response& anchor, const std::function<void(Ui&)>& add) {
    Pos2 at{anchor.rect.min.x, anchor.rect.max.y};
    float pivot_y = 0;
    // Moved left by as much as its last frame's width overhangs the window's right edge, and
    // above the anchor when its height would run past the bottom edge (as far up as the
    // window's top allows). The toolkit names a popup's window after the id of its name in
    // the current window.
    char window[32];
    ImFormatString(window, sizeof window, "##Popup_%08x", ImGui::GetCurrentWindow()->GetID(popup_name(id).c_str()));
    // No such window exists before the popup was first shown; it then opens at the plain position
    // below the anchor.
    if (const ImGuiWindow* shown = ImGui::FindWindowByName(window)) {
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        // On a display 800 wide, with a popup 300 wide and a padding of 8, the left edge can be at
        // most 484.
        at.x = std::max(0.0f, std::min(at.x, display.x - shown->Size.x - 2 * ImGui::GetStyle().WindowPadding.x));
        if (at.y + shown->Size.y > display.y) {
            if (anchor.rect.min.y >= shown->Size.y) {
                at.y = anchor.rect.min.y;
                // A pivot of 1 puts the popup's bottom edge, not its top, on the anchor's top.
                pivot_y = 1;
            } else {
                at.y = std::max(0.0f, display.y - shown->Size.y);
            }
        }
    }
    return popup_at(id, at, pivot_y, add);
}

bool Ui::popup_above(Id id, const Response& anchor, const std::function<void(Ui&)>& add) {
    return popup_at(id, anchor.rect.min, 1, add);
}

// Returns whether the popup was shown this frame. The position is set on each call, so an open
// popup follows its anchor.
bool Ui::popup_at(Id id, Pos2 at, float pivot_y, const std::function<void(Ui&)>& add) {
    const std::string name = popup_name(id);
    if (!ImGui::IsPopupOpen(name.c_str())) return false;
    ImGui::SetNextWindowPos({at.x, at.y}, ImGuiCond_Always, {0, pivot_y});
    if (!ImGui::BeginPopup(name.c_str(), ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoNav)) return false;
    bool* close = ctx_->get_temp<bool>(id);
    // Answers toggle_popup(). The mark is removed so that it does not close the popup at its next
    // opening; the content is still laid out for this frame.
    if (close && !*close) {
        ctx_->remove_temp(id);
        ImGui::CloseCurrentPopup();
    }
    popup_body(*ctx_, id, add);
    ImGui::EndPopup();
    return true;
}

Response Ui::menu_button(std::string_view text, const std::function<void(Ui&)>& add) {
    Response r = button(text);
    const Id popup = r.id.with("menu");
    if (r.clicked()) toggle_popup(*ctx_, popup);
    // The clicks are checked after the items have run, because the menu's extent is known only
    // then. CloseCurrentPopup needs the popup to be current, which it is inside this callback.
    popup_below(popup, r, [&](Ui& menu) {
        add(menu);
        // A click on an item closes the menu.
        for (const auto& e : ctx_->input().pointer_events())
            if (!e.pressed && e.click_count > 0 && menu.min_rect().contains(e.pos)) ImGui::CloseCurrentPopup();
    });
    return r;
}

Ui::SubMenu Ui::sub_menu(std::string_view text, const std::function<void(Ui&)>& add) {
    const std::string label(text);
    const Pos2 at = cursor_;
    ImGui::SetCursorScreenPos(at);
    ImGuiWindow* const menu = ImGui::GetCurrentWindow();
    const bool open = ImGui::BeginMenu(label.c_str(), enabled_);
    // The entry read from the menu's own layout: once the sub-menu is open the toolkit's last
    // item is the sub-menu's window. The toolkit's row spans the menu's width plus the item
    // spacing; fed back into this region's extent, it widened the menu every frame, so the
    // region grows only by the entry's natural width.
    const Vec2 spacing{ImGui::GetStyle().ItemSpacing.x, ImGui::GetStyle().ItemSpacing.y};
    // The row takes half the item spacing on either side: with a spacing of 4 it runs from 2 above
    // the text line to 2 below it.
    const float top = at.y - std::floor(spacing.y / 2);
    const float bottom = at.y + menu->DC.PrevLineSize.y + spacing.y - std::floor(spacing.y / 2);
    const float natural_right = menu->DC.CursorPosPrevLine.x;
    // The row given back and registered spans the menu's full width, unlike the extent passed to
    // advance() below.
    const Rect row{{at.x, top}, {std::max(menu->WorkRect.Max.x, natural_right), bottom}};
    if (open) {
        popup_body(*ctx_, next_auto_id(), add);
        ImGui::EndMenu();
    } else {
        // The id that an open sub-menu would use is drawn here too, so the automatic ids of later
        // entries do not shift when it opens or closes.
        next_auto_id();
    }
    advance(Rect{{at.x, top}, {natural_right, bottom}});
    // Named without the spaces a caller may pad the entry with.
    const std::string name = label.substr(0, label.find_last_not_of(' ') + 1);
    ctx_->register_widget({Id::none(), Role::MenuItem, name, std::nullopt, open, enabled_, std::nullopt, row});
    return {open, row};
}

void Ui::context_menu(const Response& response, const std::function<void(Ui&)>& add) {
    // Drawn for every cell of a grid: with no popup open and none to open, nothing to name.
    if (!response.secondary_clicked() && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup)) return;
    // Derived from the widget's id, so each widget has a menu of its own. BeginPopup below
    // succeeds just for the one that is open.
    const Id id = response.id.with("context");
    const std::string name = popup_name(id);
    if (response.secondary_clicked()) ImGui::OpenPopup(name.c_str());
    if (ImGui::BeginPopup(name.c_str(), ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoNav)) {
        popup_body(*ctx_, id, add);
        ImGui::EndPopup();
    }
}

Response Ui::combo(std::string_view salt, std::string_view selected_text, float width,
                   const std::function<void(Painter&, Rect, bool open)>& indicator, const std::function<void(Ui&)>& add) {
    const Id id = make_persistent_id(salt);
    // Leaves 16 points for the indicator besides the padding: a width of 120 gives the text 88. A
    // very narrow box still gets 1, and longer text is held to one row.
    const Galley g = Galley::layout(selected_text, {.wrap_width = std::max(1.0f, width - 2 * BUTTON_PADDING.x - 16),
                                                    .max_rows = 1});
    const Rect rect = allocate_space({width, g.size().y + 2 * BUTTON_PADDING.y});
    Response r = interact(rect, id, Sense::click_only());
    const Id popup = id.with("popup");
    if (r.clicked()) toggle_popup(*ctx_, popup);
    // Read after the toggle, so the click that opens the list already shows the indicator as open.
    const bool open = is_popup_open(*ctx_, popup);
    painter_.rect_filled(rect, ImGui::GetStyle().FrameRounding,
                         style_color(r.hovered() ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg));
    painter_.galley(rect.min + BUTTON_PADDING, g, style_color(enabled_ ? ImGuiCol_Text : ImGuiCol_TextDisabled));
    if (indicator) indicator(painter_, Rect{{rect.max.x - 20, rect.min.y}, rect.max}.shrink(2), open);
    // As in menu_button(), the entries run first, so a click reaches its entry before the list
    // closes.
    popup_below(popup, r, [&](Ui& list) {
        add(list);
        // Choosing an entry closes the list.
        for (const auto& e : ctx_->input().pointer_events())
            if (!e.pressed && e.click_count > 0 && list.min_rect().contains(e.pos)) ImGui::CloseCurrentPopup();
    });
    ctx_->register_widget({id, Role::ComboBox, std::string(selected_text), std::string(selected_text), open, enabled_,
                           std::nullopt, rect});
    return r;
}

}  // namespace zorva::ui::kit
