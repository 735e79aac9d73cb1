// The loupe's canvas geometry: the screen ↔ photo mapping over zooms, pixel densities,
// orientations, crops and photo shapes; the image rectangle, pan limits, the 1:1 snap,
// gestures, click zoom and the navigator.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "zorva/develop/document.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/ui/panels/detail/geometry.h"

namespace zorva::ui::panels::detail {
namespace {

using develop::settings::DevelopSettings;
using geom::Orientation;
using pipeline::geometry::Frame;
using state::Zoom;

// The name only goes into the failure message, which is how a failing combination is found in the
// nested loops.
struct ZoomCase {
    std::string name;
    Zoom zoom;
};

// The rectangle is in fractions of the photo and the angle in degrees. mirrored becomes the crop's
// horizontal flip in frame_for and also changes which corners the round trip test expects.
struct CropCase {
    std::string name;
    geom::Rect rect;
    double angle;
    bool mirrored;
};

// The size is in pixels before the orientation is applied, so a quarter turn swaps it in the
// output.
struct PhotoCase {
    std::string name;
    std::uint32_t width, height;
};

const std::vector<ZoomCase> ZOOMS = {
    {"fit", Zoom::fit()},
    {"fill", Zoom::fill()},
    {"p25", Zoom::with_percent(25)},
    {"p50", Zoom::with_percent(50)},
    {"p100", Zoom::with_percent(100)},
    {"p200", Zoom::with_percent(200)},
    {"p400", Zoom::with_percent(400)},
    {"p800", Zoom::with_percent(800)},
    {"pinch_137_3", Zoom::with_percent(137.3f)},
};

// Other tests pick entries by index: CROPS[0] must stay the whole photo and CROPS[1] the unturned
// crop of 0.52 × 0.65. Add new cases at the end.
const std::vector<CropCase> CROPS = {
    {"no_crop", {0, 0, 1, 1}, 0, false},
    {"off_centre_0", {0.1, 0.25, 0.62, 0.9}, 0, false},
    {"off_centre_12_5", {0.1, 0.25, 0.62, 0.9}, 12.5, false},
    {"off_centre_minus_45", {0.3, 0.2, 0.7, 0.6}, -45, false},
    {"mirrored", {0.1, 0.25, 0.62, 0.9}, 12.5, true},
};

// PHOTOS[0] and PHOTOS[2] are used by index in the output size test, so their places matter. The
// single pixel and the long strip stress rounding and extreme aspect ratios.
const std::vector<PhotoCase> PHOTOS = {
    {"landscape_6000x4000", 6000, 4000},
    {"portrait_4000x6000", 4000, 6000},
    {"one_pixel", 1, 1},
    {"strip_60000x100", 60000, 100},
};

// The second row holds the four orientations that swap width and height, the first row those that
// keep them.
constexpr std::array<Orientation, 8> ORIENTATIONS = {
    Orientation::Normal,    Orientation::FlipH,    Orientation::Rotate180,  Orientation::FlipV,
    Orientation::Transpose, Orientation::Rotate90, Orientation::Transverse, Orientation::Rotate270};

// The crop is part of this frame: a 6000 × 4000 photo with CROPS[1] gives an output of 3120 ×
// 2600.
Frame frame_for(const PhotoCase& photo, Orientation o, const CropCase& crop) {
    DevelopSettings s;
    s.orientation = o;
    s.crop.geometry = {crop.rect, crop.angle};
    s.crop.flip_h = crop.mirrored;
    return Frame::with_lens(photo.width, photo.height, s, true, std::nullopt);
}

// Converting before the subtraction keeps float rounding out of the measured distance, which is
// held against as little as a quarter of a point.
double dist(Pos2 a, Pos2 b) { return std::hypot(double(a.x) - b.x, double(a.y) - b.y); }

TEST(LoupeMapping, RoundTripsStayWithinHalfAPhysicalPixel) {
    // The pane starts away from the origin, so a mapping that forgets the pane's offset fails.
    const Rect pane{{24, 60}, {1524, 1060}};
    for (const auto& photo : PHOTOS)
        for (const auto o : ORIENTATIONS)
            for (const auto& crop : CROPS)
                for (const auto& zoom : ZOOMS)
                    for (const float ppp : {1.0f, 2.0f}) {
                        const Frame frame = frame_for(photo, o, crop);
                        const OutputSize out = output_size(frame);
                        // The pan is off centre on purpose, and differs between the axes so that
                        // swapping them shows. It has an effect only along an axis where the image
                        // is larger than the pane.
                        const Rect image = fit_rect(pane, zoom.zoom, out.width, aspect_of(out), ppp, 0.3f, 0.7f);
                        const CanvasMap map = CanvasMap::make(frame, image);
                        // Half a physical pixel is 0.5 points at one pixel per point and 0.25
                        // points at two.
                        const double tolerance = 0.5 / ppp;  // points
                        const std::string where = fmt::format("{} {} {} {} ppp {}", photo.name, geom::name(o), crop.name,
                                                              zoom.name, ppp);

                        // Screen → photo → screen, over the whole image rectangle.
                        for (const float fx : {0.0f, 0.13f, 0.5f, 0.87f, 1.0f})
                            for (const float fy : {0.0f, 0.31f, 0.5f, 1.0f}) {
                                // The samples include both edges of the image rectangle. At high
                                // zooms most of them lie far outside the pane, so the mapping has
                                // to hold there as well.
                                const Pos2 s{image.min.x + image.width() * fx, image.min.y + image.height() * fy};
                                const auto [nx, ny] = map.norm(s.x, s.y);
                                ASSERT_LE(dist(map.screen(nx, ny), s), tolerance) << where << " at " << fx << "," << fy;
                            }

                        // The crop's corners land on the image rectangle's corners (mirrored:
                        // left and right change places).
                        const auto quad = frame.crop_quad_norm();
                        // The quad runs top left, top right, bottom right, bottom left on an
                        // unmirrored crop. The expected corners must keep that order, because both
                        // lists are walked with one index.
                        const std::array<Pos2, 4> corners =
                            crop.mirrored ? std::array<Pos2, 4>{Pos2{image.max.x, image.min.y}, image.min,
                                                                Pos2{image.min.x, image.max.y}, image.max}
                                          : std::array<Pos2, 4>{image.min, Pos2{image.max.x, image.min.y}, image.max,
                                                                Pos2{image.min.x, image.max.y}};
                        for (std::size_t i = 0; i < 4; ++i)
                            ASSERT_LE(dist(map.screen(quad[i].x, quad[i].y), corners[i]), tolerance)
                                << where << " corner " << i;

                        // Photo → screen → photo, over points of the crop, measured on screen
                        // (normalised error times the physical pixels per normalised unit).
                        const double px_per_norm_x = frame.ow * image.width() / out.width * ppp;
                        // image.height() / out.height is points per output pixel, and ppp turns
                        // that into physical pixels. At 100 % and two pixels per point the two
                        // cancel: 4000 output pixels take 2000 points, and 2000 / 4000 * 2 = 1.
                        const double px_per_norm_y = frame.oh * image.height() / out.height * ppp;
                        for (const double u : {0.0, 0.2, 0.5, 0.9})
                            for (const double v : {0.0, 0.45, 1.0}) {
                                // u goes along the quad's first side and v along the side from
                                // corner 0 to corner 3, so the samples stay inside the crop even
                                // when it is turned. Plain steps in x and y would leave a crop at
                                // -45°.
                                const double x = quad[0].x + u * (quad[1].x - quad[0].x) + v * (quad[3].x - quad[0].x);
                                const double y = quad[0].y + u * (quad[1].y - quad[0].y) + v * (quad[3].y - quad[0].y);
                                const Pos2 s = map.screen(x, y);
                                const auto [bx, by] = map.norm(s.x, s.y);
                                // The error is already in physical pixels here, so the limit is
                                // 0.5 for both densities and isn't divided by ppp.
                                ASSERT_LE(std::hypot((bx - x) * px_per_norm_x, (by - y) * px_per_norm_y), 0.5)
                                    << where << " at " << u << "," << v;
                            }
                    }
}

TEST(LoupeMapping, OutputSizeFollowsOrientationAndCrop) {
    struct Case {
        std::string name;
        PhotoCase photo;
        Orientation o;
        CropCase crop;
        OutputSize size;
    };
    // The cropped size is the rectangle's share of the photo: (0.62 - 0.1) * 6000 = 3120 and (0.9
    // - 0.25) * 4000 = 2600. On the single pixel the same crop covers 0.52 × 0.65 of a pixel and
    // still counts as 1 × 1, so later divisions by the size have no zero.
    const std::vector<Case> cases = {
        {"upright", PHOTOS[0], Orientation::Normal, CROPS[0], {6000, 4000}},
        {"quarter_turn_swaps", PHOTOS[0], Orientation::Rotate90, CROPS[0], {4000, 6000}},
        {"transpose_swaps", PHOTOS[0], Orientation::Transpose, CROPS[0], {4000, 6000}},
        {"crop_rounds", PHOTOS[0], Orientation::Normal, CROPS[1], {3120, 2600}},
        {"one_pixel_stays_one", PHOTOS[2], Orientation::Normal, CROPS[1], {1, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(output_size(frame_for(c.photo, c.o, c.crop)), c.size) << c.name;
}

TEST(LoupeMapping, NonInvertibleMappingGivesIdentityFromNorm) {
    DevelopSettings s;
    s.crop.geometry = {{0.5, 0.5, 0.5, 0.5}, 0};  // no area: the mapping collapses
    const Frame frame = Frame::with_lens(100, 100, s, true, std::nullopt);
    const CanvasMap map = CanvasMap::make(frame, {{10, 20}, {110, 120}});
    // A collapsed mapping has no inverse, and the identity stands in for it so that no infinite or
    // NaN coordinates reach the screen.
    EXPECT_EQ(map.from_norm, geom::Affine{});
    // The result is finite and placed relative to the image's corner at (10, 20): the offsets are
    // 1 and 2, an eighth of the values passed in.
    EXPECT_EQ(map.screen(8, 16), (Pos2{11, 22}));
}

TEST(LoupeFitRect, SizesByZoom) {
    const Rect landscape{{0, 0}, {1500, 1000}};
    struct Case {
        std::string name;
        Zoom zoom;
        std::uint64_t n;
        double aspect;
        float ppp;
        Vec2 size;
    };
    // Fit takes the side that limits, so 2:3 in 1500 × 1000 is 1000 high and 666.7 wide, and fill
    // takes the other, 1500 wide and 2250 high. A percentage gives n * percent / 100 / ppp points
    // across, for instance 6000 * 0.5 / 2 = 1500, and the height follows from the aspect. NaN and
    // 0 can't give a size and fall back to fit.
    const std::vector<Case> cases = {
        {"fit_portrait_fills_height", Zoom::fit(), 4000, 4000.0 / 6000, 1, {1000.0f * 4000 / 6000, 1000}},
        {"fit_wide_fills_width", Zoom::fit(), 6000, 3.0, 1, {1500, 500}},
        {"fill_portrait_fills_width", Zoom::fill(), 4000, 4000.0 / 6000, 1, {1500, 2250}},
        {"fill_wide_fills_height", Zoom::fill(), 6000, 3.0, 1, {3000, 1000}},
        {"percent_100_at_1x", Zoom::with_percent(100), 6000, 1.5, 1, {6000, 4000}},
        {"percent_100_at_2x", Zoom::with_percent(100), 6000, 1.5, 2, {3000, 2000}},
        {"percent_50_at_2x", Zoom::with_percent(50), 6000, 1.5, 2, {1500, 1000}},
        {"percent_not_finite_is_fit", Zoom::with_percent(NAN), 6000, 3.0, 1, {1500, 500}},
        {"percent_zero_is_fit", Zoom::with_percent(0), 6000, 3.0, 1, {1500, 500}},
    };
    for (const auto& c : cases) {
        const Rect r = fit_rect(landscape, c.zoom, c.n, c.aspect, c.ppp, 0.5f, 0.5f);
        EXPECT_NEAR(r.width(), c.size.x, 1e-2) << c.name;
        EXPECT_NEAR(r.height(), c.size.y, 1e-2) << c.name;
    }
}

TEST(LoupeFitRect, FitPortraitIgnoresPanAndFillKeepsHorizontalPanCentred) {
    const Rect pane{{0, 0}, {1500, 1000}};
    const double aspect = 4000.0 / 6000;
    // A fitted image is never larger than the pane, so both axes are centred and two different
    // pans must give exactly the same rectangle.
    const Rect a = fit_rect(pane, Zoom::fit(), 4000, aspect, 1, 0.1f, 0.9f);
    const Rect b = fit_rect(pane, Zoom::fit(), 4000, aspect, 1, 0.5f, 0.5f);
    EXPECT_EQ(a, b);
    EXPECT_NEAR(a.center().x, 750, 1e-3);
    // Filled, the portrait is 1500 × 2250. The width equals the pane's and stays centred, while
    // the height overflows, so a pan of 0 is raised to 500 / 2250 and puts the top edge at 0.
    const Rect fill = fit_rect(pane, Zoom::fill(), 4000, aspect, 1, 0.0f, 0.0f);
    EXPECT_NEAR(fill.center().x, 750, 1e-3);                   // fits across: centred
    EXPECT_NEAR(fill.min.y, 0, 1e-3);                         // clamped pan: top edge on the pane's
}

TEST(LoupeFitRect, OneToOneSnapsToWholePhysicalPixels) {
    // Odd pane edges put the centre on a fraction of a pixel.
    const Rect pane{{24.3f, 61.7f}, {1501.1f, 1000.2f}};
    for (const float pan : {0.5f, 0.37f, 0.613f}) {
        const Rect r = fit_rect(pane, Zoom::with_percent(100), 6001, 6001.0 / 4001, 2, pan, pan);
        // Twice the edge in points is its place in physical pixels, which is whole when rounding
        // doesn't change it. An edge between pixels would blur a 1:1 view.
        EXPECT_FLOAT_EQ(r.min.x * 2, std::round(r.min.x * 2)) << pan;
        EXPECT_FLOAT_EQ(r.min.y * 2, std::round(r.min.y * 2)) << pan;
        EXPECT_NEAR(r.width() * 2, 6001, 1e-2);  // one output pixel per physical pixel
    }
    // 1:1 at 2× on a pane whose centre sits on a quarter point.
    const Rect r = fit_rect({{0.25f, 0.25f}, {1000.5f, 800.5f}}, Zoom::with_percent(100), 3001, 1.5, 2, 0.5f, 0.5f);
    // The pane's centre is at x = 500.375 and the image is 1500.5 points wide, so without the snap
    // its left edge would be at -249.875 points, or -499.75 physical pixels.
    EXPECT_FLOAT_EQ(r.min.x * 2, std::round(r.min.x * 2));
}

TEST(LoupeBoundedPan, ClampsAtTheEdges) {
    const Rect pane{{0, 0}, {1000, 500}};
    struct Case {
        std::string name;
        float w, h, px, py, ex, ey;
    };
    // The pan is the point of the image at the pane's centre, as a fraction of the image. It can
    // come no nearer to an edge than half the pane: 500 / 4000 = 0.125, and 0.875 at the other
    // end. Each axis is settled by itself, and one where the image fits, or that equals the pane,
    // goes to 0.5.
    const std::vector<Case> cases = {
        {"fits_both_centres", 800, 400, 0.1f, 0.9f, 0.5f, 0.5f},
        {"equal_extent_centres", 1000, 500, 0.0f, 1.0f, 0.5f, 0.5f},
        {"left_edge", 4000, 2000, 0.0f, 0.5f, 0.125f, 0.5f},
        {"right_edge", 4000, 2000, 1.0f, 0.5f, 0.875f, 0.5f},
        {"top_edge", 4000, 2000, 0.5f, -3.0f, 0.5f, 0.125f},
        {"bottom_edge", 4000, 2000, 0.5f, 7.0f, 0.5f, 0.875f},
        {"inside_untouched", 4000, 2000, 0.3f, 0.6f, 0.3f, 0.6f},
        {"not_finite_is_centre", 4000, 2000, NAN, INFINITY, 0.5f, 0.5f},
        {"wider_only", 4000, 400, 0.0f, 0.0f, 0.125f, 0.5f},
    };
    for (const auto& c : cases) {
        const auto [x, y] = bounded_pan(pane, c.w, c.h, c.px, c.py);
        EXPECT_FLOAT_EQ(x, c.ex) << c.name;
        EXPECT_FLOAT_EQ(y, c.ey) << c.name;
    }
    // A negative pane extent counts as 0: the pan is only kept within 0 … 1.
    const auto [x, y] = bounded_pan({{0, 0}, {-5, -5}}, 100, 100, -0.5f, 0.25f);
    // With a pane extent of 0 the half pane is 0 too, so the limits open to the full 0 to 1: -0.5
    // is raised to 0 and 0.25 passes.
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 0.25f);
}

TEST(LoupeBoundedPan, DraggedToTheEdgeTheImageEdgeMeetsThePaneEdge) {
    const Rect pane{{100, 50}, {1100, 650}};
    // The image is 6000 × 4000 points in a pane of 1000 × 600, so there is room to drag in all
    // four directions from the centre.
    const Rect image = fit_rect(pane, Zoom::with_percent(100), 6000, 1.5, 1, 0.5f, 0.5f);
    const auto pan = pan_by(pane, image, {1e6f, 1e6f});  // far right and down: the left and top edges show
    // The drag stops at a pan of 500 / 6000 across, which puts the left edge at 600 - 500 = 100,
    // the pane's own. The rectangle is rebuilt from the pan because the pan is what pan_by hands
    // back.
    const Rect moved = fit_rect(pane, Zoom::with_percent(100), 6000, 1.5, 1, pan[0], pan[1]);
    EXPECT_NEAR(moved.min.x, pane.min.x, 1e-2);
    EXPECT_NEAR(moved.min.y, pane.min.y, 1e-2);
    const auto back = pan_by(pane, image, {-1e6f, -1e6f});
    const Rect other = fit_rect(pane, Zoom::with_percent(100), 6000, 1.5, 1, back[0], back[1]);
    EXPECT_NEAR(other.max.x, pane.max.x, 1e-2);
    EXPECT_NEAR(other.max.y, pane.max.y, 1e-2);
    // A small drag moves the image by exactly that much.
    const auto step = pan_by(pane, image, {30, -20});
    // Dragging right shows more of the left, so the pan moves against the drag: 30 points lower it
    // by 30 / 6000 to 0.495, and -20 points raise the vertical one by 20 / 4000 to 0.505.
    const Rect stepped = fit_rect(pane, Zoom::with_percent(100), 6000, 1.5, 1, step[0], step[1]);
    EXPECT_NEAR(stepped.min.x - image.min.x, 30, 1e-2);
    EXPECT_NEAR(stepped.min.y - image.min.y, -20, 1e-2);
}

TEST(LoupeGesture, KeepsThePhotoPointUnderThePointer) {
    const Rect pane{{0, 0}, {1500, 1000}};
    const std::uint64_t n = 6000;
    const double aspect = 1.5;
    struct Case {
        std::string name;
        Zoom zoom;
        Pos2 pointer;
        double z;
        Vec2 translation;
        std::optional<Zoom> expected;  // none: only checked to stay under the pointer
        bool clamped = false;          // the pan hit a limit: the point is not kept
    };
    // Fit shows 6000 pixels on 1500 points, which is 25 %, so a factor of 2 gives 50 % and 4 gives
    // 100 %. The upper limit is 800 %, where 600 % times 3 ends. 30 % halved is 15 %, less than
    // fit, and becomes the fit zoom itself instead of a percentage.
    const std::vector<Case> cases = {
        {"zoom_in_from_fit_about_centre", Zoom::fit(), {750, 500}, 2.0, {}, Zoom::with_percent(50)},
        {"zoom_in_from_fit_off_centre", Zoom::fit(), {1000, 300}, 4.0, {}, Zoom::with_percent(100)},
        {"zoom_in_at_100", Zoom::with_percent(100), {400, 700}, 1.5, {}, Zoom::with_percent(150)},
        {"zoom_out_at_200", Zoom::with_percent(200), {900, 200}, 0.5, {}, Zoom::with_percent(100)},
        {"pan_only", Zoom::with_percent(100), {600, 600}, 1.0, {40, -25}, Zoom::with_percent(100)},
        {"zoom_and_pan", Zoom::with_percent(100), {600, 600}, 1.25, {-15, 10}, Zoom::with_percent(125)},
        {"odd_pinch", Zoom::with_percent(100), {123, 877}, 1.137, {}, Zoom::with_percent(113.7f)},
        {"stops_at_800", Zoom::with_percent(600), {750, 500}, 3.0, {}, Zoom::with_percent(800)},
        {"below_fit_returns_fit", Zoom::with_percent(30), {750, 500}, 0.5, {}, Zoom::fit(), true},
        {"zoom_out_to_edge_clamps", Zoom::with_percent(100), {10, 10}, 0.5, {}, Zoom::with_percent(50), true},
    };
    for (const auto& c : cases) {
        const Rect image = fit_rect(pane, c.zoom, n, aspect, 1, 0.5f, 0.5f);
        const auto nav = navigate_to(pane, image, n, 1, c.zoom, c.z, c.translation, c.pointer);
        // No result means nothing to apply, and the lines below read through nav, so the test has
        // to stop here.
        ASSERT_TRUE(nav) << c.name;
        if (c.expected) {
            EXPECT_EQ(nav->zoom.kind, c.expected->kind) << c.name;
            if (c.expected->kind == Zoom::Kind::Percent) {
                EXPECT_NEAR(nav->zoom.percent, c.expected->percent, 1e-3) << c.name;
            }
        }
        // The gesture is judged by the rectangle that its zoom and pan lead to, since a pan that
        // looks right can still be changed by the limits in fit_rect.
        const Rect next = fit_rect(pane, nav->zoom, n, aspect, 1, nav->pan[0], nav->pan[1]);
        // The photo point that was under the pointer, after the gesture.
        const double u = (c.pointer.x - image.min.x) / image.width(), v = (c.pointer.y - image.min.y) / image.height();
        // u and v fix a point of the photo whatever the zoom. From fit with the pointer at (1000,
        // 300) they are 2/3 and 0.3; at 100 % the image must then start at 1000 - 4000 = -3000
        // across and 300 - 1200 = -900 down.
        const Pos2 now{next.min.x + float(u) * next.width(), next.min.y + float(v) * next.height()};
        // The photo point follows the fingers: with a translation of (-15, 10) the point under
        // (600, 600) should end at (585, 610).
        const Pos2 wanted = c.pointer + c.translation;
        if (!c.clamped) {
            EXPECT_NEAR(now.x, wanted.x, 0.05) << c.name;
            EXPECT_NEAR(now.y, wanted.y, 0.05) << c.name;
        } else {
            // Clamped: the image still covers the pane, or is centred where it fits.
            EXPECT_TRUE(next.width() <= pane.width() + 0.01 || (next.min.x <= pane.min.x + 0.01 && next.max.x >= pane.max.x - 0.01))
                << c.name;
        }
    }
}

TEST(LoupeGesture, NothingHappensOutsideThePaneOrWithoutChange) {
    const Rect pane{{0, 0}, {1500, 1000}};
    const Rect image = fit_rect(pane, Zoom::fit(), 6000, 1.5, 1, 0.5f, 0.5f);
    struct Case {
        std::string name;
        double z;
        Vec2 t;
        std::optional<Pos2> pointer;
    };
    // Each row must give no result, so a caller can tell a gesture without effect from a new zoom
    // and pan. The NaN rows need a check of their own, because a comparison such as z <= 0 is
    // false for NaN.
    const std::vector<Case> cases = {
        {"no_pointer", 2, {}, std::nullopt},
        {"outside", 2, {}, Pos2{1600, 500}},
        {"unchanged", 1, {}, Pos2{700, 500}},
        {"zero_factor", 0, {}, Pos2{700, 500}},
        {"negative_factor", -2, {}, Pos2{700, 500}},
        {"nan_factor", NAN, {}, Pos2{700, 500}},
        {"nan_translation", 1, {NAN, 0}, Pos2{700, 500}},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(navigate_to(pane, image, 6000, 1, Zoom::fit(), c.z, c.t, c.pointer)) << c.name;
}

TEST(LoupeGesture, PinchAtTwoPixelsPerPoint) {
    const Rect pane{{0, 0}, {1500, 1000}};
    // At 2×, 100 % is a 3000-point image for 6000 pixels.
    const Rect image = fit_rect(pane, Zoom::with_percent(100), 6000, 1.5, 2, 0.5f, 0.5f);
    ASSERT_NEAR(image.width(), 3000, 1e-2);
    // Doubling the 3000 points gives 6000 points, or 12000 physical pixels for 6000 of the photo,
    // which is 200 %. Leaving the density out of the conversion would give 100 %.
    const auto nav = navigate_to(pane, image, 6000, 2, Zoom::with_percent(100), 2.0, {}, Pos2{750, 500});
    ASSERT_TRUE(nav);
    EXPECT_NEAR(nav->zoom.percent, 200, 1e-3);
    // The fit size at 2× is 25 %: pinching in below it turns "fit".
    const auto out = navigate_to(pane, image, 6000, 2, Zoom::with_percent(100), 0.2, {}, Pos2{750, 500});
    ASSERT_TRUE(out);
    // A factor of 0.2 asks for 20 %, an image 600 points wide in a pane of 1500, so the result is
    // the fit zoom.
    EXPECT_EQ(out->zoom.kind, Zoom::Kind::Fit);
}

TEST(LoupeClickZoom, TogglesAndFits) {
    const Rect pane{{0, 0}, {1500, 1000}};
    // The 3:2 image fills this pane exactly when fitted, from (0, 0) to (1500, 1000). At 100 % it
    // runs from (-2250, -1500) to (3750, 2500).
    const Rect fitted = fit_rect(pane, Zoom::fit(), 6000, 1.5, 1, 0.5f, 0.5f);
    const Rect zoomed_in = fit_rect(pane, Zoom::with_percent(100), 6000, 1.5, 1, 0.5f, 0.5f);
    struct Case {
        std::string name;
        Rect image;
        Zoom zoom;
        bool real, double_click;
        Zoom expected;
        bool pans;
    };
    // A single click on a zoomed image goes back to fit without a pan, while a double click there
    // also returns one. Fill on an image no larger than the pane goes to fit first and not to the
    // click percentage, which is 200 here.
    const std::vector<Case> cases = {
        {"single_on_fit_zooms_in", fitted, Zoom::fit(), true, false, Zoom::with_percent(200), true},
        {"double_on_fit_zooms_in", fitted, Zoom::fit(), true, true, Zoom::with_percent(200), true},
        {"single_when_zoomed_fits", zoomed_in, Zoom::with_percent(100), true, false, Zoom::fit(), false},
        {"double_when_zoomed_toggles_to_fit", zoomed_in, Zoom::with_percent(100), true, true, Zoom::fit(), true},
        {"accessibility_when_zoomed_fits", zoomed_in, Zoom::with_percent(100), false, false, Zoom::fit(), false},
        {"accessibility_on_fit_toggles", fitted, Zoom::fit(), false, false, Zoom::with_percent(200), true},
        {"fill_not_zoomed_goes_to_fit", fitted, Zoom::fill(), true, false, Zoom::fit(), true},
    };
    for (const auto& c : cases) {
        const auto r = click_zoom(pane, c.image, c.zoom, 200, Pos2{300, 250}, c.real, c.double_click);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->zoom, c.expected) << c.name;
        EXPECT_EQ(r->pan.has_value(), c.pans) << c.name;
        // The pan is the clicked point as a fraction of the image, so that this point moves
        // towards the centre. The click at (300, 250) gives 0.2 and 0.25 on the fitted image, and
        // (300 + 2250) / 6000 = 0.425 across on the zoomed one.
        if (r->pan) {
            EXPECT_NEAR((*r->pan)[0], (300 - c.image.min.x) / c.image.width(), 1e-5) << c.name;
            EXPECT_NEAR((*r->pan)[1], (250 - c.image.min.y) / c.image.height(), 1e-5) << c.name;
        }
    }
    // A pointer off the picture pans to its nearest edge.
    const auto edge = click_zoom(pane, fitted, Zoom::fit(), 100, Pos2{1800, -40}, true, false);
    ASSERT_TRUE(edge && edge->pan);
    // 1800 / 1500 is beyond the right edge and -40 above the top, so the two are clamped to 1 and
    // 0 exactly.
    EXPECT_EQ(*edge->pan, (std::array<float, 2>{1, 0}));
}

TEST(LoupeLayout, MarginsFilmstripAndPanes) {
    const Rect area{{0, 40}, {1600, 1000}};
    using BA = state::BeforeAfter;
    const auto plain = layout(area, true, false, false, BA::Off);
    ASSERT_TRUE(plain.filmstrip);
    // The filmstrip takes the lowest 166 points of the area, and the pane then keeps a margin of
    // 24 points on each side of what is left. With the crop tool below the margin is 48.
    EXPECT_EQ(plain.canvas, (Rect{{0, 40}, {1600, 834}}));
    EXPECT_EQ(plain.panes, (std::vector<Rect>{Rect{{24, 64}, {1576, 810}}}));
    const auto crop = layout(area, false, false, true, BA::Off);
    EXPECT_FALSE(crop.filmstrip);
    EXPECT_EQ(crop.panes[0], (Rect{{48, 88}, {1552, 952}}));
    // Fullscreen wins over the other flags: the filmstrip and the crop tool are asked for as well
    // and change nothing.
    const auto full = layout(area, true, true, true, BA::Split);
    EXPECT_FALSE(full.filmstrip);  // no filmstrip and no margin in fullscreen
    EXPECT_EQ(full.panes, (std::vector<Rect>{area}));
    const auto sbs = layout(area, false, false, false, BA::SideBySide);
    ASSERT_EQ(sbs.panes.size(), 2u);
    // The margins leave 1552 points across, so the middle is at 24 + 776 = 800. Each pane stops 6
    // points short of it, which makes a gap of 12.
    EXPECT_EQ(sbs.panes[0], (Rect{{24, 64}, {24 + 776 - 6, 976}}));
    EXPECT_EQ(sbs.panes[1], (Rect{{800 + 6, 64}, {1576, 976}}));
    const auto tb = layout(area, false, false, false, BA::TopBottom);
    ASSERT_EQ(tb.panes.size(), 2u);
    // The same split downwards: 912 points between the margins put the middle at 64 + 456 = 520,
    // and the gap is wider here, 14 points on each side.
    EXPECT_EQ(tb.panes[0], (Rect{{24, 64}, {1576, 64 + 456 - 14}}));
    EXPECT_EQ(tb.panes[1], (Rect{{24, 520 + 14}, {1576, 976}}));
    // Only the modes with two separate pictures need two panes. The split modes share a single
    // one.
    for (const auto mode : {BA::Original, BA::Split, BA::SplitTopBottom})
        EXPECT_EQ(layout(area, false, false, false, mode).panes.size(), 1u);
}

TEST(LoupeLayout, DisplayAspectFollowsAStaleTextureOnlyBeyondTwoPercent) {
    // The frame's own aspect is 1.5. The values below lie on both sides of the limit, at 1.5 % and
    // 3 %, and with no texture there is nothing to follow, so the frame's aspect stands.
    const OutputSize size{3000, 2000};
    EXPECT_DOUBLE_EQ(display_aspect(size, 1.5 * 1.015, false), 1.5);          // 1.5 %: the frame's
    EXPECT_DOUBLE_EQ(display_aspect(size, 1.5 * 1.03, false), 1.5 * 1.03);    // 3 %: the texture's
    EXPECT_DOUBLE_EQ(display_aspect(size, 1.5 * 1.03, true), 1.5);            // crop tool open: the frame's
    EXPECT_DOUBLE_EQ(display_aspect(size, std::nullopt, false), 1.5);
}

TEST(LoupeNavigator, PlacementViewportAndPan) {
    const Rect canvas{{0, 40}, {1600, 1000}};
    const Rect image{{-2250, -1480}, {3750, 2520}};  // 6000 × 4000 centred on (750, 520)
    ASSERT_TRUE(navigator_shown(canvas, image, true, false));
    EXPECT_FALSE(navigator_shown(canvas, image, false, false));
    EXPECT_FALSE(navigator_shown(canvas, image, true, true));
    // An image wholly inside the canvas has no part out of view, so there is nothing to navigate.
    EXPECT_FALSE(navigator_shown(canvas, canvas.shrink(10), true, false));
    const Navigator n = navigator_of(canvas, image);
    // The longer side is 180 points and the other follows the image's shape, 180 * 4000 / 6000 =
    // 120. The picture sits 16 points from the canvas's right and bottom edges.
    EXPECT_EQ(n.picture, (Rect{{1404, 864}, {1584, 984}}));
    EXPECT_EQ(n.background, n.picture.expand(5));
    // The viewport is the part of the image the canvas shows, scaled down. The canvas's left edge
    // lies 2250 points into the image, 0.375 of its width, so the frame starts 67.5 points into
    // the picture.
    EXPECT_NEAR(n.viewport.min.x, 1404 + 180 * 2250.0 / 6000, 1e-3);
    EXPECT_NEAR(n.viewport.max.y, 864 + 120 * (1000 + 1480.0) / 4000, 1e-3);
    // A point of the navigator gives the pan directly: 45 of 180 points is 0.25 and 90 of 120 is
    // 0.75. Points outside the picture are held to 0 and 1, so a drag may leave it.
    EXPECT_EQ(navigator_pan(n.picture, {1404 + 45, 864 + 90}), (std::array<float, 2>{0.25f, 0.75f}));
    EXPECT_EQ(navigator_pan(n.picture, {0, 2000}), (std::array<float, 2>{0, 1}));
    // A portrait image gives a navigator 180 points tall.
    const Navigator p = navigator_of(canvas, {{0, 0}, {2000, 3000}});
    EXPECT_NEAR(p.picture.height(), 180, 1e-3);
    EXPECT_NEAR(p.picture.width(), 120, 1e-3);
}

}  // namespace
}  // namespace zorva::ui::panels::detail
