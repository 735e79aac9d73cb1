#include <gmock/gmock.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "rerun_child.h"
#include "shared_tools.h"
#include "zorva/base/log_capture.h"
#include "zorva/base/thread_name.h"
#include "zorva/engine/guard.h"

namespace {

namespace fs = std::filesystem;
namespace guard = zorva::engine::guard;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

TEST(Guard, WorkThatReturnsGivesItsValue) {
    EXPECT_EQ(guard::guarded("job", [] { return 7; }), 7);
    int touched = 0;
    EXPECT_TRUE(guard::guarded("job", [&] { touched = 1; }).has_value());
    EXPECT_EQ(touched, 1);
}

TEST(Guard, PanicBecomesTheJobsFailureTextAndIsLogged) {
    zorva::base::log::Capture log;
    auto r = guard::guarded("export", []() -> int { throw std::runtime_error("disk on fire"); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), (zorva::base::ErrorCause{zorva::base::ErrorKind::Internal, "export failed unexpectedly: disk on fire"}));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("ERROR"));
    EXPECT_THAT(lines[0], HasSubstr("zorva_engine::guard: export failed unexpectedly: disk on fire"));
}

TEST(Guard, PanicMessageOfEachKindOfPayload) {
    const auto of = [](auto thrown) {
        try {
            throw thrown;
        } catch (...) {
            return guard::panic_message(std::current_exception());
        }
    };
    EXPECT_EQ(of(std::logic_error("broken rule")), "broken rule");
    EXPECT_EQ(of(std::string("owned text")), "owned text");
    EXPECT_EQ(of("static text"), "static text");
    EXPECT_EQ(of(42), "unknown panic");
    EXPECT_EQ(guard::panic_message(nullptr), "unknown panic");
}

TEST(Guard, HookAppendsOneLinePerPanicAfterTheStandardReport) {
    const zorva_test::TempDir dir;
    const auto log_file = dir / "zorva-panics.log";
    guard::install_hook(log_file);

    testing::internal::CaptureStderr();
    std::thread([] {
        zorva::base::set_current_thread_name("zorva-job-3");
        (void)guard::guarded("render", [] { throw std::runtime_error("bad pixel"); });
    }).join();
    (void)guard::guarded("scan", [] { throw std::runtime_error("second"); });
    const auto err = testing::internal::GetCapturedStderr();

    EXPECT_THAT(err, HasSubstr("thread 'zorva-job-3' panicked at "));
    EXPECT_THAT(err, HasSubstr("bad pixel"));
    const auto bytes = zorva_test::read_file(log_file);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_THAT(text, MatchesRegex("[0-9]+ \\[zorva-job-3\\] panic at .*guard_test\\.cpp:[0-9]+: bad pixel\n"
                                   "[0-9]+ \\[unnamed\\] panic at .*guard_test\\.cpp:[0-9]+: second\n"));
}

TEST(Guard, UnwritablePanicLogLeavesOnlyTheStandardReport) {
    const zorva_test::TempDir dir;
    const auto log_file = dir.path() / "no-such-folder" / "zorva-panics.log";
    guard::install_hook(log_file);
    testing::internal::CaptureStderr();
    auto r = guard::guarded("import", [] { throw std::runtime_error("lost"); });
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.error().message, "import failed unexpectedly: lost");
    EXPECT_THAT(err, HasSubstr("panicked at "));
    EXPECT_THAT(err, HasSubstr("lost"));
    EXPECT_FALSE(fs::exists(log_file));
}

// In a child a crash test starts, and only there: the hook writes to the log given, then the
// crash named happens, with no core file left.
void as_crashing_child() {
    const char* crash = std::getenv("ZORVA_GUARD_CRASH");
    const char* log_file = std::getenv("ZORVA_GUARD_LOG");
    if (crash == nullptr || log_file == nullptr) return;
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    guard::install_hook(log_file);
    const std::string_view what = crash;
    if (what == "segv") ::raise(SIGSEGV);
    if (what == "bus") ::raise(SIGBUS);
    if (what == "escaped") std::thread([] { throw std::runtime_error("escaped"); }).join();
    ::_exit(0);
}

// The wait status of `test` run again in a child that crashes as `crash` names, its hook
// writing to `log_file`; its standard error is thrown away. A fresh run, not a fork: a forked
// copy of this threaded program can wait for ever on a lock another thread held.
int status_of_child(const char* test, const char* crash, const fs::path& log_file) {
    return zorva_test::rerun_in_child(std::string("Guard.") + test,
                                      {{"ZORVA_GUARD_CRASH", crash}, {"ZORVA_GUARD_LOG", log_file.string()}}, 2)
        .status;
}

std::string text_of(const fs::path& p) {
    const auto bytes = zorva_test::read_file(p);
    return std::string(bytes.begin(), bytes.end());
}

// A crash no exception handler sees still leaves its line, and still ends the process.
TEST(Guard, FatalSignalWritesItsLineAndTheChildStillDies) {
    as_crashing_child();
    const zorva_test::TempDir dir;
    const auto log_file = dir / "zorva-panics.log";
    const int status = status_of_child("FatalSignalWritesItsLineAndTheChildStillDies", "segv", log_file);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_THAT(text_of(log_file),
                MatchesRegex("[0-9]+ \\[[^]]+\\] panic at <unknown>:0: signal SIGSEGV \\(segmentation fault\\)\n"));

    // An exception nobody catches is reported once, not again by the abort that follows.
    fs::remove(log_file);
    const int aborted = status_of_child("FatalSignalWritesItsLineAndTheChildStillDies", "escaped", log_file);
    ASSERT_TRUE(WIFSIGNALED(aborted)) << aborted;
    EXPECT_EQ(WTERMSIG(aborted), SIGABRT);
    EXPECT_THAT(text_of(log_file), MatchesRegex("[0-9]+ \\[[^]]+\\] panic at <unknown>:0: escaped\n"));
}

TEST(Guard, FatalSignalWithAnUnwritableLogStaysSilent) {
    as_crashing_child();
    const zorva_test::TempDir dir;
    const auto log_file = dir / "no-such-folder" / "zorva-panics.log";
    const int status = status_of_child("FatalSignalWithAnUnwritableLogStaysSilent", "bus", log_file);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGBUS);
    EXPECT_FALSE(fs::exists(log_file));
}

TEST(Guard, WrappedHookRunsAroundTheOneBefore) {
    std::vector<std::string> order;
    // The hooks below hold `order`; the one before them comes back at the end, so a later
    // panic in this process (a repeated run) never reaches a dead test's locals.
    struct Restore {
        guard::Hook before;
        ~Restore() {
            guard::wrap_hook([this](const guard::Hook&) { return before; });
        }
    } restore;
    guard::wrap_hook([&](guard::Hook previous) {
        restore.before = previous;
        return [&order, previous](const guard::PanicInfo& info) {
            order.push_back("inner");
            previous(info);
        };
    });
    guard::wrap_hook([&](guard::Hook previous) {
        return [&order, previous](const guard::PanicInfo& info) {
            previous(info);
            order.push_back("outer " + std::string(info.message));
        };
    });
    testing::internal::CaptureStderr();
    (void)guard::guarded("export", [] { throw std::runtime_error("disk full"); });
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(order, ::testing::ElementsAre("inner", "outer disk full"));
    EXPECT_THAT(err, HasSubstr("disk full"));
}

}  // namespace
