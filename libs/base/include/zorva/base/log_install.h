#pragma once

// A program's own logger behind the logging facade of log.h. Once installed it decides
// which records pass and where they go; the facade only keeps a maximum level in front of
// it, and added sinks still get every passing line.

#include <chrono>
#include <string>
#include <string_view>

#include "zorva/base/log.h"

namespace zorva::base::log {

// The most detailed level a record may have to pass; `off` passes nothing.
enum class LevelFilter { off, error, warn, info, debug, trace };

// Whether a record of `level` passes `filter`.
constexpr bool passes(Level level, LevelFilter filter) {
  return static_cast<int>(level) + 1 <= static_cast<int>(filter);
}

// One record as the facade hands it to an installed logger.
struct Record {
  Level level;
  std::string_view target;
  std::string_view message;
};

// Called from any thread.
class Logger {
 public:
  virtual ~Logger() = default;
  virtual bool enabled(Level level, std::string_view target) const = 0;
  virtual void log(const Record& record) = 0;
  virtual void flush() = 0;
};

// Installs `logger` for the rest of the process (it must outlive every thread that logs).
// False, and nothing changes, when a logger is installed already.
bool set_logger(Logger& logger);

// Records above this level are dropped before the installed logger is asked (no limit
// until set). Without an installed logger it has no effect.
void set_max_level(LevelFilter filter);

// The time as "YYYY-MM-DDTHH:MM:SS.mmmZ" (UTC, milliseconds truncated); a time before the
// epoch prints as the epoch.
std::string timestamp(std::chrono::system_clock::time_point time);

// The level as five characters: "ERROR", "WARN ", "INFO ", "DEBUG".
std::string_view level_text(Level level);

}  // namespace zorva::base::log
