/*
 * Tests logging piece by piece: environment variables become a directive text, a filter parsed
 * from such text admits or rejects records, times are formatted, and a sink queues, rotates and
 * caps its file. The AppLogger tests then check these together. A sink holds lines in memory until
 * it is either attached to a folder or closed. Tests that touch process-wide state, such as the
 * installed logger or the panic hooks, run their bodies through in_child and report findings as
 * text, which is compared after it returns.
 */
#include "zorva/app/logging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "in_child.h"
#include "shared_tools.h"
#include "zorva/base/thread_name.h"
#include "zorva/engine/guard.h"

namespace zorva::app::logging {

// Hands out the logger's own mutex by reference, so a test can hold the lock that a record needs.
// It stays outside the unnamed namespace because a type declared in there would be a distinct one,
// and a friend declaration for this name would not cover it.
struct AppLoggerTestAccess {
    static std::mutex& sink_lock(AppLogger& logger) { return logger.mutex_; }
};

namespace {

namespace fs = std::filesystem;
using base::log::Level;
using base::log::LevelFilter;
using testing::HasSubstr;
using testing::MatchesRegex;

// Binary mode keeps the byte count exact for the size checks. A file that cannot be opened reads
// as an empty string, so this cannot tell a missing file from an empty one; the rotation test uses
// fs::exists for that.
std::string read_text(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The newline that ends the text adds no empty last line, so the size equals the number of lines
// written.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Uses the map in place of the real environment. A name not in the map gives nullopt, meaning
// unset, which differs from a variable set to blanks.
std::string directive_with(std::map<std::string, std::string> vars) {
    return directive_text([&](const char* name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    });
}

TEST(LogFilter, DirectiveTextFromTheEnvironment) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> vars;
        std::string text;
    };
    // Only the exact words "info" and "debug" raise the program's own targets; another word leaves
    // plain "warn", even "Debug" with a capital. Blanks around the word are trimmed, and a blank
    // value counts as unset, so the next source is tried: ZORVA_LOG, then DIRECTIVE_VARIABLE, then
    // the default. The text from DIRECTIVE_VARIABLE is passed on whole.
    const Case cases[] = {
        {"nothing_set", {}, "warn,zorva*=info"},
        {"zorva_log_info", {{"ZORVA_LOG", "info"}}, "warn,zorva*=info"},
        {"zorva_log_debug_trimmed", {{"ZORVA_LOG", " debug\n"}}, "warn,zorva*=debug"},
        {"zorva_log_other_word", {{"ZORVA_LOG", "verbose"}}, "warn"},
        {"zorva_log_is_case_sensitive", {{"ZORVA_LOG", "Debug"}}, "warn"},
        {"zorva_log_wins_over_standard", {{"ZORVA_LOG", "debug"}, {DIRECTIVE_VARIABLE, "trace"}}, "warn,zorva*=debug"},
        {"blank_zorva_log_falls_through", {{"ZORVA_LOG", "  "}, {DIRECTIVE_VARIABLE, "info,foo=trace"}}, "info,foo=trace"},
        {"blank_standard_is_default", {{DIRECTIVE_VARIABLE, " "}}, "warn,zorva*=info"},
    };
    for (const auto& c : cases) EXPECT_EQ(directive_with(c.vars), c.text) << c.name;
}

TEST(LogFilter, RecordsPassByTheLongestMatchingDirective) {
    struct Case {
        const char* name;
        std::string directives;
        Level level;
        std::string target;
        bool passes;
    };
    // The longest matching name decides, not the most permissive one. The star counts towards the
    // length, so "zorva*" (6) beats "zorva" (5), and on a tie the later entry wins. Without a
    // star, a name matches itself and its "::" children: "zorva_engine" covers "zorva_engine::x"
    // but not "zorva_engine2". Targets that no entry matches get the bare level, or error if there
    // is none. Malformed entries are skipped, and the rest still apply.
    const Case cases[] = {
        {"debug_setting_own_debug", "warn,zorva*=debug", Level::debug, "zorva_engine::media", true},
        {"debug_setting_other_info", "warn,zorva*=debug", Level::info, "wgpu_core", false},
        {"debug_setting_other_warn", "warn,zorva*=debug", Level::warn, "wgpu_core", true},
        {"verbose_setting_own_info", "warn", Level::info, "zorva", false},
        {"verbose_setting_own_warn", "warn", Level::warn, "zorva", true},
        {"longer_name_wins", "warn,zorva*=info,zorva_engine::catalog=debug", Level::debug,
         "zorva_engine::catalog::journal", true},
        {"shorter_star_applies", "warn,zorva*=info,zorva_engine::catalog=debug", Level::debug, "zorva_engine::media",
         false},
        {"name_matches_itself", "off,zorva_engine=info", Level::info, "zorva_engine", true},
        {"name_matches_children", "off,zorva_engine=info", Level::info, "zorva_engine::x", true},
        {"name_is_not_a_prefix", "off,zorva_engine=info", Level::info, "zorva_engine2", false},
        {"bare_level_is_default", "info", Level::info, "anything", true},
        {"bare_level_default_stops_debug", "info", Level::debug, "anything", false},
        {"bare_name_enables_everything", "foo", Level::debug, "foo::bar", true},
        {"bare_name_leaves_others_at_error", "foo", Level::warn, "bar", false},
        {"level_names_ignore_case", "WARN,zorva=Debug", Level::debug, "zorva", true},
        {"equally_long_later_wins", "zorva=debug,zorva=off", Level::error, "zorva", false},
        {"star_counts_in_length", "zorva*=off,zorva=info", Level::info, "zorva", false},
        {"bad_level_skipped", "warn,zorva=loud", Level::info, "zorva", false},
        {"empty_name_skipped", "warn,=debug", Level::debug, "", false},
        {"empty_pieces_skipped", " , ,debug, ", Level::debug, "x", true},
        {"off_passes_nothing", "off", Level::error, "zorva", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Filter::parse(c.directives).enabled(c.level, c.target), c.passes) << c.name;
    }
}

// The maximum is an upper bound over all entries, so "zorva=off" does not lower the "debug" beside
// it. A bare name counts as trace, and an empty text still leaves error as the default.
TEST(LogFilter, MaximumLevelIsTheHighestOfAll) {
    EXPECT_EQ(Filter::parse("warn,zorva*=info").max_level(), LevelFilter::info);
    EXPECT_EQ(Filter::parse("foo").max_level(), LevelFilter::trace);
    EXPECT_EQ(Filter::parse("").max_level(), LevelFilter::error);
    EXPECT_EQ(Filter::parse("debug,zorva=off").max_level(), LevelFilter::debug);
}

TEST(LogTimestamp, CivilDatesAndTruncatedMilliseconds) {
    using namespace std::chrono;
    struct Case {
        const char* name;
        system_clock::time_point time;
        std::string text;
    };
    // Times before the epoch are clamped to it instead of giving a negative date. Fractions are
    // cut, not rounded: 123999 microseconds print as .123.
    const Case cases[] = {
        {"epoch", system_clock::time_point{}, "1970-01-01T00:00:00.000Z"},
        {"before_epoch", system_clock::time_point{} - milliseconds(1500), "1970-01-01T00:00:00.000Z"},
        {"truncated", sys_days{2026y / 12 / 17} + hours(8) + minutes(30) + seconds(1) + microseconds(123999),
         "2026-12-17T08:30:01.123Z"},
        {"leap_day", sys_days{2024y / 2 / 29} + hours(23) + minutes(59) + seconds(59) + milliseconds(999),
         "2024-02-29T23:59:59.999Z"},
        {"era_boundary", sys_days{2000y / 3 / 1}, "2000-03-01T00:00:00.000Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(timestamp(c.time), c.text) << c.name;
}

TEST(LogSink, LinesBeforeTheFileWaitAndTheRestAreCounted) {
    zorva_test::TempDir dir;
    Sink sink;
    for (int i = 0; i < 600; ++i) sink.write("line " + std::to_string(i) + "\n");
    const auto path = sink.attach_dir(dir / "logs");
    ASSERT_TRUE(path) << path.error();
    sink.write("after\n");
    // The sink is still open here, so each line must have reached the file by the time write
    // returns.
    const auto lines = lines_of(read_text(*path));
    ASSERT_EQ(lines.size(), 514u);
    EXPECT_EQ(lines[0], "line 0");
    EXPECT_EQ(lines[511], "line 511");
    EXPECT_EQ(lines[512], "88 earlier log lines were dropped before the log file was opened");
    EXPECT_EQ(lines[513], "after");
}

TEST(LogSink, EachStartRotatesTwoOlderFiles) {
    zorva_test::TempDir dir;
    for (int run = 1; run <= 4; ++run) {
        // A new sink on each turn plays the part of a new program start. Attaching moves
        // zorva.1.log to zorva.2.log and zorva.log to zorva.1.log, so after four runs the text of
        // run 1 is gone.
        Sink sink;
        sink.write("run " + std::to_string(run) + "\n");
        ASSERT_TRUE(sink.attach_dir(dir.path()));
    }
    EXPECT_EQ(read_text(dir / "zorva.log"), "run 4\n");
    EXPECT_EQ(read_text(dir / "zorva.1.log"), "run 3\n");
    EXPECT_EQ(read_text(dir / "zorva.2.log"), "run 2\n");
    EXPECT_FALSE(fs::exists(dir / "zorva.3.log"));
}

TEST(LogSink, TheCapEndsTheFileWithOneNotice) {
    zorva_test::TempDir dir;
    // The limit is inclusive: 11 + 9 bytes reach exactly 20 and are kept, while two more would
    // make 22. The line that would cross is left out whole, and the notice takes its place without
    // counting towards the cap. Closing the sink then keeps "later" from adding a second notice.
    Sink sink(20);
    ASSERT_TRUE(sink.attach_dir(dir.path()));
    sink.write("0123456789\n");  // 11 bytes
    sink.write("abcdefgh\n");    // 20: still within
    sink.write("x\n");           // would cross
    sink.write("later\n");
    EXPECT_TRUE(sink.closed());
    EXPECT_FALSE(sink.has_file());
    EXPECT_EQ(read_text(dir / "zorva.log"),
              "0123456789\nabcdefgh\nlog file reached 20 bytes; later records go to standard error only\n");
}

TEST(LogSink, TheDefaultCapIsSixteenMebibytes) {
    zorva_test::TempDir dir;
    Sink sink;
    ASSERT_TRUE(sink.attach_dir(dir.path()));
    // With its newline each line is 1024 bytes, so 16 * 1024 lines fill the 16777216 bytes
    // exactly, and the one extra line brings out the notice.
    const std::string line(1023, 'x');
    for (int i = 0; i < 16 * 1024 + 1; ++i) sink.write(line + "\n");
    const auto text = read_text(dir / "zorva.log");
    EXPECT_EQ(text.size(), 16u * 1024 * 1024 +
                               std::string("log file reached 16777216 bytes; later records go to standard error only\n").size());
    EXPECT_TRUE(text.ends_with("log file reached 16777216 bytes; later records go to standard error only\n"));
}

TEST(LogSink, NoFileDropsWhatWaitsAndKeepsNothingMore) {
    Sink sink;
    sink.write("a\n");
    sink.no_file();
    // More writes than the 512 lines a waiting sink would hold, yet dropped() stays 0: once
    // closed, the sink neither queues lines nor counts them.
    for (int i = 0; i < 1000; ++i) sink.write("b\n");
    EXPECT_TRUE(sink.closed());
    EXPECT_EQ(sink.dropped(), 0u);
}

TEST(LogSink, AFolderThatCannotBeMadeClosesTheSink) {
    zorva_test::TempDir dir;
    // A regular file where a parent folder is needed makes creating "file/logs" fail, whatever the
    // permissions.
    zorva_test::write_file(dir / "file", {'x'});
    Sink sink;
    sink.write("kept\n");
    const auto path = sink.attach_dir(dir / "file" / "logs");
    ASSERT_FALSE(path);
    EXPECT_THAT(path.error(), MatchesRegex(".*/file/logs: .+"));
    EXPECT_TRUE(sink.closed());
    sink.write("later\n");
    EXPECT_FALSE(sink.has_file());
}

TEST(LogSink, AFailedRotationClosesTheSink) {
    zorva_test::TempDir dir;
    // A folder in the place of "zorva.2.log" cannot be replaced by a file.
    fs::create_directories(dir / "zorva.2.log" / "inside");
    // Gives the rotation a file to move onto that folder, which is the step that fails. The error
    // then names the log folder, and the sink closes instead of starting a new file.
    zorva_test::write_file(dir / "zorva.1.log", {'x'});
    Sink sink;
    const auto path = sink.attach_dir(dir.path());
    ASSERT_FALSE(path);
    EXPECT_THAT(path.error(), HasSubstr(dir.path().string() + ": "));
    EXPECT_TRUE(sink.closed());
}

TEST(AppLoggerTest, OneLinePerRecordOnStandardErrorAndInTheFile) {
    zorva_test::TempDir dir;
    // The second argument turns on output to standard error beside the file.
    AppLogger logger(Filter::parse("warn,zorva*=info"), true);
    const auto path = logger.attach_dir(dir.path());
    ASSERT_TRUE(path);
    testing::internal::CaptureStderr();
    logger.log({Level::info, "zorva::window_gpu", "window: renderer glow\n"});
    logger.log({Level::debug, "zorva::window_gpu", "not shown"});
    logger.log({Level::info, "wgpu_core", "not shown either"});
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string file = read_text(*path);
    // Both outputs must match byte for byte, timestamp included, so a record has to carry the same
    // time in each.
    EXPECT_EQ(err, file);
    // The level is padded to five characters, "[?]" stands for a thread without a name, and the
    // newline that ended the message is not doubled.
    EXPECT_THAT(file, MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z INFO  \\[\\?\\] "
                                   "zorva::window_gpu: window: renderer glow\n"));
}

TEST(AppLoggerTest, ThreadNamesAppearInTheLine) {
    zorva_test::TempDir dir;
    AppLogger logger(Filter::parse("info"), false);
    const auto path = logger.attach_dir(dir.path());
    ASSERT_TRUE(path);
    // Joining before the read guarantees that the record has been written.
    base::spawn_named("catalog-snapshot", [&] { logger.log({Level::warn, "zorva_catalog", "m"}); }).join();
    EXPECT_THAT(read_text(*path), HasSubstr(" WARN  [catalog-snapshot] zorva_catalog: m\n"));
}

TEST(AppLoggerTest, LinesOfEightThreadsNeverInterleave) {
    zorva_test::TempDir dir;
    AppLogger logger(Filter::parse("info"), false);
    const auto path = logger.attach_dir(dir.path());
    ASSERT_TRUE(path);
    constexpr int THREADS = 8, LINES = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&logger, t] {
            // Every thread has its own letter and length, from 40 for 'a' to 89 for 'h', so a line
            // mixed from two threads would show a wrong letter or a wrong length.
            const std::string body(40 + t * 7, static_cast<char>('a' + t));
            for (int i = 0; i < LINES; ++i) logger.log({Level::info, "zorva_test", body});
        });
    for (auto& thread : threads) thread.join();
    std::map<char, int> per_thread;
    for (const auto& line : lines_of(read_text(*path))) {
        const auto colon = line.find("zorva_test: ");
        ASSERT_NE(colon, std::string::npos) << line;
        // 12 is the length of "zorva_test: ", so the body starts right after it.
        const std::string body = line.substr(colon + 12);
        ASSERT_FALSE(body.empty());
        const int t = body[0] - 'a';
        ASSERT_GE(t, 0);
        ASSERT_LT(t, THREADS);
        EXPECT_EQ(body, std::string(40 + t * 7, body[0])) << line;
        ++per_thread[body[0]];
    }
    // The loop below sees only letters that were found; this check catches a thread whose lines
    // are all missing.
    ASSERT_EQ(per_thread.size(), static_cast<std::size_t>(THREADS));
    for (const auto& [c, n] : per_thread) EXPECT_EQ(n, LINES) << c;
}

TEST(AppLoggerTest, InstallTakesTheEnvironmentAndOnlyOnce) {
    const std::string seen = zorva_test::in_child([](std::string& out) {
        // Must come before install(), which takes its filter from the environment.
        setenv("ZORVA_LOG", "debug", 1);
        AppLogger* logger = install();
        if (!logger) out += "no logger\n";
        // A second call returns null and leaves the first logger in place.
        if (install()) out += "installed twice\n";
        if (base::log::enabled(Level::debug, "zorva_engine")) out += "own debug\n";
        if (!base::log::enabled(Level::info, "wgpu_core")) out += "foreign info off\n";
        if (!base::log::enabled(Level::debug, "wgpu_core")) out += "foreign debug off\n";
    });
    EXPECT_EQ(seen, "own debug\nforeign info off\nforeign debug off\n");
}

TEST(AppLoggerTest, PanicsBecomeErrorRecordsInTheFileOnly) {
    const std::string seen = zorva_test::in_child([](std::string& out) {
        zorva_test::TempDir dir;
        // Static, so the logger outlives this body: record_panics is given a reference to it, and
        // nothing here takes the hook out again.
        static AppLogger logger(Filter::parse("info"), true);
        if (!logger.attach_dir(dir.path())) out += "no file\n";
        engine::guard::install_hook(dir / "zorva-panics.log");
        // The order matters: this hook is added after the panic log's, and both must run for one
        // panic.
        record_panics(logger);
        testing::internal::CaptureStderr();
        (void)engine::guard::guarded("export", [] { throw std::runtime_error("disk full"); });
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string log = read_text(dir / "zorva.log");
        const std::string panics = read_text(dir / "zorva-panics.log");
        // The panic log's line comes from the hook installed first, which ran before ours.
        if (panics.find("panic at ") == std::string::npos || panics.find(": disk full\n") == std::string::npos)
            out += "panic log: " + panics;
        // Standard error is on for this logger, so a missing line here shows that panic records
        // skip it on purpose. The search uses the logger's own line format, so other output about
        // the panic does not count.
        if (err.find("ERROR [?] zorva: panic at") != std::string::npos) out += "logged to standard error\n";
        // The timestamp contains no space, so cutting after the first one removes just the part
        // that changes from run to run.
        for (const auto& line : lines_of(log))
            if (line.find(" zorva: panic at ") != std::string::npos) out += line.substr(line.find(' ') + 1) + "\n";
    });
    EXPECT_THAT(seen, MatchesRegex("ERROR \\[\\?\\] zorva: panic at .+:[0-9]+: disk full\n"));
}

TEST(AppLoggerTest, APanicWhileAnotherThreadHoldsTheSinkNeitherWaitsNorWrites) {
    const std::string seen = zorva_test::in_child([](std::string& out) {
        zorva_test::TempDir dir;
        static AppLogger logger(Filter::parse("info"), false);
        if (!logger.attach_dir(dir.path())) out += "no file\n";
        engine::guard::install_hook(dir / "zorva-panics.log");
        record_panics(logger);

        // held tells this thread that the lock is taken, and release tells the holder to let go.
        // Without the first, the panic could run before the lock is held and the test would prove
        // nothing.
        std::promise<void> held, release;
        std::thread holder([&] {
            std::lock_guard lock(AppLoggerTestAccess::sink_lock(logger));
            held.set_value();
            release.get_future().wait();
        });
        held.get_future().wait();
        auto panic = std::async(std::launch::async, [] {
            (void)engine::guard::guarded("export", [] { throw std::runtime_error("disk full"); });
        });
        // The limit is only reached if the hook blocks on the mutex. Releasing the lock afterwards
        // lets a blocked hook finish, so the test reports the wait instead of hanging.
        if (panic.wait_for(std::chrono::seconds(20)) != std::future_status::ready) out += "waited for the sink\n";
        release.set_value();
        holder.join();
        panic.wait();

        // The hook installed first still wrote its line; ours skipped the held sink.
        if (read_text(dir / "zorva-panics.log").find(": disk full\n") == std::string::npos) out += "no panic log line\n";
        // Written once the lock is free: it shows that the sink still works and that the skipped
        // panic was not saved up to be written later.
        logger.log({Level::info, "zorva_test", "after"});
        const std::string log = read_text(dir / "zorva.log");
        if (log.find("panic at") != std::string::npos) out += "panic recorded\n";
        if (log.find(" zorva_test: after\n") == std::string::npos) out += "sink stuck\n";
    });
    EXPECT_EQ(seen, "");
}

}  // namespace
}  // namespace zorva::app::logging
