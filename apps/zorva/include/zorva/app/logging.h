#pragma once
// The one logger of the process, installed behind the logging facade: filters records per
// target, writes each as one line to standard error at once and to "zorva.log" in the
// settings folder once that is open. Lines logged before the folder is known wait in
// memory (512 at most); a per-run cap keeps a runaway log from filling the disk. Panics
// are recorded in the same file.

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/base/log_install.h"

namespace zorva::app::logging {

using base::log::Level;
using base::log::LevelFilter;

// The program's own messages' target.
inline constexpr std::string_view PROGRAM_TARGET = "zorva";

struct Directive {
    std::string name;  // a trailing "*" matches every target that begins with the rest
    LevelFilter level;
};

struct Filter {
    LevelFilter default_level = LevelFilter::error;
    std::vector<Directive> directives;

    // "warn,zorva*=info,zorva_engine::catalog=debug": bare level names set the default,
    // "name=level" adds a directive, a bare other name enables its target at trace.
    static Filter parse(std::string_view text);
    // The highest level of the default and every directive.
    LevelFilter max_level() const;
    bool enabled(Level level, std::string_view target) const;
};

// ZORVA_LOG first ("info", "debug", anything else: warnings only), then the standard
// logging-directive variable, then "warn,zorva*=info". `env` reads a variable.
std::string directive_text(const std::function<std::optional<std::string>(const char*)>& env);

// The standard logging-directive variable honoured after ZORVA_LOG.
inline constexpr const char* DIRECTIVE_VARIABLE = "SPDLOG_LEVEL";

// Lines for the log file, guarded by the logger's mutex.
class Sink {
public:
    static constexpr std::uint64_t CAP = 16'777'216;
    static constexpr std::size_t BUFFER_LINES = 512;

    explicit Sink(std::uint64_t cap = CAP) : cap_(cap) {}
    ~Sink();
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    // To the file when open; else kept (up to 512 lines, then counted) until closed.
    void write(std::string_view line);
    // To the file, within the cap; a failed write closes the file for good.
    void append(std::string_view line);

    // Rotates "zorva.1.log" to "zorva.2.log" and "zorva.log" to "zorva.1.log", starts a
    // fresh "zorva.log" and writes what was kept. Its path, or "{dir}: {error}".
    std::expected<std::filesystem::path, std::string> attach_dir(const std::filesystem::path& dir);
    // No file in this run: closes any, drops the kept lines, keeps nothing more.
    void no_file();

    bool closed() const { return closed_; }
    bool has_file() const { return fd_ >= 0; }
    std::uint64_t dropped() const { return dropped_; }

private:
    void close_file();

    std::deque<std::string> buffer_;
    std::uint64_t dropped_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t cap_;
    int fd_ = -1;
    bool closed_ = false;
};

class AppLogger final : public base::log::Logger {
public:
    AppLogger(Filter filter, bool to_standard_error, std::uint64_t cap = Sink::CAP);

    std::expected<std::filesystem::path, std::string> attach_dir(const std::filesystem::path& dir);
    void no_file();

    bool enabled(Level level, std::string_view target) const override;
    void log(const base::log::Record& record) override;
    void flush() override {}

    // Writes `line` to the sink unless another thread holds it (a panic inside the
    // logger must not wait for itself); false when skipped.
    bool try_write(std::string_view line);

    const Filter& filter() const { return filter_; }

private:
    // Lets a test hold the sink as another thread would.
    friend struct AppLoggerTestAccess;

    Filter filter_;
    bool to_standard_error_;
    std::mutex mutex_;
    Sink sink_;
};

// Builds the filter from the environment, installs the process's logger and sets the
// facade's maximum level. None, and nothing set, when the facade has a logger already.
AppLogger* install();

// The current time as "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string timestamp(std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Wraps the panic hook installed now: after it runs, the panic becomes an error record
// "panic at {file}:{line}: {payload}" of target "zorva" in the log file (not on standard
// error, which the earlier hook covers).
void record_panics(AppLogger& logger);

}  // namespace zorva::app::logging
