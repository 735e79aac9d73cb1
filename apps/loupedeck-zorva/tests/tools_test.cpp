// Running system tools: exit statuses as texts, argument vectors passed as they are, and the
// lines the port export and the window raise leave in the log.
#include <gtest/gtest.h>

#include "agent_fixtures.h"
#include "loupedeck_zorva/platform.h"

namespace {

using namespace agent_test;
namespace platform = loupedeck_zorva::platform;

// One way a tool can end. The body is the script's text, and `error` is the exact text `run_ok`
// must give for it.
struct ToolCase {
    const char* label;
    std::string body;
    std::optional<std::string> error;  // none: success
};

class RunOk : public testing::TestWithParam<ToolCase> {};

TEST_P(RunOk, TellsHowTheToolEnded) {
    TempDir dir;
    const auto tool = write_script(dir / "tool", GetParam().body);
    // The braces hold the program and its arguments, here none.
    const auto got = platform::run_ok({tool, {}});
    if (GetParam().error) {
        // ASSERT ends the test on an unexpected success, because the next line reads an error that
        // only a failure has.
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), *GetParam().error);
    } else {
        // The text after `<<` is evaluated only when the check fails, so a success never has its
        // error read.
        EXPECT_TRUE(got) << got.error();
    }
}

// A script that exits by itself is reported with its status: "exit 3" gives "thoát với mã 3". One
// ended by a signal (`$$` is the script's own process) has no exit status and is reported as -1,
// whichever signal it was. 255, the highest status a process can exit with, must stay distinct
// from that -1.
INSTANTIATE_TEST_SUITE_P(Endings, RunOk,
                         testing::Values(ToolCase{"success", "exit 0", std::nullopt},
                                         ToolCase{"status_3", "exit 3", "thoát với mã 3"},
                                         ToolCase{"status_255", "exit 255", "thoát với mã 255"},
                                         ToolCase{"killed", "kill -KILL $$", "thoát với mã -1"},
                                         ToolCase{"terminated", "kill -TERM $$", "thoát với mã -1"}),
                         [](const auto& info) { return std::string(info.param.label); });

// A start can fail in two ways: nothing exists at the path, or a file is there that may not be
// executed. Both give the system's error text alone, without the "thoát với mã" wording used for
// tools that did run.
TEST(RunOk, AToolThatCannotStartGivesTheSystemsReason) {
    TempDir dir;
    auto got = platform::run_ok({dir / "missing", {}});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "No such file or directory");
    write_file(dir / "plain", "not a program");
    got = platform::run_ok({dir / "plain", {}});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "Permission denied");
}

// Each argument arrives as one word, spaces, quotes and shell characters included; no shell
// sees them.
TEST(RunOk, PassesTheArgumentVectorUnchanged) {
    TempDir dir;
    const auto out = dir / "args";
    // Each word becomes one bracketed line, so an argument split at its space would show as two
    // lines and the empty one as "[]". The redirection is opened anew for every word, hence `>>`
    // rather than `>`.
    const auto tool = write_script(dir / "tool", "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> '" + out.string() + "'; done");
    const std::vector<std::string> args{"-a", "Kelvara Zorva", "$(touch x)", "; rm -rf /", "", "\"q\""};
    ASSERT_TRUE(platform::run_ok({tool, args}));
    EXPECT_EQ(read_file(out), "[-a]\n[Kelvara Zorva]\n[$(touch x)]\n[; rm -rf /]\n[]\n[\"q\"]\n");
    // A shell expanding "$(touch x)" would have created this file in the working directory.
    EXPECT_FALSE(fs::exists("x"));
}

TEST(RunOk, TheToolInheritsTheEnvironment) {
    TempDir dir;
    const auto out = dir / "env";
    ::setenv("LOUPEDECK_TEST_VALUE", "giá trị", 1);
    // The value is written without a newline, so the file must equal it byte for byte, the
    // non-ASCII letters included.
    const auto tool = write_script(dir / "tool", "printf '%s' \"$LOUPEDECK_TEST_VALUE\" > '" + out.string() + "'");
    ASSERT_TRUE(platform::run_ok({tool, {}}));
    ::unsetenv("LOUPEDECK_TEST_VALUE");
    EXPECT_EQ(read_file(out), "giá trị");
}

struct ExportCase {
    const char* label;
    std::string body;
    std::uint16_t port;
    std::string line;
};

class ExportPort : public testing::TestWithParam<ExportCase> {};

TEST_P(ExportPort, LogsTheOutcome) {
    TempDir dir;
    LogCapture log;
    const auto args = dir / "args";
    // The arguments are recorded before the body runs, so they are there to check even when the
    // script then kills itself. Each word is followed by "|", which shows where it ends.
    const auto systemctl = write_script(dir / "systemctl", "printf '%s|' \"$@\" > '" + args.string() + "'\n" + GetParam().body);
    platform::export_control_port(GetParam().port, {.systemctl = systemctl, .wmctrl = dir / "wmctrl"});
    EXPECT_EQ(read_file(args), "--user|set-environment|ZORVA_CONTROL_PORT=" + std::to_string(GetParam().port) + "|");
    // Comparing the whole list also fails on any extra line.
    EXPECT_EQ(log.lines(), std::vector<std::string>{GetParam().line});
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ExportPort,
    testing::Values(
        ExportCase{"set", "exit 0", 7980,
                   "→ đã đặt ZORVA_CONTROL_PORT=7980 cho người dùng (Zorva mở SAU lúc này sẽ tự bật cổng)"},
        ExportCase{"status_3", "exit 3", 7980,
                   "! không đặt được ZORVA_CONTROL_PORT (thoát với mã 3) — mở Zorva bằng --control 7980"},
        ExportCase{"killed", "kill -KILL $$", 8123,
                   "! không đặt được ZORVA_CONTROL_PORT (thoát với mã -1) — mở Zorva bằng --control 8123"}),
    [](const auto& info) { return std::string(info.param.label); });

// A systemctl that cannot start puts the system's reason in the parentheses where an exit status
// would stand. The rest of the line is the same, so the user still learns which port to pass to
// --control.
TEST(ExportPort, WithoutTheToolThePortIsStillNamed) {
    TempDir dir;
    LogCapture log;
    platform::export_control_port(7980, {.systemctl = dir / "missing", .wmctrl = dir / "missing"});
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "! không đặt được ZORVA_CONTROL_PORT (No such file or directory) — mở Zorva bằng --control 7980"});
}

TEST(BringToFront, RaisesTheWindowByItsTitleAndLogsOnlyAFailure) {
    TempDir dir;
    LogCapture log;
    const auto args = dir / "args";
    // The script takes its exit status from the inherited environment, so one file serves for both
    // the success and the failure below.
    const auto wmctrl = write_script(dir / "wmctrl", "printf '%s|' \"$@\" > '" + args.string() + "'\nexit \"$STATUS\"");
    ::setenv("STATUS", "0", 1);
    platform::bring_zorva_to_front({.systemctl = dir / "systemctl", .wmctrl = wmctrl});
    EXPECT_EQ(read_file(args), "-a|Kelvara Zorva|");
    EXPECT_TRUE(log.lines().empty());
    ::setenv("STATUS", "1", 1);
    platform::bring_zorva_to_front({.systemctl = dir / "systemctl", .wmctrl = wmctrl});
    ::unsetenv("STATUS");
    // The capture has run since before the first call, so this single line also confirms that the
    // successful raise added nothing.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"! không đưa được Zorva lên trước: thoát với mã 1"});
}

// systemctl comes with the user manager, when there is one (without it the export fails and
// says so); the window tool is the project's to install.
TEST(Tools, TheWindowToolIsWhereTheAgentLooks) {
    // Default-constructed, so this checks the real path on the machine running the tests, not a
    // script in a temporary folder.
    const platform::Tools tools;
    EXPECT_TRUE(fs::exists(tools.wmctrl)) << tools.wmctrl << " (scripts/install-deps installs it)";
}

}  // namespace
