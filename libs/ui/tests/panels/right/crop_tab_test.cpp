// The Crop & Rotate tab: the aspect's name, the typed angle and custom ratio read as the
// tab reads them, and the panel driven frame by frame: what each control sends and what it
// does to the UI state.

#include <GLFW/glfw3.h>

#include <fmt/format.h>

#include "panels/right/right_fixture.h"
#include "zorva/catalog/catalog.h"
#include "zorva/develop/controls.h"
#include "zorva/ui/panels/right/develop_tabs.h"
#include "zorva/ui/panels/control_slider.h"
#include "zorva/ui/widgets/text_field.h"

namespace zorva::ui::right_crop {
namespace {

using namespace testing_support::right_panel;
using panels::right::AspectLock;
using state::RightPanel;
using testing_support::Sent;

// Checks the Crop & Rotate tab in two layers. The plain functions behind it (aspect naming, typed
// angles, custom ratios) run over tables of inputs, with no window. The rest goes through
// CropPanel, which runs a panel frame by frame on raw pointer, key and text events, then compares
// the commands recorded in `sent`, the widgets listed and the UI state. CropPanel empties `sent`
// once its first frames have run, so a test sees just what its own input caused. Table cases that
// drive the panel build a new one each, so no lock, tool or open menu carries over.
struct NameCase {
    const char* name;
    std::optional<AspectLock> lock;
    std::uint32_t width, height;  // 0: no photo record
    // Cast to geom::Orientation below. With 6 the sides swap: a 3000 by 2000 photo counts as 2:3,
    // so the lock 200:300 reads as Original.
    int orientation;
    std::string want;
};

// The order of the answers matters: no lock or a zero side gives Free, then the photo's own ratio,
// then a preset, then a plain ratio. A preset matches either way round, so 900:1600 reads as 16 ×
// 9, and a plain ratio puts the longer side first, so 100:185 and 185:100 both read 1.85 : 1. The
// tolerance lies between 1.003, still 1 × 1, and 1.010, which is shown as 1.01 : 1.
TEST(CropTabAspectName, EachLockReadsItsName) {
    const std::vector<NameCase> cases{
        {"no_lock_is_free", std::nullopt, 3000, 2000, 0, "Free"},
        {"a_zero_side_is_free", AspectLock{0, 200}, 3000, 2000, 0, "Free"},
        {"quarter_turned_photo_is_original", AspectLock{200, 300}, 3000, 2000, 6, "Original"},
        {"the_same_lock_on_a_square_photo", AspectLock{200, 300}, 1000, 1000, 0, "2 \u00d7 3 / 4 \u00d7 6"},
        {"letter", AspectLock{850, 1100}, 1000, 1000, 0, "8.5 \u00d7 11"},
        {"wide_ratio", AspectLock{185, 100}, 1000, 1000, 0, "1.85 : 1"},
        {"tall_ratio_reads_the_same", AspectLock{100, 185}, 1000, 1000, 0, "1.85 : 1"},
        // Original comes before every preset of the same ratio.
        {"original_before_its_preset", AspectLock{300, 200}, 3000, 2000, 0, "Original"},
        {"without_a_record_the_preset", AspectLock{300, 200}, 0, 0, 0, "2 \u00d7 3 / 4 \u00d7 6"},
        {"inside_the_tolerance", AspectLock{1003, 1000}, 3000, 2000, 0, "1 \u00d7 1"},
        {"outside_the_tolerance", AspectLock{1010, 1000}, 3000, 2000, 0, "1.01 : 1"},
        {"sixteen_by_nine_turned", AspectLock{900, 1600}, 3000, 2000, 0, "16 \u00d7 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        develop::settings::DevelopSettings doc;
        doc.orientation = static_cast<geom::Orientation>(c.orientation);
        std::optional<catalog::model::Photo> photo;
        // A width of 0 leaves the optional empty, and a null photo is passed on. Original then has
        // no ratio to match, so 300:200 falls to its preset, while the same lock on a 3000 by 2000
        // record is Original.
        if (c.width > 0) {
            photo = jpeg_photo(1);
            photo->width = c.width;
            photo->height = c.height;
        }
        EXPECT_EQ(panels::right::aspect_name(c.lock, panels::right::photo_aspect(photo ? &*photo : nullptr, doc)), c.want);
    }
}

TEST(CropTabTypedText, AnglesAndRatiosAreReadAsTheFieldsReadThem) {
    // A comma works as the decimal point, spaces and repeated degree signs are dropped, the value
    // is rounded to two decimals (-7.257 gives -7.26) and held to -45 to 45. Infinity is refused,
    // not clamped to 45 as 80 is.
    const std::vector<std::pair<std::string, std::optional<double>>> angles{
        {"12,5", 12.5}, {"12,5\u00b0", 12.5}, {" -7.257 ", -7.26}, {"80", 45.0}, {"-80\u00b0\u00b0", -45.0},
        {"abc", std::nullopt}, {"", std::nullopt}, {"inf", std::nullopt}};
    // The optionals are compared exactly, so the rounded value must be the same double as the
    // literal in the table, not just a near one.
    for (const auto& [text, want] : angles) EXPECT_EQ(panels::right::typed_angle(text), want) << text;

    using Ratio = std::optional<std::pair<double, double>>;
    // The cases sit on both sides of the limit of 20 to 1, either way round: 1000 / 50 is exactly
    // 20 and passes, 1001 / 50 is 20.02 and fails, 1 / 20 passes and 1 / 21 fails. Zero, negative,
    // infinite, empty and non-numeric sides give no ratio.
    const std::vector<std::tuple<std::string, std::string, Ratio>> ratios{
        {"3", "2", std::pair{3.0, 2.0}},          {"4,5", "3", std::pair{4.5, 3.0}},
        {" 16 ", "9", std::pair{16.0, 9.0}},      {"1000", "50", std::pair{1000.0, 50.0}},
        {"1001", "50", std::nullopt},             {"1", "21", std::nullopt},
        {"1", "20", std::pair{1.0, 20.0}},        {"0", "2", std::nullopt},
        {"3", "-2", std::nullopt},                {"abc", "2", std::nullopt},
        {"inf", "2", std::nullopt},               {"3", "", std::nullopt},
    };
    for (const auto& [w, h, want] : ratios) EXPECT_EQ(panels::right::custom_ratio(w, h), want) << w << " / " << h;
}

// The panel on the Crop tab over a photo whose document holds `settings`.
struct CropPanel {
    Panel f;
    // Wide enough for the aspect menu, which the toolkit would move to fit the window.
    explicit CropPanel(const json& settings = json::object()) : f(session_of(1), 1400, 420) {
        // An empty object skips the merge, so the document stays as the session made it. The merge
        // must come before the frames below, so that the first widgets listed already show these
        // settings.
        if (!settings.empty()) EXPECT_TRUE(f.app.session().execute("develop.merge", {{"settings", settings}}));
        f.app.state().right = RightPanel::Crop;
        // The frames draw the tab and register its widgets, without which a click by name would
        // find nothing. Clearing `sent` comes after them, so nothing recorded during setup counts
        // in a test.
        f.frames(2);
        f.sent.clear();
    }
    // Gives null when no widget has this role and label. The tests read the result before they run
    // another frame and look the widget up again afterwards.
    const kit::WidgetInfo* widget_named(kit::Role role, std::string_view label) const { return f.listed(role, label); }
};

// Shows that the click is a toggle command and that the session carries it out: the button's label
// turns from Lock to Locked, so the second lookup needs the new name.
TEST(CropTab, TheLockButtonFollowsTheLock) {
    CropPanel p;
    EXPECT_TRUE(p.widget_named(kit::Role::Button, "Lock"));
    EXPECT_TRUE(p.f.listed(kit::Role::ComboBox, "Free"));
    p.f.click("button:cropLock");
    EXPECT_EQ(p.f.sent, (std::vector<Sent>{{"crop.aspect", {{"aspect", "toggle"}}}}));
    // The command changes the lock after the button was drawn, so one more frame is run before the
    // new label is looked for.
    p.f.frames(1);
    const kit::WidgetInfo* locked = p.widget_named(kit::Role::Button, "Locked");
    ASSERT_TRUE(locked);
    EXPECT_TRUE(locked->selected);
}

// The command carries the preset's short id, 4x5, while the closed menu then shows the name that
// aspect_name gives the lock, with both sizes of that ratio.
TEST(CropTab, AMenuPresetLocksItsAspect) {
    CropPanel p;
    p.f.click("dropdown:cropAspect");
    p.f.click("cropAspect:4x5");
    EXPECT_EQ(p.f.sent, (std::vector<Sent>{{"crop.aspect", {{"aspect", "4x5"}}}}));
    p.f.frames(1);
    EXPECT_FALSE(p.f.has("cropAspect:4x5")) << "the menu closes";
    EXPECT_TRUE(p.f.listed(kit::Role::ComboBox, "4 \u00d7 5 / 8 \u00d7 10"));
}

// Compares just the first command, so a button that sends something more after it still passes.
TEST(CropTab, EachButtonSendsItsCommand) {
    const std::vector<std::pair<std::string, Sent>> cases{
        {"button:cropRotateLeft", {"photo.rotateLeft", json::object()}},
        {"button:cropRotateRight", {"photo.rotateRight", json::object()}},
        {"button:cropFlipH", {"photo.flipHorizontal", json::object()}},
        {"button:cropFlipV", {"photo.flipVertical", json::object()}},
        {"button:cropSwapAspect", {"crop.rotateAspect", json::object()}},
        {"button:cropReset", {"crop.reset", json::object()}},
        {"button:straightenAuto", {"crop.autoStraighten", json::object()}},
    };
    for (const auto& [button, want] : cases) {
        SCOPED_TRACE(button);
        CropPanel p;
        p.f.click(button);
        // Stops here when nothing was sent, since front() on an empty vector is undefined.
        ASSERT_FALSE(p.f.sent.empty());
        EXPECT_EQ(p.f.sent.front(), want);
    }
}

// Sets one flip alone: if both buttons read the same flag, the check on Flip V would fail.
TEST(CropTab, FlipButtonsShowTheDocumentsFlips) {
    CropPanel p(json{{"crop", {{"flip_h", true}}}});
    const kit::WidgetInfo* h = p.widget_named(kit::Role::Button, "Flip H");
    const kit::WidgetInfo* v = p.widget_named(kit::Role::Button, "Flip V");
    ASSERT_TRUE(h && v);
    EXPECT_TRUE(h->selected);
    EXPECT_FALSE(v->selected);
}

// The angle field's text edit, typed into after a click, ended by `key`.
void type_angle(Panel& f, const std::string& text, int key) {
    // The click opens the text edit, and the frame after it lets the edit take the keyboard before
    // the text arrives. The text has a frame to itself, so it is in the edit when the closing key
    // comes.
    f.click("cropAngleField");
    f.frames(1);
    f.frame({shell::Text{text}});
    f.frame({shell::Key{key, true, false, {}, std::nullopt}, shell::Key{key, false, false, {}, std::nullopt}});
    // Leaves the field time to close its edit and send its command before the caller looks at
    // `sent`.
    f.frames(2);
}

// Whole lists are compared, so an accepted text must give exactly one crop.straighten, with no
// begin or end of an interaction around it as a drag has. A text that can't be read, and one left
// with Escape, give no command at all. The value sent is already clamped and rounded: 80 goes out
// as 45.
TEST(CropTab, TheAngleFieldSendsWhatItReads) {
    const std::vector<std::tuple<std::string, int, std::vector<Sent>>> cases{
        {"12,5", GLFW_KEY_ENTER, {{"crop.straighten", {{"angle", 12.5}}}}},
        {"80", GLFW_KEY_ENTER, {{"crop.straighten", {{"angle", 45.0}}}}},
        {"-3.333\u00b0", GLFW_KEY_ENTER, {{"crop.straighten", {{"angle", -3.33}}}}},
        {"abc", GLFW_KEY_ENTER, {}},
        {"12,5", GLFW_KEY_ESCAPE, {}},
    };
    for (const auto& [text, key, want] : cases) {
        SCOPED_TRACE(text + (key == GLFW_KEY_ESCAPE ? " escaped" : ""));
        CropPanel p;
        type_angle(p.f, text, key);
        EXPECT_EQ(p.f.sent, want);
    }
}

// The other tests look at the recorded command; here the stored document is read, which shows that
// the recorded command is also run.
TEST(CropTab, TheAngleSentLandsInTheDocument) {
    CropPanel p;
    type_angle(p.f, "12,5", GLFW_KEY_ENTER);
    EXPECT_DOUBLE_EQ(p.f.stored().crop.geometry.angle, 12.5);
}

// After an Escape the field ignores a change for one frame, so the edit being given up can't send
// its value. The test puts one change inside that frame and one after it: 5 must vanish and 6 must
// go through.
TEST(CropTab, AChangeTheFrameAfterAnEscapeIsDropped) {
    CropPanel p;
    p.f.click("cropAngleField");
    p.f.frames(1);
    p.f.frame({shell::Text{"7"}});
    p.f.frame({shell::Key{GLFW_KEY_ESCAPE, true, false, {}, std::nullopt}});
    // Finds the id anew at each call, as frames run between the two uses. It throws when the field
    // is missing, so no action is sent to a wrong id.
    const auto field = [&] {
        for (const auto& w : p.f.app.kit().widgets())
            if (w.role == kit::Role::Slider && w.label == "cropAngleField") return w.id;
        throw std::runtime_error("no angle field");
    };
    // Asked between frames: the field takes it in the next one, the flag's frame.
    p.f.app.kit().accessibility_action(field(), 5.0);
    // Exactly one frame: it takes in the 5 and uses up the flag. With none run here, the 6 below
    // would be asked for while the flag still stands.
    p.f.frame();
    EXPECT_EQ(p.f.sent, std::vector<Sent>{});
    p.f.app.kit().accessibility_action(field(), 6.0);
    p.f.frames(2);
    EXPECT_EQ(p.f.sent, (std::vector<Sent>{{"crop.straighten", {{"angle", 6.0}}}}));
}

// Press, two moves and release each get their own frame, so the field sees the drag grow. The
// recorded commands must be one begin, then straighten commands alone, then one end, which makes
// the whole drag a single undoable gesture.
TEST(CropTab, DraggingTheAngleFieldIsOneGesture) {
    CropPanel p;
    const kit::Rect r = p.f.widget("cropAngleField").rect;
    const kit::Pos2 c = r.center();
    p.f.frame({shell::PointerMoved{c.x, c.y}});
    p.f.frame({shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}}});
    p.f.frame({shell::PointerMoved{c.x + 20, c.y}});
    p.f.frame({shell::PointerMoved{c.x + 40, c.y}});
    p.f.frame({shell::PointerButton{c.x + 40, c.y, shell::Button::primary, false, {}}});
    p.f.frames(1);
    // Begin, at least one change, and end. It also keeps the index size() - 2 further down within
    // the vector.
    ASSERT_GE(p.f.sent.size(), 3u);
    EXPECT_EQ(p.f.sent.front(), (Sent{"develop.beginInteraction", {{"label", "Straighten"}}}));
    EXPECT_EQ(p.f.sent.back(), (Sent{"develop.endInteraction", json::object()}));
    for (std::size_t i = 1; i + 1 < p.f.sent.size(); ++i) EXPECT_EQ(p.f.sent[i].id, "crop.straighten");
    // The last change before the end holds the full drag: 40 points at 0.05 degrees a point is 2
    // degrees. The margin of 0.051 allows for about one point of movement lost at the start.
    EXPECT_NEAR(p.f.sent[p.f.sent.size() - 2].params.at("angle").get<double>(), 0.05 * 40, 0.051);
}

// The tool is UI state alone: an empty string means no tool, and neither click may send a command.
TEST(CropTab, TheStraightenToolButtonTurnsTheToolOnAndOff) {
    CropPanel p;
    p.f.click("button:straightenTool");
    EXPECT_EQ(p.f.app.state().tool, "straighten");
    EXPECT_TRUE(p.widget_named(kit::Role::Button, "Straighten Tool")->selected);
    p.f.click("button:straightenTool");
    EXPECT_EQ(p.f.app.state().tool, "");
    EXPECT_TRUE(p.f.sent.empty());
}

TEST(CropTab, FlipOverlayShowsWithTheTriangleAndSpiralInTheFrameTheyArePicked) {
    CropPanel p;
    EXPECT_FALSE(p.f.has("button:cropOverlayOrient"));
    // The test runs no frame of its own between the press and the checks, so the orientation
    // button must already be registered when the pick is handled, not a frame later.
    p.f.press("button:cropOverlay-spiral");
    EXPECT_EQ(p.f.app.state().crop_overlay, state::CropOverlay::Spiral);
    EXPECT_TRUE(p.f.has("button:cropOverlayOrient"));
    p.f.click("button:cropOverlayOrient");
    // One command in the whole list also shows that picking the spiral sent nothing; the overlay
    // is changed straight in the UI state.
    EXPECT_EQ(p.f.sent, (std::vector<Sent>{{"view.cropOverlayOrientation", json::object()}}));
    EXPECT_TRUE(p.f.listed(kit::Role::Button, "Flip Overlay (Shift+O)"));
    p.f.press("button:cropOverlay-grid");
    EXPECT_EQ(p.f.app.state().crop_overlay, state::CropOverlay::Grid);
    EXPECT_FALSE(p.f.has("button:cropOverlayOrient"));
}

// Guided turns its drawing tool on, while the other modes tried drop whatever tool was active, be
// it straighten or guidedUpright. Each starts from a tool that differs from the result, so an
// unchanged tool would fail.
TEST(CropTab, UprightModesSetTheTool) {
    struct Case {
        const char* mode;
        const char* tool_before;
        const char* tool_after;
    };
    for (const Case c : {Case{"guided", "", "guidedUpright"}, Case{"auto", "straighten", ""}, Case{"full", "guidedUpright", ""}}) {
        SCOPED_TRACE(c.mode);
        CropPanel p;
        p.f.app.state().tool = c.tool_before;
        p.f.click(fmt::format("button:upright-{}", c.mode));
        EXPECT_EQ(p.f.sent, (std::vector<Sent>{{"geometry.upright", {{"mode", c.mode}}}}));
        EXPECT_EQ(p.f.app.state().tool, c.tool_after);
    }
}

TEST(CropTab, TheUprightRowFollowsTheMode) {
    // A guide is a pair of points; this one runs from (0.2, 0.1) to (0.25, 0.9), nearly upright.
    const json guide = json::array({{{"x", 0.2}, {"y", 0.1}}, {{"x", 0.25}, {"y", 0.9}}});
    struct Case {
        const char* name;
        json geometry;
        std::vector<std::string> shown, hidden;
        std::optional<std::string> guides_line;
    };
    const std::vector<Case> cases{
        {"off", {{"upright", "off"}}, {}, {"button:uprightDraw", "button:uprightUpdate", "button:uprightClear"}, std::nullopt},
        {"guided_without_guides", {{"upright", "guided"}}, {"button:uprightDraw"}, {"button:uprightClear", "button:uprightUpdate"},
         "0 of 4 guides \u2014 drag along lines that should be vertical or horizontal."},
        {"guided_with_a_guide", {{"upright", "guided"}, {"guides", json::array({guide})}}, {"button:uprightDraw", "button:uprightClear"},
         {"button:uprightUpdate"}, "1 of 4 guides \u2014 drag along lines that should be vertical or horizontal."},
        {"level", {{"upright", "level"}}, {"button:uprightUpdate"}, {"button:uprightDraw"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CropPanel p(json{{"geometry", c.geometry}});
        for (const auto& s : c.shown) EXPECT_TRUE(p.f.has(s)) << s;
        for (const auto& h : c.hidden) EXPECT_FALSE(p.f.has(h)) << h;
        // Looks for the common part of the text, so a guides line with any count is caught in the
        // modes that must have none. Where a line is wanted, the exact count is checked after
        // that.
        bool line = false;
        for (const auto& l : p.f.labels()) line = line || l.find("of 4 guides") != std::string::npos;
        EXPECT_EQ(line, c.guides_line.has_value());
        if (c.guides_line) EXPECT_TRUE(p.f.shows_label(*c.guides_line));
    }
}

// Two panels are needed, as Update belongs to a mode like level, and Draw and Clear to guided.
// Update sends the current mode again, and Clear sends an empty list of guides. The final list has
// no entry for Draw, which just sets the tool.
TEST(CropTab, UpdateAndClearGuidesSendTheirCommands) {
    CropPanel level(json{{"geometry", {{"upright", "level"}}}});
    level.f.click("button:uprightUpdate");
    EXPECT_EQ(level.f.sent, (std::vector<Sent>{{"geometry.upright", {{"mode", "level"}}}}));
    CropPanel guided(json{{"geometry", {{"upright", "guided"}, {"guides", json::array({json::array({{{"x", 0.2}, {"y", 0.1}}, {{"x", 0.25}, {"y", 0.9}}})})}}}});
    guided.f.click("button:uprightDraw");
    EXPECT_EQ(guided.f.app.state().tool, "guidedUpright");
    guided.f.click("button:uprightClear");
    EXPECT_EQ(guided.f.sent, (std::vector<Sent>{{"geometry.guides", {{"guides", json::array()}}}}));
}

// While Upright is on, the box shows checked even though the document holds false, and a click on
// it sends nothing. With Upright off it shows the stored value, and the click merges the opposite
// one.
TEST(CropTab, ConstrainCropIsCheckedAndFixedWhileUprightIsOn) {
    struct Case {
        const char* upright;
        bool constrain, checked, enabled;
    };
    for (const Case c : {Case{"full", false, true, false}, Case{"auto", false, true, false}, Case{"off", false, false, true},
                         Case{"off", true, true, true}}) {
        SCOPED_TRACE(fmt::format("{} {}", c.upright, c.constrain));
        CropPanel p(json{{"geometry", {{"upright", c.upright}, {"constrain_crop", c.constrain}}}});
        const kit::WidgetInfo* box = p.f.listed(kit::Role::CheckBox, "Constrain Crop");
        ASSERT_TRUE(box);
        EXPECT_EQ(box->selected, c.checked);
        EXPECT_EQ(box->enabled, c.enabled);
        // Clicked in the disabled cases too, to show that the box is inert and not just drawn as
        // such.
        p.f.click("check:constrainCrop");
        if (c.enabled) {
            EXPECT_EQ(p.f.sent, (std::vector<Sent>{{"develop.merge",
                                                    {{"settings", {{"geometry", {{"constrain_crop", !c.constrain}}}}},
                                                     {"label", "Constrain Crop"}}}}));
        } else {
            EXPECT_TRUE(p.f.sent.empty());
        }
    }
}

// Both lists keep their order, so a slider that is missing, extra or out of place fails.
TEST(CropTab, TheGeometrySlidersFollowTheControlTable) {
    CropPanel p;
    std::vector<std::string> want, shown;
    // The angle is left out because its slider has no geometry prefix and is checked by itself at
    // the end. Any other control of this section needs an id that starts with "geometry.", or it
    // would be wanted here and never found below.
    for (const auto& spec : develop::controls::CONTROLS)
        if (spec.section == develop::controls::Section::Geometry && spec.id != "crop.angle")
            want.push_back(fmt::format("slider:{}", spec.id));
    for (const auto& w : p.f.registry)
        if (w.name.starts_with("slider:geometry.")) shown.push_back(w.name);
    EXPECT_EQ(shown, want);
    EXPECT_TRUE(p.f.has("slider:crop.angle"));
}

// A drag along a slider's track from its middle to the right.
void drag_slider(Panel& f, const std::string& key) {
    const kit::Rect r = f.widget(fmt::format("slider:{}", key)).rect;
    // Starting at the middle leaves room on the track for the 40 points to the right.
    const float y = r.center().y, x0 = r.center().x;
    f.frame({shell::PointerMoved{x0, y}});
    f.frame({shell::PointerButton{x0, y, shell::Button::primary, true, {}}});
    f.frame({shell::PointerMoved{x0 + 20, y}});
    f.frame({shell::PointerMoved{x0 + 40, y}});
    f.frame({shell::PointerButton{x0 + 40, y, shell::Button::primary, false, {}}});
    f.frames(1);
}

// The angle slider has its own command, crop.straighten; the others share develop.set and name
// their control in it. The values are left unchecked, just the order and kind of the commands.
TEST(CropTab, EverySliderDragIsOneBeginAndOneEnd) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"crop.angle", "Straighten", "crop.straighten"},
        {"geometry.vertical", "Vertical", "develop.set"},
        {"geometry.scale", "Scale", "develop.set"},
        {"geometry.offsetY", "Offset Y", "develop.set"},
    };
    for (const auto& [key, label, command] : cases) {
        SCOPED_TRACE(key);
        CropPanel p;
        drag_slider(p.f, key);
        ASSERT_GE(p.f.sent.size(), 3u);
        EXPECT_EQ(p.f.sent.front(), (Sent{"develop.beginInteraction", {{"label", label}}}));
        EXPECT_EQ(p.f.sent.back(), (Sent{"develop.endInteraction", json::object()}));
        for (std::size_t i = 1; i + 1 < p.f.sent.size(); ++i) {
            EXPECT_EQ(p.f.sent[i].id, command);
            if (command == "develop.set") EXPECT_EQ(p.f.sent[i].params.at("control"), key);
        }
    }
}

// Replaces the text of the field registered as `name` by `text`: the press and the release in
// frames of their own, as the toolkit's edit sees a click, then the old text taken away.
void retype(Panel& f, const std::string& name, const std::string& text) {
    const kit::Rect r = f.widget(name).rect;
    // Three points in from the right edge is past a short text, so the caret lands after it and
    // Backspace can take it all away.
    const float x = r.max.x - 3, y = r.center().y;
    f.frame({shell::PointerMoved{x, y}});
    f.frame({shell::PointerButton{x, y, shell::Button::primary, true, {}}});
    f.frame({shell::PointerButton{x, y, shell::Button::primary, false, {}}});
    f.frame();
    // Eight presses are enough for the texts used here, the longest being 1001; more presses than
    // characters do nothing. A longer old text would be left in part, in front of the new one.
    for (int i = 0; i < 8; ++i)
        f.frame({shell::Key{GLFW_KEY_BACKSPACE, true, false, {}, std::nullopt},
                 shell::Key{GLFW_KEY_BACKSPACE, false, false, {}, std::nullopt}});
    f.frame({shell::Text{text}});
}

// The press and release share a frame, and the next one lets the field and the menu act on the
// key.
void press_key(Panel& f, int key) {
    f.frame({shell::Key{key, true, false, {}, std::nullopt}, shell::Key{key, false, false, {}, std::nullopt}});
    f.frames(1);
}

TEST(CropTabCustomRatio, StartsAtThreeByTwo) {
    CropPanel p;
    p.f.click("dropdown:cropAspect");
    const kit::WidgetInfo* w = p.f.listed(kit::Role::TextInput, "Width");
    const kit::WidgetInfo* h = p.f.listed(kit::Role::TextInput, "Height");
    ASSERT_TRUE(w && h);
    EXPECT_EQ(w->value, "3");
    EXPECT_EQ(h->value, "2");
    p.f.click("button:cropCustomApply");
    // A custom ratio goes out as a pair of numbers, where a preset goes out as its id.
    EXPECT_EQ(p.f.sent, (std::vector<Sent>{{"crop.aspect", {{"aspect", {3.0, 2.0}}}}}));
    p.f.frames(1);
    EXPECT_FALSE(p.f.has("button:cropCustomApply")) << "the menu closes";
}

// The width is typed with a comma and sent as 4.5, yet the reopened menu shows 4,5: the text
// itself is kept, not the number read from it.
TEST(CropTabCustomRatio, EnterAppliesTabDoesNotAndTheTextsStay) {
    CropPanel p;
    p.f.click("dropdown:cropAspect");
    retype(p.f, "field:cropCustomW", "4,5");
    press_key(p.f, GLFW_KEY_TAB);
    EXPECT_TRUE(p.f.sent.empty()) << "leaving with Tab applies nothing";
    retype(p.f, "field:cropCustomH", "3");
    press_key(p.f, GLFW_KEY_ENTER);
    EXPECT_EQ(p.f.sent, (std::vector<Sent>{{"crop.aspect", {{"aspect", {4.5, 3.0}}}}}));
    p.f.frames(1);
    EXPECT_FALSE(p.f.has("button:cropCustomApply"));
    // Reopened: the texts as last typed.
    p.f.click("dropdown:cropAspect");
    EXPECT_EQ(p.f.listed(kit::Role::TextInput, "Width")->value, "4,5");
    EXPECT_EQ(p.f.listed(kit::Role::TextInput, "Height")->value, "3");
}

// 1001 / 50 is 20.02, just over the limit. Enter and the Apply button are both tried; the click
// can find its button because the refused Enter left the menu open.
TEST(CropTabCustomRatio, ARefusedRatioSendsNothingAndKeepsTheMenuOpen) {
    CropPanel p;
    p.f.click("dropdown:cropAspect");
    retype(p.f, "field:cropCustomW", "1001");
    retype(p.f, "field:cropCustomH", "50");
    press_key(p.f, GLFW_KEY_ENTER);
    p.f.click("button:cropCustomApply");
    EXPECT_TRUE(p.f.sent.empty());
    EXPECT_TRUE(p.f.has("button:cropCustomApply"));
    EXPECT_EQ(p.f.listed(kit::Role::TextInput, "Width")->value, "1001");
}

}  // namespace
}  // namespace zorva::ui::right_crop
