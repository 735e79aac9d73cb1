// The drawings of the icons, written once for any pen with the operations of icons::Pen
// (the benchmark records them through a pen of its own).
#pragma once

#include <array>
#include <cmath>
#include <numbers>
#include <span>

#include "zorva/ui/icons/icons.h"

namespace zorva::ui::icons::drawings {

using kit::Pos2;

inline float radians(float degrees) { return degrees * std::numbers::pi_v<float> / 180.0f; }

inline bool small_chevron(Icon icon) {
    switch (icon) {
        case Icon::Back: case Icon::Forward: case Icon::ChevronDown: case Icon::ChevronRight: case Icon::ChevronLeft:
        case Icon::ChevronUp: case Icon::ChevronsLeft: case Icon::ChevronsRight: return true;
        default: return false;
    }
}

// Spokes from radius r0 to r1 about (10, 10) at 0°, 45°, … 315°.
template <class P>
void spokes(const P& pen, float r0, float r1) {
    for (int i = 0; i < 8; ++i) {
        const float a = radians(45.0f * static_cast<float>(i));
        pen.line({{10 + r0 * std::cos(a), 10 + r0 * std::sin(a)}, {10 + r1 * std::cos(a), 10 + r1 * std::sin(a)}});
    }
}

// The left half of a disc about (10, 10): points from 90° to 270° in `steps` steps.
template <class P>
void half_disc(const P& pen, float radius, int steps, kit::Color32 colour) {
    std::array<Pos2, 32> pts;
    for (int i = 0; i <= steps; ++i) {
        const float a = radians(90.0f + 180.0f * static_cast<float>(i) / static_cast<float>(steps));
        pts[static_cast<std::size_t>(i)] = {10 + radius * std::cos(a), 10 + radius * std::sin(a)};
    }
    pen.fill(std::span<const Pos2>(pts.data(), static_cast<std::size_t>(steps) + 1), colour);
}

template <class P>
void left_chevron(const P& p) { p.line({{12.5f, 5}, {7.5f, 10}, {12.5f, 15}}); }
template <class P>
void right_chevron(const P& p) { p.line({{7.5f, 5}, {12.5f, 10}, {7.5f, 15}}); }
template <class P>
void three_dots(const P& p) {
    p.dot(5, 10, 1.3f);
    p.dot(10, 10, 1.3f);
    p.dot(15, 10, 1.3f);
}
template <class P>
void eye(const P& p) {
    p.arc(10, 16, 9, 212, 328);
    p.arc(10, 4, 9, 32, 148);
    p.circle(10, 10, 2.5f);
}
template <class P>
void flag(const P& p) {
    p.line({{5, 17}, {5, 3.5f}});
    p.closed({{5, 3.5f}, {15, 3.5f}, {12.5f, 7}, {15, 10.5f}, {5, 10.5f}});
}
template <class P>
void album(const P& p) {
    p.rect(3, 5, 15, 17, 1);
    p.line({{6, 2.5f}, {17.5f, 2.5f}, {17.5f, 14}});
}

template <class P>
void draw(const P& p, Icon icon, kit::Color32 c) {
    switch (icon) {
        case Icon::Sidebar:
            p.rect(3, 4, 17, 16, 1.5f);
            p.line({{8, 4}, {8, 16}});
            break;
        case Icon::Back: case Icon::ChevronLeft: case Icon::BackLarge: left_chevron(p); break;
        case Icon::Forward: case Icon::ChevronRight: right_chevron(p); break;
        case Icon::Search:
            p.circle(8.5f, 8.5f, 5);
            p.line({{12.2f, 12.2f}, {16.5f, 16.5f}});
            break;
        case Icon::Filter: p.closed({{3, 4}, {17, 4}, {11.5f, 10.5f}, {11.5f, 16}, {8.5f, 14.5f}, {8.5f, 10.5f}}); break;
        case Icon::Bell:
            p.line({{5, 14}, {5, 9}});
            p.arc(10, 9, 5, 180, 360);
            p.line({{15, 9}, {15, 14}});
            p.line({{3.5f, 14}, {16.5f, 14}});
            p.arc(10, 15.5f, 1.8f, 0, 180);
            break;
        case Icon::Share:
            p.line({{6, 8}, {4, 8}, {4, 17}, {16, 17}, {16, 8}, {14, 8}});
            p.line({{10, 12}, {10, 2.5f}});
            p.line({{6.5f, 6}, {10, 2.5f}, {13.5f, 6}});
            break;
        case Icon::Help:
            p.circle(10, 10, 7.5f);
            p.arc(10, 8, 2.5f, 180, 400);
            p.line({{10, 10.5f}, {10, 11.8f}});
            p.dot(10, 14.2f, 0.9f);
            break;
        case Icon::Cloud:
            p.arc(7, 11.5f, 3.5f, 90, 270);
            p.arc(10.5f, 8.5f, 4.5f, 190, 340);
            p.arc(14, 11.8f, 3.2f, 270, 450);
            p.line({{7, 15}, {14, 15}});
            break;
        case Icon::Sliders: {
            const float rows[3][2] = {{5, 12}, {10, 7}, {15, 13}};
            for (const auto& [y, knob] : rows) {
                p.line({{3, y}, {knob - 2, y}});
                p.line({{knob + 2, y}, {17, y}});
                p.circle(knob, y, 2);
            }
            break;
        }
        case Icon::Crop:
            p.line({{6, 2.5f}, {6, 14}, {17.5f, 14}});
            p.line({{2.5f, 6}, {14, 6}, {14, 17.5f}});
            p.line({{15.5f, 2}, {17.5f, 4}, {15.5f, 6}});
            break;
        case Icon::Eraser:
            p.closed({{3, 12}, {10, 5}, {16, 11}, {11, 16}, {7, 16}});
            p.line({{6.5f, 8.5f}, {12.5f, 14.5f}});
            p.line({{7, 17.5f}, {17, 17.5f}});
            break;
        case Icon::Masking: {
            p.circle(10, 10, 7);
            const float steps[] = {5, 7.5f, 10, 12.5f, 15};
            for (float x : steps)
                for (float y : steps)
                    if (std::hypot(x - 10, y - 10) < 5.8f) p.dot(x, y, 0.6f);
            break;
        }
        case Icon::Eye: eye(p); break;
        case Icon::EyeOff:
            eye(p);
            p.line({{3.5f, 3.5f}, {16.5f, 16.5f}});
            break;
        case Icon::Circles:
            p.circle(8, 8, 5);
            p.circle(12, 12, 5);
            break;
        case Icon::Copies:
            p.rect(5, 3, 17, 13, 1.5f);
            p.line({{3, 6}, {3, 16}, {14, 16}});
            break;
        case Icon::History:
            p.circle(10, 10, 7);
            p.line({{10, 6}, {10, 10}, {13, 12}});
            break;
        case Icon::More: case Icon::Dots: three_dots(p); break;
        case Icon::Tag:
            p.closed({{3, 3.5f}, {10, 3.5f}, {17, 10.5f}, {10.5f, 17}, {3, 10}});
            p.dot(7, 7.5f, 1.2f);
            break;
        case Icon::Info:
            p.circle(10, 10, 7.5f);
            p.line({{10, 9}, {10, 14}});
            p.dot(10, 6.3f, 0.9f);
            break;
        case Icon::PhotoGrid:
            p.rect_fill(3, 4, 10, 9.5f, 0.5f);
            p.rect_fill(11, 4, 17, 9.5f, 0.5f);
            p.rect_fill(3, 10.5f, 8, 16, 0.5f);
            p.rect_fill(9, 10.5f, 17, 16, 0.5f);
            break;
        case Icon::SquareGrid:
            p.rect_fill(3.5f, 4, 9.5f, 9.5f, 0.5f);
            p.rect_fill(10.5f, 4, 16.5f, 9.5f, 0.5f);
            p.rect_fill(3.5f, 10.5f, 9.5f, 16, 0.5f);
            p.rect_fill(10.5f, 10.5f, 16.5f, 16, 0.5f);
            break;
        case Icon::Detail: p.rect_fill(3, 5, 17, 15, 0.5f); break;
        case Icon::Compare:
            p.rect_fill(2, 5, 8.8f, 15, 0.5f);
            p.rect_fill(11.2f, 5, 18, 15, 0.5f);
            break;
        case Icon::Survey:
            p.rect(2.5f, 3.5f, 9, 9, 1);
            p.rect(11, 3.5f, 17.5f, 9, 1);
            p.rect(2.5f, 11, 9, 16.5f, 1);
            p.rect(11, 11, 17.5f, 16.5f, 1);
            break;
        case Icon::Sort:
            p.line({{3, 5}, {17, 5}});
            p.line({{3, 10}, {13, 10}});
            p.line({{3, 15}, {9, 15}});
            break;
        case Icon::Star: {
            const auto pts = star_pts();
            p.closed(pts);
            break;
        }
        case Icon::StarFilled: {
            // Ten triangles from the centre: the star is not convex.
            const auto pts = star_pts();
            for (std::size_t i = 0; i < pts.size(); ++i) p.fill({{10, 10.5f}, pts[i], pts[(i + 1) % pts.size()]}, c);
            break;
        }
        case Icon::Ring: p.circle(10, 10, 6); break;
        case Icon::Flag: flag(p); break;
        case Icon::FlagRejected:
            flag(p);
            p.line({{8, 5}, {12, 9}});
            p.line({{12, 5}, {8, 9}});
            break;
        case Icon::Gear:
            p.circle(10, 10, 2.5f);
            spokes(p, 5.2f, 7.5f);
            p.circle(10, 10, 5.2f);
            break;
        case Icon::Filmstrip:
            p.rect(2.5f, 5, 17.5f, 15, 1);
            p.rect_fill(5, 11, 8.5f, 13.5f, 0.3f);
            p.rect_fill(9.5f, 11, 13, 13.5f, 0.3f);
            p.line({{2.5f, 9.5f}, {17.5f, 9.5f}});
            break;
        case Icon::BeforeAfter:
            p.rect(3, 4, 17, 16, 1);
            p.line({{10, 2.5f}, {10, 17.5f}});
            p.rect_fill(10, 4, 17, 16, 0.5f);
            break;
        case Icon::ChevronDown: p.line({{5, 7.5f}, {10, 12.5f}, {15, 7.5f}}); break;
        case Icon::ChevronUp: p.line({{5, 12.5f}, {10, 7.5f}, {15, 12.5f}}); break;
        case Icon::ChevronsLeft:
            p.line({{9, 5}, {4, 10}, {9, 15}});
            p.line({{16, 5}, {11, 10}, {16, 15}});
            break;
        case Icon::ChevronsRight:
            p.line({{4, 5}, {9, 10}, {4, 15}});
            p.line({{11, 5}, {16, 10}, {11, 15}});
            break;
        case Icon::Plus:
            p.line({{10, 4}, {10, 16}});
            p.line({{4, 10}, {16, 10}});
            break;
        case Icon::Minus: p.line({{4, 10}, {16, 10}}); break;
        case Icon::Album: album(p); break;
        case Icon::SmartAlbum:
            album(p);
            p.closed({{5.5f, 8.5f}, {12.5f, 8.5f}, {10, 11.5f}, {10, 14.5f}, {8, 13.5f}, {8, 11.5f}});
            break;
        case Icon::Stack:
            p.rect(2.5f, 7, 13.5f, 17.5f, 1);
            p.line({{5, 4.5f}, {16, 4.5f}, {16, 14.5f}});
            p.line({{7.5f, 2}, {18.5f, 2}, {18.5f, 11.5f}});
            break;
        case Icon::Folder: p.closed({{2.5f, 5}, {8, 5}, {9.5f, 7}, {17.5f, 7}, {17.5f, 15.5f}, {2.5f, 15.5f}}); break;
        case Icon::Pencil:
            p.closed({{4, 16}, {4.5f, 12.5f}, {13.5f, 3.5f}, {16.5f, 6.5f}, {7.5f, 15.5f}});
            p.line({{11.5f, 5.5f}, {14.5f, 8.5f}});
            break;
        case Icon::Image:
            p.rect(2.5f, 4, 17.5f, 16, 1.5f);
            p.line({{2.5f, 13.5f}, {7, 9.5f}, {11, 13}, {13.5f, 11}, {17.5f, 14.5f}});
            p.dot(13.5f, 7.5f, 1.3f);
            break;
        case Icon::Clock:
            p.circle(10, 10, 7);
            p.line({{10, 5.5f}, {10, 10}, {13.5f, 11.5f}});
            break;
        case Icon::Calendar:
            p.rect(3, 4.5f, 17, 17, 1.5f);
            p.line({{3, 8.5f}, {17, 8.5f}});
            p.line({{7, 2.5f}, {7, 6}});
            p.line({{13, 2.5f}, {13, 6}});
            p.rect(11, 11.5f, 14, 14.5f, 0.5f);
            break;
        case Icon::Trash:
            p.line({{3, 5.5f}, {17, 5.5f}});
            p.line({{8, 5.5f}, {8, 3}, {12, 3}, {12, 5.5f}});
            p.closed({{5, 5.5f}, {15, 5.5f}, {14, 17}, {6, 17}});
            break;
        case Icon::Curve: {
            p.rect(3, 3, 17, 17, 1.5f);
            std::array<Pos2, 13> pts;
            for (std::size_t i = 0; i < pts.size(); ++i) {
                const float t = static_cast<float>(i) / 12.0f;
                pts[i] = {4.5f + 11 * t, 15.5f - 11 * t * t * (3 - 2 * t)};
            }
            p.line(pts);
            break;
        }
        case Icon::Browse:
            p.rect_fill(3.5f, 3.5f, 9, 9, 0.5f);
            p.rect_fill(11, 3.5f, 16.5f, 9, 0.5f);
            p.rect_fill(3.5f, 11, 9, 16.5f, 0.5f);
            p.circle(14, 14, 2.5f);
            p.line({{15.8f, 15.8f}, {17.5f, 17.5f}});
            break;
        case Icon::Close:
            p.line({{5, 5}, {15, 15}});
            p.line({{15, 5}, {5, 15}});
            break;
        case Icon::Check: p.line({{4, 10.5f}, {8.5f, 15}, {16, 5.5f}}); break;
        case Icon::Brush:
            p.line({{16.5f, 3.5f}, {9, 11}});
            p.closed({{9, 11}, {6, 11.5f}, {4, 14.5f}, {3.5f, 17}, {6, 16.5f}, {8.5f, 14}});
            break;
        case Icon::Gradient: {
            const float xs[] = {4, 7.5f, 11, 14.5f};
            const float fades[] = {1, 0.78f, 0.56f, 0.34f};
            for (int i = 0; i < 4; ++i) {
                p.line_in({{xs[i], 3}, {xs[i], 17}}, c.multiply(fades[i]));
            }
            break;
        }
        case Icon::Target:
            p.circle(10, 10, 7);
            p.circle(10, 10, 3.5f);
            break;
        case Icon::Sky:
            p.arc(8, 11, 3.2f, 150, 300);
            p.arc(12, 9.5f, 3.8f, 210, 360);
            p.line({{5, 13.5f}, {15.5f, 13.5f}});
            p.line({{2.5f, 17}, {17.5f, 17}});
            break;
        case Icon::Person:
            p.circle(10, 7, 3);
            p.arc(10, 18, 6.5f, 200, 340);
            p.rect(2.5f, 2.5f, 17.5f, 17.5f, 2);
            break;
        case Icon::Eyedropper:
            p.line({{4, 16}, {11.5f, 8.5f}});
            p.closed({{11, 5}, {15, 9}, {17, 7}, {13, 3}});
            break;
        case Icon::CircleArrow:
            p.arc(10, 10, 6.5f, 200, 470);
            p.line({{3, 5.5f}, {4, 9}, {7.5f, 8}});
            break;
        case Icon::Rotate:
            p.arc(10, 14, 7.5f, 200, 340);
            p.line({{0.8f, 9.6f}, {3, 11.9f}, {6.1f, 11}});
            p.line({{19.2f, 9.6f}, {17, 11.9f}, {13.9f, 11}});
            break;
        case Icon::Flip:
            p.line({{10, 2.5f}, {10, 17.5f}});
            p.closed({{8, 5}, {8, 15}, {3, 15}});
            p.fill({{12, 5}, {12, 15}, {17, 15}}, c);
            break;
        case Icon::Contrast:
            p.circle(10, 10, 7);
            half_disc(p, 7, 16, c);
            break;
        case Icon::Video:
            p.rect(2.5f, 5, 13, 15, 1.5f);
            p.closed({{13, 8.5f}, {17.5f, 6}, {17.5f, 14}, {13, 11.5f}});
            break;
        case Icon::Heart:
            p.closed({{10, 16.5f}, {3.5f, 9.5f}, {4, 5.5f}, {7.5f, 4}, {10, 6.5f}, {12.5f, 4}, {16, 5.5f}, {16.5f, 9.5f}});
            break;
        case Icon::Ban:
            p.circle(10, 10, 7);
            p.line({{7, 13}, {13, 7}});
            break;
        case Icon::TargetAdjust:
            p.circle(8, 10, 5);
            p.dot(8, 10, 1.3f);
            p.line({{15.5f, 3.5f}, {15.5f, 16.5f}});
            p.line({{13.5f, 5.5f}, {15.5f, 3.5f}, {17.5f, 5.5f}});
            p.line({{13.5f, 14.5f}, {15.5f, 16.5f}, {17.5f, 14.5f}});
            break;
        case Icon::Comment:
            p.closed({{4.5f, 3.5f}, {15.5f, 3.5f}, {17, 5}, {17, 12}, {15.5f, 13.5f}, {9, 13.5f}, {5.5f, 16.8f},
                      {5.5f, 13.5f}, {4.5f, 13.5f}, {3, 12}, {3, 5}});
            p.dot(6.8f, 8.5f, 1.1f);
            p.dot(10, 8.5f, 1.1f);
            p.dot(13.2f, 8.5f, 1.1f);
            break;
        case Icon::FaceBoxes:
            p.line({{2.5f, 7}, {2.5f, 2.5f}, {7, 2.5f}});
            p.line({{13, 2.5f}, {17.5f, 2.5f}, {17.5f, 7}});
            p.line({{2.5f, 13}, {2.5f, 17.5f}, {7, 17.5f}});
            p.line({{13, 17.5f}, {17.5f, 17.5f}, {17.5f, 13}});
            p.circle(10, 8.5f, 2.4f);
            p.arc(10, 16, 4.5f, 215, 325);
            break;
        case Icon::Play: p.fill({{6, 4}, {6, 16}, {16, 10}}, c); break;
        case Icon::Pause:
            p.rect_fill(5, 4, 8.5f, 16, 0.5f);
            p.rect_fill(11.5f, 4, 15, 16, 0.5f);
            break;
        case Icon::ThreeWay:
            p.circle(10, 6, 3.2f);
            p.circle(5.5f, 13.5f, 3.2f);
            p.circle(14.5f, 13.5f, 3.2f);
            break;
        case Icon::Shadows:
            p.circle(10, 10, 6);
            p.dot(10, 10, 6);
            break;
        case Icon::Midtones:
            p.circle(10, 10, 6);
            half_disc(p, 6, 12, c);
            break;
        case Icon::Highlights:
            p.circle(10, 10, 4);
            spokes(p, 6, 8);
            break;
        case Icon::Display:
            p.rect(2.5f, 3.5f, 17.5f, 13.5f, 1.5f);
            p.line({{10, 13.5f}, {10, 16.5f}});
            p.line({{6.5f, 16.5f}, {13.5f, 16.5f}});
            break;
        case Icon::Sun:
            p.circle(10, 10, 3.2f);
            spokes(p, 5.4f, 7.4f);
            break;
        case Icon::Moon:
            p.arc(10, 10, 6.5f, 2.9f, 263.8f);
            p.arc(13.4f, 6.4f, 5, 214.9f, 51.8f);
            break;
    }
}

}  // namespace zorva::ui::icons::drawings
