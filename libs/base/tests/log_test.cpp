/*
 * Checks how a record becomes a line, which records pass the level rules, and where they go: to
 * live captures and to an installed logger. Most tests log through the free functions and read the
 * lines back from a Capture on the stack. Logging state belongs to the whole process, so the test
 * that installs a logger runs in a child and hands its findings back as text.
 */
#include "zorva/base/log.h"
#include "zorva/base/log_install.h"
#include "zorva/base/log_capture.h"
#include "zorva/base/thread_name.h"
#include "in_child.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace zorva::base::log {
namespace {

using namespace std::chrono;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::MatchesRegex;

TEST(Log, FormatLine) {
  struct Case {
    system_clock::time_point time;
    Level level;
    std::string_view thread, target, message;
    std::string_view expected;
  };
  const auto at = [](sys_days day, microseconds since_midnight) {
    return system_clock::time_point{day} + since_midnight;
  };
  // Times are cut to milliseconds, not rounded: 123999us prints .123, and 999999us stays within
  // its second. A time before the epoch prints as the epoch, an empty thread name as "?", and just
  // one trailing newline is dropped, so "two\n\n" keeps one.
  const Case cases[] = {
      {at(2026y / 12 / 17, 8h + 30min + 1s + 123999us), Level::info, "catalog-snapshot",
       "zorva_catalog", "catalog: wrote snapshot",
       "2026-12-17T08:30:01.123Z INFO  [catalog-snapshot] zorva_catalog: catalog: wrote snapshot"},
      {system_clock::time_point{}, Level::warn, "", "wgpu", "lost\n",
       "1970-01-01T00:00:00.000Z WARN  [?] wgpu: lost"},
      {system_clock::time_point{} - 1500ms, Level::error, "t", "zorva", "before the epoch",
       "1970-01-01T00:00:00.000Z ERROR [t] zorva: before the epoch"},
      {at(2024y / 2 / 29, 23h + 59min + 59s + 999999us), Level::debug, "\u03c6\u03c9\u03c4\u03bf",
       "zorva::gpu", "two\n\n", "2024-02-29T23:59:59.999Z DEBUG [\u03c6\u03c9\u03c4\u03bf] zorva::gpu: two\n"},
      {at(2000y / 3 / 1, 5ms), Level::info, "x", "t", "", "2000-03-01T00:00:00.005Z INFO  [x] t: "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(format_line(c.time, c.level, c.thread, c.target, c.message), c.expected);
}

TEST(Log, DefaultLevels) {
  struct Case {
    std::string_view target;
    Level level;
    bool passes;
  };
  // Own targets pass from info, foreign ones from warn. A prefix has to end at a name boundary:
  // "dravik::channel" counts as own, "dravikx" does not. Case matters too, so "Zorva" is foreign.
  const Case cases[] = {
      {"zorva", Level::info, true},
      {"zorva_catalog", Level::info, true},
      {"zorva::window_gpu", Level::debug, false},
      {"zorva_catalog", Level::error, true},
      {"dravik", Level::info, true},
      {"dravik::channel", Level::info, true},
      {"dravikx", Level::info, false},
      {"quarn_ui", Level::info, false},
      {"wgpu_core", Level::info, false},
      {"wgpu_core", Level::warn, true},
      {"wgpu_core", Level::error, true},
      {"", Level::info, false},
      {"Zorva", Level::info, false},
  };
  // A program whose libraries have other names adds them at start.
  add_own_prefix("dravik");
  for (const auto& c : cases)
    EXPECT_EQ(enabled(c.level, c.target), c.passes) << c.target << " " << static_cast<int>(c.level);
}

TEST(Log, CapturedRecordHasTheLineFormat) {
  Capture capture;
  // The join comes before the lines are read, so the record has been logged by then.
  spawn_named("catalog-snapshot", [] { info("zorva_catalog", "catalog: wrote snapshot"); }).join();
  // POSIX extended syntax: gtest's regex on this platform.
  EXPECT_THAT(capture.lines(),
              ElementsAre(MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z "
                                       "INFO  \\[catalog-snapshot\\] zorva_catalog: catalog: wrote snapshot")));
}

TEST(Log, UnnamedThreadShowsQuestionMark) {
  Capture capture;
  std::jthread([] { warn("zorva", "prefs: unreadable"); }).join();
  EXPECT_THAT(capture.lines(), ElementsAre(testing::EndsWith(" WARN  [?] zorva: prefs: unreadable")));
}

TEST(Log, FilteredRecordsReachNoSink) {
  Capture capture;
  debug("zorva_catalog", "hidden");
  info("other_crate", "hidden");
  error("other_crate", "shown");
  log(Level::info, "zorva_json", "shown too");
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  // The "?" holds only while the thread running the tests has no name; a test that named it would
  // break this.
  EXPECT_THAT(lines[0], testing::EndsWith("ERROR [?] other_crate: shown"));
  EXPECT_THAT(lines[1], testing::EndsWith("INFO  [?] zorva_json: shown too"));
}

TEST(Log, CaptureStopsWhenDestroyed) {
  Capture outer;
  {
    Capture inner;
    warn("zorva", "first");
  }
  warn("zorva", "second");
  // Captures do not take records from one another: "first" reached both, and "second" the outer
  // one after the inner had ended.
  EXPECT_EQ(outer.lines().size(), 2u);
  Capture later;
  EXPECT_THAT(later.lines(), IsEmpty());
}

// Installing a logger lasts for the process, so it happens in a child.
using zorva_test::in_child;

// Appends each record as "LEVEL|target|message" to a string it does not own, which must outlive
// it.
struct Recorder final : Logger {
  std::string* out;
  explicit Recorder(std::string* o) : out(o) {}
  bool enabled(Level level, std::string_view target) const override {
    // Refuses "muted" at every level, and anything more detailed than debug.
    return target != "muted" && passes(level, LevelFilter::debug);
  }
  void log(const Record& r) override {
    *out += std::string(level_text(r.level)) + "|" + std::string(r.target) + "|" + std::string(r.message) + "\n";
  }
  void flush() override {}
};

TEST(Log, InstalledLoggerTakesEveryPassingRecord) {
  const std::string seen = in_child([](std::string& out) {
    static std::string records;
    // An installed logger stays for the rest of the process, so it and its string are static and
    // do not end with this lambda.
    static Recorder recorder(&records);
    Capture capture;
    if (!set_logger(recorder)) out += "first install refused\n";
    static Recorder second(&records);
    if (set_logger(second)) out += "second install accepted\n";
    debug("wgpu_core", "debug from a foreign target");  // the logger decides, not the default
    // With debug let through, the missing "muted" records can only be the recorder's own refusal.
    set_max_level(LevelFilter::debug);
    debug("muted", "refused by the logger");
    warn("muted", "refused by the logger");
    set_max_level(LevelFilter::warn);
    info("zorva", "above the maximum level");
    error("zorva", "an error");
    // The recorder itself would accept this, so a false answer shows that enabled also applies the
    // maximum level.
    if (enabled(Level::info, "zorva")) out += "info still enabled\n";
    out += records;
    // Cuts the timestamp, which differs on each run, up to the first space.
    for (const auto& line : capture.lines()) out += "sink: " + line.substr(line.find(' ') + 1) + "\n";
  });
  // The pattern must match the whole text, so a complaint written by the child fails it as well.
  EXPECT_THAT(seen, testing::MatchesRegex("DEBUG\\|wgpu_core\\|debug from a foreign target\n"
                                          "ERROR\\|zorva\\|an error\n"
                                          "sink: DEBUG \\[\\?\\] wgpu_core: debug from a foreign target\n"
                                          "sink: ERROR \\[\\?\\] zorva: an error\n"));
}

TEST(Log, LevelFilterOrder) {
  EXPECT_FALSE(passes(Level::error, LevelFilter::off));
  EXPECT_TRUE(passes(Level::error, LevelFilter::error));
  EXPECT_FALSE(passes(Level::warn, LevelFilter::error));
  EXPECT_TRUE(passes(Level::debug, LevelFilter::trace));
  EXPECT_TRUE(passes(Level::debug, LevelFilter::debug));
  EXPECT_FALSE(passes(Level::debug, LevelFilter::info));
  // Padded to five characters, as long as "ERROR" and "DEBUG", so that the columns of a log line
  // up.
  EXPECT_EQ(level_text(Level::warn), "WARN ");
}

}  // namespace
}  // namespace zorva::base::log
