#pragma once
// The UI's vector icons: a closed set drawn afresh each frame on a 20 × 20 grid, in one colour,
// into any rectangle. Only the grid's rating star is rasterised, into the glyph atlas.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "zorva/ui/kit/painter.h"

namespace zorva::ui::icons {

enum class Icon : std::uint8_t {
    Sidebar, Back, Forward, Search, Filter, Bell, Share, Help, Cloud, Sliders,
    Crop, Eraser, Masking, Eye, EyeOff, Circles, Copies, History, More, Tag,
    Info, PhotoGrid, SquareGrid, Detail, Compare, Survey, Sort, Star, StarFilled, Ring,
    Flag, FlagRejected, Gear, Filmstrip, BeforeAfter, ChevronDown, ChevronRight, ChevronLeft, ChevronUp, ChevronsLeft,
    ChevronsRight, Plus, Minus, Album, SmartAlbum, Stack, Folder, Pencil, Image, Clock,
    Calendar, Trash, Curve, Browse, Close, Check, Brush, Gradient, Target, Sky,
    Person, Eyedropper, CircleArrow, Rotate, Flip, Contrast, Dots, Video, Heart, Ban,
    TargetAdjust, Comment, FaceBoxes, Play, Pause, ThreeWay, Shadows, Midtones, Highlights, Display,
    Sun, Moon, BackLarge,
};
inline constexpr std::size_t ICON_COUNT = 83;
inline constexpr float GRID = 20;  // the side of the icons' grid

// An angle as its cosine and sine; positive angles turn clockwise on the screen.
struct Rotation {
    float cos = 1, sin = 0;
};

// Draws `icon` in `colour` into the centred square of `rect` (the small chevrons at most 16
// points), turned by `rotation` about the square's centre.
void paint_with(kit::Painter& painter, kit::Rect rect, Icon icon, kit::Color32 colour,
                std::optional<Rotation> rotation = std::nullopt);

// The ten corners of the star of Star and StarFilled, tip first, on the grid.
std::array<kit::Pos2, 10> star_pts();

// The filled star the grid draws per rating is baked into the glyph atlas at this side.
inline constexpr std::string_view BAKED_STAR = "star";
inline constexpr float BAKED_STAR_SIDE = 12;

// StarFilled for places that draw hundreds of stars a frame: the atlas's star as one quad when
// one is baked for the side, else one mesh with its soft edge along the outline only (a third
// of the triangles of `paint_with`).
void paint_filled_star(kit::Painter& painter, kit::Rect rect, kit::Color32 colour);

// Draws one icon: grid coordinates, radii and roundings in grid units, angles in degrees.
class Pen {
public:
    Pen(kit::Painter& painter, kit::Rect rect, Icon icon, kit::Color32 colour, std::optional<Rotation> rotation);

    void line(std::span<const kit::Pos2> points) const;
    void line(std::initializer_list<kit::Pos2> points) const { line(std::span(points.begin(), points.size())); }
    // An open polyline in another colour (Gradient's fading bars).
    void line_in(std::span<const kit::Pos2> points, kit::Color32 colour) const;
    void line_in(std::initializer_list<kit::Pos2> points, kit::Color32 colour) const {
        line_in(std::span(points.begin(), points.size()), colour);
    }
    void closed(std::span<const kit::Pos2> points) const;
    void closed(std::initializer_list<kit::Pos2> points) const { closed(std::span(points.begin(), points.size())); }
    void fill(std::span<const kit::Pos2> points, kit::Color32 colour) const;
    void fill(std::initializer_list<kit::Pos2> points, kit::Color32 colour) const {
        fill(std::span(points.begin(), points.size()), colour);
    }
    void arc(float cx, float cy, float radius, float start, float end) const;
    void circle(float cx, float cy, float radius) const;
    void dot(float cx, float cy, float radius) const;
    void rect(float x0, float y0, float x1, float y1, float rounding) const;
    void rect_fill(float x0, float y0, float x1, float y1, float rounding) const;

    // A grid point on the screen.
    kit::Pos2 map(kit::Pos2 grid) const;
    kit::Rect square() const { return {min_, max_}; }
    float scale() const { return scale_; }
    kit::Stroke stroke() const { return stroke_; }
    kit::Painter& painter() const { return painter_; }

private:
    kit::Painter& painter_;
    kit::Pos2 min_, max_;
    kit::Stroke stroke_;
    float scale_;
    std::optional<Rotation> rotation_;
};

}  // namespace zorva::ui::icons
