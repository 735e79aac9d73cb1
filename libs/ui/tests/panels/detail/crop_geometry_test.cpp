// The crop tool's geometry: the straightened frame against the crop types, the darkened
// pieces, the handles, the rotate pointer's turn, the readout's place and its text.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "zorva/develop/document.h"
#include "zorva/geom/crop.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/ui/panels/detail/crop.h"

namespace zorva::ui::panels::detail {
namespace {

using geom::crop::CropGeometry;

pipeline::geometry::Frame photo_frame(std::uint32_t w, std::uint32_t h, bool flip_h = false, bool flip_v = false) {
    develop::settings::DevelopSettings s;
    s.crop.flip_h = flip_h;
    s.crop.flip_v = flip_v;
    return pipeline::geometry::Frame::with_lens(w, h, s, false, std::nullopt);
}

// A random crop inside a W × H photo at an angle within ±45°.
CropGeometry random_crop(std::mt19937& rng, double W, double H) {
    std::uniform_real_distribution<double> unit(0, 1), angle(-45, 45);
    double x0 = unit(rng), x1 = unit(rng), y0 = unit(rng), y1 = unit(rng);
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    return CropGeometry{{x0, y0, std::max(x1, x0 + 0.05), std::max(y1, y0 + 0.05)}, angle(rng)}.constrained(W, H);
}

TEST(CropGeometry, StraighteningTheCropQuadGivesItsRectangleBack) {
    std::mt19937 rng(86);
    for (int i = 0; i < 500; ++i) {
        const std::uint32_t w = 50 + rng() % 6000, h = 50 + rng() % 6000;
        auto frame = photo_frame(w, h);
        frame.crop = random_crop(rng, frame.ow, frame.oh);
        const auto q = frame.crop_quad_norm();
        const auto& r = frame.crop.rect;
        const std::array<geom::Point, 4> corners = {{{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}}};
        // The crop types' own mapping of the output's corners into the photo.
        const double ow = (r.x1 - r.x0) * frame.ow, oh = (r.y1 - r.y0) * frame.oh;
        const geom::Affine to_photo = frame.crop.output_to_source(frame.ow, frame.oh, ow, oh);
        const std::array<geom::Point, 4> out = {{{0, 0}, {ow, 0}, {ow, oh}, {0, oh}}};
        for (std::size_t k = 0; k < 4; ++k) {
            const geom::Point mapped = to_photo.apply(out[k].x, out[k].y);
            EXPECT_NEAR(q[k].x, mapped.x / frame.ow, 1e-9) << i << " corner " << k;
            EXPECT_NEAR(q[k].y, mapped.y / frame.oh, 1e-9) << i << " corner " << k;
            const geom::Point back = to_straight(q[k].x, q[k].y, frame.crop.angle, frame.ow, frame.oh);
            EXPECT_NEAR(back.x, corners[k].x, 1e-9) << i << " corner " << k;
            EXPECT_NEAR(back.y, corners[k].y, 1e-9) << i << " corner " << k;
        }
    }
}

double area(const std::vector<Pos2>& polygon) {
    double a = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Pos2 p = polygon[i], q = polygon[(i + 1) % polygon.size()];
        a += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
    }
    return std::abs(a) / 2;
}

// The part of convex `a` inside convex `b`.
std::vector<Pos2> intersection(std::vector<Pos2> a, const std::vector<Pos2>& b) {
    const double winding = [&] {
        double s = 0;
        for (std::size_t i = 0; i < b.size(); ++i) {
            const Pos2 p = b[i], q = b[(i + 1) % b.size()];
            s += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
        }
        return s > 0 ? 1.0 : -1.0;
    }();
    for (std::size_t i = 0; i < b.size() && !a.empty(); ++i) {
        const Pos2 e0 = b[i], e1 = b[(i + 1) % b.size()];
        const auto side = [&](Pos2 p) {
            return winding * ((static_cast<double>(e1.x) - e0.x) * (p.y - e0.y) - (static_cast<double>(e1.y) - e0.y) * (p.x - e0.x));
        };
        std::vector<Pos2> out;
        for (std::size_t k = 0; k < a.size(); ++k) {
            const Pos2 p = a[k], q = a[(k + 1) % a.size()];
            const double sp = side(p), sq = side(q);
            if (sp >= 0) out.push_back(p);
            if ((sp >= 0) != (sq >= 0)) {
                const double t = sp / (sp - sq);
                out.push_back({static_cast<float>(p.x + (q.x - p.x) * t), static_cast<float>(p.y + (q.y - p.y) * t)});
            }
        }
        a = std::move(out);
    }
    return a;
}

TEST(CropDarkening, PiecesNeverOverlapAndCoverThePhotoOutsideTheCrop) {
    std::mt19937 rng(27);
    for (const bool flip_h : {false, true})
        for (const bool flip_v : {false, true})
            for (int i = 0; i < 200; ++i) {
                const std::uint32_t w = 100 + rng() % 4000, h = 100 + rng() % 4000;
                auto frame = photo_frame(w, h, flip_h, flip_v);
                const float scale = 900.0f / static_cast<float>(std::max(w, h));
                const Rect image = Rect::from_min_size({37.5f, 20.25f}, {w * scale, h * scale});
                const CanvasMap map = CanvasMap::make(frame, image);
                auto cropped = frame;
                cropped.crop = random_crop(rng, frame.ow, frame.oh);
                CropQuad quad;
                const auto q = cropped.crop_quad_norm();
                for (std::size_t k = 0; k < 4; ++k) quad[k] = map.screen(q[k].x, q[k].y);
                const auto pieces = outside_crop_pieces(quad, map.rect, flip_h, flip_v);
                const double photo = static_cast<double>(map.rect.width()) * map.rect.height();
                const double want = photo - area({quad.begin(), quad.end()});
                double got = 0;
                for (std::size_t a = 0; a < pieces.size(); ++a) {
                    got += area(pieces[a]);
                    for (std::size_t b = a + 1; b < pieces.size(); ++b)
                        EXPECT_LT(area(intersection(pieces[a], pieces[b])), 1e-6 * photo) << i << ": pieces " << a << ", " << b;
                }
                EXPECT_NEAR(got, want, 1e-6 * photo) << i << (flip_h ? " mirrored" : "") << (flip_v ? " flipped" : "");
            }
}

TEST(CropDarkening, ADegenerateOrUnfiniteCropDarkensNothing) {
    const Rect photo{{0, 0}, {600, 400}};
    const CropQuad line = {Pos2{100, 100}, Pos2{300, 100}, Pos2{300, 100}, Pos2{100, 100}};
    const CropQuad point = {Pos2{100, 100}, Pos2{100, 100}, Pos2{100, 100}, Pos2{100, 100}};
    const CropQuad unfinite = {Pos2{NAN, 100}, Pos2{300, 100}, Pos2{300, 200}, Pos2{100, 200}};
    for (const auto& quad : {line, point, unfinite}) EXPECT_TRUE(outside_crop_pieces(quad, photo, false, false).empty());
    // Pieces may be slivers of no area (points on an edge are kept on both sides); their
    // areas tell what is darkened.
    const auto darkened = [&](const CropQuad& quad) {
        double sum = 0;
        for (const auto& piece : outside_crop_pieces(quad, photo, false, false)) sum += area(piece);
        return sum;
    };
    const CropQuad whole = {Pos2{0, 0}, Pos2{600, 0}, Pos2{600, 400}, Pos2{0, 400}};
    EXPECT_NEAR(darkened(whole), 0, 1e-3) << "an uncropped photo has nothing outside";
    const CropQuad half = {Pos2{0, 0}, Pos2{300, 0}, Pos2{300, 400}, Pos2{0, 400}};
    EXPECT_NEAR(darkened(half), 300 * 400, 1e-3);
}

TEST(CropHandles, PointsHitsAndPointers) {
    const CropQuad q = {Pos2{100, 100}, Pos2{300, 100}, Pos2{300, 200}, Pos2{100, 200}};
    const auto h = crop_handle_points(q);
    EXPECT_EQ(h[4], (Pos2{200, 100}));
    EXPECT_EQ(h[5], (Pos2{300, 150}));
    EXPECT_EQ(h[6], (Pos2{200, 200}));
    EXPECT_EQ(h[7], (Pos2{100, 150}));
    EXPECT_EQ(h[8], (Pos2{200, 150}));
    EXPECT_EQ(crop_handle_at(h, {108, 107}), 0) << "inside the crop, near the corner";
    EXPECT_EQ(crop_handle_at(h, {112, 100}), std::nullopt) << "12 points away is out of reach";
    EXPECT_EQ(crop_handle_at(h, {200, 150}), std::nullopt) << "the box's centre is no pointer handle";
    // Two in reach: the lower index.
    const CropQuad small = {Pos2{100, 100}, Pos2{110, 100}, Pos2{110, 110}, Pos2{100, 110}};
    EXPECT_EQ(crop_handle_at(crop_handle_points(small), {105, 101}), 0);
    using kit::CursorIcon;
    const CursorIcon cursors[] = {CursorIcon::ResizeNwSe, CursorIcon::ResizeNeSw, CursorIcon::ResizeNwSe,
                                  CursorIcon::ResizeNeSw, CursorIcon::ResizeVertical, CursorIcon::ResizeHorizontal,
                                  CursorIcon::ResizeVertical, CursorIcon::ResizeHorizontal, CursorIcon::Move};
    for (std::uint8_t i = 0; i < 9; ++i) EXPECT_EQ(crop_handle_cursor(i), cursors[i]) << int(i);
}

TEST(CropRotateCursor, PointsAwayFromTheNearestEdge) {
    const CropQuad q = {Pos2{100, 100}, Pos2{300, 100}, Pos2{300, 200}, Pos2{100, 200}};
    const float pi = std::numbers::pi_v<float>;
    struct Case {
        const char* name;
        Pos2 pointer;
        bool inside;
        float turn;
    };
    const Case cases[] = {
        {"above", {150, 60}, false, 0},
        {"left", {40, 150}, false, 3 * pi / 2},
        {"below", {150, 260}, false, pi},
        {"right", {380, 150}, false, pi / 2},
        {"beyond_a_corner", {340, 60}, false, pi / 4},
        {"inside_near_the_top", {150, 110}, true, 0},
        {"inside_near_the_left", {110, 150}, true, 3 * pi / 2},
        {"on_the_outline", {150, 100.2f}, false, 0},
    };
    for (const auto& c : cases) EXPECT_NEAR(rotate_cursor_turn(q, c.pointer, c.inside), c.turn, 1e-5) << c.name;
}

TEST(CropAngleReadout, SitsBesideThePointerAndInsideTheCanvas) {
    const Rect canvas{{0, 0}, {800, 600}};
    const Vec2 size{60, 20};
    struct Case {
        const char* name;
        Pos2 pointer;
        Rect canvas;
        Pos2 min;
    };
    const Case cases[] = {
        {"below_right", {100, 100}, canvas, {118, 114}},
        {"near_the_right_edge", {760, 100}, canvas, {682, 114}},
        {"near_the_bottom_right_corner", {790, 590}, canvas, {712, 556}},
        {"beyond_the_corner", {900, 700}, canvas, {740, 580}},
        {"canvas_smaller_than_the_box", {10, 10}, Rect{{0, 0}, {40, 10}}, {0, 0}},
        {"empty_canvas", {10, 10}, Rect{{0, 0}, {0, 0}}, {28, 24}},
    };
    for (const auto& c : cases) {
        const Rect box = angle_readout_box(c.pointer, size, c.canvas);
        EXPECT_EQ(box.min, c.min) << c.name;
        EXPECT_EQ(box.max, c.min + size) << c.name;
        if (c.canvas.width() >= size.x && c.canvas.height() >= size.y) {
            EXPECT_TRUE(box.min.x >= c.canvas.min.x && box.min.y >= c.canvas.min.y && box.max.x <= c.canvas.max.x &&
                        box.max.y <= c.canvas.max.y)
                << c.name;
        }
    }
}

TEST(CropAngleLabel, TheControlsFormWithADegreeSign) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0.00°"}, {-0.0, "0.00°"}, {12.5, "+12.50°"}, {-3.14159, "-3.14°"}, {45, "+45.00°"}, {0.004, "0.00°"},
    };
    for (const auto& [angle, text] : cases) EXPECT_EQ(crop_angle_label(angle), text) << angle;
}

}  // namespace
}  // namespace zorva::ui::panels::detail
