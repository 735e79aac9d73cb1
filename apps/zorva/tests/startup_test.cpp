/*
 * Checks how the program starts and ends: reading the saved interface state, turning GPU markers
 * of an earlier run into a notice, choosing where the panic log goes, and mapping the end of the
 * window loop to an exit status. The table tests give every case a temporary folder of its own,
 * put files there, make one call, then compare the returned values and what is left on disk. Load
 * tests pass a fixed time where the name of a set-aside file matters, since that number becomes
 * part of it. Environment variables belong to the whole process, so the panic log test puts TMPDIR
 * back.
 */
#include "zorva/app/startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "shared_tools.h"
#include "zorva/base/log_capture.h"
#include "zorva/gpu/backend.h"
#include "zorva/json/value_dump.h"

namespace zorva::app {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;


// Sorted because directory_iterator promises no order; callers compare the result with a literal
// list, so a stray extra file fails the test too.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A state can load and still bring a notice, and a state that fails to load does not by itself
// stop saving. The table therefore states the three results separately.
TEST(UiStateFile, ReadingAndWhatIsSaid) {
    struct Case {
        const char* name;
        std::optional<std::string> text;  // none: no file
        // In memory mode a damaged file is reported but not set aside, so the notice says that
        // nothing is saved instead of naming a kept copy.
        bool memory;
        bool loaded;
        // Outside memory mode this is true when the damaged original stays under its own name,
        // where a later save would replace it. Compare "bad_docking" (file left in place, true)
        // with "array" (file set aside, false).
        bool no_save;
        // None means that no notice at all may appear, not merely that its text is unchecked.
        std::optional<std::string> notice_has;
    };
    const Case cases[] = {
        {"missing", std::nullopt, false, false, false, std::nullopt},
        {"plain", R"({"language": "de", "settings": {"libraryPath": "/p", "gpu": false}})", false, true, false,
         std::nullopt},
        {"null_docking", R"({"docking": null})", false, true, false, std::nullopt},
        {"bad_docking", R"({"docking": "left", "language": "fr"})", false, true, true,
         "couldn't be restored. Other settings were loaded; the original file is preserved and settings won't be "
         "saved this session."},
        {"array", "[]", false, false, false, "are damaged (settings must be an object); it was kept as "},
        {"array_in_memory", "[]", true, false, true,
         "are damaged (settings must be an object). Defaults are used; nothing is saved in this session."},
        {"not_json", "{", false, false, false, "are damaged ("},
        {"a_bad_entry", R"({"leftPanel": "yes", "language": "de"})", false, true, false,
         R"(couldn't be read and are at their defaults: leftPanel (invalid type: string "yes", expected a boolean); )"
         "the file was kept as "},
        {"a_bad_entry_in_memory", R"({"settings": {"gpu": 1}})", true, true, true,
         "couldn't be read and are at their defaults: settings.gpu (invalid type: integer `1`, expected a boolean). "
         "Nothing is saved in this session."},
    };
    for (const auto& c : cases) {
        zorva_test::TempDir dir;
        const auto path = dir / "ui.json";
        if (c.text) zorva_test::write_text(path, *c.text);
        const auto loaded = load_ui_state(path, c.memory, 1'700'000'000);
        EXPECT_EQ(loaded.state.has_value(), c.loaded) << c.name;
        EXPECT_EQ(loaded.no_save, c.no_save) << c.name;
        if (c.notice_has) {
            ASSERT_TRUE(loaded.notice) << c.name;
            EXPECT_THAT(*loaded.notice, HasSubstr(*c.notice_has)) << c.name;
            // The name of a set-aside copy starts with this same path, so a notice giving either
            // name passes here.
            EXPECT_THAT(*loaded.notice, HasSubstr(path.string())) << c.name;
        } else {
            EXPECT_EQ(loaded.notice, std::nullopt) << c.name;
        }
    }
}

// Damaged saved layouts: each is dropped whole with one notice, every other setting loads and
// the file stays as it was.
TEST(UiStateFile, ADamagedPanelLayoutIsDroppedAndTheRestLoads) {
    // The document view alone in a tab group. It is a valid layout by itself, so a row built on it
    // is refused for what the row adds.
    const std::string canvas = R"({"Tabs": {"panels": ["canvas"], "active": 0}})";
    // Wraps a root node in an otherwise complete docking value. The second argument replaces the
    // empty hidden list, for rows whose damage lies there.
    const auto with_root = [](const std::string& root, const std::string& rest = R"("hidden": [])") {
        return R"({"layout": {"root": )" + root + R"(, "floating": []}, )" + rest + "}";
    };
    // Puts the document view beside a tools panel and leaves just the split's size open, so the
    // size is the one thing wrong: 1.5 as a ratio, or 1e39 as a fixed width. The latter fits a
    // double but exceeds the largest float, about 3.4e38, so it gets through JSON parsing and must
    // be caught when the layout is read.
    const auto beside = [&](const std::string& size) {
        return with_root(R"({"Split": {"axis": "Horizontal", "size": )" + size + R"(, "first": )" + canvas +
                         R"(, "second": {"Tabs": {"panels": ["tools"], "active": 0}}}})");
    };
    // One hidden panel with the place it returns to. The "five_hidden" row joins five copies of
    // it, so the same panel name also repeats there.
    const std::string pair = R"(["library", {"anchor": "tools", "placement": {"Split": "Left"}}])";
    struct Case {
        const char* name;
        std::string docking;
    };
    // Each text is well-formed JSON, so the refusal comes from reading the layout, not from the
    // parser. "member_twice" shows that a repeated key inside the layout is damage, whereas a
    // repeated key at the top level of the file just takes its last value.
    const Case cases[] = {
        {"panel_id_case", with_root(R"({"Tabs": {"panels": ["Canvas"], "active": 0}})")},
        {"ratio_above_one", beside(R"({"Ratio": 1.5})")},
        {"fixed_beyond_f32", beside(R"({"FixedFirst": 1e39})")},
        {"active_negative", with_root(R"({"Tabs": {"panels": ["canvas"], "active": -1}})")},
        {"active_fraction", with_root(R"({"Tabs": {"panels": ["canvas"], "active": 1.5}})")},
        {"document_view_floats",
         R"({"layout": {"root": null, "floating": [{"panels": ["canvas"], "active": 0, "rect": [0, 0, 800, 600]}]}})"},
        {"document_view_shares", with_root(R"({"Tabs": {"panels": ["canvas", "tools"], "active": 0}})")},
        {"five_hidden", with_root(canvas, R"("hidden": [)" + pair + "," + pair + "," + pair + "," + pair + "," + pair + "]")},
        {"member_twice", R"({"layout": {"root": )" + canvas + R"(, "root": )" + canvas + R"(, "floating": []}})"},
        {"hidden_and_shown",
         with_root(canvas, R"("hidden": [["canvas", {"anchor": "tools", "placement": {"Split": "Left"}}]])")},
    };
    for (const auto& c : cases) {
        zorva_test::TempDir dir;
        const auto path = dir / "ui.json";
        // The size and the language come before the layout as witnesses: both differ from what an
        // empty state is expected to hold only if the rest of the file was really read.
        const std::string text = R"({"thumbSize": 300, "language": "de", "docking": )" + c.docking + "}";
        zorva_test::write_text(path, text);
        const auto loaded = load_ui_state(path, false, 1'700'000'000);
        ASSERT_TRUE(loaded.state) << c.name;
        EXPECT_EQ(loaded.state->thumb_size, 300) << c.name;
        EXPECT_EQ(loaded.state->language, ui::i18n::Locale::German) << c.name;
        EXPECT_FALSE(loaded.state->docking) << c.name;
        // Compared whole, not by substring, so a second complaint joined to this one would fail
        // the case.
        EXPECT_EQ(loaded.notice, "The saved panel layout in " + path.string() +
                                     " couldn't be restored. Other settings were loaded; the original file is "
                                     "preserved and settings won't be saved this session.")
            << c.name;
        // The file still holds the layout that was refused, so a save in this session would
        // destroy what the notice promises to preserve.
        EXPECT_TRUE(loaded.no_save) << c.name;
        // The same bytes, and below no sibling with a "corrupt" name: a refused layout neither
        // rewrites nor renames the file.
        EXPECT_EQ(zorva_test::read_text(path), text) << c.name;
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"ui.json"})) << c.name;
    }
}

// Follows one file through loading and writing back. It mixes good values, a refused one,
// out-of-range numbers and unknown keys, so that the treatment of one can be seen not to disturb
// the others.
TEST(UiStateFile, LoadedStateKeepsItsMembers) {
    zorva_test::TempDir dir;
    zorva_test::write_text(dir / "ui.json",
          R"({"theme": {"kind": 2}, "language": "de", "window": {"size": [1200, 300]},
              "settings": {"libraryPath": "/lib", "gpu": false, "cacheMb": 512,
                           "darkTheme": "midnight", "favoriteThemes": ["gold"], "previewLimit": 2000}, "docking": {"layout": {"root": {"Tabs": {"panels": ["canvas"], "active": 0}}, "floating": []}, "hidden": []}})");
    const auto loaded = load_ui_state(dir / "ui.json", false, 1'700'000'000);
    ASSERT_TRUE(loaded.state);
    // The refused setting is named, and the file set aside.
    ASSERT_TRUE(loaded.notice);
    // The text runs straight from the one refused setting to the kept file, so no other setting
    // may be listed. In particular the preview limit of 2000, which does not survive either, is
    // not reported.
    EXPECT_THAT(*loaded.notice, HasSubstr("couldn't be read and are at their defaults: settings.favoriteThemes "
                                          "(unknown or duplicate favorite theme); the file was kept as "));
    // The suffix is the time passed to the load, in plain digits.
    EXPECT_TRUE(fs::exists(dir / "ui.json.corrupt-1700000000"));
    // Saving stays on because the original now lives under the other name and a new ui.json cannot
    // overwrite it.
    EXPECT_FALSE(loaded.no_save);
    const auto& s = *loaded.state;
    EXPECT_EQ(s.language, ui::i18n::Locale::German);
    EXPECT_EQ(s.settings.library_path, "/lib");
    EXPECT_FALSE(s.settings.gpu);
    // Each setting is read on its own: a refused one keeps its default, the others load.
    EXPECT_EQ(s.settings.dark_theme, ui::state::DarkTheme::Midnight);
    // The list is refused as a whole because of "gold"; it falls back to empty.
    EXPECT_TRUE(s.settings.favorite_themes.empty());
    // The file says 2000, yet the loaded value is 0 and not the nearest allowed number.
    EXPECT_EQ(s.settings.preview_limit, 0u);
    ASSERT_TRUE(s.window);
    // The sides are treated separately: the width of 1200 is kept, while the height of 300 is
    // raised to 560.
    EXPECT_EQ(s.window->size, (ui::window_place::Size{1200, 560}));
    const auto written = zorva::json::parse_text(s.to_pretty_json());
    // Keys the program does not know are not kept.
    EXPECT_FALSE(written.contains("theme"));
    // Settings the program does not know are not kept; every known one is written.
    EXPECT_FALSE(written["settings"].contains("cacheMb"));
    // Counts every setting written, including those absent from the file above. Adding or removing
    // a setting changes this number.
    EXPECT_EQ(written["settings"].size(), 24u);
    EXPECT_EQ(written["settings"]["gpu"], false);
    // Compared as parsed values, so spacing in the written text does not matter.
    EXPECT_EQ(written["docking"],
              zorva::json::parse_text(R"({"layout": {"root": {"Tabs": {"panels": ["canvas"], "active": 0}}, "floating": []}, "hidden": []})"));
    EXPECT_EQ(written["language"], "de");
}

// The time is the same in all three rounds, so the suffix alone cannot keep the names apart and a
// counter has to.
TEST(UiStateFile, DamagedFilesSetAsideInOneSecondAreAllKept) {
    zorva_test::TempDir dir;
    const auto path = dir / "ui.json";
    // Each round writes a fresh ui.json, since the load before it moved the previous one away.
    for (const char* text : {"[]", "[1]", "[2]"}) {
        zorva_test::write_text(path, text);
        const auto loaded = load_ui_state(path, false, 1'700'000'000);
        EXPECT_FALSE(loaded.no_save);
    }
    // The first copy has no counter, and the next ones count from 2. No ui.json remains, as
    // loading does not write a replacement.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"ui.json.corrupt-1700000000",
                                                               "ui.json.corrupt-1700000000-2",
                                                               "ui.json.corrupt-1700000000-3"}));
    // The first and last contents show that a later rename did not replace an earlier copy: "[]"
    // is still in the plain name and "[2]" in the third.
    EXPECT_EQ(zorva_test::read_text(dir / "ui.json.corrupt-1700000000"), "[]");
    EXPECT_EQ(zorva_test::read_text(dir / "ui.json.corrupt-1700000000-3"), "[2]");
}

TEST(UiStateFile, UnreadableFileIsNeverOverwritten) {
    zorva_test::TempDir dir;
    // Reading a folder as a file fails for every user, root included, which removing read
    // permission would not guarantee.
    fs::create_directories(dir / "ui.json");  // a folder where the file should be
    const auto loaded = load_ui_state(dir / "ui.json", false);
    // Nothing is known about the contents here, so unlike a file that was read and found damaged,
    // it is not followed by a session that saves.
    EXPECT_TRUE(loaded.no_save);
    ASSERT_TRUE(loaded.notice);
    EXPECT_THAT(*loaded.notice, HasSubstr("couldn't be read: "));
}

// Calling for the notice uses up the marker it reports, except in memory mode, so each row also
// states which files must remain.
TEST(GpuMarkers, NoticeFromTheEarlierRun) {
    struct Case {
        const char* name;
        // The texts of gpu-init.marker and gpu-lost.marker; none means the file is not created.
        std::optional<std::string> start, lost;
        bool memory;
        std::optional<std::string> notice_has;
        bool start_left, lost_left;
    };
    // One call reports one marker. With both present the start marker is told and removed, and the
    // lost one stays for a later call. The "lost_marker" row has blanks and a newline around its
    // text, and the notice must show it trimmed, as "(device lost)".
    const Case cases[] = {
        {"none", {}, {}, false, {}, false, false},
        {"start_marker", "vulkan init", {}, false, "while starting the GPU last time (vulkan init)", false, false},
        {"lost_marker", {}, "  device lost \n", false, "reset the GPU (device lost) while photos", false, false},
        {"both_start_wins", "vulkan init", "device lost\n", false, "while starting the GPU last time (vulkan init)",
         false, true},
        {"memory_reads_only", "vulkan init", {}, true, "(vulkan init)", true, false},
        {"memory_lost_kept", {}, "device lost", true, "(device lost)", false, true},
    };
    for (const auto& c : cases) {
        zorva_test::TempDir dir;
        const auto marker = dir / "gpu-init.marker";
        if (c.start) zorva_test::write_text(marker, *c.start);
        if (c.lost) zorva_test::write_text(dir / "gpu-lost.marker", *c.lost);
        // Only the start marker's path is passed, so the lost marker has to be looked for in the
        // same folder under its fixed name.
        const auto notice = gpu_notice(marker, c.memory);
        if (c.notice_has) {
            ASSERT_TRUE(notice) << c.name;
            EXPECT_THAT(*notice, HasSubstr(*c.notice_has)) << c.name;
            // Only what this build has: no documents it lacks, no backends of other systems.
            for (const char* absent : {"docs/", "dx12", "metal", "Metal", "DirectX"})
                EXPECT_THAT(*notice, Not(HasSubstr(absent))) << c.name;
        } else {
            EXPECT_EQ(notice, std::nullopt) << c.name;
        }
        EXPECT_EQ(fs::exists(marker), c.start_left) << c.name;
        EXPECT_EQ(fs::exists(dir / "gpu-lost.marker"), c.lost_left) << c.name;
    }
    // Leaves the GPU backend without a marker path, so that nothing later in this process points
    // into a temporary folder that is already gone.
    gpu::backend::set_init_marker(std::nullopt);
}

// The panic log never lands in a folder someone else made in the shared temporary folder.
TEST(PanicLog, PrivateFolderOrNone) {
    zorva_test::TempDir tmp;
    const char* saved_tmp = std::getenv("TMPDIR");
    // A copy, because the calls to setenv below may invalidate the pointer from getenv. Afterwards
    // the pointer itself serves only to tell whether the variable was set.
    const std::string old_tmp = saved_tmp ? saved_tmp : "";
    ::unsetenv("ZORVA_CONFIG_DIR");
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    // The user's number in the name keeps the folders of different users apart in a shared
    // temporary folder.
    const auto own = tmp / ("zorva-" + std::to_string(::getuid()));

    // The test has not made this folder, so the call itself must create it.
    const auto first = panic_log_path();
    EXPECT_EQ(first, own / "zorva-panics.log");
    // The mask takes in the set-id and sticky bits as well, so the mode must be exactly 0700.
    EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_all);

    // Turns 0700 into 0702: the owner is still right, and one extra write bit is enough for a
    // refusal.
    fs::permissions(own, fs::perms::others_write, fs::perm_options::add);
    EXPECT_EQ(panic_log_path(), std::nullopt);  // opened up by someone: not trusted
    // remove takes a folder only when it is empty, so this step also relies on the calls above
    // having returned a path without creating the log.
    fs::remove(own);
    // A symbolic link may be made before its target. The next line creates the target, so at the
    // time of the call the link leads to a real folder.
    fs::create_directory_symlink(tmp / "elsewhere", own);
    fs::create_directories(tmp / "elsewhere");
    EXPECT_EQ(panic_log_path(), std::nullopt);  // a link planted in its place

    ::setenv("XDG_RUNTIME_DIR", (tmp / "run").c_str(), 1);
    // The link is still in place under TMPDIR, so this answer shows that the runtime folder is
    // taken first. It is used directly, without a subfolder carrying the user's number.
    EXPECT_EQ(panic_log_path(), tmp / "run" / "zorva-panics.log");
    ::setenv("ZORVA_CONFIG_DIR", (tmp / "cfg").c_str(), 1);
    // Both variables are set now, and the configuration folder wins.
    EXPECT_EQ(panic_log_path(), tmp / "cfg" / "zorva-panics.log");
    ::setenv("ZORVA_CONFIG_DIR", "", 1);
    // An empty value counts as unset, and the choice falls through to the runtime folder.
    EXPECT_EQ(panic_log_path(), tmp / "run" / "zorva-panics.log");

    ::unsetenv("ZORVA_CONFIG_DIR");
    ::unsetenv("XDG_RUNTIME_DIR");
    // Setting an empty string would not be the same as restoring an unset variable, hence the two
    // branches.
    if (saved_tmp)
        ::setenv("TMPDIR", old_tmp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

// Step 17: how the end of the window loop becomes the exit status.
TEST(LoopOutcome, RelaunchMessageOrExit) {
    struct Case {
        const char* name;
        // Decides between the two families of messages: "could not open its window" before the
        // start, "stopped" after it. Relaunching is expected only before it.
        bool started;
        std::optional<std::string> error;  // none: success
        // A panic carries no error text, so its rows expect a fixed sentence in the place where an
        // error would be quoted.
        bool panicked;
        bool marker;  // the window marker is still there
        // Matters for its wording: only a reason starting with "stopped after a GPU failure: "
        // counts as a GPU loss. The rest, such as "device lost (code 7)", goes into the message
        // and, with a newline, into gpu-lost.marker. "no adapter" lacks that start and changes
        // nothing.
        std::optional<std::string> gpu_reason;
        int status;
        std::optional<std::string> logged;  // an error record holding this
        std::optional<std::string> box;     // the message box's text holds this
        std::optional<std::string> lost;    // gpu-lost.marker's text afterwards
    };
    // The two "no GLX" rows differ only in the window marker. With it the next renderer is tried,
    // the status is 0 and no box appears; without it the same error gives status 1 and a box.
    // After a start the marker no longer helps: "started_error" has it and still ends with 1.
    const Case cases[] = {
        {"not_started_success", false, {}, false, true, {}, 0, {}, {}, {}},
        {"not_started_error_relaunched", false, "no GLX", false, true, {}, 0,
         "could not open its window with glow: no GLX; trying the next renderer", {}, {}},
        {"not_started_error_no_marker", false, "no GLX", false, false, {}, 1,
         "Kelvara Zorva could not open its window: no GLX", "Kelvara Zorva could not open its window: no GLX", {}},
        {"not_started_panic", false, {}, true, false, {}, 1,
         "could not open its window: the window's renderer panicked while starting",
         "could not open its window: the window's renderer panicked while starting", {}},
        {"started_success", true, {}, false, true, {}, 0, {}, {}, {}},
        {"started_error", true, "surface lost", false, true, {}, 1, "Kelvara Zorva stopped: surface lost",
         "Kelvara Zorva stopped unexpectedly: surface lost", {}},
        {"started_panic", true, {}, true, false, {}, 1,
         "Kelvara Zorva stopped: its window stopped drawing (the renderer panicked)",
         "stopped unexpectedly: its window stopped drawing (the renderer panicked)", {}},
        {"started_error_after_gpu_loss", true, "surface lost", false, false,
         "stopped after a GPU failure: device lost (code 7)", 1,
         "surface lost. The graphics driver reset the GPU (device lost (code 7))", "reset the GPU (device lost (code 7))",
         "device lost (code 7)\n"},
        {"started_error_gpu_unavailable_otherwise", true, "surface lost", false, false, "no adapter", 1,
         "Kelvara Zorva stopped: surface lost", "Kelvara Zorva stopped unexpectedly: surface lost", {}},
    };
    for (const auto& c : cases) {
        zorva_test::TempDir dir;
        window_gpu::Files files{dir.path()};
        if (c.marker) zorva_test::write_text(dir / "window-init.marker", "glow\n");
        std::vector<std::string> boxes;
        // /bin/true stands for the program to relaunch: it starts, opens nothing and ends at once.
        // Boxes are collected in a list instead of shown, title and text joined by a bar.
        OutcomeContext context{files,
                               window_gpu::Program{"/bin/true", {}},
                               "glow",
                               c.gpu_reason,
                               dir / "gpu-init.marker",
                               dir / "logs" / "zorva.log",
                               [&](const std::string& title, const std::string& text) { boxes.push_back(title + "|" + text); }};
        // The empty braces give a result that holds success; the next line replaces it for rows
        // with an error.
        LoopOutcome end{c.started, {}, c.panicked};
        if (c.error) end.result = std::unexpected(*c.error);
        // Created right before the call, so the records checked below come from finish_loop and
        // not from the preparation.
        base::log::Capture capture;
        EXPECT_EQ(finish_loop(end, context), c.status) << c.name;
        const auto lines = capture.lines();
        if (c.logged) {
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [&](const std::string& l) { return l.find(*c.logged) != std::string::npos; }))
                << c.name << ": " << testing::PrintToString(lines);
        } else {
            // A quiet end must log nothing at all, not just lack a certain message.
            EXPECT_TRUE(lines.empty()) << c.name << ": " << testing::PrintToString(lines);
        }
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1u) << c.name;
            EXPECT_THAT(boxes[0], HasSubstr(*c.box)) << c.name;
            EXPECT_THAT(boxes[0], HasSubstr("\n\nThe log file has the details: " + (dir / "logs" / "zorva.log").string()))
                << c.name;
        } else {
            EXPECT_TRUE(boxes.empty()) << c.name;
        }
        if (c.lost) {
            EXPECT_EQ(zorva_test::read_text(dir / "gpu-lost.marker"), *c.lost) << c.name;
        } else {
            EXPECT_FALSE(fs::exists(dir / "gpu-lost.marker")) << c.name;
        }
    }
    // In memory mode (no marker path) a GPU loss writes nothing.
    zorva_test::TempDir dir;
    // There is no relaunch program, no log path and an empty box function here. Calling an empty
    // std::function throws, so finish_loop has to check it before reporting the error.
    OutcomeContext memory{window_gpu::Files{}, std::nullopt, "glow", "stopped after a GPU failure: lost", std::nullopt,
                          std::nullopt, {}};
    EXPECT_EQ(finish_loop({true, std::unexpected(std::string("x")), false}, memory), 1);
}

// A dock layout of `nodes` nodes, each an object holding an array: two JSON levels a node.
// A valid dock layout `nodes` nodes deep: splits down to the document view, each with an empty
// tab group beside it.
std::string dock_layout(int nodes) {
    // The innermost node counts as the first, which is why the loop starts at 1: dock_layout(3) is
    // two splits around the document view, and dock_layout(64) has 63 splits.
    std::string text = R"({"Tabs": {"panels": ["canvas"], "active": 0}})";
    for (int i = 1; i < nodes; ++i)
        text = R"({"Split": {"axis": "Horizontal", "size": {"Ratio": 0.5}, "first": {"Tabs": {"panels": [], "active": 0}}, "second": )" +
               text + "}}";
    return R"({"root": )" + text + R"(, "floating": []})";
}

// Every split adds two JSON levels. Inside the file, 64 nodes reach 3 + 63 * 2 + 3 = 132 levels
// and must load, while 100 nodes reach 204 and must be refused by the parser.
TEST(UiStateFile, TheDeepestDockLayoutLoadsAndADeeperFileIsDamaged) {
    {
        zorva_test::TempDir dir;
        zorva_test::write_text(dir / "ui.json", R"({"language": "de", "docking": {"layout": )" + dock_layout(64) +
                                                    R"(, "hidden": []}})");
        const auto loaded = load_ui_state(dir / "ui.json", false, 1'700'000'000);
        ASSERT_TRUE(loaded.state);
        EXPECT_EQ(loaded.notice, std::nullopt);
        EXPECT_FALSE(loaded.no_save);
        // Written back and compared in full, so no inner split may be lost or altered on the way.
        EXPECT_EQ(loaded.state->to_value()["docking"]["layout"], zorva::json::parse_text(dock_layout(64)));
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"ui.json"}));
    }
    zorva_test::TempDir dir;
    zorva_test::write_text(dir / "ui.json", R"({"docking": {"layout": )" + dock_layout(100) + R"(, "hidden": []}})");
    const auto loaded = load_ui_state(dir / "ui.json", false, 1'700'000'000);
    // Parsing itself fails here, so there are no other settings to keep. That is why the whole
    // file is set aside, unlike a layout that parses but is not valid.
    EXPECT_FALSE(loaded.state);
    ASSERT_TRUE(loaded.notice);
    EXPECT_THAT(*loaded.notice, HasSubstr("are damaged (recursion limit exceeded"));
    EXPECT_TRUE(fs::exists(dir / "ui.json.corrupt-1700000000"));
}

// The last of the two values wins without a notice being required: "fr" is read over by "de".
TEST(UiStateFile, ARepeatedKeyKeepsItsLastValue) {
    zorva_test::TempDir dir;
    zorva_test::write_text(dir / "ui.json", R"({"language": "fr", "language": "de"})");
    const auto loaded = load_ui_state(dir / "ui.json", false, 1'700'000'000);
    ASSERT_TRUE(loaded.state);
    EXPECT_EQ(loaded.state->language, ui::i18n::Locale::German);
}

}  // namespace
}  // namespace zorva::app
