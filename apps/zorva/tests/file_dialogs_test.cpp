/*
 * Checks that each file dialog starts zenity with the right arguments and turns its output into
 * the right paths. The fixture fills the UI's services with entries that run a stub zenity; a test
 * sets the stub's output and exit status, calls an entry, and compares both the result and the
 * recorded arguments. There are three ways to ask: calls that return the paths themselves, kinds
 * that answer through a sender given by the caller, and pick requests that return a receiver and
 * ask for a repaint after the answer. Recorded calls have to be collected after each run, or they
 * would be counted with the next one.
 */
#include "zorva/app/file_dialogs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "stub_programs.h"
#include "zorva/app/spawn.h"

namespace zorva::app::file_dialogs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

// What zenity is asked for: the arguments that tell one dialog from another.
struct Expected {
    std::vector<std::string> panel;  // "--multiple", "--directory", "--save", ...
    // Empty means that the argument must not be passed at all, here and for the two below.
    std::optional<std::string> title;
    std::optional<std::string> filter;  // the whole "--file-filter=" argument's value
    std::optional<std::string> filename;
};

// The lists are compared whole, so this order is part of what is tested: panel, separator, title,
// filename, filter. The separator is a real newline, in place of zenity's default `|`, so that
// several answers come back one per line.
std::vector<std::string> args_of(const Expected& e) {
    std::vector<std::string> out{"--file-selection"};
    out.insert(out.end(), e.panel.begin(), e.panel.end());
    out.emplace_back("--separator=\n");
    if (e.title) out.push_back("--title=" + *e.title);
    if (e.filename) out.push_back("--filename=" + *e.filename);
    if (e.filter) out.push_back("--file-filter=" + *e.filter);
    return out;
}

// ONE is empty because choosing a single existing file is what zenity does without further flags.
const std::vector<std::string> MULTIPLE{"--multiple"}, ONE{}, FOLDER{"--directory"},
    FOLDERS{"--directory", "--multiple"}, SAVE{"--save", "--confirm-overwrite"};

// Uses the same list of extensions as the program, so it checks how the filter is written and not
// which formats are in it.
std::string photo_filter() {
    std::string out = "Photos |";
    for (const auto extension : PHOTO_EXTENSIONS) out += " " + zenity_pattern(extension);
    return out;
}
std::string preset_filter() {
    // Written out in full, unlike the photo filter, so adding or dropping a preset extension means
    // changing this text too.
    return "Presets & Profiles | *.[bB][nN][pP][rR][eE][sS][eE][tT] *.[xX][mM][pP] "
           "*.[lL][rR][tT][eE][mM][pP][lL][aA][tT][eE] *.[zZ][iI][pP] *.[dD][nN][gG] *.[lL][mM][pP] "
           "*.[mM][pP][lL][uU][mM][pP][aA][cC][kK] *.[cC][uU][bB][eE]";
}

class Dialogs : public testing::Test {
protected:
    Dialogs() : stub_({"zenity"}) {
        // The stub is a member and so already set up when this body runs; the lookup depends on
        // that to find it and not a real zenity.
        zenity_.program = *spawn::find_program("zenity");
        zenity_.repaint = [this] { ++repaints_; };
        // Comes last, once the program and the repaint function that the services need are set.
        fill(services_, zenity_);
    }
    // The one run of zenity since the last look.
    std::vector<std::string> only_call() {
        auto calls = stub_.wait_calls(1, "zenity");
        EXPECT_EQ(calls.size(), 1u);
        // With no call recorded, front() would be undefined. The empty list makes the caller's
        // comparison fail instead.
        return calls.empty() ? std::vector<std::string>{} : calls.front();
    }

    zorva_test::StubPrograms stub_;
    Zenity zenity_;
    ui::Services services_;
    // Atomic because the repaint function runs on a dialog's thread while the test reads the
    // count.
    std::atomic<int> repaints_ = 0;
};

TEST(DialogExtensions, AreStrippedLowerCasedAndOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> in, out;
    };
    // Dots and case are dealt with before duplicates are dropped, so `JPG` and `.jpg` become one
    // entry at the place of the first. An entry with nothing left after its dots, such as `...`,
    // disappears. Only leading dots go, and lower case reaches beyond ASCII.
    const Case cases[] = {
        {"case_and_dots_fold_together", {"JPG", ".jpg", "Jpeg", ""}, {"jpg", "jpeg"}},
        {"every_leading_dot_goes", {"..tif", "...", "."}, {"tif"}},
        {"full_unicode_lower_case", {"ÉXT", "éxt", "ΣΑ"}, {"éxt", "σα"}},
        {"order_of_first_appearance", {"png", "CR3", "png", "cr3", "Png"}, {"png", "cr3"}},
        {"inner_dots_stay", {".tar.GZ"}, {"tar.gz"}},
    };
    for (const auto& c : cases) EXPECT_EQ(dialog_filter::dialog_extensions(c.in), c.out) << c.name;
}

TEST(DialogExtensions, ZenityPatternsMatchEveryLetterCase) {
    // Each letter becomes a bracket with both its cases, while the 3 in `3FR` has no case and
    // stays bare. Characters with a meaning in patterns are put in brackets to stand for
    // themselves. A blank becomes `?`, because a blank in the filter argument would begin a new
    // pattern.
    EXPECT_EQ(zenity_pattern("jpg"), "*.[jJ][pP][gG]");
    EXPECT_EQ(zenity_pattern("3FR"), "*.3[fF][rR]");
    EXPECT_EQ(zenity_pattern("a*?[b"), "*.[aA][*][?][[][bB]");
    EXPECT_EQ(zenity_pattern("a b"), "*.[aA]?[bB]");
}

TEST(DialogExtensions, AFilterAddedWithoutRegardToCaseIsNormalised) {
    DialogSettings dialog;
    add_filter_nocase(dialog, "Pictures", {"JPG", ".jpg", "Jpeg", ""});
    EXPECT_EQ(dialog.filters, (std::vector<Filter>{{"Pictures", {"jpg", "jpeg"}}}));
}

TEST_F(Dialogs, EverySynchronousEntryShowsItsDialog) {
    using Paths = ui::PathList;
    const Paths two{"/p/a.x", "/p/b y.z"};
    struct Case {
        const char* name;
        std::function<Paths()> call;
        Expected expected;
        // Whether the entry returns all the paths answered or only the first.
        bool several;
    };
    // Save entries take a suggested name and return at most one path. This wrapper and the next
    // turn that into a list of none or one, so one loop can check every entry. They hold
    // references into `services_`, which outlives the table of cases.
    const auto save = [](const ui::ChooseSavePath& entry) {
        return [&entry] {
            auto path = entry("My name.ext");
            return path ? Paths{*path} : Paths{};
        };
    };
    const auto one = [](const ui::ChoosePath& entry) {
        return [&entry] {
            auto path = entry();
            return path ? Paths{*path} : Paths{};
        };
    };
    auto& s = services_;
    const Case cases[] = {
        {"photos", s.pick_photos, {MULTIPLE, {}, photo_filter()}, true},
        {"onnx_model", s.pick_onnx_model, {ONE, {}, "ONNX model | *.[oO][nN][nN][xX]"}, false},
        {"face_model", s.pick_face_model,
         {ONE, "Add a Face Recognition Model", "Face models (ONNX) | *.[oO][nN][nN][xX]"}, false},
        {"preset_files", s.pick_preset_files, {MULTIPLE, "Import Presets", preset_filter()}, true},
        {"tracklog", s.pick_tracklog, {ONE, "Auto-Tag from Tracklog", "GPS Track Log | *.[gG][pP][xX]"}, false},
        {"preset_save", save(s.save_preset_file),
         {SAVE, "Export Presets", "Kelvara Zorva Preset | *.[bB][nN][pP][rR][eE][sS][eE][tT]", "My name.ext"}, false},
        {"keyword_list", s.pick_keyword_list,
         {ONE, "Import Keywords", "Keyword Lists | *.[tT][xX][tT] *.[uU][tT][fF]8"}, false},
        {"keyword_save", save(s.save_keyword_list),
         {SAVE, "Export Keywords", "Keyword Lists | *.[tT][xX][tT]", "My name.ext"}, false},
        {"curve_presets", s.pick_curve_presets,
         {MULTIPLE, "Import Point Curve Presets", "Point Curve Presets | *.[bB][nN][cC][uU][rR][vV][eE] *.[jJ][sS][oO][nN]"},
         true},
        {"curve_save", save(s.save_curve_presets),
         {SAVE, "Export Point Curve Presets", "Point Curve Presets | *.[bB][nN][cC][uU][rR][vV][eE]", "My name.ext"},
         false},
        {"slideshow_templates", s.pick_slideshow_templates,
         {MULTIPLE, "Import Slideshow Templates", "Slideshow Templates | *.[jJ][sS][oO][nN]"}, true},
        {"slideshow_save", save(s.save_slideshow_template),
         {SAVE, "Export Slideshow Template", "Slideshow Templates | *.[jJ][sS][oO][nN]", "My name.ext"}, false},
        {"library_folder", one(s.pick_library_folder), {FOLDER, "Open Library"}, false},
        {"lightroom_catalog", one(s.pick_lightroom_catalog),
         {ONE, "Import Lightroom Catalog", "Lightroom Classic Catalog | *.[lL][rR][cC][aA][tT]"}, false},
    };
    for (const auto& c : cases) {
        // Two paths are answered even to dialogs for a single file, which shows that those keep
        // just the first line.
        stub_.answer("/p/a.x\n/p/b y.z\n");
        EXPECT_EQ(c.call(), c.several ? two : Paths{"/p/a.x"}) << c.name;
        EXPECT_EQ(only_call(), args_of(c.expected)) << c.name;
        // zenity's status 1 is a cancel: nothing, not an error.
        stub_.answer("", 1);
        EXPECT_THAT(c.call(), IsEmpty()) << c.name;
        // Clears the cancelled run's record, so that only_call() in the next round finds a single
        // call.
        stub_.take_calls();
        // So is a dialog that ended any other way.
        stub_.answer("/p/a.x\n", 5);
        // A path was printed this time, yet the status of 5 outweighs it.
        EXPECT_THAT(c.call(), IsEmpty()) << c.name;
        stub_.take_calls();
    }
}

TEST_F(Dialogs, TheProfileDialogsStartInTheUsersProfiles) {
    // The monitor profile and the ICC profile for proofing and printing start in one place.
    const struct {
        const char* title;
        // A pointer to the member lets both entries go through the same steps.
        ui::ChoosePaths ui::Services::*entry;
    } dialogs[] = {{"Choose Monitor Profile", &ui::Services::pick_monitor_profile},
                   {"Choose ICC Profile", &ui::Services::pick_icc_profile}};
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.title);
        zorva_test::TempDir home;
        const char* old = std::getenv("HOME");
        const std::string kept = old ? old : "";
        const auto shown = [&] {
            stub_.answer("/p/a.icc\n/p/b.icc\n");
            // The entry's type allows several paths, but the dialog is for one file, so the second
            // line is dropped.
            EXPECT_EQ((services_.*d.entry)(), (ui::PathList{"/p/a.icc"}));
            return only_call();
        };
        // Only the start folder differs between the runs below; nullopt means that no
        // `--filename=` is passed.
        const auto expected = [&](std::optional<std::string> start) {
            return args_of({ONE, d.title, "ICC Profiles | *.[iI][cC][cC] *.[iI][cC][mM]", start});
        };
        fs::create_directories(home / ".local/share/icc");
        ::setenv("HOME", home.path().c_str(), 1);
        // The final slash makes zenity open inside the folder; without it the folder would be an
        // entry selected in its parent.
        EXPECT_EQ(shown(), expected((home / ".local/share/icc/").string()));
        // Without the user's folder (or without a home), the system's folder when there is one,
        // else the dialog's own start.
        const std::optional<std::string> system = fs::is_directory("/usr/share/color/icc")
                                                      ? std::optional<std::string>("/usr/share/color/icc/")
                                                      : std::nullopt;
        // `system` follows what this machine really has, so the test holds with or without that
        // folder. Three ways of lacking a user folder come next: the folder is gone, HOME is
        // unset, HOME is empty.
        fs::remove_all(home / ".local");
        EXPECT_EQ(shown(), expected(system));
        ::unsetenv("HOME");
        EXPECT_EQ(shown(), expected(system));
        ::setenv("HOME", "", 1);
        // An empty HOME has to count as none. Joined as it is, it would no longer lead to a folder
        // of the user's.
        EXPECT_EQ(shown(), expected(system));
        if (old) ::setenv("HOME", kept.c_str(), 1);
        // A cancelled dialog answers nothing.
        stub_.answer("", 1);
        EXPECT_TRUE((services_.*d.entry)().empty());
        stub_.take_calls();
    }
}

TEST_F(Dialogs, AnswersThatAreNotUtf8ComeBackWithReplacementCharacters) {
    // The byte e9 begins a longer sequence that the dot breaks off, which gives one replacement
    // character. ff and fe can't occur in UTF-8 at all and are replaced one by one, which gives
    // two. The rest of each name stays readable.
    stub_.answer("/p/caf\xe9.jpg\n/p/\xff\xfe.jpg\n/p/ok.jpg\n");
    EXPECT_EQ(services_.pick_photos(), (ui::PathList{"/p/caf\uFFFD.jpg", "/p/\uFFFD\uFFFD.jpg", "/p/ok.jpg"}));
    // No final newline, and empty lines, change nothing.
    stub_.answer("/p/a.jpg\n\n/p/b.jpg");
    EXPECT_EQ(services_.pick_photos(), (ui::PathList{"/p/a.jpg", "/p/b.jpg"}));
}

TEST_F(Dialogs, EveryKindShowsItsDialogOnItsOwnThread) {
    using K = ui::FileDialogKind::Kind;
    std::string photos_as_they_stand = "Photos |";
    for (const auto extension : PHOTO_EXTENSIONS) photos_as_they_stand += " " + zenity_pattern(extension);
    struct Case {
        const char* name;
        ui::FileDialogKind kind;
        Expected expected;
        bool several;
    };
    // The first export name holds quotes, a semicolon and `$(x)`. It has to arrive inside one
    // argument, unchanged, as no shell may read it.
    const Case cases[] = {
        {"photos", {K::photos, ""}, {MULTIPLE, {}, photos_as_they_stand}, true},
        {"photo", {K::photo, ""}, {ONE, {}, photos_as_they_stand}, false},
        {"folder", {K::folder, ""}, {FOLDER}, false},
        {"folders", {K::folders, ""}, {FOLDERS, "Choose Folders"}, true},
        {"import_presets", {K::import_presets, ""}, {MULTIPLE, "Import Presets", preset_filter()}, true},
        {"track_log", {K::track_log, ""}, {ONE, "Auto-Tag from Tracklog", "GPS Track Log | *.[gG][pP][xX]"}, false},
        {"import_curve_presets", {K::import_curve_presets, ""},
         {MULTIPLE, "Import Point Curve Presets", "Point Curve Presets | *.[bB][nN][cC][uU][rR][vV][eE] *.[jJ][sS][oO][nN]"},
         true},
        {"export_presets", {K::export_presets, "Look \"1\"; $(x).bnpreset"},
         {SAVE, "Export Presets", "Kelvara Zorva Preset | *.[bB][nN][pP][rR][eE][sS][eE][tT]",
          "Look \"1\"; $(x).bnpreset"},
         false},
        {"export_curve_presets", {K::export_curve_presets, "curves.bncurve"},
         {SAVE, "Export Point Curve Presets", "Point Curve Presets | *.[bB][nN][cC][uU][rR][vV][eE]", "curves.bncurve"},
         false},
    };
    for (const auto& c : cases) {
        for (const bool cancelled : {false, true}) {
            stub_.answer(cancelled ? "" : "/p/a.x\n/p/b y.z\n", cancelled ? 1 : 0);
            // The sender is moved into the dialog, so each run needs a new channel.
            auto [sender, receiver] = ui::path_channel();
            services_.show_file_dialog(c.kind, std::move(sender));
            const auto answer = receiver.wait_for(10s);
            // A cancelled dialog has to answer too, with an empty list; otherwise the UI would go
            // on polling for a dialog that is closed.
            ASSERT_TRUE(std::holds_alternative<ui::PathList>(answer)) << c.name;
            const ui::PathList expected = cancelled ? ui::PathList{}
                                          : c.several ? ui::PathList{"/p/a.x", "/p/b y.z"}
                                                      : ui::PathList{"/p/a.x"};
            EXPECT_EQ(std::get<ui::PathList>(answer), expected) << c.name;
            EXPECT_EQ(only_call(), args_of(c.expected)) << c.name;
        }
    }
    // The kinds wait for the UI's own polling: no repaint.
    EXPECT_EQ(repaints_, 0);
}

TEST_F(Dialogs, EveryPickModeAnswersOnItsChannelAndWakesTheUi) {
    struct Case {
        const char* name;
        ui::PickRequest request;
        Expected expected;
        ui::PathList answer;
    };
    // The first request gives `JPG`, `.jpeg` and `jpg` but expects two patterns, since the
    // extensions are normalised on this way in as well.
    const Case cases[] = {
        {"several_files", ui::PickRequest::files("Add", "Pictures", {"JPG", ".jpeg", "jpg"}),
         {MULTIPLE, "Add", "Pictures | *.[jJ][pP][gG] *.[jJ][pP][eE][gG]"}, {"/p/a.x", "/p/b y.z"}},
        {"one_file", ui::PickRequest::file("Logo", "Images", {"png"}), {ONE, "Logo", "Images | *.[pP][nN][gG]"},
         {"/p/a.x"}},
        {"one_folder", ui::PickRequest::folder("Where"), {FOLDER, "Where"}, {"/p/a.x"}},
        {"save", ui::PickRequest::save("Print", "Sheet 1.pdf", "PDF", {"pdf"}),
         {SAVE, "Print", "PDF | *.[pP][dD][fF]", "Sheet 1.pdf"}, {"/p/a.x"}},
        // Extensions without a filter name: every file shows.
        {"extensions_without_a_name", {std::nullopt, std::nullopt, {"jpg"}, std::nullopt, ui::PickRequest::Kind::file},
         {ONE}, {"/p/a.x"}},
    };
    for (const auto& c : cases) {
        stub_.answer("/p/a.x\n/p/b y.z\n");
        // Read before the request is made, as the repaint can come from another thread at any time
        // after it.
        const int before = repaints_;
        auto receiver = services_.pick(c.request);
        ASSERT_TRUE(receiver) << c.name;
        const auto answer = receiver->wait_for(10s);
        ASSERT_TRUE(std::holds_alternative<ui::PathList>(answer)) << c.name;
        EXPECT_EQ(std::get<ui::PathList>(answer), c.answer) << c.name;
        EXPECT_EQ(only_call(), args_of(c.expected)) << c.name;
        // The repaint follows the answer.
        for (int i = 0; i < 1000 && repaints_ == before; ++i) std::this_thread::sleep_for(5ms);
        // The answer can be received before the other thread has asked for its repaint, hence the
        // wait of up to 1000 × 5 ms = 5 s. The count must then have gone up by exactly one.
        EXPECT_EQ(repaints_, before + 1) << c.name;
    }
    stub_.answer("", 1);
    auto cancelled = services_.pick(ui::PickRequest::files({}, "Photos", {"jpg"}));
    ASSERT_TRUE(cancelled);
    const auto answer = cancelled->wait_for(10s);
    ASSERT_TRUE(std::holds_alternative<ui::PathList>(answer));
    EXPECT_THAT(std::get<ui::PathList>(answer), IsEmpty());
}

// The thread that shows a dialog, found by its name while the dialog is open. A kind's dialog
// starts zenity before its waiting thread, so the name may come a moment after the call.
bool thread_named_while_open(zorva_test::StubPrograms& stub, const std::function<void()>& open, const std::string& name) {
    // While the stub is held its dialog stays open, and with it the thread that waits for the
    // answer. The hold is released whether or not the name was found, so that thread can end.
    stub.hold(true);
    open();
    stub.wait_calls(1, "zenity");
    bool seen = false;
    for (int i = 0; i < 1000 && !seen; ++i) {
        seen = std::ranges::count(zorva_test::thread_names(), name) > 0;
        if (!seen) std::this_thread::sleep_for(10ms);
    }
    stub.hold(false);
    return seen;
}

TEST_F(Dialogs, TheBackgroundThreadsHaveTheirNames) {
    stub_.answer("/p/a.x\n");
    // Declared outside the callback because the receiver must outlive it: the answer comes only
    // after the stub is released.
    std::optional<ui::PathReceiver> picked;
    EXPECT_TRUE(thread_named_while_open(
        stub_, [&] { picked.emplace(std::move(*services_.pick(ui::PickRequest::folder("x")))); }, "file-dialog"));
    EXPECT_TRUE(std::holds_alternative<ui::PathList>(picked->wait_for(10s)));

    auto [sender, receiver] = ui::path_channel();
    // The system keeps 15 bytes of a thread's name.
    EXPECT_TRUE(thread_named_while_open(
        stub_, [&] { services_.show_file_dialog({ui::FileDialogKind::Kind::folder, ""}, std::move(sender)); },
        "zorva-file-dial"));
    EXPECT_TRUE(std::holds_alternative<ui::PathList>(receiver.wait_for(10s)));
}

TEST_F(Dialogs, AKindDialogWhoseReceiverWentEndsQuietly) {
    stub_.answer("/p/a.x\n");
    // Holding the dialog open makes sure the receiver goes first: it is destroyed at the end of
    // the block below, before any answer can be sent.
    stub_.hold(true);
    {
        auto [sender, receiver] = ui::path_channel();
        services_.show_file_dialog({ui::FileDialogKind::Kind::photo, ""}, std::move(sender));
        stub_.wait_calls(1, "zenity");
    }
    stub_.hold(false);
    // Its thread ends once the dialog does.
    const auto open = [] {
        return std::ranges::count(zorva_test::thread_names(), std::string("zorva-file-dial"));
    };
    for (int i = 0; i < 1000 && open() > 0; ++i) std::this_thread::sleep_for(10ms);
    // The count reaches zero only if the thread got past sending to a receiver that no longer
    // exists.
    EXPECT_EQ(open(), 0);
}

TEST(FileDialogsWithoutZenity, TheDialogsGiveNothing) {
    zorva_test::TempDir empty;
    // Names a program in an empty folder, so starting it must fail. The repaint function is empty,
    // and neither call below may need it.
    const Zenity missing{empty / "zenity", nullptr};
    EXPECT_THAT(show(missing, {}, Panel::files), IsEmpty());
    auto [sender, receiver] = ui::path_channel();
    // A dialog that can't start answers like a cancelled one, so the caller's wait ends with an
    // empty list and doesn't run out.
    show_kind(missing, {ui::FileDialogKind::Kind::photos, ""}, std::move(sender));
    const auto answer = receiver.wait_for(10s);
    ASSERT_TRUE(std::holds_alternative<ui::PathList>(answer));
    EXPECT_THAT(std::get<ui::PathList>(answer), IsEmpty());
}

}  // namespace
}  // namespace zorva::app::file_dialogs
