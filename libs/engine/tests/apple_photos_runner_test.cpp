/*
 * Runs the import of files into Apple Photos against shell scripts and an in-memory runner, so
 * Photos itself is never driven. The first half starts real child processes through the runner and
 * checks the argument vector, the captured output, the time limit and the text shown for each
 * failure. The second half swaps in a fake runner to see how execute splits files into runs,
 * shares one time budget and words partial failures. The last test covers the checks on paths and
 * album names, which need no runner. An index of 122 or 124 into the arguments counts the script
 * part first: 61 lines, each behind its own "-e".
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shared_tools.h"
#include "zorva/engine/apple_photos/runner.h"

namespace {

namespace fs = std::filesystem;
namespace ap = zorva::engine::apple_photos;
using namespace std::chrono_literals;
using nlohmann::json;

// A stand-in for the script tool: a shell script of the test's making.
struct Stub {
    // Must stay above photos_app, whose initializer uses it: members are initialized in the order
    // they are declared.
    zorva_test::TempDir tmp;
    fs::path photos_app = tmp / "Photos.app";
    Stub() { fs::create_directory(photos_app); }

    // Makes an executable script from the body and a runner that starts it. The script path is the
    // same on each call, so use a runner before asking for the next one.
    ap::PhotosRunner runner(const std::string& body) {
        const fs::path script = tmp / "osascript";
        zorva_test::write_text(script, "#!/bin/sh\n" + body + "\n");
        // The script is started as a program by its path, which fails without the execute
        // permission.
        fs::permissions(script, fs::perms::owner_all);
        return *ap::osascript(ap::ScriptPaths{script.string(), photos_app.string()});
    }
};

TEST(PhotosRunner, StoredScriptIsTheFixtureByteForByte) {
    const std::string fixture = zorva_test::read_text(std::string(zorva_test_dir) + "/data/photos_import.applescript");
    // Two empty strings would compare equal below, so an empty fixture has to stop the test here.
    ASSERT_FALSE(fixture.empty());
    EXPECT_EQ(ap::import_script(), fixture);
}

TEST(PhotosRunner, ArgumentVectorIsTheScriptLineByLineThenMarkerAlbumAndPaths) {
    const std::vector<std::string> paths{"/a/one.jpg", "/b/two words.jpg"};
    // An empty album still takes its slot at index 123. The paths therefore start at 124 with or
    // without an album.
    for (const std::string album : {"", "Trip"}) {
        const auto args = ap::osascript_args(album, paths);
        ASSERT_EQ(args.size(), 122u + 2 + paths.size());
        for (std::size_t i = 0; i < 122; i += 2) EXPECT_EQ(args[i], "-e");
        EXPECT_EQ(args[1], "on run argv");
        // The three arguments the script insists on are the marker, the album and at least one
        // path.
        EXPECT_EQ(args[3], "\tif (count of argv) < 3 then error \"Kelvara Zorva: no files to import\" number -50");
        EXPECT_EQ(args[121], "end run");
        EXPECT_EQ(args[122], "zorva-photos-import");
        EXPECT_EQ(args[123], album);
        EXPECT_EQ(args[124], paths[0]);
        EXPECT_EQ(args[125], paths[1]);
    }
}

TEST(PhotosRunner, StubScriptsEndEveryWay) {
    Stub stub;
    // The child receives exactly the argument vector.
    const fs::path seen = stub.tmp / "seen";
    // The stub ends each argument with a NUL, which no argument can contain, so spaces and line
    // breaks inside the script lines can't blur where one ends. Its standard output then mixes
    // blank lines, padding, a tab and a CRLF around two ids, all of which parse_ids has to strip.
    auto echo = stub.runner("for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + seen.string() +
                            "'; printf '\\n  id-1  \\n\\n\\tid-2\\r\\n'");
    const auto args = ap::osascript_args("Album", std::vector<std::string>{"/x.jpg"});
    const auto ok = echo(args, 10s);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->code, 0);
    EXPECT_EQ(ap::parse_ids(ok->out), (std::vector<std::string>{"id-1", "id-2"}));
    std::string expected;
    // Rebuilds what the stub wrote: the argument, then one NUL.
    for (const auto& a : args) expected += a + '\0';
    EXPECT_EQ(zorva_test::read_text(seen), expected);

    struct Row {
        const char* name;
        const char* body;
        std::string message;
    };
    // The first two rows are chosen by the number in the closing parentheses, the second with
    // blanks after it. The number -50 has no text of its own, so the first line that isn't blank
    // is shown, trimmed. With nothing on standard error the exit code is reported, and a child
    // ended by a signal has no exit code to report.
    const Row rows[] = {
        {"not_allowed", "echo 'execution error: Not authorized to send Apple events to Photos. (-1743)' >&2; exit 1",
         "Kelvara Zorva isn't allowed to control Photos. Allow it in System Settings › Privacy & Security › "
         "Automation (turn on Photos under Kelvara Zorva, or under your terminal app for zorva-cli), then try again."},
        {"two_albums",
         "echo 'execution error: Kelvara Zorva: several top-level albums have this name (23601)  ' >&2; exit 1",
         "More than one album at the top level of Photos is named “Trip”, so nothing was added. Rename one of them "
         "in Photos, or use another album name."},
        {"script_error", "printf '\\n  \\n execution error: Kelvara Zorva: no files to import (-50)\\n' >&2; exit 1",
         "Adding to Apple Photos failed: execution error: Kelvara Zorva: no files to import (-50)"},
        {"silent_exit", "exit 3", "Adding to Apple Photos failed (osascript exited with 3)."},
        {"killed", "kill -9 $$", "Adding to Apple Photos failed (osascript was stopped)."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto out = stub.runner(r.body)(args, 10s);
        ASSERT_TRUE(out);
        // The code is an optional. An empty one, as after the kill, also compares unequal to 0, so
        // this holds for each row.
        EXPECT_NE(out->code, 0);
        EXPECT_EQ(ap::explain(*out, "Trip"), r.message);
    }
}

// Checks that a child which outlasts its limit is ended and waited for, and that the caller gets
// TimedOut carrying the limit it passed.
TEST(PhotosRunner, TimeLimitKillsAndReapsTheChild) {
    Stub stub;
    const fs::path pid_file = stub.tmp / "pid";
    // With exec the sleep takes over the shell's process, so the pid in the file is that of the
    // runner's own child. Without it the sleep would be a grandchild that could outlive the killed
    // shell.
    auto slow = stub.runner("echo $$ > '" + pid_file.string() + "'; exec sleep 60");
    const auto start = std::chrono::steady_clock::now();
    const auto out = slow(ap::osascript_args("", std::vector<std::string>{"/x"}), 300ms);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(out);
    ASSERT_TRUE(std::holds_alternative<ap::TimedOut>(out.error()));
    EXPECT_EQ(std::get<ap::TimedOut>(out.error()).limit, 300ms);
    // Far above the 300 ms limit to allow for a slow machine, and far below the 60 s sleep.
    EXPECT_LT(took, 5s) << "the runner waited for the child instead of killing it";
    // The file holds the pid and a line break from echo; the break is cut off before the pid goes
    // into the /proc path.
    const std::string pid = zorva_test::read_text(pid_file);
    ASSERT_FALSE(pid.empty());
    // Reaped: not even a zombie is left.
    EXPECT_FALSE(fs::exists("/proc/" + pid.substr(0, pid.find('\n')))) << "pid " << pid;
}

// The two ways a run can fail before a script starts: the Photos folder is absent, or the tool is.
// Each has its own error type and text.
TEST(PhotosRunner, WithoutPhotosNothingIsStarted) {
    Stub stub;
    const fs::path started = stub.tmp / "started";
    const fs::path script = stub.tmp / "osascript";
    // Leaves a file behind if it is ever run, which is how the test can tell that it wasn't.
    zorva_test::write_text(script, "#!/bin/sh\ntouch '" + started.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    const auto runner = ap::osascript(ap::ScriptPaths{script.string(), (stub.tmp / "Missing.app").string()});
    const auto out = (*runner)({"-e", "x"}, 1s);
    ASSERT_FALSE(out);
    EXPECT_TRUE(std::holds_alternative<ap::PhotosMissing>(out.error()));
    EXPECT_FALSE(fs::exists(started));
    EXPECT_EQ(ap::explain_run_error(out.error()), "Apple Photos couldn't be found on this Mac.");
    // Here Photos.app exists and the tool doesn't, so the check for Photos passes and the start
    // itself fails. The message names the usual tool path, not the one passed in.
    const auto no_tool = (*ap::osascript(ap::ScriptPaths{(stub.tmp / "none").string(), stub.photos_app.string()}))(
        {"-e", "x"}, 1s);
    ASSERT_FALSE(no_tool);
    ASSERT_TRUE(std::holds_alternative<ap::CouldNotRun>(no_tool.error()));
    EXPECT_EQ(ap::explain_run_error(no_tool.error()),
              "Couldn't run /usr/bin/osascript to add the photos to Apple Photos: No such file or directory");
}

TEST(PhotosRunner, ExplainReadsTheErrorNumberAtTheEnd) {
    struct Row {
        const char* name;
        const char* err;
        std::optional<std::int32_t> code;
        const char* message;
    };
    // The number may have a sign, blanks inside the parentheses and line breaks after them. Where
    // the parentheses hold no number that fits, or one without a text of its own, the first line
    // is quoted instead: "first line\nsecond (-999)" gives "first line".
    const Row rows[] = {
        {"missing_file", "error (-43)", 1,
         "Photos couldn't find a file to add (it was moved or deleted after the export)."},
        {"cancelled", "x (-128)\n\n", 1, "The import was cancelled in Photos."},
        {"no_photos_app", "x ( -10810 )", 1, "Apple Photos couldn't be found or opened on this Mac."},
        {"plus_sign", "x (+23601)", 1,
         "More than one album at the top level of Photos is named “”, so nothing was added. Rename one of them in "
         "Photos, or use another album name."},
        {"slow", "x (-1712)", 1,
         "Photos didn't answer in time; it may still be importing. Check Photos before trying again."},
        {"unknown_number", "first line\nsecond (-999)", 1, "Adding to Apple Photos failed: first line"},
        {"not_a_number", "oops (12a)", 1, "Adding to Apple Photos failed: oops (12a)"},
        {"sign_alone", "oops (-)", 1, "Adding to Apple Photos failed: oops (-)"},
        {"too_large", "x (99999999999999999999)", 1, "Adding to Apple Photos failed: x (99999999999999999999)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The album is empty here, which is why the plus_sign row expects an empty pair of quotes.
        EXPECT_EQ(ap::explain(ap::ScriptOutput{"", r.err, r.code}, ""), r.message);
    }
}

// A runner that answers from a script of outcomes and records what it was given.
struct Fake {
    // Grows together with limits: entry i of both belongs to run i.
    std::vector<std::vector<std::string>> calls;
    std::vector<std::chrono::milliseconds> limits;
    // Must be set before the runner is called. It gets the run's index from 0 and the number of
    // files in that run.
    std::function<std::expected<ap::ScriptOutput, ap::RunError>(std::size_t call, std::size_t files)> answer;

    ap::PhotosRunner runner() {
        // Captures this, so the Fake has to outlive the runner and stay where it is.
        return [this](const std::vector<std::string>& args, std::chrono::milliseconds limit) {
            calls.push_back(args);
            limits.push_back(limit);
            // Everything after the first 124 arguments is a path: 174 arguments mean 50 files. The
            // call is already recorded at this point, hence the - 1 for its index.
            return answer(calls.size() - 1, args.size() - 124);
        };
    }
};

std::vector<std::string> files(std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back("/f/" + std::to_string(i) + ".jpg");
    return out;
}

// Output as the script prints it, one id a line: ids(2, 200) is "id200\nid201\n".
std::string ids(std::size_t n, std::size_t from) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += "id" + std::to_string(from + i) + "\n";
    return out;
}

// The budget is 600 s plus 5 s a file, capped at 7200 s: 1319 files give 600 + 6595 = 7195, and
// 1320 reach the cap exactly. The rest follows 450 files through three runs.
TEST(PhotosExecute, BudgetAndRunsOfTwoHundred) {
    EXPECT_EQ(ap::budget(1), 605s);
    EXPECT_EQ(ap::budget(200), 1600s);
    EXPECT_EQ(ap::budget(1319), 7195s);
    EXPECT_EQ(ap::budget(1320), 7200s);
    EXPECT_EQ(ap::budget(100000), 7200s);

    Fake fake;
    std::size_t given = 0;
    fake.answer = [&](std::size_t, std::size_t n) -> std::expected<ap::ScriptOutput, ap::RunError> {
        // Numbering carries on from the run before, so the collected ids show whether the runs
        // were joined in order.
        const std::string out = ids(n, given);
        given += n;
        return ap::ScriptOutput{out, "", 0};
    };
    const auto paths = files(450);
    const auto imported = ap::execute(fake.runner(), paths, "");
    ASSERT_TRUE(imported) << imported.error();
    ASSERT_EQ(fake.calls.size(), 3u);
    std::size_t at = 0;
    for (std::size_t run = 0; run < 3; ++run) {
        const auto& args = fake.calls[run];
        // 450 files are split into 200, 200 and 50.
        const std::size_t n = run < 2 ? 200 : 50;
        ASSERT_EQ(args.size(), 124 + n);
        EXPECT_EQ(args[122], "zorva-photos-import");
        EXPECT_EQ(args[123], "");
        EXPECT_EQ(std::vector<std::string>(args.begin() + 124, args.end()),
                  std::vector<std::string>(paths.begin() + at, paths.begin() + at + n));
        at += n;
        // One budget for all runs: each gets what is left of it.
        EXPECT_LE(fake.limits[run], std::chrono::milliseconds(2850s));
        // The fake answers at once, so hardly any of the 2850 s (600 + 5 × 450) is used up between
        // runs. A budget worked out for each run would be 1600 s for 200 files and fail here.
        EXPECT_GT(fake.limits[run], std::chrono::milliseconds(2840s));
    }
    EXPECT_EQ(imported->ids.size(), 450u);
    EXPECT_EQ(imported->ids.front(), "id0");
    // An empty album name becomes no album, which the JSON shows as null.
    EXPECT_EQ(imported->album, std::nullopt);
    EXPECT_EQ(imported->requested, 450u);
    EXPECT_EQ(imported->to_json(), (json{{"album", nullptr}, {"ids", imported->ids}, {"imported", 450}, {"requested", 450}}));
}

// A failure in a later run must say how many files are already in Photos, since they stay there. A
// success that adds nothing is covered too, and gives a warning instead of an error.
TEST(PhotosExecute, FailuresKeepTheCountOfWhatWasAdded) {
    Fake fake;
    fake.answer = [](std::size_t call, std::size_t n) -> std::expected<ap::ScriptOutput, ap::RunError> {
        if (call == 0) return ap::ScriptOutput{ids(n, 0), "", 0};
        // Run 1 fails after run 0 added its 200 files, so the message ends with 200 of 450.
        return ap::ScriptOutput{"", "execution error: Photos got an error: (-128)", 1};
    };
    const auto later = ap::execute(fake.runner(), files(450), "Trip");
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error().message,
              "The import was cancelled in Photos. (Photos had added 200 of the 450 files before that.)");

    // A fresh Fake empties the recorded calls, so the run index starts at 0 again.
    fake = Fake{};
    fake.answer = [](std::size_t, std::size_t) -> std::expected<ap::ScriptOutput, ap::RunError> {
        // The 5 s here must not show up in the message, which gives the budget for three files:
        // 600 + 15 = 615 s.
        return std::unexpected(ap::TimedOut{std::chrono::milliseconds(5000)});
    };
    const auto timed_out = ap::execute(fake.runner(), files(3), "");
    ASSERT_FALSE(timed_out);
    // The whole budget, not the run's limit.
    EXPECT_EQ(timed_out.error().message, "Photos didn't finish adding the photos within 615 s; it may still be importing. "
                                 "Check Photos before trying again.");

    fake = Fake{};
    fake.answer = [](std::size_t, std::size_t) -> std::expected<ap::ScriptOutput, ap::RunError> {
        // Exit code 0 with a blank line is a success without ids.
        return ap::ScriptOutput{"\n", "", 0};
    };
    // execute keeps the blank album name as it is; trimming happens in check, as the next test
    // shows.
    const auto none = ap::execute(fake.runner(), files(2), "  ");
    ASSERT_TRUE(none);
    const json j = none->to_json();
    EXPECT_EQ(j.at("imported"), 0);
    EXPECT_EQ(j.at("album"), "  ");
    EXPECT_EQ(j.at("warning"), "Photos added 0 of 2 files; the others may be duplicates it skipped or files it "
                               "couldn't read.");
}

// Each rule is tried on all paths before the next rule, so the error depends on the rule's rank
// and not on which bad path comes first. On success the result is the trimmed album name.
TEST(PhotosCheck, RulesInOrderOverEveryPath) {
    zorva_test::TempDir tmp;
    const std::string file = (tmp / "a.jpg").string();
    zorva_test::write_text(file, "x");
    const std::string folder = tmp.path().string();
    // The length is given because the text would otherwise end at its NUL. The six characters are
    // slash, x, NUL, tab, y and a double quote, and the error message shows them escaped.
    const std::string nul = std::string("/x\0\ty\"", 6);
    struct Row {
        const char* name;
        std::vector<std::string> paths;
        std::string album;
        std::expected<std::string, zorva::base::ErrorCause> result;
    };
    // In relative_before_nul the path with the NUL is listed first, yet the relative one is
    // reported. A folder counts as a missing file, and an album of blanks comes back empty.
    const Row rows[] = {
        {"nothing", {}, "", std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Invalid, "no files to add to Apple Photos"})},
        {"relative_before_nul", {nul, "rel.jpg"}, "", std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Invalid, "not an absolute path: rel.jpg"})},
        {"nul_before_missing", {"/no/such.jpg", nul}, "", std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Invalid, "a path can't contain a NUL character: /x\\0\\ty\\\""})},
        {"folder", {file, folder}, "", std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::NotFound, "no such file: " + folder})},
        {"missing", {"/no/such.jpg"}, "", std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::NotFound, "no such file: /no/such.jpg"})},
        {"album_nul", {file}, std::string(" a\0b ", 5), std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Invalid, "an album name can't contain a NUL character"})},
        {"trimmed_album", {file}, "  Trip \t", std::string("Trip")},
        {"no_album", {file}, "   ", std::string("")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ap::check(r.paths, r.album), r.result);
    }
    // Through a symbolic link to a file.
    fs::create_symlink(file, tmp / "link.jpg");
    // The link is followed: it leads to a regular file and passes.
    EXPECT_TRUE(ap::check(std::vector<std::string>{(tmp / "link.jpg").string()}, ""));
    // An absolute path comes back unchanged, and a relative one is joined to the current folder.
    EXPECT_EQ(ap::absolute("/already/here"), "/already/here");
    EXPECT_EQ(ap::absolute("out/a.jpg"), (fs::current_path() / "out/a.jpg").string());
}

}  // namespace
