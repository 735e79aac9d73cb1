#include "zorva/base/log.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "zorva/base/thread_name.h"

namespace zorva::base::log {
namespace {

struct Logger {
  std::mutex mutex;
  std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks;
};

void pass_lines_through(spdlog::sinks::sink& sink) {
  sink.set_formatter(std::make_unique<spdlog::pattern_formatter>("%v"));
  sink.set_level(spdlog::level::trace);
}

Logger& logger() {
  // Never destroyed, so threads still running at exit can log.
  static Logger* const instance = [] {
    auto* l = new Logger;
    auto err = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    pass_lines_through(*err);
    l->sinks.push_back(std::move(err));
    return l;
  }();
  return *instance;
}

// The program's libraries whose names do not start with "zorva".
constexpr std::array<std::string_view, 4> other_own_libraries = {
    "dravik", "loupedeck_zorva", "quarn_ui", "quarn_docpath"};

bool is_own_target(std::string_view target) {
  if (target.starts_with("zorva")) return true;
  return std::ranges::any_of(other_own_libraries, [&](std::string_view lib) {
    return target == lib || (target.starts_with(lib) && target.substr(lib.size()).starts_with("::"));
  });
}

std::string_view level_text(Level level) {
  switch (level) {
    case Level::error: return "ERROR";
    case Level::warn: return "WARN ";
    case Level::info: return "INFO ";
    case Level::debug: return "DEBUG";
  }
  return "?????";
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

}  // namespace

bool enabled(Level level, std::string_view target) {
  const Level limit = is_own_target(target) ? Level::info : Level::warn;
  return level <= limit;
}

std::string format_line(std::chrono::system_clock::time_point time, Level level,
                        std::string_view thread_name, std::string_view target,
                        std::string_view message) {
  using namespace std::chrono;
  if (time < system_clock::time_point{}) time = system_clock::time_point{};
  const auto day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{floor<milliseconds>(time - day)};
  if (message.ends_with('\n')) message.remove_suffix(1);
  if (thread_name.empty()) thread_name = "?";
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z {} [{}] {}: {}",
                     static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()), clock.hours().count(),
                     clock.minutes().count(), clock.seconds().count(),
                     clock.subseconds().count(), level_text(level), thread_name, target,
                     message);
}

void log(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level, target)) return;
  try {
    const std::string line = format_line(std::chrono::system_clock::now(), level,
                                         current_thread_name(), target, message);
    const spdlog::details::log_msg record(spdlog::source_loc{}, target, spdlog_level(level),
                                          line);
    Logger& l = logger();
    std::lock_guard lock(l.mutex);
    for (const auto& sink : l.sinks) {
      // A failing sink must not stop the others or reach the caller.
      try {
        sink->log(record);
      } catch (...) {
      }
    }
  } catch (...) {
    // Out of memory while formatting: the record is lost.
  }
}

void add_sink(std::shared_ptr<spdlog::sinks::sink> sink) {
  if (!sink) return;
  pass_lines_through(*sink);
  Logger& l = logger();
  std::lock_guard lock(l.mutex);
  l.sinks.push_back(std::move(sink));
}

void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) {
  Logger& l = logger();
  std::lock_guard lock(l.mutex);
  std::erase(l.sinks, sink);
}

}  // namespace zorva::base::log
