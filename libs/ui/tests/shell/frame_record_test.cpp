#include "zorva/ui/shell/frame_record.h"

#include <cstdint>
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
};

class FrameRecordTest : public ::testing::Test {
protected:
    bool changed(const Drawn& drawn) {
        ImDrawList* list = gui_.fresh_list();
        list->PopTextureID();
        list->PopClipRect();
        list->PushTextureID(drawn.texture);
        list->PushClipRect({drawn.clip.x, drawn.clip.y}, {drawn.clip.z, drawn.clip.w});
        if (drawn.callback) list->AddCallback(blend_callback, nullptr);
        list->AddRectFilled(drawn.at, {drawn.at.x + 50, drawn.at.y + 30}, drawn.colour);
        ImDrawData data;
        data.Valid = true;
        data.CmdLists = &list;
        data.CmdListsCount = 1;
        data.DisplaySize = {800, 600};
        data.FramebufferScale = {drawn.scale, drawn.scale};
        return record_.changed(data, drawn.target);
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

}  // namespace
}  // namespace zorva::ui::shell
