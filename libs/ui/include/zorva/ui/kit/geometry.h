/*
 * Does layout arithmetic on plain float values: a position moves by an offset, two positions
 * subtract to an offset, and a rectangle is held as its two corners. Operations return new values
 * and share no state. Corners are never put in order, so a rectangle can come out inverted, and
 * is_positive tells whether it has any area.
 */
#pragma once
// Points, vectors and rectangles in points (the UI's logical pixels) from the window's top left.

#include <algorithm>

#include <imgui.h>

namespace zorva::ui::kit {

struct Vec2 {
    float x = 0, y = 0;
    friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    constexpr bool operator==(const Vec2&) const = default;
};

struct Pos2 {
    float x = 0, y = 0;
    constexpr Pos2() = default;
    constexpr Pos2(float x_, float y_) : x(x_), y(y_) {}
    Pos2(ImVec2 v) : x(v.x), y(v.y) {}  // NOLINT: the toolkit's points are ours
    operator ImVec2() const { return {x, y}; }  // NOLINT
    friend constexpr Pos2 operator+(Pos2 p, Vec2 v) { return {p.x + v.x, p.y + v.y}; }
    friend constexpr Pos2 operator-(Pos2 p, Vec2 v) { return {p.x - v.x, p.y - v.y}; }
    friend constexpr Vec2 operator-(Pos2 a, Pos2 b) { return {a.x - b.x, a.y - b.y}; }
    constexpr bool operator==(const Pos2&) const = default;
};

struct Rect {
    Pos2 min, max;

    static constexpr Rect from_min_size(Pos2 min, Vec2 size) { return {min, min + size}; }
    static constexpr Rect from_center_size(Pos2 c, Vec2 size) { return {c - size * 0.5f, c + size * 0.5f}; }
    // The neutral start for growing a bounding box: union_with a rectangle inside ±1e30 gives that
    // rectangle back, and until then contains is false for every point.
    static constexpr Rect nothing() { return {{1e30f, 1e30f}, {-1e30f, -1e30f}}; }

    constexpr float width() const { return max.x - min.x; }
    constexpr float height() const { return max.y - min.y; }
    constexpr Vec2 size() const { return max - min; }
    constexpr Pos2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
    constexpr bool is_positive() const { return min.x < max.x && min.y < max.y; }
    // Half-open: a point on the right or bottom edge belongs to the next rectangle.
    constexpr bool contains(Pos2 p) const { return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y; }
    // Moves every edge, so the size changes by twice the amount: a width of 10 shrunk by 6 becomes
    // -2, an inverted rectangle.
    constexpr Rect expand(float by) const { return {{min.x - by, min.y - by}, {max.x + by, max.y + by}}; }
    constexpr Rect shrink(float by) const { return expand(-by); }
    // Without overlap the result is inverted: x 0 to 10 with 20 to 30 gives min 20, max 10.
    constexpr Rect intersect(const Rect& o) const {
        return {{std::max(min.x, o.min.x), std::max(min.y, o.min.y)}, {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
    }
    constexpr Rect union_with(const Rect& o) const {
        return {{std::min(min.x, o.min.x), std::min(min.y, o.min.y)}, {std::max(max.x, o.max.x), std::max(max.y, o.max.y)}};
    }
    constexpr bool operator==(const Rect&) const = default;
};

}  // namespace zorva::ui::kit
