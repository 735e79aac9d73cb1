// Turning and mirroring photos through the session: the orientation's two cycles, the crop
// that keeps covering the same pixels (checked with numpy), the swapped aspect, the mirror
// flags, and one undo step for all photos.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "library_commands.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/geom/orientation.h"

namespace library_turn {
namespace {

using namespace library_cmds;
using nlohmann::json;
using zorva::develop::settings::DevelopSettings;
using zorva::geom::Orientation;
using zorva::geom::Rect;

// Runs the turn and flip commands on small sessions and reads the resulting settings back from the
// catalog. turned_photo prepares one selected photo with a chosen orientation, crop and aspect,
// written straight to the catalog through set_settings rather than by a command, so the undo steps
// counted later come from the commands under test. The numpy test collects the crops before and
// after each turn in a text file and leaves the judgement to a Python script. The last test uses
// several photos to check targets, labels and undo.
DevelopSettings settings_of(const Session& s, std::uint64_t id) {
    return *s.library.catalog.find_photo(zm::PhotoId{id})->develop;
}

// Edits a copy of the photo and stores the settings through a catalog operation. The function has
// to return void because ASSERT_TRUE returns from it; a failure ends this helper but not the test
// that called it.
void set_settings(Session& s, std::uint64_t id, const DevelopSettings& d) {
    auto p = *s.library.catalog.find_photo(zm::PhotoId{id});
    p.develop = zm::SharedSettings(d);
    ASSERT_TRUE(s.library.catalog.apply(samples::zo::SetDevelop{p.id, p.develop, "set", "2026-01-01T00:00:00"}));
}

// The crop is in fractions of the picture as viewed, so {0, 0, 1, 1} is the whole picture. An
// aspect of nullopt means a free crop.
Session turned_photo(Orientation o, Rect crop, std::optional<std::pair<std::uint32_t, std::uint32_t>> aspect) {
    Session s = shown_in_order(1);
    auto d = settings_of(s, 1);
    d.orientation = o;
    d.crop.geometry.rect = crop;
    d.crop.aspect = aspect;
    set_settings(s, 1, d);
    select_ids(s, {1}, 1);
    return s;
}

TEST(LibraryTurn, OrientationCycles) {
    using O = Orientation;
    // Clockwise: Normal, Rotate90, Rotate180, Rotate270; mirrored: FlipH, Transverse, FlipV, Transpose.
    const struct {
        // The rows can be checked against one another, since a left turn undoes a right turn:
        // FlipH goes right to Transverse, and the Transverse row goes left to FlipH.
        O from, right, left;
    } cases[] = {
        {O::Normal, O::Rotate90, O::Rotate270},     {O::Rotate90, O::Rotate180, O::Normal},
        {O::Rotate180, O::Rotate270, O::Rotate90},  {O::Rotate270, O::Normal, O::Rotate180},
        {O::FlipH, O::Transverse, O::Transpose},    {O::Transverse, O::FlipV, O::FlipH},
        {O::FlipV, O::Transpose, O::Transverse},    {O::Transpose, O::FlipH, O::FlipV},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(zorva::geom::name(c.from)));
        for (const auto& [command, want] : {std::pair{"photo.rotateRight", c.right}, {"photo.rotateLeft", c.left}}) {
            // A new session for each command, so the left turn starts from the listed orientation
            // and not from the result of the right turn. The full crop and free aspect leave the
            // orientation as the one thing of interest.
            Session s = turned_photo(c.from, {0, 0, 1, 1}, std::nullopt);
            const auto r = s.execute(command, json::object());
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_EQ(*r, (json{{"changed", 1}}));
            EXPECT_EQ(settings_of(s, 1).orientation, want) << command;
        }
    }
}

TEST(LibraryTurn, TurnsBackAndSwapsTheAspect) {
    const Rect crop{0.1, 0.2, 0.7, 0.9};
    Session s = turned_photo(Orientation::FlipH, crop, std::pair{3u, 2u});
    const auto start = settings_of(s, 1);
    ASSERT_TRUE(s.execute("photo.rotateRight", json::object()));
    // One quarter turn exchanges the two numbers, 3:2 to 2:3. After four turns they have been
    // exchanged four times and stand at 3:2 again.
    EXPECT_EQ(settings_of(s, 1).crop.aspect, (std::pair{2u, 3u}));
    // Three more turns complete the circle of four quarter turns, so orientation, crop and aspect
    // must all be back at the start.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.execute("photo.rotateRight", json::object()));
    auto back = settings_of(s, 1);
    EXPECT_EQ(back.orientation, start.orientation);
    // The edges are compared with a tolerance because mirroring an edge in doubles isn't exact: 1
    // - (1 - 0.1) is not quite 0.1.
    EXPECT_NEAR(back.crop.geometry.rect.x0, crop.x0, 1e-12);
    EXPECT_NEAR(back.crop.geometry.rect.y0, crop.y0, 1e-12);
    EXPECT_NEAR(back.crop.geometry.rect.x1, crop.x1, 1e-12);
    EXPECT_NEAR(back.crop.geometry.rect.y1, crop.y1, 1e-12);
    EXPECT_EQ(back.crop.aspect, start.crop.aspect);
    // A right turn followed by a left turn must cancel out as well, here from a mirrored
    // orientation.
    ASSERT_TRUE(s.execute("photo.rotateRight", json::object()));
    ASSERT_TRUE(s.execute("photo.rotateLeft", json::object()));
    back = settings_of(s, 1);
    EXPECT_EQ(back.orientation, start.orientation);
    EXPECT_NEAR(back.crop.geometry.rect.x1, crop.x1, 1e-12);
    EXPECT_NEAR(back.crop.geometry.rect.y0, crop.y0, 1e-12);
    // A free crop stays free.
    Session free = turned_photo(Orientation::Normal, crop, std::nullopt);
    ASSERT_TRUE(free.execute("photo.rotateLeft", json::object()));
    EXPECT_FALSE(settings_of(free, 1).crop.aspect);
}

// The eight orientations, each turned both ways on a 3 x 2 picture: numpy turns the old view
// and cuts both crops.
TEST(LibraryTurn, ViewsAndCropsAgreeWithNumpy) {
    zorva_test::TempDir dir;
    std::ofstream out(dir / "turns.txt");
    int lines = 0;
    for (unsigned exif = 1; exif <= 8; ++exif) {
        // The optional is dereferenced without a check, which holds because the loop stays within
        // 1 to 8, the values EXIF defines for orientation.
        const Orientation o = *zorva::geom::from_exif_value(exif);
        // The view is 3 x 2, or 2 x 3 under an orientation that swaps the sides: the crop
        // leaves out the first column and the last row, whole pixels.
        const bool swapped = zorva::geom::exchanges_width_height(o);
        const double w = swapped ? 2 : 3, h = swapped ? 3 : 2;
        // For the 3 x 2 view this is {1/3, 0, 1, 1/2}, the two right pixels of the top row. Turned
        // right, the same pixels are the lower two of the right column, {1/2, 1/3, 1, 1}. Edges on
        // whole pixels let the script cut the crops without rounding questions.
        const Rect crop{1 / w, 0, 1, (h - 1) / h};
        for (const char* command : {"photo.rotateRight", "photo.rotateLeft"}) {
            Session s = turned_photo(o, crop, std::pair{3u, 2u});
            ASSERT_TRUE(s.execute(command, json::object()));
            const auto d = settings_of(s, 1);
            // The aspect is exchanged as a pair of numbers whatever the orientation, so 3:2
            // becomes 2:3 even where the view was 2 x 3 to begin with.
            EXPECT_EQ(d.crop.aspect, (std::pair{2u, 3u}));
            const auto& r = d.crop.geometry.rect;
            // One line per turn: the direction, the EXIF value before and after, the four edges of
            // the old crop and the four of the new one. fmt writes a double with enough digits to
            // read back the same value, so 1/3 reaches Python unchanged.
            out << fmt::format("{} {} {} {} {} {} {} {} {} {} {}\n",
                               std::string_view(command) == "photo.rotateRight" ? "right" : "left", exif,
                               zorva::geom::exif_value(d.orientation), crop.x0, crop.y0, crop.x1, crop.y1, r.x0, r.y0,
                               r.x1, r.y1);
            ++lines;
        }
    }
    // Closing writes out what is still buffered; without it the script could read an incomplete
    // file.
    out.close();
    std::string answer;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/turn_ref.py",
                                       zorva_test::shell_quote(dir / "turns.txt"), answer));
    // Eight orientations turned both ways make 16 lines, so the answer must be "ok 16". The count
    // also catches a script that stopped early.
    EXPECT_EQ(answer, fmt::format("ok {}\n", lines));
}

TEST(LibraryTurn, FlipsToggleOnlyTheirMirror) {
    Session s = turned_photo(Orientation::Rotate90, {0.1, 0.1, 0.6, 0.8}, std::pair{4u, 5u});
    const auto start = settings_of(s, 1);
    const auto r = s.execute("photo.flipHorizontal", json::object());
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (json{{"changed", 1}}));
    auto want = start;
    want.crop.flip_h = true;
    // Comparing the whole settings shows that a flip sets its flag and leaves the orientation, the
    // crop's edges and the 4:5 aspect alone, even on a photo turned by 90 degrees.
    EXPECT_EQ(settings_of(s, 1), want);
    ASSERT_TRUE(s.execute("photo.flipVertical", json::object()));
    want.crop.flip_v = true;
    EXPECT_EQ(settings_of(s, 1), want);
    // Both flags are taken back in the order they were set, which must restore the starting
    // settings exactly.
    ASSERT_TRUE(s.execute("photo.flipHorizontal", json::object()));
    ASSERT_TRUE(s.execute("photo.flipVertical", json::object()));
    EXPECT_EQ(settings_of(s, 1), start);
    // The settings are back where they began, yet four flips leave four undo steps: opposite flips
    // are neither merged nor dropped.
    ASSERT_EQ(s.library.stacks.undo.size(), 4u);
    for (const auto& step : s.library.stacks.undo) EXPECT_EQ(step.label, "Flip");
    const auto& history = s.library.catalog.find_photo(zm::PhotoId{1})->history;
    ASSERT_EQ(history.size(), 4u);
    EXPECT_EQ(history.back().label, "Flip");
}

TEST(LibraryTurn, OneStepForAllPhotos) {
    const struct {
        const char* name;
        const char* command;
        json params;
        std::vector<std::uint64_t> selected;
        json result;
        // The undo label names the direction, "Rotate Right" or "Rotate Left", while the photo's
        // own history just says "Rotate", as checked further down.
        const char* undo;
        std::size_t history_steps;  // of each photo of the catalog that was a target
    } cases[] = {
        {"three_selected", "photo.rotateRight", json::object(), {1, 2, 3}, {{"changed", 3}}, "Rotate Right", 1},
        {"left", "photo.rotateLeft", {{"ids", {2}}}, {1}, {{"changed", 1}}, "Rotate Left", 1},
        {"not_photos_of_the_catalog", "photo.rotateRight", {{"ids", {77, 78}}}, {1}, {{"changed", 0}},
         "Rotate Right", 0},
        {"flip_not_photos", "photo.flipVertical", {{"ids", {77}}}, {1}, {{"changed", 0}}, "Flip", 0},
        {"nothing_named", "photo.flipHorizontal", {{"ids", json::array()}}, {1}, {{"changed", 0}}, "Flip", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = shown_in_order(3);
        select_ids(s, c.selected, c.selected.front());
        const std::string before = s.library.catalog.to_snapshot();
        const auto r = s.execute(c.command, c.params);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, c.result);
        // There is a single step for three photos, and also one where nothing changed, as with the
        // unknown ids 77 and 78 or an empty list.
        ASSERT_EQ(s.library.stacks.undo.size(), 1u);
        EXPECT_EQ(s.library.stacks.undo.back().label, c.undo);
        for (std::uint64_t id = 1; id <= 3; ++id) {
            const auto& history = s.library.catalog.find_photo(zm::PhotoId{id})->history;
            // Named ids replace the selection: the "left" case selects photo 1 but names 2, so
            // photo 2 alone gains a history step. An empty `ids` means no photos and doesn't fall
            // back to the selection.
            const auto& named = c.params.contains("ids") ? c.params["ids"] : json(c.selected);
            const bool target = std::find(named.begin(), named.end(), id) != named.end();
            EXPECT_EQ(history.size(), target ? c.history_steps : 0u) << id;
            const bool turned = std::string_view(c.command).starts_with("photo.rotate");
            if (target && c.history_steps) {
                EXPECT_EQ(history.back().label, turned ? "Rotate" : "Flip");
            }
        }
        ASSERT_TRUE(s.execute("edit.undo", json::object()));
        // One undo must bring back the whole catalog, for three photos as well as for a step that
        // changed none.
        EXPECT_EQ(s.library.catalog.to_snapshot(), before);
    }
    // Ids of another form: refused before anything changes.
    Session s = shown_in_order(2);
    select_ids(s, {1}, 1);
    const std::string before = state_of(s);
    EXPECT_EQ(message_of(s.execute("photo.rotateLeft", {{"ids", "1"}})),
              "invalid parameters for `photo.rotateLeft`: `ids` must be photo ids (whole numbers)");
    // The single `id` is checked like `ids`: a negative number is refused with the same wording as
    // text.
    EXPECT_EQ(message_of(s.execute("photo.flipHorizontal", {{"id", -1}})),
              "invalid parameters for `photo.flipHorizontal`: `id` must be photo ids (whole numbers)");
    EXPECT_EQ(state_of(s), before);
}

}  // namespace
}  // namespace library_turn
