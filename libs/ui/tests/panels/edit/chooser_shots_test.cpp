// Pictures of the profile menu open, the profile browser, the presets panel without and with
// its Amount slider, the soft-proofing block with a profile loaded and quick develop, painted
// by the software painter at one and two pixels per point and compared with the committed PNGs
// (ZORVA_UPDATE_REFERENCES=1 writes them; look at each). Thumbnails need the window's
// textures: the window tests show them.

#include <gtest/gtest.h>
#include <filesystem>

#include "fixtures/bars_pictures.h"
#include "panels/edit/edit_shots.h"
#include "panels/presets/presets_fixture.h"
#include "zorva/engine/presets/develop_presets.h"

namespace zorva::ui::chooser_shots {
namespace {

using namespace testing_support::edit_shots;
using testing_support::edit_panel::Kind;
using testing_support::presets_panel::preset_of;

// A file of the system, not of the test tree; the soft-proofing test asserts that it exists before
// using it.
const std::string CMYK = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// The tests fill this by position, so a field added or moved in the middle shifts the values of
// the shots below.
struct ChooserShot {
    const char* name;
    std::size_t photos = 1;
    // Runs after the defaults of `take` are set and before the first frame, so it may override
    // them, as quick develop does with the view.
    std::function<void(ZorvaApp&)> setup;
    // Clicks or hovers on registered widgets after the first frames, one frame each.
    std::vector<std::pair<std::string, bool>> clicks = {};  // (name, click: else hover)
    // The picture: the named widget's rectangle grown by `margin`, else the tools column.
    std::string crop = {};
    // In points, so the crop covers the same area at both densities.
    float margin = 0;
    float window = 1180;
};

// Points into the registry of the last frame, so copy what is needed before drawing another; null
// when no widget has that name.
const NamedRect* registered(const ZorvaApp& app, std::string_view name) {
    const auto it = std::ranges::find(app.control_state().widget_registry, name, &NamedRect::name);
    return it == app.control_state().widget_registry.end() ? nullptr : &*it;
}

softpaint::ImageRgba crop_to(const softpaint::ImageRgba& shot, float x0, float y0, float x1, float y1, float density) {
    // Points to the nearest pixel, held within the picture: 10.3 at density 2 gives 20.6 + 0.5,
    // cut to 21. The lower bound comes before the cast because a margin can push an edge below 0,
    // and converting a negative float to an unsigned type is undefined.
    const auto px = [&](float p, std::size_t limit) {
        return std::min(limit, static_cast<std::size_t>(std::max(0.0f, p * density + 0.5f)));
    };
    // Start edges are inside and end edges outside the crop. The ends must not lie before the
    // starts, or the unsigned width and height would wrap.
    const std::size_t a = px(x0, shot.width), b = px(x1, shot.width), c = px(y0, shot.height), d = px(y1, shot.height);
    softpaint::ImageRgba out;
    out.width = b - a;
    out.height = d - c;
    for (std::size_t y = c; y < d; ++y)
        for (std::size_t x = a; x < b; ++x) out.pixels.push_back(shot.pixels[y * shot.width + x]);
    return out;
}

void take(const ChooserShot& c, float density) {
    SCOPED_TRACE(fmt::format("{} at {}", c.name, density));
    ImGuiContext* gui = ImGui::CreateContext();
    // Stops ImGui from reading or writing its settings file, so window positions from another run
    // cannot change a picture.
    ImGui::GetIO().IniFilename = nullptr;
    std::vector<Kind> kinds(c.photos, Kind::Jpeg);
    ZorvaApp app(EditPanel::session_of(kinds), Services{});
    app.set_fonts(testing_support::app_fonts());
    app.state().view = state::ViewMode::People;  // no loupe renders: the panels alone
    app.state().open_sections = {};
    if (c.setup) c.setup(app);
    double t = 0;
    // `t` is assigned, not only passed, so the later frames go on from 2.4 s and time never runs
    // backwards.
    for (const double at : {0.0, 0.05, 1.2, 2.4}) shot_frame(app, t = at, density, c.window);
    for (const auto& [name, click] : c.clicks) {
        testing_support::renders_taken_and_failures_forgotten(app);
        // A fresh frame before the lookup, so each entry finds its widget where the previous click
        // left it, for instance in a menu just opened.
        shot_frame(app, t += 0.05, density, c.window);
        const NamedRect* w = registered(app, name);
        ASSERT_TRUE(w) << name;
        // The centre is copied out before the frames below replace the registry `w` points into.
        const float x = w->x + w->width / 2, y = w->y + w->height / 2;
        // A move, then the press and release in one frame.
        std::vector<std::vector<shell::Event>> frames{{shell::PointerMoved{x, y}}, {}};
        if (click)
            frames[1] = {shell::PointerButton{x, y, shell::Button::primary, true, {}},
                         shell::PointerButton{x, y, shell::Button::primary, false, {}}};
        for (auto& events : frames) shot_frame(app, t += 0.05, density, c.window, SHOT_WIDTH, std::move(events));
    }
    // Repeats the last pointer position in the closing frames, so a hovered or clicked widget
    // keeps its hover look in the picture. Without clicks no pointer is ever sent.
    const std::vector<shell::Event> rest =
        c.clicks.empty() ? std::vector<shell::Event>{}
                         : std::vector<shell::Event>{shell::PointerMoved{ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y}};
    for (int i = 0; i < 3; ++i) {
        testing_support::renders_taken_and_failures_forgotten(app);
        shot_frame(app, t += 0.05, density, c.window, SHOT_WIDTH, rest);
    }
    const auto shot = std::optional(testing_support::live_picture(app.kit(), density));
    softpaint::ImageRgba picture;
    // An empty crop takes the tools column and the word "window" the whole picture; any other text
    // must be the name of a widget registered in the last frame.
    if (c.crop.empty()) {
        picture = column_of(*shot, theme::tokens(app.kit()), density, c.window);
    } else if (c.crop == "window") {
        picture = *shot;
    } else {
        const NamedRect* w = registered(app, c.crop);
        ASSERT_TRUE(w) << c.crop;
        picture = crop_to(*shot, w->x - c.margin, w->y - c.margin, w->x + w->width + c.margin,
                          w->y + w->height + c.margin, density);
    }
    // The density is part of the name, so each shot has two references, such as
    // choosers-profile-menu-1x.png and choosers-profile-menu-2x.png.
    testing_support::expect_same_as_reference(picture, fmt::format("choosers-{}-{}x.png", c.name, density));
    (void)app.shutdown(std::chrono::seconds(5));
    ImGui::DestroyContext(gui);
}

// The names, groups and order appear in the reference pictures, and the amount shot clicks
// "preset:user.a", so a change here means new references or a failed lookup.
std::vector<develop::presets::Preset> shot_presets() {
    using nlohmann::json;
    return {
        preset_of("bn.bw.a", "High Contrast B&W", "B&W", {{"treatment", "bw"}, {"light", {{"contrast", 40}}}}, true),
        preset_of("bn.bw.b", "Soft B&W", "B&W", {{"treatment", "bw"}}, true, true),
        preset_of("user.a", "Soft Skin", "Portrait", {{"light", {{"contrast", -10}, {"exposure", 0.3}}}}),
        preset_of("user.b", "Warm Glow", "Portrait", {{"wb", {{"mode", "custom"}, {"temp", 7400}, {"tint", 5}}}}),
        preset_of("user.c", "Big Sky", "landscape", {{"light", {{"highlights", -60}}}, {"color", {{"vibrance", 35}}}}),
    };
}

TEST(ChooserShots, ProfileChoosers) {
    const ChooserShot shots[] = {
        {"profile-menu", 1,
         [](ZorvaApp& app) {
             app.session().library.profile_favorites = {"bn.vivid", "bn.film.golden-hour"};
             engine::DevelopPresets{app.session()}.note_profile_used("bn.bw.sepia");
         },
         {{"dropdown:profile", true}}, "", 0, 900},
        {"profile-browser", 1, [](ZorvaApp& app) {
             // The browser is opened through the state, not by a click; the one entry in the click
             // list is a hover, as its flag is false.
             app.state().right = state::RightPanel::Profiles;
             app.session().library.profile_favorites = {"bn.cine.teal-amber"};
         }, {{"profileCell:bn.vivid", false}}, "", 0, 1180},
    };
    // Every picture gets its own application and ImGui context from `take`, so nothing a shot sets
    // up reaches the next.
    for (const float density : {1.0f, 2.0f})
        for (const ChooserShot& c : shots) take(c, density);
}

TEST(ChooserShots, PresetsPanel) {
    const auto with = [](bool thumbs) {
        // Captures the flag by value, because the returned function runs long after `with` and its
        // parameter are gone.
        return [thumbs](ZorvaApp& app) {
            testing_support::presets_panel::use_presets(app.session(), shot_presets());
            app.state().presets = true;
            app.state().preset_thumbs = thumbs;
        };
    };
    const ChooserShot shots[] = {
        {"presets", 1, with(false), {}, "window", 0, 900},
        {"presets-amount", 1, with(false), {{"preset:user.a", true}}, "window", 0, 900},
    };
    for (const float density : {1.0f, 2.0f})
        for (const ChooserShot& c : shots) take(c, density);
}

TEST(ChooserShots, SoftProofingAndQuickDevelop) {
    ASSERT_TRUE(std::filesystem::exists(CMYK)) << CMYK << " is missing (scripts/install-deps: libgs10-common)";
    const ChooserShot shots[] = {
        {"soft-proofing", 1,
         [](ZorvaApp& app) {
             app.state().soft_proof = true;
             // A failed assertion leaves only this setup function; `take` still goes on to draw.
             ASSERT_TRUE(app.run_typed("view.softProof", {{"profile", CMYK}}));
             // Set again after the command, so the picture is taken in this view whatever view the
             // command left.
             app.state().view = state::ViewMode::People;
         },
         {}, "", 0, 900},
        {"quick-develop", 3,
         [](ZorvaApp& app) {
             auto& v = app.session().library.view;
             // The ids match the three photos the shot asks for in its second field; change both
             // together.
             v.selection = {catalog::model::PhotoId{1}, catalog::model::PhotoId{2}, catalog::model::PhotoId{3}};
             app.state().view = state::ViewMode::PhotoGrid;
         },
         {}, "", 0, 900},
    };
    for (const float density : {1.0f, 2.0f})
        for (const ChooserShot& c : shots) take(c, density);
}

}  // namespace
}  // namespace zorva::ui::chooser_shots
