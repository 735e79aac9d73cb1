/*
 * Decides whether a record is wanted, builds one text line from it and writes that line to spdlog
 * sinks. Without an installed logger, the target sets the limit, and the line goes to standard
 * error and the added sinks. With one, the maximum level and the logger itself decide; the logger
 * gets the raw record and only the added sinks get the line. One mutex guards the sinks and the
 * own prefixes, while the installed logger and the maximum level are atomics read without it.
 */
#include "zorva/base/log.h"
#include "zorva/base/log_install.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "zorva/base/thread_name.h"

namespace zorva::base::log {
namespace {

struct Facade {
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::sink> standard_error;
  std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks;  // standard_error first
  // Set once, never cleared; the logger outlives every thread that logs.
  std::atomic<Logger*> installed{nullptr};
  std::atomic<int> max_level{static_cast<int>(LevelFilter::trace)};
  std::vector<std::string> own_prefixes;  // besides "zorva"
};

void pass_lines_through(spdlog::sinks::sink& sink) {
  // The payload is already a complete line, so the pattern adds no second time or level. The
  // sink's level lets everything through because enabled() has done the filtering.
  sink.set_formatter(std::make_unique<spdlog::pattern_formatter>("%v"));
  sink.set_level(spdlog::level::trace);
}

Facade& logger() {
  // Never destroyed, so threads still running at exit can log.
  static Facade* const instance = [] {
    auto* l = new Facade;
    l->standard_error = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    pass_lines_through(*l->standard_error);
    l->sinks.push_back(l->standard_error);
    return l;
  }();
  return *instance;
}

bool is_own_target(std::string_view target) {
  if (target.starts_with("zorva")) return true;
  Facade& l = logger();
  // The mutex is not recursive, so this must not be called with it held; log() asks enabled()
  // before locking.
  std::lock_guard lock(l.mutex);
  return std::ranges::any_of(l.own_prefixes, [&](std::string_view lib) {
    // An added prefix "abc" covers "abc" and "abc::io" but not "abcd".
    return target == lib || (target.starts_with(lib) && target.substr(lib.size()).starts_with("::"));
  });
}

spdlog::level::level_enum spdlog_level(Level level) {
  switch (level) {
    case Level::error: return spdlog::level::err;
    case Level::warn: return spdlog::level::warn;
    case Level::info: return spdlog::level::info;
    case Level::debug: return spdlog::level::debug;
  }
  return spdlog::level::err;
}

// Hands the finished line to the added sinks; with an installed logger the standard-error
// output is the logger's own business.
void to_sinks(Facade& l, Level level, std::string_view target, const std::string& line,
              bool skip_standard_error) {
  const spdlog::details::log_msg record(spdlog::source_loc{}, target, spdlog_level(level), line);
  // Held during the writes, so a sink must not log, add or remove sinks through these functions
  // from within its own log call.
  std::lock_guard lock(l.mutex);
  for (const auto& sink : l.sinks) {
    if (skip_standard_error && sink == l.standard_error) continue;
    // A failing sink must not stop the others or reach the caller.
    try {
      sink->log(record);
    } catch (...) {
    }
  }
}

}  // namespace

std::string_view level_text(Level level) {
  switch (level) {
    case Level::error: return "ERROR";
    // Padded to five characters so that the columns after the level line up.
    case Level::warn: return "WARN ";
    case Level::info: return "INFO ";
    case Level::debug: return "DEBUG";
  }
  return "?????";
}

void add_own_prefix(std::string_view prefix) {
  if (prefix.empty()) return;
  Facade& l = logger();
  std::lock_guard lock(l.mutex);
  if (std::ranges::find(l.own_prefixes, prefix) == l.own_prefixes.end()) l.own_prefixes.emplace_back(prefix);
}

bool set_logger(Logger& installed) {
  Logger* expected = nullptr;
  // The first call wins; later ones return false and leave the installed logger in place.
  return logger().installed.compare_exchange_strong(expected, &installed);
}

void set_max_level(LevelFilter filter) { logger().max_level.store(static_cast<int>(filter)); }

bool enabled(Level level, std::string_view target) {
  Facade& l = logger();
  if (Logger* installed = l.installed.load(std::memory_order_acquire)) {
    if (!passes(level, static_cast<LevelFilter>(l.max_level.load(std::memory_order_relaxed)))) return false;
    return installed->enabled(level, target);
  }
  // The comparison relies on more verbose levels having greater values: own targets pass up to
  // info, others up to warn.
  const Level limit = is_own_target(target) ? Level::info : Level::warn;
  return level <= limit;
}

std::string timestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // Times before 1970 are shown as the epoch itself.
  if (time < system_clock::time_point{}) time = system_clock::time_point{};
  // 90061.5 seconds after the epoch is day 1 plus 3661.5 seconds, giving 1970-01-02T01:01:01.500Z.
  const auto day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{floor<milliseconds>(time - day)};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     clock.hours().count(), clock.minutes().count(), clock.seconds().count(),
                     clock.subseconds().count());
}

std::string format_line(std::chrono::system_clock::time_point time, Level level,
                        std::string_view thread_name, std::string_view target,
                        std::string_view message) {
  // The sink's formatter ends the line itself, so a trailing newline would leave a blank one. Just
  // one is removed.
  if (message.ends_with('\n')) message.remove_suffix(1);
  if (thread_name.empty()) thread_name = "?";
  return fmt::format("{} {} [{}] {}: {}", timestamp(time), level_text(level), thread_name, target,
                     message);
}

void log(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level, target)) return;
  Facade& l = logger();
  // Read once, so that calling the logger and skipping standard error rest on the same answer even
  // if a logger is installed meanwhile.
  Logger* installed = l.installed.load(std::memory_order_acquire);
  try {
    if (installed) installed->log({level, target, message});
    bool any_added;
    {
      std::lock_guard lock(l.mutex);
      // With a logger installed, standard error alone does not count, and the cost of formatting
      // is saved. The lock is released before formatting, and to_sinks() takes it again.
      any_added = l.sinks.size() > 1 || (!installed && !l.sinks.empty());
    }
    if (!any_added) return;
    const std::string line = format_line(std::chrono::system_clock::now(), level,
                                         current_thread_name(), target, message);
    to_sinks(l, level, target, line, installed != nullptr);
  } catch (...) {
    // Out of memory while formatting: the record is lost.
  }
}

void add_sink(std::shared_ptr<spdlog::sinks::sink> sink) {
  if (!sink) return;
  pass_lines_through(*sink);
  Facade& l = logger();
  std::lock_guard lock(l.mutex);
  l.sinks.push_back(std::move(sink));
}

void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) {
  Facade& l = logger();
  // Waits for a record being written, so the sink gets no more lines from here once this returns.
  std::lock_guard lock(l.mutex);
  std::erase(l.sinks, sink);
}

}  // namespace zorva::base::log
