// Pictures by the software painter of the title bar, the filter bar, the chips row and the
// photo context menu against committed reference PNGs (same_picture.h).

#include <gtest/gtest.h>


#include <imgui.h>
#include <nlohmann/json.hpp>

#include "../../engine/tests/library_stores.h"
#include "bars_fixture.h"
#include "same_picture.h"
#include "zorva/ui/imgui_frame.h"
#include "zorva/ui/softpaint.h"

namespace zorva::ui {
namespace {

namespace zm = catalog::model;
using nlohmann::json;
using testing_support::BarsFixture;
using Kind = engine::view::LibrarySource::Kind;

// Spreads ratings, labels, flags and cameras over the photos by id alone, so the same library
// comes out on every run and the reference pictures stay comparable. Photo 9, for example, gets
// rating 3, the label with value 4, the Pick flag and the Fujifilm camera; photo 2 gets rating 2,
// no label or flag set here, and the Canon.
void tweak(zm::Photo& p) {
    p.rating = static_cast<std::uint8_t>(p.id.value % 6);
    if (p.id.value % 3 == 0) p.label = static_cast<zm::ColorLabel>(p.id.value % 5);
    if (p.id.value % 4 == 1) p.flag = zm::Flag::Pick;
    p.meta.camera = p.id.value % 2 ? "Fujifilm X-T5" : "Canon EOS R5";
}

// Frames until the fonts are in, with the font texture named as the painter knows it.
void settle(BarsFixture& f) {
    for (const double wait : {0.0, 0.05, 1.2, 1.2, 1.2, 0.05}) {
        f.wait(wait);
        // Set again ahead of each frame, so that the draw commands name the font by the id 1 under
        // which live_picture stores the atlas.
        ImGui::GetIO().Fonts->SetTexID(ImTextureID(std::uintptr_t{1}));
        f.frame();
    }
}

// The window's own last frame painted by the software painter: the headless pass draws the
// application in a GUI context of its own, which has none of the window's open menus.
softpaint::ImageRgba live_picture() {
    // Reads the draw data of the current GUI context, so a frame must have been finished before
    // the call. The store gets the font atlas and no other texture.
    ImGuiIO& io = ImGui::GetIO();
    const ImTextureID font = ImTextureID(std::uintptr_t{1});
    softpaint::TextureStore store;
    softpaint::TexturesDelta delta;
    delta.set.push_back({imgui_frame::texture_id(font, font),
                         {imgui_frame::font_atlas(io), {softpaint::Filter::linear, softpaint::Filter::linear}, std::nullopt}});
    store.apply(std::move(delta));
    const auto prims = imgui_frame::primitives_of(*ImGui::GetDrawData(), font);
    // The clear is fixed at 12, 12, 12 here, and the picture has the display's size at scale 1.
    return softpaint::paint(prims, store, static_cast<std::uint32_t>(io.DisplaySize.x),
                            static_cast<std::uint32_t>(io.DisplaySize.y), softpaint::Color32{12, 12, 12, 255}, 1);
}

void expect_picture(BarsFixture& f, const std::string& name, bool live = false) {
    ImGui::GetIO().Fonts->SetTexID(ImTextureID(std::uintptr_t{1}));
    // The thumbnails' files do not exist: the picture shows no failure marks.
    f.app.renderer.failures.clear();
    // Failures are cleared on both sides of this frame: before it, so the frame draws no marks,
    // and after it, so the headless pass, which draws the application again, doesn't show those
    // this frame added.
    f.frame();
    f.app.renderer.failures.clear();
    std::expected<softpaint::ImageRgba, std::string> shot = live ? live_picture() : f.app.headless_screenshot(true);
    ASSERT_TRUE(shot) << shot.error();
    testing_support::expect_same_as_reference(*shot, "bars-" + name + ".png");
}

std::unique_ptr<BarsFixture> library(float width, float height, const json& filter = json::object()) {
    auto s = testing_support::bar_session(12, tweak);
    // The filter goes in while the session is still at hand, as the next line moves it into the
    // fixture. EXPECT is used because ASSERT can't return from a function that has a result.
    EXPECT_TRUE(s.execute("library.filter", filter));
    auto f = std::make_unique<BarsFixture>(std::move(s), width, height);
    settle(*f);
    return f;
}

TEST(BarsShots, FilterBarInOneRowAndInTwo) {
    const json filter = {{"rating", 2}, {"labels", {"red", "purple"}}, {"flag", "pick"}, {"camera", "Fujifilm X-T5"}};
    // The two widths lie on either side of the break: at 1240 the filter bar fits in one row, and
    // one pixel less gives two.
    for (const float width : {1240.0f, 1239.0f}) {
        auto f = library(width, 360, filter);
        f->app.state.filter_bar = true;
        // The library was settled with the bar not yet switched on here, so it needs frames again
        // before the picture.
        settle(*f);
        expect_picture(*f, width < 1240 ? "filterbar-two-rows" : "filterbar-one-row");
    }
}

TEST(BarsShots, ChipsWithOverflow) {
    auto f = library(820, 300, {{"text", "harbour at dusk"}, {"rating", 2}, {"flag", "pick"},
                                {"camera", "Fujifilm X-T5"}, {"lens", "XF 23mm F1.4 R LM WR"}, {"keyword", "coast"}});
    expect_picture(*f, "chips-overflow");
}

// The thumbnail must have been drawn already, since its rectangle comes from the fixture. Move,
// press and release at its centre go into a single frame, and the frames after it let the menu
// open fully.
void open_menu_on(BarsFixture& f, const std::string& thumb) {
    const NamedRect& w = f.widget(thumb);
    const float x = w.x + w.width / 2, y = w.y + w.height / 2;
    f.frame({shell::PointerMoved{x, y}, shell::PointerButton{x, y, shell::Button::secondary, true, {}},
             shell::PointerButton{x, y, shell::Button::secondary, false, {}}});
    settle(f);
}

TEST(BarsShots, ContextMenuInARegularSource) {
    auto f = library(1000, 900);
    open_menu_on(*f, "thumb:2");
    // Checked first, so that a menu that didn't open is told as such and not as a picture that
    // differs.
    ASSERT_TRUE(f->has("button:contextDelete"));
    expect_picture(*f, "menu-regular", true);
}

TEST(BarsShots, ContextMenuInRecentlyDeleted) {
    auto s = testing_support::bar_session(6, [](zm::Photo& p) {
        tweak(p);
        p.deleted = true;
    });
    // The view is set up before the fixture takes the session over.
    s.view.source = engine::view::LibrarySource::of(Kind::RecentlyDeleted);
    // The menu is opened on photo 3, which is both active and one of the two selected.
    s.view.selection = {zm::PhotoId{2}, zm::PhotoId{3}};
    s.view.active = zm::PhotoId{3};
    BarsFixture f(std::move(s), 1000, 500);
    settle(f);
    open_menu_on(f, "thumb:3");
    ASSERT_TRUE(f.has("gridMenu:restore"));
    expect_picture(f, "menu-recently-deleted", true);
}

TEST(BarsShots, TitleBarWithTheUnsavedBadge) {
    auto files = std::make_shared<samples::MemFiles>();
    engine::Session session;
    ASSERT_TRUE(session.open_stores(engine::library::LibraryStores{"/memory", std::make_unique<samples::MemStore>(files),
                                                                   std::make_unique<samples::MemStore>(files), false},
                                    false, std::nullopt));
    ASSERT_TRUE(samples::add_photos(session, 2));
    // Turned on only after the photos are added, so that those appends succeed and the rating's is
    // the one that fails. The test still holds the shared files, though the session owns the
    // stores.
    files->fail_append = true;
    (void)session.run_command("photo.setRating", json::object(), [](engine::Session& s) -> engine::cmd::Outcome {
        if (auto done = s.commit("Rating", samples::zo::SetRating{samples::zm::PhotoId{1}, 3}); !done)
            return std::unexpected(done.error());
        return json(nullptr);
    });
    // The command's own result is ignored above; what the badge needs is this state.
    ASSERT_TRUE(session.unsaved());
    BarsFixture f(std::move(session), 1100, 120);
    settle(f);
    ASSERT_TRUE(f.has("indicator:unsaved"));
    expect_picture(f, "titlebar-unsaved");
}

}  // namespace
}  // namespace zorva::ui
