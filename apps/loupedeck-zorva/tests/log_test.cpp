// The agent's log: line form, the one-time shortening at open, the fallback to standard
// output, and lines of many threads kept whole.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "agent_fixtures.h"
#include "rerun_child.h"
#include "loupedeck_zorva/log.h"

namespace {

using namespace agent_test;
namespace log = loupedeck_zorva::log;

TEST(AgentLog, LinesCarryTheSecondsSinceTheEpoch) {
    TempDir dir;
    log::Sink sink;
    ASSERT_TRUE(sink.to_file(dir / "a.log"));
    // The clock is read right before and right after the line, so the stamp must fall in a closed
    // range of whole seconds; a second that ticks over in between still passes.
    const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    sink.line("→ đã nối Kelvara Zorva ở 127.0.0.1:7980");
    const auto after = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
    // Read while the sink is still open, so `line` must have handed its bytes to the file by the
    // time it returns.
    const auto bytes = read_file(dir / "a.log");
    // The first space ends the stamp. The text has spaces of its own, so the search runs from the
    // front, and `substr(space)` keeps the separator and the newline in the comparison.
    const auto space = bytes.find(' ');
    ASSERT_NE(space, std::string::npos);
    const long long seconds = std::stoll(bytes.substr(0, space));
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    EXPECT_EQ(bytes.substr(space), " → đã nối Kelvara Zorva ở 127.0.0.1:7980\n");
}

struct ExistingLog {
    const char* label;
    std::optional<std::size_t> size;  // none: no file
    // Whether the old bytes must still lead the file after the open. With no file there are none,
    // so true asks for nothing.
    bool kept;
};

class LogAtOpen : public testing::TestWithParam<ExistingLog> {};

// Over 1 MiB the old lines go at open; up to exactly 1 MiB they stay.
TEST_P(LogAtOpen, IsEmptiedOnlyWhenLongerThanOneMebibyte) {
    TempDir dir;
    const auto path = dir / "logs" / "loupedeck.log";
    std::string old;
    // Without a size not even the `logs` folder exists, so `to_file` has to create it as well. The
    // newline takes one byte of the size (1048577 is 1048576 x's and a newline), so a size must be
    // at least 1.
    if (GetParam().size) {
        fs::create_directories(path.parent_path());
        old.assign(*GetParam().size - 1, 'x');
        old += '\n';
        write_file(path, old);
    }
    log::Sink sink;
    ASSERT_TRUE(sink.to_file(path));
    sink.line("mới");
    const auto bytes = read_file(path);
    const std::string kept = GetParam().kept ? old : "";
    // Stops here when the file is too short, since `substr` below throws for a start past the end.
    ASSERT_GE(bytes.size(), kept.size());
    // Compared as a bool, so a failure doesn't print up to a mebibyte of x's.
    EXPECT_TRUE(bytes.compare(0, kept.size(), kept) == 0);
    EXPECT_EQ(log_texts(bytes.substr(kept.size())), std::vector<std::string>{"mới"});
}

// The limit is tested on both sides: 1048576 bytes stay, 1048577 go. The labels become part of the
// test names, so they must be unique and keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sizes, LogAtOpen,
                         testing::Values(ExistingLog{"missing", std::nullopt, true},
                                         ExistingLog{"small", 100, true},
                                         ExistingLog{"exactly_1MiB", 1048576, true},
                                         ExistingLog{"one_byte_over", 1048577, false},
                                         ExistingLog{"much_longer", 3 * 1048576, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// A pipe standing in for standard output.
struct Pipe {
    // -1 means not open. Code that closes an end early must set it back to -1, or the destructor
    // closes that number again, perhaps after something else was given it.
    int read_end = -1;
    int write_end = -1;
    Pipe() {
        int fds[2];
        if (::pipe(fds) == 0) read_end = fds[0], write_end = fds[1];
    }
    ~Pipe() {
        if (read_end >= 0) ::close(read_end);
        if (write_end >= 0) ::close(write_end);
    }
    // Everything written, once the write end is closed.
    std::string drain() {
        ::close(write_end);
        write_end = -1;
        std::string all;
        char chunk[65536];
        // Ends at 0, which `read` returns once no copy of the write end is open. Reading starts
        // after all writing here, so this suits output that fits in the pipe's buffer.
        for (ssize_t n; (n = ::read(read_end, chunk, sizeof chunk)) > 0;) all.append(chunk, static_cast<std::size_t>(n));
        return all;
    }
};

// With a folder where the file should be (also as root, who may write anywhere), the log
// stays on standard output, without the time.
TEST(AgentLog, UnopenableFileLeavesLinesOnStandardOutput) {
    TempDir dir;
    fs::create_directories(dir / "loupedeck.log");
    Pipe out;
    log::Sink sink(out.write_end);
    const auto opened = sink.to_file(dir / "loupedeck.log");
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().find("loupedeck.log"), std::string::npos) << opened.error();
    sink.line("… chờ Loupedeck+");
    // The whole output is compared, so it also shows that the failed open wrote nothing of its own
    // here.
    EXPECT_EQ(out.drain(), "… chờ Loupedeck+\n");
}

TEST(AgentLog, AFailedOpenKeepsTheFileAlreadyOpen) {
    TempDir dir;
    log::Sink sink;
    ASSERT_TRUE(sink.to_file(dir / "first.log"));
    fs::create_directories(dir / "folder.log");
    EXPECT_FALSE(sink.to_file(dir / "folder.log"));
    sink.line("vẫn ở đây");
    EXPECT_EQ(log_texts(read_file(dir / "first.log")), std::vector<std::string>{"vẫn ở đây"});
}

// The process's own log, in a fresh process (the other tests have pointed it at files):
// standard output without the time until a file opens.
TEST(AgentLog, ProcessLogPrintsToStandardOutputUntilAFileOpens) {
    // The test has two roles: without the variable it runs itself again in a child and reports
    // that result; with it, it does the real checks below. The name passed on must stay equal to
    // this test's name.
    if (!std::getenv("LOUPEDECK_FRESH_PROCESS")) {
        const auto run = zorva_test::rerun_in_child("AgentLog.ProcessLogPrintsToStandardOutputUntilAFileOpens",
                                                    {{"LOUPEDECK_FRESH_PROCESS", "1"}}, 1);
        EXPECT_TRUE(run.ok) << run.text;
        return;
    }
    TempDir dir;
    Pipe pipe;
    // Keeps the real standard output, so that descriptor 1 can point at the pipe and be put back
    // afterwards.
    const int saved = ::dup(1);
    ::dup2(pipe.write_end, 1);
    fs::create_directories(dir / "loupedeck.log");
    // Results are stored and checked later: a failure printed now would land in the pipe.
    const bool opened_folder = log::to_file(dir / "loupedeck.log").has_value();
    log::line("trước");
    const bool opened_file = log::to_file(dir / "real.log").has_value();
    log::line("sau");
    ::dup2(saved, 1);
    ::close(saved);
    EXPECT_FALSE(opened_folder);
    EXPECT_TRUE(opened_file);
    // Descriptor 1 was a second copy of the write end. Had it not been restored first, `drain`
    // would wait forever for the end of the data.
    EXPECT_EQ(pipe.drain(), "trước\n");
    EXPECT_EQ(log_texts(read_file(dir / "real.log")), std::vector<std::string>{"sau"});
}

// Long lines (past the size a pipe writes in one piece) from eight threads at once.
void expect_whole_lines(const std::string& bytes, bool timed, std::size_t per_thread) {
    // Each thread writes one text of its own, so whole lines give exactly eight keys; a cut or
    // mixed line shows up as a further key.
    std::map<std::string, std::size_t> seen;
    for (const auto& line : log_texts(bytes)) ++seen[line];
    ASSERT_EQ(seen.size(), 8u) << "a line was cut or mixed";
    for (const auto& [text, times] : seen) {
        // `log_texts` marks a line without a time by this prefix, which must go before the length
        // is checked.
        const std::string body = timed ? text : text.substr(std::string("[untimed] ").size());
        EXPECT_EQ(times, per_thread);
        EXPECT_EQ(body.size(), 20000u);
        EXPECT_EQ(body.find_first_not_of(body[0]), std::string::npos) << "mixed line";
    }
}

void log_from_eight_threads(log::Sink& sink, std::size_t per_thread) {
    std::vector<std::thread> threads;
    // `t` is copied because the loop changes it while the threads run; the rest is held by
    // reference, which lasts since all are joined before the return. Thread 0 writes a's, thread 7
    // h's.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            const std::string text(20000, static_cast<char>('a' + t));
            for (std::size_t i = 0; i < per_thread; ++i) sink.line(text);
        });
    for (auto& thread : threads) thread.join();
}

TEST(AgentLog, EightThreadsNeverInterleaveALine) {
    constexpr std::size_t PER_THREAD = 40;
    {
        TempDir dir;
        log::Sink sink;
        ASSERT_TRUE(sink.to_file(dir / "threads.log"));
        log_from_eight_threads(sink, PER_THREAD);
        expect_whole_lines(read_file(dir / "threads.log"), true, PER_THREAD);
    }
    {
        Pipe out;
        log::Sink sink(out.write_end);
        std::string drained;
        // Has to read while the others write: 8 × 40 lines of 20001 bytes are 6400320 bytes, far
        // more than a pipe holds, so without a reader the writers would block and their join would
        // not return.
        std::thread reader([&] {
            char chunk[65536];
            for (ssize_t n; (n = ::read(out.read_end, chunk, sizeof chunk)) > 0;)
                drained.append(chunk, static_cast<std::size_t>(n));
        });
        log_from_eight_threads(sink, PER_THREAD);
        ::close(out.write_end);
        out.write_end = -1;
        // The close above ends the reader's loop, so it must come before this join. After the join
        // `drained` can be read without a lock.
        reader.join();
        expect_whole_lines(drained, false, PER_THREAD);
    }
}

}  // namespace
