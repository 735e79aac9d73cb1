// The view commands with structured parameters: soft proofing with its order of steps and
// its profile reloads, the layout image with its picker, the sidebar's sections, the
// appearance mode and the theme.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "fixtures/command_cases.h"
#include "zorva/codecs/icc_write.h"
#include "zorva/codecs/trc.h"
#include "zorva/color/matrix.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/develop/proof.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/control/control.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/pick/pick.h"

namespace zorva::ui {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::CommandCase;
using testing_support::demo_app;

// The body is empty because every row carries its whole scenario. Rows are filled by position:
// case name, command, parameters as JSON text, state put in place first, expected answer, expected
// error, then the expected state change. Some rows add a callback that looks at the app directly,
// or a text such as "Layout Image On". A row expects either an answer or an error, so one of those
// two strings is empty.
class SetupCommands : public testing::TestWithParam<CommandCase> {};

// This one body runs for each row of the four suites instantiated below. demo_app() is called anew
// per row, so a row must state its starting point in its own state field and cannot build on the
// row before it.
TEST_P(SetupCommands, AnswerAndChangeOnlyTheirState) {
    auto app = demo_app();
    testing_support::run_case(GetParam(), app);
}

// The full answer of view.softProof with nothing switched on. Rows that expect no change pass
// PROOF_OFF.data() as a C string, which works because the view covers an entire literal and so
// ends at its terminating null.
constexpr std::string_view PROOF_OFF =
    R"({"on": false, "space": "srgb", "profile": null, "intent": "perceptual", "paperInk": false, )"
    R"("destWarning": false, "displayWarning": false})";

// Builds an expected answer by naming just the keys that differ: {{"on", true}} yields the seven
// keys of PROOF_OFF with "on" flipped. merge_patch removes a key whose patch value is null, so a
// null cannot be set through this helper; "profile" is null already in the base text.
json proof_answer(json changes) {
    // The namespace is spelled out because plain `json` means the nlohmann type here, through the
    // using-declaration above.
    json out = zorva::json::parse_text(PROOF_OFF);
    out.merge_patch(changes);
    return out;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(SoftProof, SetupCommands, testing::Values(
    CommandCase{"toggles_without_parameters", "view.softProof", "{}", "{}", zorva::json::dump_text(proof_answer({{"on", true}})), "",
                R"({"softProof": true})"},
    CommandCase{"toggles_off", "view.softProof", "{}", R"({"softProof": true})", PROOF_OFF.data(), "",
                R"({"softProof": false})"},
    CommandCase{"a_warning_alone_leaves_it_off", "view.softProof", R"({"destWarning": true})", "{}",
                zorva::json::dump_text(proof_answer({{"destWarning", true}})), "", R"({"proof": {"destWarning": true}})"},
    CommandCase{"on_in_the_grid_opens_the_loupe", "view.softProof", R"({"on": true})", R"({"view": "photoGrid"})",
                zorva::json::dump_text(proof_answer({{"on", true}})), "", R"({"softProof": true, "view": "detail"})"},
    CommandCase{"on_in_the_reference_view_stays", "view.softProof", R"({"on": true})", R"({"view": "reference"})",
                zorva::json::dump_text(proof_answer({{"on", true}})), "", R"({"softProof": true})"},
    CommandCase{"space_read_leniently", "view.softProof", R"({"space": "Display P3", "displayWarning": true})", "{}",
                zorva::json::dump_text(proof_answer({{"space", "displayP3"}, {"displayWarning", true}})), "",
                R"({"proof": {"space": "displayP3", "displayWarning": true}})"},
    CommandCase{"space_of_another_type_is_ignored", "view.softProof", R"({"space": 4})", "{}", PROOF_OFF.data(), ""},
    CommandCase{"space_unknown", "view.softProof", R"({"space": "cmyk \"1\""})", "{}", "",
                R"(view.softProof: unknown space "cmyk \"1\"" (srgb|displayP3|adobeRgb|proPhoto|rec2020))"},
    CommandCase{"intent_relative", "view.softProof", R"({"intent": "RelativeColorimetric"})", "{}",
                zorva::json::dump_text(proof_answer({{"intent", "relative"}})), "", "{}", {},
                [](ZorvaApp& app) { EXPECT_EQ(app.state().runtime.proof_intent.kind, codecs::proof::ProofIntent::RelativeColorimetric); }},
    CommandCase{"intent_number", "view.softProof", R"({"intent": 3})", "{}", "",
                "view.softProof: intent must be perceptual or relative"},
    CommandCase{"intent_null", "view.softProof", R"({"intent": null})", "{}", "",
                "view.softProof: intent must be perceptual or relative"},
    // The steps before the refusal stay applied; those after it do not run.
    CommandCase{"a_refusal_keeps_the_steps_before_it", "view.softProof",
                R"({"space": "adobeRgb", "paperInk": true, "intent": "absolute", "destWarning": true, "on": true})", "{}",
                "", "view.softProof: intent must be perceptual or relative", R"({"proof": {"space": "adobeRgb"}})"},
    CommandCase{"profile_of_another_type", "view.softProof", R"({"paperInk": true, "profile": 5, "on": true})", "{}", "",
                "view.softProof: profile must be an ICC file path or null", R"({"proofPaperInk": true})"},
    CommandCase{"profile_null_on", "view.softProof", R"({"profile": null})", "{}", PROOF_OFF.data(), ""}),
    testing_support::case_name);

// Paths are trimmed, so " \t " counts as empty and " /pictures/grid.png\n" is stored without its
// blanks. Opacity is clamped, not refused: 1.5 becomes 1.0, which the demo state already holds,
// hence the "{}" for no change, and -2 becomes 0. Text such as "0.5" is refused like a missing
// value. With no chooser available, showing without an image gives the same error as choosing
// without a path, while an explicit "show": false succeeds.
INSTANTIATE_TEST_SUITE_P(LayoutImage, SetupCommands, testing::Values(
    CommandCase{"choose_a_blank_path", "view.chooseLayoutImage", R"({"path": " \t "})", "{}", "",
                "view.chooseLayoutImage: path is empty"},
    CommandCase{"choose_a_path", "view.chooseLayoutImage", R"({"path": " /pictures/grid.png\n"})", "{}",
                R"({"layoutImage": {"path": "/pictures/grid.png", "show": true, "opacity": 1.0, "matte": 0.0}})", "",
                R"({"layoutImage": {"path": "/pictures/grid.png", "show": true}})", {},
                [](ZorvaApp& app) { EXPECT_EQ(app.state().layout_image.generation, 1u); }, "Layout Image On"},
    CommandCase{"choose_without_any_chooser", "view.chooseLayoutImage", "{}", "{}", "",
                "no file dialog on this platform; supply path"},
    CommandCase{"show_without_an_image_asks_for_one", "view.layoutImage", "{}", "{}", "",
                "no file dialog on this platform; supply path"},
    CommandCase{"show_named_off_without_an_image", "view.layoutImage", R"({"show": false})", "{}",
                R"({"layoutImage": {"path": "", "show": false, "opacity": 1.0, "matte": 0.0}})", "", "{}", {}, {},
                "Layout Image Off"},
    CommandCase{"show", "view.layoutImage", "{}", R"({"layoutImage": {"path": "/a.png"}})",
                R"({"layoutImage": {"path": "/a.png", "show": true, "opacity": 1.0, "matte": 0.0}})", "",
                R"({"layoutImage": {"show": true}})", {}, {}, "Layout Image On"},
    CommandCase{"hide", "view.layoutImage", "{}", R"({"layoutImage": {"path": "/a.png", "show": true}})",
                R"({"layoutImage": {"path": "/a.png", "show": false, "opacity": 1.0, "matte": 0.0}})", "",
                R"({"layoutImage": {"show": false}})", {}, {}, "Layout Image Off"},
    CommandCase{"opacity_capped", "view.layoutImageOpacity", R"({"opacity": 1.5})", "{}",
                R"({"layoutImage": {"path": "", "show": false, "opacity": 1.0, "matte": 0.0}})", "", "{}"},
    CommandCase{"opacity_below_zero", "view.layoutImageOpacity", R"({"opacity": -2})", "{}",
                R"({"layoutImage": {"path": "", "show": false, "opacity": 0.0, "matte": 0.0}})", "",
                R"({"layoutImage": {"opacity": 0}})"},
    CommandCase{"opacity_text", "view.layoutImageOpacity", R"({"opacity": "0.5"})", "{}", "",
                "view.layoutImageOpacity: opacity (0..1) is required"},
    CommandCase{"opacity_missing", "view.layoutImageOpacity", "{}", "{}", "",
                "view.layoutImageOpacity: opacity (0..1) is required"},
    CommandCase{"matte", "view.layoutImageMatte", R"({"matte": 0.25})", "{}",
                R"({"layoutImage": {"path": "", "show": false, "opacity": 1.0, "matte": 0.25}})", "",
                R"({"layoutImage": {"matte": 0.25}})"},
    CommandCase{"matte_missing", "view.layoutImageMatte", R"({"opacity": 0.25})", "{}", "",
                "view.layoutImageMatte: matte (0..1) is required"}),
    testing_support::case_name);

// The array order is the order of the sections, so a comparison with it checks positions as well
// as flags. It is also what view.sidebarReset must restore.
constexpr std::string_view SIDEBAR_DEFAULT =
    R"([{"id": "albums", "hidden": false, "collapsed": false}, {"id": "local", "hidden": false, "collapsed": false},
        {"id": "byDate", "hidden": false, "collapsed": false}, {"id": "folders", "hidden": false, "collapsed": false},
        {"id": "keywords", "hidden": false, "collapsed": false}])";

// Each tuple is id, hidden, collapsed, in that order. Both flags are bool, so swapping them still
// compiles: {"folders", true, false} is a hidden section and {"folders", false, true} a collapsed
// one. Starting from json::array() makes an empty list give [] and not null.
json sidebar_with(std::initializer_list<std::tuple<const char*, bool, bool>> entries) {
    json out = json::array();
    for (const auto& [id, hidden, collapsed] : entries) out.push_back({{"id", id}, {"hidden", hidden}, {"collapsed", collapsed}});
    return out;
}

// A hidden section keeps its slot in the array, which is why showing it again leads straight back
// to the default layout.
const json FOLDERS_HIDDEN = sidebar_with({{"albums", false, false}, {"local", false, false}, {"byDate", false, false},
                                          {"folders", true, false}, {"keywords", false, false}});
// Serves twice: as the expected result of moving albums with "before": null, and as the disturbed
// layout that the reset row starts from.
const json ALBUMS_LAST = sidebar_with({{"local", false, false}, {"byDate", false, false}, {"folders", false, false},
                                       {"keywords", false, false}, {"albums", false, false}});
// Puts a hidden section directly after albums, for the two rows about moving past something that
// is not on screen.
const json LOCAL_HIDDEN = sidebar_with({{"albums", false, false}, {"local", true, false}, {"byDate", false, false},
                                        {"folders", false, false}, {"keywords", false, false}});

// Wraps a layout in the shape of a state patch. In spite of its name it is used for the expected
// state after a command as well as for the state before it.
std::string before_sidebar(const json& layout) { return zorva::json::dump_text(json{{"sidebar", layout}}); }

// With neither `show` nor `collapsed`, the section command toggles visibility; `collapsed` alone
// leaves visibility as it is, and a null `collapsed` counts as not given. For moves, "before":
// null means the end, so it differs from leaving `before` out and clashes with `direction`. Hidden
// sections are stepped over: with local hidden, albums moved down goes from index 0 to 2, past
// local and byDate, while albums before byDate reports "moved": false because the visible order
// would stay the same.
INSTANTIATE_TEST_SUITE_P(Sidebar, SetupCommands, testing::Values(
    CommandCase{"section_hides", "view.sidebarSection", R"({"section": "folders"})", "{}",
                R"({"section": "folders", "show": false, "collapsed": false})", "", before_sidebar(FOLDERS_HIDDEN)},
    CommandCase{"section_shows_again", "view.sidebarSection", R"({"section": "folders"})", before_sidebar(FOLDERS_HIDDEN),
                R"({"section": "folders", "show": true, "collapsed": false})", "", before_sidebar(zorva::json::parse_text(SIDEBAR_DEFAULT))},
    CommandCase{"section_only_collapses", "view.sidebarSection", R"({"section": "folders", "collapsed": true})", "{}",
                R"({"section": "folders", "show": true, "collapsed": true})", "",
                before_sidebar(sidebar_with({{"albums", false, false}, {"local", false, false}, {"byDate", false, false},
                                             {"folders", false, true}, {"keywords", false, false}}))},
    CommandCase{"section_shown_named", "view.sidebarSection", R"({"section": "folders", "show": true, "collapsed": null})",
                before_sidebar(FOLDERS_HIDDEN), R"({"section": "folders", "show": true, "collapsed": false})", "",
                before_sidebar(zorva::json::parse_text(SIDEBAR_DEFAULT))},
    CommandCase{"section_show_not_a_flag", "view.sidebarSection", R"({"section": "folders", "show": "no"})", "{}", "",
                R"(view.sidebarSection: `show` must be true or false, not "no")"},
    CommandCase{"section_collapsed_not_a_flag", "view.sidebarSection", R"({"section": "local", "collapsed": 1})", "{}", "",
                "view.sidebarSection: `collapsed` must be true or false, not 1"},
    CommandCase{"section_missing", "view.sidebarSection", "{}", "{}", "",
                "view.sidebarSection: `section` is needed (albums|local|byDate|folders|keywords)"},
    CommandCase{"section_unknown", "view.sidebarSection", R"({"section": "Albums"})", "{}", "",
                "view.sidebarSection: unknown section `Albums` (albums|local|byDate|folders|keywords)"},
    CommandCase{"move_to_the_end", "view.sidebarMoveSection", R"({"section": "albums", "before": null})", "{}",
                R"({"section": "albums", "moved": true, "order": ["local", "byDate", "folders", "keywords", "albums"]})", "",
                before_sidebar(ALBUMS_LAST)},
    CommandCase{"move_before_another", "view.sidebarMoveSection", R"({"section": "albums", "before": "keywords"})", "{}",
                R"({"section": "albums", "moved": true, "order": ["local", "byDate", "folders", "albums", "keywords"]})",
                "", before_sidebar(sidebar_with({{"local", false, false}, {"byDate", false, false},
                                                 {"folders", false, false}, {"albums", false, false},
                                                 {"keywords", false, false}}))},
    CommandCase{"move_past_a_hidden_one_only_changes_nothing", "view.sidebarMoveSection",
                R"({"section": "albums", "before": "byDate"})", before_sidebar(LOCAL_HIDDEN),
                R"({"section": "albums", "moved": false, "order": ["albums", "local", "byDate", "folders", "keywords"]})",
                ""},
    CommandCase{"move_down_past_a_hidden_one", "view.sidebarMoveSection", R"({"section": "albums", "direction": "down"})",
                before_sidebar(LOCAL_HIDDEN),
                R"({"section": "albums", "moved": true, "order": ["local", "byDate", "albums", "folders", "keywords"]})",
                "", before_sidebar(sidebar_with({{"local", true, false}, {"byDate", false, false}, {"albums", false, false},
                                                 {"folders", false, false}, {"keywords", false, false}}))},
    CommandCase{"move_the_first_up", "view.sidebarMoveSection", R"({"section": "albums", "direction": "up"})", "{}",
                R"({"section": "albums", "moved": false, "order": ["albums", "local", "byDate", "folders", "keywords"]})", ""},
    CommandCase{"move_the_last_down", "view.sidebarMoveSection", R"({"section": "keywords", "direction": "down"})", "{}",
                R"({"section": "keywords", "moved": false, "order": ["albums", "local", "byDate", "folders", "keywords"]})",
                ""},
    CommandCase{"move_before_itself", "view.sidebarMoveSection", R"({"section": "local", "before": "local"})", "{}",
                R"({"section": "local", "moved": false, "order": ["albums", "local", "byDate", "folders", "keywords"]})", ""},
    CommandCase{"move_with_both", "view.sidebarMoveSection", R"({"section": "albums", "before": null, "direction": "up"})",
                "{}", "",
                "view.sidebarMoveSection: give either `direction` (up|down) or `before` (a section, or null for last)"},
    CommandCase{"move_with_neither", "view.sidebarMoveSection", R"({"section": "albums"})", "{}", "",
                "view.sidebarMoveSection: give either `direction` (up|down) or `before` (a section, or null for last)"},
    CommandCase{"move_up_in_capitals", "view.sidebarMoveSection", R"({"section": "albums", "direction": "Up"})", "{}", "",
                R"(view.sidebarMoveSection: `direction` must be "up" or "down", not "Up")"},
    CommandCase{"move_before_nothing_known", "view.sidebarMoveSection", R"({"section": "albums", "before": 2})", "{}", "",
                "view.sidebarMoveSection: `before` must be a section (albums|local|byDate|folders|keywords) or null, not 2"},
    CommandCase{"move_unknown_section", "view.sidebarMoveSection", R"({"section": "people", "before": null})", "{}", "",
                "view.sidebarMoveSection: unknown section `people` (albums|local|byDate|folders|keywords)"},
    CommandCase{"reset", "view.sidebarReset", "{}", before_sidebar(ALBUMS_LAST),
                zorva::json::dump_text(json{{"sidebar", zorva::json::parse_text(SIDEBAR_DEFAULT)}}), "", before_sidebar(zorva::json::parse_text(SIDEBAR_DEFAULT))}),
    testing_support::case_name);

// Without a mode, or with null, the command steps dark, auto, light and back to dark. Naming a
// theme also switches the mode to the side that theme belongs to and leaves the other side's theme
// alone: midnight chosen in light mode gives mode dark with lightTheme still silver. Names must
// match exactly, so "Light" and "Paper" are refused, unlike the proof space, where "Display P3" is
// accepted for displayP3.
INSTANTIATE_TEST_SUITE_P(Appearance, SetupCommands, testing::Values(
    CommandCase{"steps_from_dark_to_auto", "view.appearance", "{}", R"({"settings": {"appearanceMode": "dark"}})",
                R"({"mode": "auto", "darkTheme": "charcoal", "lightTheme": "silver"})", "",
                R"({"settings": {"appearanceMode": "auto"}})"},
    CommandCase{"steps_from_auto_to_light", "view.appearance", R"({"mode": null})",
                R"({"settings": {"appearanceMode": "auto"}})",
                R"({"mode": "light", "darkTheme": "charcoal", "lightTheme": "silver"})", "",
                R"({"settings": {"appearanceMode": "light"}})"},
    CommandCase{"steps_from_light_to_dark", "view.appearance", "{}", R"({"settings": {"appearanceMode": "light"}})",
                R"({"mode": "dark", "darkTheme": "charcoal", "lightTheme": "silver"})", "",
                R"({"settings": {"appearanceMode": "dark"}})"},
    CommandCase{"named", "view.appearance", R"({"mode": "light"})", "{}",
                R"({"mode": "light", "darkTheme": "charcoal", "lightTheme": "silver"})", "",
                R"({"settings": {"appearanceMode": "light"}})"},
    CommandCase{"named_in_capitals", "view.appearance", R"({"mode": "Light"})", "{}", "",
                R"(view.appearance: unknown mode "Light" (auto|light|dark))"},
    CommandCase{"named_by_a_number", "view.appearance", R"({"mode": 1})", "{}", "",
                "view.appearance: unknown mode 1 (auto|light|dark)"},
    CommandCase{"theme_paper", "view.theme", R"({"theme": "paper"})", "{}",
                R"({"mode": "light", "darkTheme": "charcoal", "lightTheme": "paper"})", "",
                R"({"settings": {"appearanceMode": "light", "lightTheme": "paper"}})"},
    CommandCase{"theme_midnight", "view.theme", R"({"theme": "midnight"})", R"({"settings": {"appearanceMode": "light"}})",
                R"({"mode": "dark", "darkTheme": "midnight", "lightTheme": "silver"})", "",
                R"({"settings": {"appearanceMode": "dark", "darkTheme": "midnight"}})"},
    CommandCase{"theme_in_capitals", "view.theme", R"({"theme": "Paper"})", "{}", "",
                "view.theme: unknown theme `Paper` (charcoal|midnight|silver|paper)"},
    CommandCase{"theme_missing", "view.theme", "{}", "{}", "",
                "view.theme: `theme` is required (charcoal|midnight|silver|paper)"}),
    testing_support::case_name);
// clang-format on

// ---- soft-proof profiles ----

// A Display P3 output profile written by the program's own ICC writer.
fs::path write_profile(const fs::path& folder, const std::string& name) {
    // Display P3 primaries with the sRGB curve make a small matrix profile, so the tests need no
    // profile file on disk. The description that ends up in it, "Display P3", is what the tests
    // later expect as the profile's name.
    const auto bytes = codecs::icc::write_matrix_trc(color::DISPLAY_P3, codecs::space::Trc::srgb());
    EXPECT_TRUE(bytes);
    const fs::path path = folder / name;
    // Binary mode keeps the bytes free of newline translation. The stream is a temporary, so the
    // file is flushed and closed at the end of this statement, before a caller loads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                static_cast<std::streamsize>(bytes->size()));
    return path;
}

// A scratch folder that lives as long as the object. The destructor also runs when an ASSERT
// leaves the test early, so files are removed on failure too. The name depends on the process id
// alone: separate test processes do not collide, but two of these alive in one process would share
// a folder, and the first to go would delete the other's files.
struct ProofFolder {
    fs::path path = fs::temp_directory_path() / fs::path("zorva-proof-" + std::to_string(::getpid()));
    ProofFolder() { fs::create_directories(path); }
    ~ProofFolder() { fs::remove_all(path); }
};

// Follows two pieces of state that have to change together: the handle in proof.profile and the
// loaded profile in runtime.proof_profile. Each step starts from what the one before it left, so
// the order of the blocks matters.
TEST(SoftProofProfile, LoadsReloadsWithANewIntentAndGivesWayToANamedSpace) {
    ProofFolder dir;
    const auto profile = write_profile(dir.path, "printer.icc");
    auto app = demo_app();
    auto loaded = app.run_typed("view.softProof", json{{"profile", profile.string()}});
    ASSERT_TRUE(loaded) << loaded.error().message;
    const auto& named = (*loaded)["profile"];
    ASSERT_TRUE(named.is_object());
    EXPECT_EQ(named["path"], profile.string());
    EXPECT_EQ(named["name"], "Display P3") << "the profile's description";
    EXPECT_EQ((*loaded)["on"], false) << "setting a profile leaves proofing as it was";
    // `auto` makes a copy, so this still holds the first handle after later commands have replaced
    // the one in the state.
    const auto perceptual = app.state().proof.profile;
    ASSERT_TRUE(perceptual);
    // Zero is kept for "no profile", which the checks with value_or(0) further down rely on.
    EXPECT_NE(*perceptual, 0u);
    // Loading the same file directly gives the same key, so the handle follows from the profile
    // and the choices made, not from a counter inside the app.
    EXPECT_EQ(*perceptual, engine::proof::load(profile.string(), {}, false)->key);

    // A new intent loads the profile again: another table, another handle.
    ASSERT_TRUE(app.run_typed("view.softProof", json{{"intent", "relative"}}));
    // Checked before the dereference on the next line, since comparing the values is only
    // meaningful when a profile is still set.
    ASSERT_TRUE(app.state().proof.profile);
    EXPECT_NE(*app.state().proof.profile, *perceptual);
    // The command named an intent and no path, so the reload had to use the path remembered from
    // the first load.
    EXPECT_EQ(app.state().runtime.proof_profile->path, profile.string());
    ASSERT_TRUE(app.run_typed("view.softProof", json{{"intent", "perceptual"}}));
    EXPECT_EQ(app.state().proof.profile, perceptual) << "the same choices give the same handle";

    // A profile that does not load keeps the one loaded, after the steps before it.
    std::ofstream(dir.path / "broken.icc") << "not a profile";
    const auto broken = (dir.path / "broken.icc").string();
    // The blanks around the path must be gone from the error text, which shows that it is trimmed
    // first. The command works in a fixed order whatever order the keys come in: space, then
    // intent, then paperInk, then profile, then on. That is why paperInk is applied here although
    // the profile after it is refused.
    auto refused = app.run_typed("view.softProof", json{{"paperInk", true}, {"profile", " " + broken + " "}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "view.softProof: " + broken + ": not a valid ICC profile");
    EXPECT_TRUE(app.state().proof_paper_ink);
    // Handle and path are both checked, since a failed load that replaced just one of them would
    // leave the state describing two different profiles.
    EXPECT_EQ(app.state().proof.profile, perceptual);
    EXPECT_EQ(app.state().runtime.proof_profile->path, profile.string());
    // A file that cannot be opened reports the system's own error text, so it can be told apart
    // from one that was read and found invalid.
    const auto missing = (dir.path / "missing.icc").string();
    refused = app.run_typed("view.softProof", json{{"profile", missing}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "view.softProof: " + missing + ": No such file or directory");

    // A named space drops the profile.
    auto named_space = app.run_typed("view.softProof", json{{"space", "srgb"}});
    ASSERT_TRUE(named_space);
    EXPECT_EQ((*named_space)["profile"], nullptr);
    EXPECT_FALSE(app.state().runtime.proof_profile);
    // An unset handle and a handle of 0 both pass, because either one means that no profile is in
    // use.
    EXPECT_FALSE(app.state().proof.profile.value_or(0));

    // And null drops it too.
    ASSERT_TRUE(app.run_typed("view.softProof", json{{"profile", profile.string()}}));
    // The named space above has already dropped the profile, so it has to be loaded again and seen
    // to be there; otherwise the null step would pass without doing anything.
    EXPECT_TRUE(app.state().runtime.proof_profile);
    ASSERT_TRUE(app.run_typed("view.softProof", json{{"profile", nullptr}}));
    EXPECT_FALSE(app.state().runtime.proof_profile);
    EXPECT_FALSE(app.state().proof.profile.value_or(0));
}

TEST(SoftProofProfile, TheLoaderTrimsNamesAfterTheStemAndHoldsToTheCap) {
    ProofFolder dir;
    const auto profile = write_profile(dir.path, "Fine Art Paper.icc");
    // The lambda is called on the spot, so `bytes` can be const and the stream is closed before
    // the loader opens the same file. istreambuf_iterator reads raw characters and does not skip
    // whitespace, which would corrupt binary data.
    const auto bytes = [&] {
        std::ifstream in(profile, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    // Leading spaces and a trailing newline are trimmed, while the spaces inside "Fine Art
    // Paper.icc" have to survive for the file to be found.
    auto loaded = engine::proof::load("  " + profile.string() + "\n", {}, false);
    ASSERT_TRUE(loaded) << loaded.error();
    // No path is passed here, so a key equal to the loaded one shows that neither the file's
    // location nor the fallback name takes part in it.
    auto again = engine::proof::from_bytes(bytes, {}, false, "fallback");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->key, loaded->key);
    // The same bytes with the third argument set to true must give another key; otherwise two
    // different results would share one handle.
    EXPECT_NE(engine::proof::from_bytes(bytes, {}, true, "")->key, loaded->key);
    // The writer's profile has a description, which wins over the fallback.
    EXPECT_EQ(loaded->name, "Display P3");
    EXPECT_EQ(again->name, "Display P3");

    const auto large = dir.path / "large.icc";
    // resize_file needs an existing file, so an empty one is created first. Growing it fills it
    // with zeros without the test having to write that much data itself.
    std::ofstream(large).close();
    // One byte over the limit is the smallest size that must be refused for its size alone.
    fs::resize_file(large, codecs::proof::MAX_PROOF_PROFILE_BYTES + 1);
    auto refused = engine::proof::load(large.string(), {}, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), print::PrintError(base::ErrorKind::TooLarge,
                                                         large.string() + ": too large for an ICC profile"));
    // Exactly at the limit the size check lets the file through, so the error changes from
    // TooLarge to Malformed. The two sizes together pin the limit as inclusive.
    fs::resize_file(large, codecs::proof::MAX_PROOF_PROFILE_BYTES);
    refused = engine::proof::load(large.string(), {}, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), print::PrintError(base::ErrorKind::Malformed,
                                                         large.string() + ": not a valid ICC profile"))
        << "read, then refused by the table builder";
}

// ---- the layout image's picker ----

struct OnePicker {
    // The two vectors run in parallel: answers[i] is the sending end for the dialog described by
    // asked[i].
    std::vector<PickRequest> asked;
    // Holding on to the sender keeps a dialog pending until the test decides to answer it.
    std::vector<PathSender> answers;
};

Services picking(const std::shared_ptr<OnePicker>& picker) {
    Services s;
    // The lambda captures the shared_ptr by value, so the app's service and the test look at the
    // same records, and these stay alive as long as either needs them.
    s.pick = [picker](PickRequest request) -> std::expected<PathReceiver, std::string> {
        picker->asked.push_back(std::move(request));
        auto [sender, receiver] = path_channel();
        picker->answers.push_back(std::move(sender));
        // `receiver` is a structured binding, which a return statement does not move from by
        // itself, so the move has to be written out.
        return std::move(receiver);
    };
    return s;
}

// Uses a chooser that answers later: the command returns at once, the answer arrives through the
// channel, and pick::poll then carries it out.
TEST(LayoutImagePicker, ShowingWithoutAnImageAsksAndTheAnswerRunsTheCommandAgain) {
    auto picker = std::make_shared<OnePicker>();
    engine::Session session;
    engine::demo::load(session);
    ZorvaApp app(std::move(session), picking(picker));
    auto asked = app.run_typed("view.layoutImage", json::object());
    ASSERT_TRUE(asked);
    // A null answer means that the command succeeded but is waiting for a dialog, as opposed to
    // the error given when there is no chooser at all.
    EXPECT_EQ(*asked, json(nullptr));
    ASSERT_EQ(picker->asked.size(), 1u);
    EXPECT_EQ(picker->asked[0].kind, PickRequest::Kind::file);
    EXPECT_EQ(picker->asked[0].title, "Choose Layout Image\u2026");
    EXPECT_EQ(picker->asked[0].filter_name, "PNG");
    EXPECT_EQ(picker->asked[0].extensions, std::vector<std::string>{"png"});
    // Nothing in the state changes while the dialog is open, so giving up on it leaves nothing to
    // undo.
    EXPECT_FALSE(app.state().layout_image.show);
    // The request came from view.layoutImage, yet it is listed under view.chooseLayoutImage. That
    // shared name is what lets the next command find the open dialog instead of opening a second
    // one.
    EXPECT_EQ(control::inspect(app)["fileDialogs"], json::array({"view.chooseLayoutImage"}));
    // Asked again while it is open: the same dialog.
    ASSERT_TRUE(app.run_typed("view.chooseLayoutImage", json::object()));
    EXPECT_EQ(picker->asked.size(), 1u);

    picker->answers[0].send({" /pictures/grid.png "});
    // Sending only places the answer in the channel; the state is updated when poll collects it.
    // The path is trimmed on this route as well.
    pick::poll(app, app.kit());
    EXPECT_EQ(app.state().layout_image.path, "/pictures/grid.png");
    EXPECT_TRUE(app.state().layout_image.show);
    EXPECT_EQ(app.state().layout_image.generation, 1u);
    // The finished request must be gone from the list, otherwise the next choice without a path
    // would be taken for the dialog that is still open.
    EXPECT_TRUE(app.app_tasks().picks.empty());

    // The same path chosen twice loads it twice.
    ASSERT_TRUE(app.run_typed("view.chooseLayoutImage", json{{"path", "/pictures/grid.png"}}));
    // The generation rises with each choice and not only when the path differs, so a file edited
    // in place can be picked again and noticed.
    EXPECT_EQ(app.state().layout_image.generation, 2u);
    // Cancelled: nothing runs.
    ASSERT_TRUE(app.run_typed("view.chooseLayoutImage", json::object()));
    // Index 1, because this is the second dialog that was really opened; the repeated request
    // earlier added none. An empty list of paths stands for a cancelled dialog.
    picker->answers[1].send({});
    pick::poll(app, app.kit());
    EXPECT_EQ(app.state().layout_image.generation, 2u);
}

// Uses the other service, pick_photos, which returns its paths directly, so the command can give
// its full answer without a poll.
TEST(LayoutImagePicker, AnImmediateChooserAnswersAtOnceOrIsCancelled) {
    PathList chosen{"/a/first.png", "/a/second.png"};
    Services s;
    // Captures `chosen` by reference, so clearing the list below changes what the next call
    // returns. `chosen` is declared before the app and therefore outlives it.
    s.pick_photos = [&] { return chosen; };
    engine::Session session;
    engine::demo::load(session);
    ZorvaApp app(std::move(session), std::move(s));
    auto answered = app.run_typed("view.chooseLayoutImage", json::object());
    ASSERT_TRUE(answered);
    // The chooser may return several paths, but a layout image is a single file, so the first one
    // is taken.
    EXPECT_EQ((*answered)["layoutImage"]["path"], "/a/first.png");
    chosen.clear();
    auto cancelled = app.run_typed("view.chooseLayoutImage", json::object());
    ASSERT_TRUE(cancelled);
    // An empty choice gives the same null answer as a pending dialog and is not an error.
    EXPECT_EQ(*cancelled, json(nullptr));
    // Still 1 from the first choice, so the cancelled one neither reloaded nor cleared the image.
    EXPECT_EQ(app.state().layout_image.generation, 1u);
}

// Calls appearance_json without an app. Both themes differ from the charcoal and silver seen in
// the suite above, so an answer built from fixed values would fail, and both must appear even
// though the mode is auto.
TEST(Appearance, TheObjectComesFromTheSettings) {
    state::AppSettings settings;
    settings.appearance_mode = state::AppearanceMode::Auto;
    settings.dark_theme = state::DarkTheme::Midnight;
    settings.light_theme = state::LightTheme::Paper;
    // Compares parsed values and not text, so spacing and the order of the keys do not matter.
    EXPECT_EQ(menus::appearance_json(settings),
              zorva::json::parse_text(R"({"mode": "auto", "darkTheme": "midnight", "lightTheme": "paper"})"));
}

}  // namespace
}  // namespace zorva::ui
