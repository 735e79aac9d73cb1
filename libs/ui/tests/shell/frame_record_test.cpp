#include "zorva/ui/shell/frame_record.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imgui_headless.h"

namespace zorva::ui::shell {
namespace {

void blend_callback(const ImDrawList*, const ImDrawCmd*) {}

// One rectangle on a texture within a clip, and what it is drawn onto.
struct Drawn {
    ImVec2 at{10, 10};
    ImU32 colour = IM_COL32(0, 200, 0, 255);
    ImTextureID texture = reinterpret_cast<ImTextureID>(std::uintptr_t{1});
    ImVec4 clip{0, 0, 800, 600};
    bool callback = false;
    float scale = 1;
    FrameRecord::Target target{800, 600, {0.1f, 0.1f, 0.1f, 1}, 0};
    std::vector<ImTextureID> written;  // since the frame before
};

class FrameRecordTest : public ::testing::Test {
protected:
    bool changed(const Drawn& drawn) {
        ImDrawList* list = gui_.fresh_list();
        const auto far_away = [&] {
            // A second shape that stays where it is, far from the first.
            list->AddRectFilled({700, 500}, {760, 560}, IM_COL32(200, 200, 200, 255));
        };
        list->PopTextureID();
        list->PopClipRect();
        list->PushTextureID(drawn.texture);
        list->PushClipRect({drawn.clip.x, drawn.clip.y}, {drawn.clip.z, drawn.clip.w});
        if (drawn.callback) list->AddCallback(blend_callback, nullptr);
        list->AddRectFilled(drawn.at, {drawn.at.x + 50, drawn.at.y + 30}, drawn.colour);
        far_away();
        ImDrawData data;
        data.Valid = true;
        data.CmdLists = &list;
        data.CmdListsCount = 1;
        data.DisplaySize = {800, 600};
        data.FramebufferScale = {drawn.scale, drawn.scale};
        return record_.changed(data, drawn.target, drawn.written);
    }

    zorva_ui_test::Headless gui_;
    FrameRecord record_;
};

TEST_F(FrameRecordTest, TheSameFrameAgainIsUnchangedUntilThePixelsAreLost) {
    EXPECT_TRUE(changed({}));  // nothing was drawn before
    EXPECT_FALSE(changed({}));
    EXPECT_FALSE(changed({}));
    record_.forget();
    EXPECT_TRUE(changed({}));
    EXPECT_FALSE(changed({}));
}

TEST_F(FrameRecordTest, AnythingThatMovesAPixelIsAChange) {
    struct Case {
        std::string what;
        Drawn drawn;
    };
    const auto with = [](auto change) {
        Drawn drawn;
        change(drawn);
        return drawn;
    };
    const std::vector<Case> cases = {
        {"a shape moved by a pixel", with([](Drawn& d) { d.at.x += 1; })},
        {"a colour one level off", with([](Drawn& d) { d.colour = IM_COL32(0, 201, 0, 255); })},
        {"another texture", with([](Drawn& d) { d.texture = reinterpret_cast<ImTextureID>(std::uintptr_t{2}); })},
        {"a narrower clip", with([](Drawn& d) { d.clip.z = 700; })},
        {"a callback before the shape", with([](Drawn& d) { d.callback = true; })},
        {"a finer framebuffer", with([](Drawn& d) { d.scale = 2; })},
        {"a wider framebuffer", with([](Drawn& d) { d.target.framebuffer_width = 801; })},
        {"another clear colour", with([](Drawn& d) { d.target.clear[2] = 0.2f; })},
        {"a texture's pixels written", with([](Drawn& d) { d.target.textures = 1; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        record_.forget();
        ASSERT_TRUE(changed({}));
        EXPECT_TRUE(changed(c.drawn));
        // The changed frame is the one kept: drawn again it is the same, and the first is a change.
        EXPECT_FALSE(changed(c.drawn));
        EXPECT_TRUE(changed({}));
    }
}

TEST_F(FrameRecordTest, TheChangedPixelsAreThoseOfTheShapesThatChanged) {
    const PixelRect whole{0, 0, 800, 600};
    struct Case {
        std::string what;
        Drawn drawn;
        PixelRect damage;  // the whole frame, or the pixels of the shape before and after
    };
    const auto with = [](auto change) {
        Drawn drawn;
        change(drawn);
        return drawn;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}},
        {"a shape moved by a pixel", with([](Drawn& d) { d.at.x += 1; }), {10, 10, 61, 40}},
        // Its edge on the pixel centres of a row: that row counts, whichever side owns it.
        {"a shape moved by half a pixel down", with([](Drawn& d) { d.at.y += 0.5f; }), {10, 10, 60, 41}},
        // Within a pixel of its edges, but not over their centres: no change there.
        {"a shape moved by a quarter of a pixel", with([](Drawn& d) { d.at.x += 0.25f; }), {10, 10, 60, 40}},
        {"a colour one level off", with([](Drawn& d) { d.colour = IM_COL32(0, 201, 0, 255); }), {10, 10, 60, 40}},
        // The clip holds for both shapes: the far one is no longer drawn.
        {"a clip cutting the shape", with([](Drawn& d) { d.clip.z = 30; }), {10, 10, 760, 560}},
        {"at twice the pixels", with([](Drawn& d) { d.scale = 2; }), whole},
        // The state it sets holds for both shapes after it.
        {"a callback before the shape", with([](Drawn& d) { d.callback = true; }), {10, 10, 760, 560}},
        {"some texture written", with([](Drawn& d) { d.target.textures = 1; }), whole},
        {"the shapes' texture written", with([](Drawn& d) {
             d.target.textures = 1;
             d.written = {d.texture};
         }),
         {10, 10, 760, 560}},
        {"a texture not drawn written", with([](Drawn& d) {
             d.target.textures = 1;
             d.written = {reinterpret_cast<ImTextureID>(std::uintptr_t{7})};
         }),
         {}},
        {"the font atlas made again", with([](Drawn& d) {
             d.target.textures = 1;
             d.written = {reinterpret_cast<ImTextureID>(std::uintptr_t{7}), nullptr};
         }),
         whole},
        {"another clear colour", with([](Drawn& d) { d.target.clear[2] = 0.2f; }), whole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        record_.forget();
        ASSERT_TRUE(changed({}));
        EXPECT_EQ(record_.damage(), whole);  // nothing kept before
        changed(c.drawn);
        const PixelRect d = record_.damage();
        EXPECT_EQ(d, c.damage) << d.x0 << "," << d.y0 << " " << d.x1 << "," << d.y1;
    }
}

TEST_F(FrameRecordTest, ChangesFarApartAreRectanglesOfTheirOwn) {
    ASSERT_TRUE(changed({}));
    // The shape moves by a pixel and a callback before it changes the state of both: the
    // shape and the far one, with the window between them left as it was.
    changed({.at = {11, 10}, .callback = true});
    std::vector<PixelRect> list = record_.damage_list();
    std::ranges::sort(list, [](const PixelRect& a, const PixelRect& b) { return a.x0 < b.x0; });
    const std::vector<PixelRect> expected = {{10, 10, 61, 40}, {700, 500, 760, 560}};
    EXPECT_EQ(list, expected);
    EXPECT_EQ(record_.damage(), (PixelRect{10, 10, 760, 560}));
    EXPECT_FALSE(changed({.at = {11, 10}, .callback = true}));
    EXPECT_TRUE(record_.damage_list().empty());
}

TEST_F(FrameRecordTest, APictureWrittenAtAFractionalPlaceChangesOnlyThePixelsItCovers) {
    const ImVec2 at{10.25f, 10.75f};
    ASSERT_TRUE(changed({.at = at}));
    Drawn written{.at = at};
    written.target.textures = 1;
    written.written = {written.texture};
    ASSERT_TRUE(changed(written));
    std::vector<PixelRect> list = record_.damage_list();
    std::ranges::sort(list, [](const PixelRect& a, const PixelRect& b) { return a.x0 < b.x0; });
    // Its columns' centres from 10.5 to 59.5 and rows' from 11.5 to 40.5; the far shape shares its texture.
    const std::vector<PixelRect> expected = {{10, 11, 60, 41}, {700, 500, 760, 560}};
    EXPECT_EQ(list, expected);
}

// Three windows' lists, as a search field, a panel over most of the window and the grid
// below it: a key types a glyph into the field (one shape more) and changes a cell of the
// grid. The panel between them draws the same and is no damage. Closed, its pixels are.
TEST(FrameRecordLists, AListDrawnTheSameBetweenTwoChangedOnesIsNoDamage) {
    zorva_ui_test::Headless gui;
    std::vector<std::unique_ptr<ImDrawList>> lists;
    for (int i = 0; i < 3; ++i) lists.push_back(std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData()));
    FrameRecord record;
    const auto changed = [&](bool typed, bool panel) {
        for (auto& list : lists) {
            list->_ResetForNewFrame();
            list->Flags = ImDrawListFlags_None;
            list->PushTextureID(ImGui::GetIO().Fonts->TexID);
            list->PushClipRect({0, 0}, {800, 600});
        }
        lists[0]->AddRectFilled({10, 10}, {20, 30}, IM_COL32(255, 255, 255, 255));
        if (typed) lists[0]->AddRectFilled({22, 10}, {32, 30}, IM_COL32(255, 255, 255, 255));
        lists[1]->AddRectFilled({0, 100}, {800, 500}, IM_COL32(40, 40, 40, 255));
        lists[2]->AddRectFilled({100, 520}, {160, 580}, typed ? IM_COL32(0, 200, 0, 255) : IM_COL32(0, 0, 200, 255));
        std::vector<ImDrawList*> drawn{lists[0].get(), lists[1].get(), lists[2].get()};
        if (!panel) drawn.erase(drawn.begin() + 1);
        ImDrawData data;
        data.Valid = true;
        data.CmdLists = drawn.data();
        data.CmdListsCount = static_cast<int>(drawn.size());
        data.DisplaySize = {800, 600};
        data.FramebufferScale = {1, 1};
        return record.changed(data, {800, 600, {0, 0, 0, 1}, 0});
    };
    ASSERT_TRUE(changed(false, true));
    ASSERT_TRUE(changed(true, true));
    std::vector<PixelRect> list = record.damage_list();
    std::ranges::sort(list, [](const PixelRect& a, const PixelRect& b) { return a.y0 < b.y0; });
    const std::vector<PixelRect> apart = {{22, 10, 32, 30}, {100, 520, 160, 580}};
    EXPECT_EQ(list, apart);
    ASSERT_TRUE(changed(false, false));
    EXPECT_EQ(record.damage(), (PixelRect{0, 10, 800, 580}));
}

TEST(MergedDamage, KeepsEveryChangedPixelInAShortList) {
    struct Case {
        std::string what;
        std::vector<PixelRect> rects;
        std::size_t most;
        std::vector<PixelRect> merged;
    };
    const std::vector<Case> cases = {
        {"none", {}, 8, {}},
        {"empty ones dropped", {{5, 5, 5, 9}, {10, 10, 20, 20}}, 8, {{10, 10, 20, 20}}},
        {"clamped to the framebuffer", {{-5, -5, 20, 20}, {790, 590, 900, 700}}, 8, {{0, 0, 20, 20}, {790, 590, 800, 600}}},
        {"overlapping ones made one", {{10, 10, 50, 50}, {40, 40, 90, 90}}, 8, {{10, 10, 90, 90}}},
        {"nearly touching ones made one", {{10, 10, 50, 50}, {60, 10, 100, 50}}, 8, {{10, 10, 100, 50}}},
        {"far ones kept apart", {{10, 10, 50, 50}, {700, 500, 760, 560}}, 8, {{10, 10, 50, 50}, {700, 500, 760, 560}}},
        // Of three, the two closest become one when only two may be left.
        {"the cheapest pair joined",
         {{10, 10, 50, 50}, {100, 10, 140, 50}, {700, 500, 760, 560}},
         2,
         {{10, 10, 140, 50}, {700, 500, 760, 560}}},
        // The first two joined come near the third: joined with it too.
        {"a join that comes near another",
         {{0, 0, 10, 10}, {100, 0, 110, 10}, {50, 20, 60, 30}, {700, 500, 760, 560}},
         3,
         {{0, 0, 110, 30}, {700, 500, 760, 560}}},
        {"most of the window as one", {{0, 0, 700, 600}, {720, 0, 800, 580}}, 8, {{0, 0, 800, 600}}},
        // Their bounds would add a band of 100 × 500 pixels between them.
        {"a picture and a label beside it kept apart",
         {{0, 0, 600, 500}, {700, 300, 720, 315}},
         8,
         {{0, 0, 600, 500}, {700, 300, 720, 315}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto merged = merged_damage(c.rects, 800, 600, c.most);
        const auto order = [](const PixelRect& a, const PixelRect& b) {
            return std::tie(a.y0, a.x0, a.y1, a.x1) < std::tie(b.y0, b.x0, b.y1, b.x1);
        };
        std::ranges::sort(merged, order);
        auto expected = c.merged;
        std::ranges::sort(expected, order);
        EXPECT_EQ(merged, expected);
        // None overlaps another: no pixel is drawn twice.
        for (std::size_t i = 0; i < merged.size(); ++i)
            for (std::size_t j = i + 1; j < merged.size(); ++j)
                EXPECT_TRUE(merged[i].x1 <= merged[j].x0 || merged[j].x1 <= merged[i].x0 || merged[i].y1 <= merged[j].y0 ||
                            merged[j].y1 <= merged[i].y0);
    }
}

}  // namespace
}  // namespace zorva::ui::shell
