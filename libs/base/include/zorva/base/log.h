#pragma once

// The process-wide logging facade. Every library logs through it with its own
// target ("zorva_catalog", "zorva::window_gpu", ...). A record that passes the
// level filter becomes one line
//
//   2026-12-17T08:30:01.123Z INFO  [catalog-snapshot] zorva_catalog: catalog: wrote snapshot
//
// written to standard error and to every added sink.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/sinks/sink.h>

namespace zorva::base::log {

enum class Level { error, warn, info, debug };

// Passes info and above for the program's own targets (names starting with
// "zorva", or a prefix a program added), warn and above for all others.
bool enabled(Level level, std::string_view target);

// Makes `prefix` one of the program's own targets, with its "prefix::..." sub-targets: each
// program whose libraries are not named "zorva..." adds their names at start.
void add_own_prefix(std::string_view prefix);

void log(Level level, std::string_view target, std::string_view message);

inline void error(std::string_view target, std::string_view message) { log(Level::error, target, message); }
inline void warn(std::string_view target, std::string_view message) { log(Level::warn, target, message); }
inline void info(std::string_view target, std::string_view message) { log(Level::info, target, message); }
inline void debug(std::string_view target, std::string_view message) { log(Level::debug, target, message); }

// Sends every later record to `sink` as well. The sink gets the finished line
// as its payload and its formatter is replaced so it writes that line as-is.
void add_sink(std::shared_ptr<spdlog::sinks::sink> sink);
void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);

// One record as a line, without the newline. A time before the epoch prints
// as the epoch; one trailing newline of the message is dropped.
std::string format_line(std::chrono::system_clock::time_point time, Level level,
                        std::string_view thread_name, std::string_view target,
                        std::string_view message);

}  // namespace zorva::base::log
