/*
 * Checks how an editor's name is turned into a program to start, how paths are handed to that
 * program, and how a failed start is reported. Most tests use stub programs found through PATH
 * that record their arguments; since these run apart from the test, it waits for the records
 * before comparing. To make a program missing, a test points PATH at an empty folder and puts it
 * back before any assertion that could leave the test early.
 */
#include "zorva/app/editors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "stub_programs.h"

namespace zorva::app::editors {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

using Args = std::vector<std::string>;

// Paths a shell would take apart; they must reach the editor as they are.
const Args ODD_PATHS{
    "/photos/two words.jpg", "/photos/it's \"quoted\".jpg", "/photos/a;rm -rf x.jpg", "/photos/$(touch pwned).jpg",
    "/photos/line\nbreak.jpg", "/photos/`id` *.jpg", "-starts-with-a-dash.jpg",
};

TEST(Editors, TheLauncherFollowsTheName) {
    zorva_test::StubPrograms stubs({"ostrel"});
    const std::string ostrel = (stubs.bin() / "ostrel").string();
    struct Case {
        const char* name;
        std::string editor;
        Launcher launcher;
    };
    // Blanks at both ends go, including the non-ASCII U+00A0 and U+3000, and a name with nothing
    // left means the default application. One known name is matched in any letter case and
    // resolved to its full path. Other names keep their case and inner blanks, so ` Photo Tool `
    // becomes `Photo Tool`.
    const Case cases[] = {
        {"empty", "", DefaultApplication{}},
        {"only_blanks", " \t\u00a0\u3000 ", DefaultApplication{}},
        {"ostrel_lower_case", "ostrel", NamedApplication{ostrel}},
        {"ostrel_capitals", "OSTREL", NamedApplication{ostrel}},
        {"ostrel_with_blanks", "  Ostrel\n", NamedApplication{ostrel}},
        {"two_words_kept", " Photo Tool ", NamedApplication{"Photo Tool"}},
        {"case_kept", "GIMP", NamedApplication{"GIMP"}},
        {"a_path", "/opt/editor/bin/edit", NamedApplication{"/opt/editor/bin/edit"}},
    };
    for (const auto& c : cases) EXPECT_EQ(launcher(c.editor), c.launcher) << c.name;
}

TEST(Editors, OstrelOffThePathIsItsBareName) {
    zorva_test::TempDir empty;
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string old = std::getenv("PATH");
    ::setenv("PATH", empty.path().c_str(), 1);
    // Not finding the program is no error at this point. The name is passed on, and the failure
    // shows when it is started.
    EXPECT_EQ(launcher("Ostrel"), (Launcher{NamedApplication{"Ostrel"}}));
    ::setenv("PATH", old.c_str(), 1);
}

TEST(Editors, PathsArriveUnchangedOneArgumentEach) {
    zorva_test::StubPrograms stubs({"photo-editor", "xdg-open"});
    for (const auto& path : ODD_PATHS) {
        ASSERT_TRUE(open_with(path, "photo-editor"));
        // One call with one argument: a path split at its blank or newline would show up as a
        // longer list.
        EXPECT_EQ(stubs.wait_calls(1, "photo-editor"), std::vector<Args>{{path}});
        ASSERT_TRUE(open_with(path, ""));
        EXPECT_EQ(stubs.wait_calls(1, "xdg-open"), std::vector<Args>{{path}});
    }
    // If a shell had read the path with `$(touch pwned)` in it, this file would now exist.
    EXPECT_FALSE(fs::exists("pwned"));
    // A named editor by its path.
    ASSERT_TRUE(open_all_with(ODD_PATHS, (stubs.bin() / "photo-editor").string()));
    EXPECT_EQ(stubs.wait_calls(1, "photo-editor"), std::vector<Args>{ODD_PATHS});
}

TEST(Editors, ANamedEditorStartsOnceTheDefaultOncePerFile) {
    zorva_test::StubPrograms stubs({"photo-editor", "xdg-open"});
    const Args three{"/p/a.jpg", "/p/b c.tif", "/p/d.dng"};
    ASSERT_TRUE(open_all_with(three, "photo-editor"));
    EXPECT_EQ(stubs.wait_calls(1, "photo-editor"), std::vector<Args>{three});
    ASSERT_TRUE(open_all_with(three, "  "));
    // Three separate programs were started and may record their calls in any order.
    EXPECT_THAT(stubs.wait_calls(3, "xdg-open"), UnorderedElementsAre(Args{three[0]}, Args{three[1]}, Args{three[2]}));
    // With no file the editor only starts; the default application has nothing to do.
    ASSERT_TRUE(open_all_with({}, "photo-editor"));
    EXPECT_EQ(stubs.wait_calls(1, "photo-editor"), std::vector<Args>{Args{}});
    ASSERT_TRUE(open_all_with({}, ""));
    // There is no record to wait for when nothing should start, so a stray program gets 200 ms to
    // show itself.
    std::this_thread::sleep_for(200ms);
    EXPECT_THAT(stubs.take_calls(), IsEmpty());
}

TEST(Editors, AProgramThatCannotStartGivesItsError) {
    zorva_test::StubPrograms stubs({"photo-editor"});
    struct Case {
        const char* name;
        std::function<std::expected<void, std::string>()> open;
    };
    const Case cases[] = {
        {"missing_editor", [] { return open_with("/p/a.jpg", "no-such-editor"); }},
        {"missing_editor_many", [] { return open_all_with({"/p/a.jpg", "/p/b.jpg"}, "no-such-editor"); }},
        {"missing_path", [] { return open_with("/p/a.jpg", "/nowhere/editor"); }},
        {"missing_ostrel", [] { return open_with("/p/a.jpg", "Ostrel"); }},
    };
    for (const auto& c : cases) {
        const auto opened = c.open();
        ASSERT_FALSE(opened) << c.name;
        // The system's own text for ENOENT, whether the editor was given by name or by path.
        EXPECT_EQ(opened.error(), "No such file or directory") << c.name;
    }
    // Without xdg-open on PATH, the default application stops at the first file.
    zorva_test::TempDir empty;
    const std::string old = std::getenv("PATH");
    ::setenv("PATH", empty.path().c_str(), 1);
    // Two files but one error: the first failure ends the call.
    const auto opened = open_all_with({"/p/a.jpg", "/p/b.jpg"}, "");
    ::setenv("PATH", old.c_str(), 1);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "No such file or directory");
}

// Refused here, the edit makes no copy for an editor that could never open it.
TEST(Editors, CheckRefusesAnEditorThatCannotStart) {
    zorva_test::StubPrograms stubs({"photo-editor", "xdg-open"});
    const std::string by_path = (stubs.bin() / "photo-editor").string();
    for (const std::string& name : std::vector<std::string>{"", " ", "photo-editor", by_path}) EXPECT_TRUE(check(name)) << name;
    struct Case {
        std::string name, refusal;
    };
    // The third name is a folder. It exists and normally has execute permission, so testing for
    // either alone would let it through.
    const Case refused[] = {
        {"no-such-editor", "the editor \"no-such-editor\" wasn't found"},
        {"/nowhere/editor", "the editor \"/nowhere/editor\" wasn't found"},
        {stubs.bin().string(), "the editor \"" + stubs.bin().string() + "\" wasn't found"},
        {" ostrel ", "Ostrel isn't installed"},
    };
    for (const auto& c : refused) {
        const auto checked = check(c.name);
        ASSERT_FALSE(checked) << c.name;
        EXPECT_EQ(checked.error(), c.refusal);
    }
    // Puts the program that was just refused within reach, so the same name now passes.
    zorva_test::StubPrograms ostrel({"ostrel"});
    EXPECT_TRUE(check("Ostrel"));
    zorva_test::TempDir empty;
    const std::string old = std::getenv("PATH");
    ::setenv("PATH", empty.path().c_str(), 1);
    const auto no_opener = check("");
    ::setenv("PATH", old.c_str(), 1);
    ASSERT_FALSE(no_opener);
    EXPECT_EQ(no_opener.error(), "xdg-open isn't installed, so files can't open in their default application");
}

TEST(Editors, NoZombieAfterAHundredOpens) {
    zorva_test::StubPrograms stubs({"photo-editor", "xdg-open"});
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(open_with("/p/a.jpg", "photo-editor"));
        ASSERT_TRUE(open_all_with({"/p/b.jpg"}, ""));
    }
    // Waiting for all hundred records first makes sure the programs really ran; otherwise zero
    // zombies could simply mean that none had started yet.
    EXPECT_EQ(stubs.wait_calls(50, "photo-editor").size(), 50u);
    EXPECT_EQ(stubs.wait_calls(50, "xdg-open").size(), 50u);
    int zombies = zorva_test::zombie_children();
    // A child stays a zombie from its exit until it is reaped, which may come a little after its
    // call was recorded. The count is polled for up to 500 × 10 ms = 5 s.
    for (int i = 0; i < 500 && zombies > 0; ++i) {
        std::this_thread::sleep_for(10ms);
        zombies = zorva_test::zombie_children();
    }
    EXPECT_EQ(zombies, 0);
}

}  // namespace
}  // namespace zorva::app::editors
