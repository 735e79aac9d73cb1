// The toolkit façade driven frame by frame with scripted input, in a hidden window.
#include "zorva/ui/kit/testing.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <optional>

#include "zorva/ui/kit/texture.h"

namespace zorva::ui::kit::kit_test {
namespace {

using testing::Step;
using testing::move;
using testing::press;
using testing::release;

// Runs `steps`, calling `draw` in each; fails the test when the window could not run.
void run(const std::vector<Step>& steps, Context& ctx, const testing::Draw& draw) {
    // An ASSERT leaves just this helper, not the test that called it, so a test that indexes its
    // recorded frames by number checks their count for itself.
    const auto ran = testing::run({}, steps, ctx, draw);
    ASSERT_TRUE(ran) << ran.error();
}

// A 100 × 40 target at (20, 20), allocated first in every frame.
constexpr Pos2 INSIDE{60, 40};

// The target spans x 20 to 120 and y 20 to 60. A click takes a press and a release that both land
// there, with little movement and little time in between; the failing cases break one of these
// conditions at a time.
TEST(KitFrames, ClickNeedsPressAndReleaseOnTheWidget) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool clicked;
    };
    // Releasing at (62, 41) after a press at (60, 40) is still a click. In "moved_too_far_between"
    // the pointer goes 15 points away and comes back to the very point of the press, so it is the
    // farthest excursion that counts, not the distance from press to release. "held_too_long"
    // keeps the button down from 1.0 to 2.0.
    const Case cases[] = {
        {"press_and_release_in_one_frame", {{{move(60, 40), press(60, 40), release(60, 40)}}}, true},
        {"over_two_frames", {{{move(60, 40), press(60, 40)}}, {{release(62, 41)}}}, true},
        {"released_outside", {{{press(60, 40)}}, {{move(300, 200), release(300, 200)}}}, false},
        {"pressed_outside", {{{press(300, 200)}}, {{move(60, 40), release(60, 40)}}}, false},
        {"moved_too_far_between", {{{press(30, 30)}}, {{move(45, 30)}}, {{move(30, 30), release(30, 30)}}}, false},
        {"held_too_long", {{{press(60, 40)}, 1.0}, {{release(60, 40)}, 2.0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh context for each case, so that a press left unfinished by one cannot turn into a
        // click in the next.
        Context ctx;
        bool clicked = false;
        // The click may be reported in any frame of the case, so the frames' answers are gathered
        // with |= rather than read from the last one.
        run(c.steps, ctx, [&](Ui& ui, std::size_t) {
            ui.add_space(20);
            ui.horizontal([&](Ui& row) {
                row.add_space(20);
                clicked |= row.allocate_response({100, 40}, Sense::click_only()).clicked();
            });
        });
        EXPECT_EQ(clicked, c.clicked);
    }
}

TEST(KitFrames, DoubleClickNeedsTheSecondClickSoon) {
    struct Case {
        const char* name;
        double second_click_at;
        bool double_clicked;
    };
    // The first click ends at 0.1. With the second press at 0.25 its release comes at 0.30, 0.2
    // seconds after the first release; with 0.6 it comes at 0.65, 0.55 seconds after.
    const Case cases[] = {{"a_fifth_of_a_second_later", 0.25, true}, {"half_a_second_later", 0.6, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Context ctx;
        // One entry a frame, as 0 or 1, so that the whole sequence is compared at once and a click
        // reported in the wrong frame shows up too.
        std::vector<int> clicks, doubles;
        const std::vector<Step> steps = {
            {{move(INSIDE.x, INSIDE.y), press(INSIDE.x, INSIDE.y)}, 0.05},
            {{release(INSIDE.x, INSIDE.y)}, 0.1},
            {{press(INSIDE.x, INSIDE.y)}, c.second_click_at},
            {{release(INSIDE.x, INSIDE.y)}, c.second_click_at + 0.05},
        };
        run(steps, ctx, [&](Ui& ui, std::size_t) {
            const Response r = ui.allocate_response({200, 100}, Sense::click_only());
            clicks.push_back(r.clicked());
            doubles.push_back(r.double_clicked());
        });
        // Clicks are reported in the frames of the releases, and the second click counts as a
        // click whether or not it also makes a double click.
        EXPECT_EQ(clicks, (std::vector<int>{0, 1, 0, 1}));
        EXPECT_EQ(doubles, (std::vector<int>{0, 0, 0, c.double_clicked}));
    }
}

// The pointer goes 50, 60, 75, 80 in x and 50, 50, 58, 58 in y while the button is down. Shift
// goes down and up again on the way, which must neither end the drag nor start a new one.
TEST(KitFrames, DragFollowsThePointerWhileShiftChanges) {
    Context ctx;
    struct Seen {
        bool started, dragged, stopped, shift, clicked;
        Vec2 delta;
    };
    // Answers are copied out frame by frame and judged after the run, since the meaning of one
    // frame depends on those before it.
    std::vector<Seen> seen;
    const Modifiers shift{.shift = true};
    const std::vector<Step> steps = {
        {{move(50, 50), press(50, 50)}},
        {{move(60, 50)}},
        {{testing::key(GLFW_KEY_LEFT_SHIFT, true, shift), move(75, 58)}},
        {{testing::key(GLFW_KEY_LEFT_SHIFT, false, {}), move(80, 58)}},
        {{release(80, 58)}},
        {{move(90, 90)}},
    };
    run(steps, ctx, [&](Ui& ui, std::size_t) {
        const Response r = ui.allocate_response({200, 100}, Sense::click_and_drag());
        seen.push_back({r.drag_started(), r.dragged(), r.drag_stopped(), r.modifiers().shift, r.clicked(), r.drag_delta()});
    });
    // The expectations below index frames 0 to 5, which is valid only if all six steps were drawn.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_FALSE(seen[0].dragged) << "a press alone is no drag";
    EXPECT_TRUE(seen[1].started && seen[1].dragged);
    // The frame that starts the drag reports its whole movement, 60 - 50 = 10; nothing is held
    // back for the distance it takes to tell a drag from a click.
    EXPECT_EQ(seen[1].delta, (Vec2{10, 0}));
    EXPECT_TRUE(seen[2].dragged && !seen[2].started && seen[2].shift) << "the drag goes on with Shift down";
    // The delta is the movement since the frame before, (75 - 60, 58 - 50), not the (25, 8) since
    // the press.
    EXPECT_EQ(seen[2].delta, (Vec2{15, 8}));
    EXPECT_TRUE(seen[3].dragged && !seen[3].shift);
    // The release lies on the widget, so without the drag it could pass for a click; a widget that
    // senses both must report just one of them.
    EXPECT_TRUE(seen[4].stopped && !seen[4].clicked) << "a drag is not a click";
    EXPECT_FALSE(seen[5].dragged || seen[5].stopped);
    // Once the button is up no widget may stay active in the context, or later pointer movement
    // would still belong to the old drag.
    EXPECT_TRUE(ctx.active().is_none());
}

// Forty rows of 20 points are at least 800 points of content in an area 200 high, so a scroll of
// 50 is not cut short at the end.
TEST(KitFrames, WheelScrollsTheAreaUnderThePointerByItsPoints) {
    Context ctx;
    std::vector<float> first_row_y;
    std::vector<Vec2> left_over;
    // An empty step follows the first two wheel events. The row's place is read there, one frame
    // after the wheel, so the test does not depend on whether the area moves in the same frame or
    // the next.
    const std::vector<Step> steps = {
        {{move(100, 100)}},
        {{testing::wheel(0, -50)}},
        {{}},
        {{testing::wheel(0, 20)}},
        {{}},
        {{move(100, 400), testing::wheel(0, -50)}},  // below the area: nothing takes it
    };
    run(steps, ctx, [&](Ui& ui, std::size_t) {
        ui.scroll_area("list", 200, [&](Ui& area) {
            for (int i = 0; i < 40; ++i) {
                const Response r = area.allocate_response({100, 20}, Sense::hover());
                // The first row's top moves with the scroll offset, so its change from frame 0 is
                // the distance scrolled.
                if (i == 0) first_row_y.push_back(r.rect.min.y);
            }
        });
        // Read after the area has been drawn: what is left here is what a widget further out could
        // still take.
        left_over.push_back(ui.ctx().input().scroll_delta());
    });
    ASSERT_EQ(first_row_y.size(), 6u);
    EXPECT_FLOAT_EQ(first_row_y[2] - first_row_y[0], -50.0f);
    // The offsets add up: 50 points one way and 20 back leave the row 30 above its first place.
    EXPECT_FLOAT_EQ(first_row_y[4] - first_row_y[0], -30.0f);
    EXPECT_EQ(left_over[1], Vec2{}) << "the area took the wheel";
    // With the pointer at y 400, outside the area, the wheel movement stays in the input
    // untouched.
    EXPECT_EQ(left_over[5], (Vec2{0, -50}));
}

TEST(KitFrames, AConsumedKeyReachesNoSecondWidget) {
    Context ctx;
    std::vector<std::pair<bool, bool>> takes;
    std::vector<bool> activated;
    // The click in the third step gives the button the focus that Enter needs in the fourth.
    // Escape comes first, once plain and once with Ctrl, for the two calls to consume_key.
    const std::vector<Step> steps = {
        {{testing::key(GLFW_KEY_ESCAPE)}},
        {{testing::key(GLFW_KEY_ESCAPE, true, {.ctrl = true, .command = true})}},
        {{move(10, 10), press(10, 10), release(10, 10)}},
        {{testing::key(GLFW_KEY_ENTER)}},
    };
    run(steps, ctx, [&](Ui& ui, std::size_t) {
        // Both calls ask for the same key in the same frame. The first takes the event out of the
        // input, so the second finds nothing although Escape was pressed.
        const bool first = ui.ctx().input().consume_key({}, GLFW_KEY_ESCAPE);
        const bool second = ui.ctx().input().consume_key({}, GLFW_KEY_ESCAPE);
        takes.emplace_back(first, second);
        // The focused button takes Enter; the key is gone for anything after it.
        const Response button = ui.button("Go");
        activated.push_back(button.activated());
        // Checked in the pass in which the button answered, since a key press belongs to one frame
        // and would be gone in the next anyway.
        if (activated.back()) EXPECT_FALSE(ui.ctx().input().key_pressed(GLFW_KEY_ENTER));
    });
    EXPECT_EQ(takes[0], std::make_pair(true, false));
    // Asking for no modifiers means exactly none: Escape with Ctrl held is not taken by either
    // call.
    EXPECT_EQ(takes[1], std::make_pair(false, false)) << "the modifiers must match";
    // The click in the third frame moves the focus but does not count as an activation; Enter in
    // the fourth does.
    EXPECT_EQ(activated, (std::vector<bool>{false, false, false, true}));
}

TEST(KitFrames, MemoryIsKeptUntilRemoved) {
    Context ctx;
    const Id id = Id::of("counter");
    std::vector<std::optional<int>> seen;
    std::vector<std::uint64_t> passes;
    // Five steps without input; the step number alone decides what is done to the stored value,
    // and the value is read after that change.
    run(std::vector<Step>(5), ctx, [&](Ui& ui, std::size_t step) {
        Context& c = ui.ctx();
        if (step == 0) c.insert_temp<int>(id, 7);
        // The value exists by now, so the fallback 0 is not used: the reference leads to the
        // stored 7, and the increment makes it 8 for the frames that follow.
        if (step == 2) ++c.get_temp_mut_or<int>(id, 0);
        if (step == 3) c.remove_temp(id);
        const int* v = c.get_temp<int>(id);
        // The value is copied, not the pointer, because the entry is changed and removed in later
        // steps.
        seen.push_back(v ? std::optional<int>(*v) : std::nullopt);
        // Holds in all five steps: asking for the wrong type gives null while the int is there,
        // just as asking for a removed value does.
        EXPECT_EQ(c.get_temp<float>(id), nullptr) << "a value is read as the type it was stored as";
        passes.push_back(c.pass());
    });
    EXPECT_EQ(seen, (std::vector<std::optional<int>>{7, 7, 8, std::nullopt, std::nullopt}));
    // The counter starts at 1 and goes up by one for each pass; here no pass is discarded, so
    // passes and steps match.
    EXPECT_EQ(passes, (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
}

// Values kept under an id from one frame to the next are found again only if the same widget gets
// the same id, so the ids of three identical frames must agree one by one.
TEST(KitFrames, IdsAreTheSameInEveryFrame) {
    Context ctx;
    std::vector<std::vector<std::uint64_t>> ids;
    run(std::vector<Step>(3), ctx, [&](Ui& ui, std::size_t) {
        std::vector<std::uint64_t> frame;
        frame.push_back(ui.allocate_response({10, 10}, Sense::hover()).id.value());
        // This widget and the next have the same size and sense and are each the first in their
        // scope; the salt given to push_id is what tells them apart.
        ui.push_id("row 1", [&](Ui& row) { frame.push_back(row.allocate_response({10, 10}, Sense::hover()).id.value()); });
        ui.push_id("row 2", [&](Ui& row) { frame.push_back(row.allocate_response({10, 10}, Sense::hover()).id.value()); });
        frame.push_back(ui.make_persistent_id("named").value());
        ids.push_back(frame);
    });
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(ids[1], ids[2]);
    EXPECT_NE(ids[0][1], ids[0][2]) << "salts tell apart the same widgets of two rows";
}

TEST(KitFrames, ThePointerShapeFollowsTheWidgetUnderIt) {
    Context ctx;
    std::vector<CursorIcon> shapes;
    // (10, 10) lies on the button and (10, 200) below everything drawn. Going back to the button
    // shows that the shape is worked out anew and not left over from the frame before.
    const std::vector<Step> steps = {{{move(10, 10)}}, {{move(10, 200)}}, {{move(10, 10)}}};
    run(steps, ctx, [&](Ui& ui, std::size_t) {
        ui.button("Go");
        ui.add_space(100);
        std::string text = "name";
        ui.text_edit("name", text, 100);
        // Read once all widgets have been drawn, as each of them may still ask for a shape.
        shapes.push_back(ui.ctx().cursor());
    });
    // The shape asked for in a frame is the widget's under the pointer at that time.
    EXPECT_EQ(shapes, (std::vector<CursorIcon>{CursorIcon::PointingHand, CursorIcon::Default, CursorIcon::PointingHand}));
}

TEST(KitFrames, WidgetListDescribesTheFrame) {
    Context ctx;
    run(std::vector<Step>(2), ctx, [&](Ui& ui, std::size_t) {
        ui.label("Title");
        // Applies to what is added after it, so the button is disabled while the label above is
        // not.
        ui.set_enabled(false);
        ui.button("Later");
    });
    // The list stays readable in the context after the run. The lookup gives null for an unknown
    // label, hence the assertion before it is used.
    const WidgetInfo* later = ctx.widget("Later");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->role, Role::Button);
    EXPECT_FALSE(later->enabled);
    ASSERT_NE(ctx.widget("Title"), nullptr);
    // Two frames of two widgets each: a list that was not emptied between frames would hold four.
    EXPECT_EQ(ctx.widgets().size(), 2u) << "one frame's widgets, not every frame's";
}

// Both characters take four bytes in UTF-8 and two units in UTF-16. An edit that handled them by
// halves would lose them or leave replacement characters behind.
TEST(KitFrames, TextEditKeepsCharactersBeyondTheBasicPlane) {
    Context ctx;
    std::string name = "Trip 🏔 𠀋";
    const std::vector<Step> steps = {
        // The toolkit's own widgets answer from the second frame, and see one button state
        // a frame: press and release come in turn.
        {{}},
        {{move(40, 10), press(40, 10)}},
        {{release(40, 10)}},
        {{shell::Text{"?"}}},
        {{move(400, 300), press(400, 300)}},
        {{release(400, 300)}},
        {{}},
    };
    // The string outlives the frames and is edited in place, so after the run it holds what the
    // field wrote back.
    run(steps, ctx, [&](Ui& ui, std::size_t) { ui.text_edit("name", name, 200); });
    EXPECT_NE(name.find("🏔"), std::string::npos) << name;
    EXPECT_NE(name.find("𠀋"), std::string::npos) << name;
    // These three bytes are U+FFFD in UTF-8, which decoders put in place of text they cannot read.
    EXPECT_EQ(name.find("\xEF\xBF\xBD"), std::string::npos) << "no replacement character: " << name;
    // Shows that the typed character arrived. Without this the checks above would also pass on a
    // field that had never been edited. Where it was inserted does not matter.
    EXPECT_NE(name.find('?'), std::string::npos) << name;
}

TEST(KitFrames, TexturesDrawAndChangeInPlaceWithEitherRenderer) {
    for (const auto renderer : {shell::Renderer::glow, shell::Renderer::software}) {
        SCOPED_TRACE(renderer == shell::Renderer::glow ? "glow" : "software");
        Context ctx;
        // Made inside the first frame and used by the later ones, so it has to live outside the
        // draw function.
        std::optional<Texture> texture;
        testing::Options options;
        options.renderer = renderer;
        options.clear = {0, 0, 0, 1};
        // The third value asks for a picture of the frame. Steps 0 and 2 are pictured, before and
        // after the update in step 1, so three steps give two pictures.
        const std::vector<Step> steps = {{{}, 0, true}, {{}, 0, false}, {{}, 0, true}};
        const auto frames = testing::run(options, steps, ctx, [&](Ui& ui, std::size_t step) {
            if (step == 0) {
                // Red, green / blue, half-transparent white (premultiplied).
                texture.emplace(softpaint::ImageRgba{2, 2, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {128, 128, 128, 128}}},
                                softpaint::TextureOptions{softpaint::Filter::nearest, softpaint::Filter::nearest});
            }
            // Replaces the single pixel at column 1, row 0: the green one at the top right becomes
            // yellow, and the others must keep their colours.
            if (step == 1) texture->update(1, 0, softpaint::ImageRgba{1, 1, {{255, 255, 0, 255}}});
            // Two pixels over 100 points make squares of 50, so 25 and 75 are their centres, well
            // away from the edges.
            ui.painter().image(texture->id(), Rect{{0, 0}, {100, 100}});
        });
        texture.reset();
        ASSERT_TRUE(frames) << frames.error();
        ASSERT_EQ(frames->size(), 2u);
        const auto at = [](const raster::Rgba8Image& img, std::size_t x, std::size_t y) { return img.row(y)[x]; };
        for (std::size_t i = 0; i < 2; ++i) {
            const auto& img = (*frames)[i];
            EXPECT_EQ(at(img, 25, 25), (raster::Rgba8{255, 0, 0, 255}));
            EXPECT_EQ(at(img, 25, 75), (raster::Rgba8{0, 0, 255, 255}));
            // Premultiplied, the pixel adds its 128 as it is, and the black behind adds nothing;
            // multiplying by alpha a second time would give about 64. The tolerance allows for
            // rounding in either renderer.
            const auto half = at(img, 75, 75);
            EXPECT_NEAR(half.r, 128, 2) << "premultiplied white at half alpha over black";
        }
        EXPECT_EQ(at((*frames)[0], 75, 25), (raster::Rgba8{0, 255, 0, 255}));
        EXPECT_EQ(at((*frames)[1], 75, 25), (raster::Rgba8{255, 255, 0, 255})) << "changed in place";
    }
}

// A texture drawn as a toolkit texture (opaque ones without a change of blending) gives the
// pixels of the same texture drawn by its id, over a coloured background; made from the same
// pixels as a raster image (given to the renderer where they lie), it is the same texture.
TEST(KitFrames, OpaqueTexturesDrawAsTheyDoByTheirId) {
    using softpaint::ImageRgba;
    // `opaque` is what the texture must say of itself once `part`, if there is one, has been put
    // in.
    struct Case {
        const char* name;
        ImageRgba pixels;
        std::optional<ImageRgba> part;  // put at (1, 0) before drawing
        bool opaque;
    };
    const ImageRgba solid{2, 2, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {200, 100, 50, 255}}};
    const ImageRgba half{1, 1, {{128, 128, 128, 128}}};
    // Opaque but for the pixel at `clear` (none: all opaque); an odd count, several thousand pixels.
    const auto large = [](std::optional<std::size_t> clear) {
        // 99 × 51 is 5049 pixels, one more than a multiple of 8, so a check for opacity that goes
        // in groups must not forget the remainder.
        ImageRgba img{99, 51, std::vector<softpaint::Color32>(99 * 51, {90, 140, 30, 255})};
        // One step below full alpha in one pixel is enough to make the texture see-through.
        if (clear) img.pixels[*clear].a = 254;
        return img;
    };
    // Index 4099 is row 41, column 40 (41 × 99 + 40), far from either end, and 99 * 51 - 1 is the
    // very last pixel. In the last two cases a part of one pixel is put into an opaque image: an
    // opaque part leaves it opaque, a see-through one does not.
    const std::vector<Case> cases = {
        {"opaque", solid, std::nullopt, true},
        {"large_opaque", large(std::nullopt), std::nullopt, true},
        {"large_see_through_deep_inside", large(4099), std::nullopt, false},
        {"large_see_through_last", large(99 * 51 - 1), std::nullopt, false},
        {"see_through", ImageRgba{2, 2, {{255, 0, 0, 255}, {0, 0, 0, 0}, {0, 0, 255, 255}, {128, 128, 128, 128}}},
         std::nullopt, false},
        {"opaque_part", solid, ImageRgba{1, 1, {{255, 255, 0, 255}}}, true},
        {"see_through_part", solid, half, false},
    };
    const auto as_raster = [](const ImageRgba& image) {
        raster::PixelVec<raster::Rgba8> px;
        // Channels are copied as they are, still premultiplied; converting them would make the two
        // sources differ.
        for (const auto& p : image.pixels) px.push_back({p.r, p.g, p.b, p.a});
        return raster::Rgba8Image(image.width, image.height, std::move(px));
    };
    for (const auto renderer : {shell::Renderer::glow, shell::Renderer::software}) {
        for (const Case& c : cases) {
            std::optional<raster::Rgba8Image> by_image;
            // The order matters: the first round keeps its picture in by_image, and the second is
            // compared with it.
            for (const bool from_raster : {false, true}) {
                SCOPED_TRACE(std::string(renderer == shell::Renderer::glow ? "glow/" : "software/") + c.name +
                             (from_raster ? "/raster" : ""));
                Context ctx;
                std::optional<Texture> texture;
                testing::Options options;
                options.renderer = renderer;
                const auto frames = testing::run(options, {{{}, 0, true}}, ctx, [&](Ui& ui, std::size_t) {
                    const softpaint::TextureOptions nearest{softpaint::Filter::nearest, softpaint::Filter::nearest};
                    if (from_raster) texture.emplace(as_raster(c.pixels), nearest);
                    else texture.emplace(c.pixels, nearest);
                    if (c.part) texture->update(1, 0, *c.part);
                    // A coloured ground shows the blending: a see-through pixel drawn as if it
                    // were opaque would hide it.
                    ui.painter().rect_filled({{0, 0}, {200, 100}}, 0, {40, 90, 160, 255});
                    // Drawn by id on the left and as the texture object on the right, 100 points
                    // apart, so the two halves of one picture can be compared.
                    ui.painter().image(texture->id(), {{0, 0}, {100, 100}});
                    ui.painter().image(*texture, {{100, 0}, {200, 100}});
                });
                ASSERT_TRUE(frames) << frames.error();
                // Asked after the frame, when the part is in, and before the texture is let go
                // below.
                EXPECT_EQ(texture->opaque(), c.opaque);
                texture.reset();
                const auto& img = frames->back();
                // Compares every tenth pixel in both directions with its counterpart 100 to the
                // right.
                for (std::size_t y = 0; y < 100; y += 10)
                    for (std::size_t x = 0; x < 100; x += 10)
                        EXPECT_EQ(img.row(y)[x], img.row(y)[x + 100]) << x << "," << y;
                // The second round must match the whole picture. Sizes are compared first because
                // std::equal reads as many pixels from the second range as the first one has.
                if (!from_raster) by_image = img;
                else EXPECT_TRUE(by_image && img.pixels().size() == by_image->pixels().size() &&
                                 std::equal(img.pixels().begin(), img.pixels().end(), by_image->pixels().begin()));
            }
        }
    }
}

TEST(KitFrames, RowsGridsAndFramesLayOutTheirContent) {
    Context ctx;
    std::vector<Rect> wrapped, cells_row0, cells_row1;
    Rect inside_frame, framed;
    // Two frames are needed: the grid takes its column widths from the frame before, so the cells
    // line up in the second. The lists are cleared at the start of each frame and end up holding
    // the last one.
    run(std::vector<Step>(2), ctx, [&](Ui& ui, std::size_t) {
        wrapped.clear();
        cells_row0.clear();
        cells_row1.clear();
        ui.horizontal_wrapped([&](Ui& row) {
            row.set_spacing({10, 5});
            for (int i = 0; i < 5; ++i) wrapped.push_back(row.allocate_space({150, 20}));
        });
        // Cells fill the two columns in turn, so the third call to cell begins the second row
        // without being told to.
        ui.grid("table", 2, true, Color32{40, 40, 40, 255}, [&](Grid& g) {
            g.cell([&](Ui& c) { cells_row0.push_back(c.allocate_space({30, 10})); });
            g.cell([&](Ui& c) { cells_row0.push_back(c.allocate_space({50, 10})); });
            g.cell([&](Ui& c) { cells_row1.push_back(c.allocate_space({80, 12})); });
            g.cell([&](Ui& c) { cells_row1.push_back(c.allocate_space({20, 12})); });
        });
        const float top = ui.cursor().y;
        ui.frame({.inner_margin = 6, .rounding = 3, .fill = Color32{20, 20, 20, 255}}, [&](Ui& f) {
            inside_frame = f.allocate_space({40, 40});
        });
        framed = Rect{{0, top}, {ui.min_rect().max.x, ui.cursor().y}};
    });
    // 480 points wide: three 150-point items and their gaps fit a row, the fourth wraps.
    ASSERT_EQ(wrapped.size(), 5u);
    EXPECT_EQ(wrapped[1].min.x, 160.0f);
    // The new row starts at the left edge, below the first by the vertical spacing of 5.
    EXPECT_EQ(wrapped[3].min, (Pos2{0, wrapped[0].max.y + 5}));
    // Columns line up by their widest cell of the last frame.
    EXPECT_EQ(cells_row0[1].min.x, cells_row1[1].min.x);
    // The first column is as wide as its widest cell, 80 in the second row against 30 in the
    // first; the remaining 8 are the gap between columns.
    EXPECT_EQ(cells_row1[1].min.x, 88.0f) << "the widest first cell and the spacing";
    EXPECT_GT(cells_row1[0].min.y, cells_row0[0].max.y);
    EXPECT_EQ(inside_frame.min.x, 6.0f) << "content starts inside the margin";
    // The cursor may also have moved on by the spacing after the frame, so the lower margin of 6
    // is a least distance.
    EXPECT_GE(framed.max.y, inside_frame.max.y + 6.0f);
}

TEST(KitFrames, MenusAndCombosOpenOnClickAndTheirItemsAnswer) {
    Context ctx;
    bool item_clicked = false, combo_item_clicked = false;
    std::vector<bool> menu_open;
    Rect menu_button_rect, item_rect, combo_rect, combo_item_rect;
    std::vector<Step> steps;
    steps.push_back({});
    steps.push_back({{move(10, 10), press(10, 10), release(10, 10)}});  // opens the menu
    steps.push_back({});
    steps.push_back({});  // the item's place is known now
    // This run finds out where the menu puts its item; item_rect is filled when the menu's content
    // is drawn, which takes an open menu.
    run(steps, ctx, [&](Ui& ui, std::size_t) {
        const Response menu = ui.menu_button("File", [&](Ui& m) {
            const Response item = m.button("Open…");
            item_rect = item.rect;
            item_clicked |= item.clicked();
        });
        menu_button_rect = menu.rect;
        // The popup goes by an id derived from the button's own, so the test can ask for its state
        // without a handle to the menu.
        menu_open.push_back(Ui::is_popup_open(ui.ctx(), menu.id.with("menu")));
    });
    // The menu already counts as open in the frame of the click and stays open while nothing else
    // is clicked.
    EXPECT_EQ(menu_open, (std::vector<bool>{false, true, true, true}));
    EXPECT_GE(item_rect.min.y, menu_button_rect.max.y) << "the menu opens below its button";

    // A click on the item answers it, then the menu closes.
    Context ctx2;
    menu_open.clear();
    // The place found in the first run holds for the second, which draws the same button and opens
    // the menu with the same click in a new context.
    const Pos2 item = item_rect.center();
    const std::vector<Step> click_item = {
        {},
        {{move(10, 10), press(10, 10), release(10, 10)}},
        {},
        {{move(item.x, item.y), press(item.x, item.y)}},
        {{release(item.x, item.y)}},
        {},
        {},
    };
    run(click_item, ctx2, [&](Ui& ui, std::size_t) {
        const Response menu = ui.menu_button("File", [&](Ui& m) { item_clicked |= m.button("Open…").clicked(); });
        menu_open.push_back(Ui::is_popup_open(ui.ctx(), menu.id.with("menu")));
    });
    EXPECT_TRUE(item_clicked);
    // Only the last frame is checked, which leaves open in which frame after the click the menu
    // closes.
    EXPECT_FALSE(menu_open.back());

    Context ctx3;
    bool indicator_saw_open = false;
    const std::vector<Step> combo_steps = {
        {},
        {{move(20, 10), press(20, 10), release(20, 10)}},
        {},
        {},
    };
    run(combo_steps, ctx3, [&](Ui& ui, std::size_t) {
        // The first function draws the indicator and is told whether the list is open; the second
        // fills the list.
        const Response r = ui.combo(
            "size", "Medium", 120, [&](Painter&, Rect, bool open) { indicator_saw_open |= open; },
            [&](Ui& list) {
                const Response small = list.selectable(false, "Small");
                combo_item_rect = small.rect;
                combo_item_clicked |= small.clicked();
            });
        combo_rect = r.rect;
    });
    EXPECT_TRUE(indicator_saw_open);
    EXPECT_GE(combo_item_rect.min.y, combo_rect.max.y);
    // The click that opens the list must not be taken by an item in it as well.
    EXPECT_FALSE(combo_item_clicked);
}

TEST(KitFrames, DisabledWidgetsShowHoverTextsButTakeNoClicks) {
    Context ctx;
    std::vector<bool> hovered, clicked;
    // Press and release come on the button in frames of their own, which would be a click if it
    // were enabled.
    const std::vector<Step> steps = {{{move(10, 10)}}, {{press(10, 10)}}, {{release(10, 10)}}};
    run(steps, ctx, [&](Ui& ui, std::size_t) {
        ui.set_enabled(false);
        const Response r = ui.button("Export");
        ui.on_disabled_hover_text(r, "Select a photo first");
        hovered.push_back(r.hovered());
        clicked.push_back(r.clicked());
    });
    // Being disabled takes away the click but not the hovering, which the explanatory text depends
    // on, even while the button is held down.
    EXPECT_EQ(hovered, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(clicked, (std::vector<bool>{false, false, false}));
}

// A pass that asks to be discarded is not painted: the shell draws the same step again at once,
// its click acting once, and a request from the repeat draws it as it is.
TEST(KitFrames, ADiscardedPassIsDrawnAgainAtOnceAndActsOnceOnItsClick) {
    Context ctx;
    std::vector<std::size_t> drawn;  // the step of every pass
    std::vector<std::uint64_t> passes;
    int clicks = 0;
    // Calls testing::run itself, not the helper above, because the picture of step 1 is needed
    // afterwards.
    const auto ran = testing::run({}, {{{move(60, 40)}}, {{press(60, 40), release(60, 40)}, 0, true}, {{}}}, ctx,
                                  [&](Ui& ui, std::size_t step) {
                                      // A pass is a repeat when it has the same step as the one
                                      // before it, so this is worked out before the step is added
                                      // to the list.
                                      const bool first = drawn.empty() || drawn.back() != step;
                                      drawn.push_back(step);
                                      passes.push_back(ctx.pass());
                                      ui.add_space(20);
                                      ui.horizontal([&](Ui& row) {
                                          row.add_space(20);
                                          if (row.allocate_response({100, 40}, Sense::click_only()).clicked()) ++clicks;
                                      });
                                      // Red in the pass thrown away, green in the one shown.
                                      ui.painter().rect_filled(Rect{{200, 100}, {240, 140}}, 0,
                                                               first ? Color32{255, 0, 0, 255} : Color32{0, 255, 0, 255});
                                      // Both passes of step 1 ask to be discarded. The first
                                      // request causes the repeat; the second is not followed, or
                                      // the step would be drawn without end.
                                      if (step == 1) ctx.request_discard(first ? "the test" : "again");
                                  });
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(drawn, (std::vector<std::size_t>{0, 1, 1, 2}));
    // A discarded pass is counted too, so three steps make four passes.
    EXPECT_EQ(passes, (std::vector<std::uint64_t>{1, 2, 3, 4}));
    // The repeat sees the same step, but the press and release in it must not count a second time.
    EXPECT_EQ(clicks, 1);
    ASSERT_EQ(ran->size(), 1u);
    // The middle of the square that runs from (200, 100) to (240, 140); green means that the
    // repeat was shown, not the pass thrown away.
    const raster::Rgba8 p = (*ran)[0].at(220, 120);
    EXPECT_EQ((Color32{p.r, p.g, p.b, 255}), (Color32{0, 255, 0, 255}));
}

}  // namespace
}  // namespace zorva::ui::kit::kit_test
