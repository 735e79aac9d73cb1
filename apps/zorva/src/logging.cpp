/*
 * Filters log records and writes them to standard error and to a log file that opens only some
 * time after logging has begun. Until attach_dir or no_file decides about the file, the sink holds
 * lines in a bounded buffer, and attach_dir then replays them. The file has a size cap and is
 * given up for good on a write error, while standard error goes on. AppLogger guards the sink with
 * its mutex, as the sink has no lock of its own. Panics take a separate way in that doesn't wait
 * for that mutex.
 */
#include "zorva/app/logging.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "zorva/base/thread_name.h"
#include "zorva/base/trim.h"
#include "zorva/engine/guard.h"

namespace zorva::app::logging {
namespace {

using base::trim;

// Only the input is folded to lower case, so the table must stay in lower case. "WARN" is found,
// "warning" is not.
std::optional<LevelFilter> level_named(std::string_view name) {
    static constexpr std::pair<std::string_view, LevelFilter> names[] = {
        {"off", LevelFilter::off},   {"error", LevelFilter::error}, {"warn", LevelFilter::warn},
        {"info", LevelFilter::info}, {"debug", LevelFilter::debug}, {"trace", LevelFilter::trace},
    };
    for (const auto& [text, level] : names) {
        if (text.size() == name.size() &&
            std::equal(text.begin(), text.end(), name.begin(),
                       [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b); }))
            return level;
    }
    return std::nullopt;
}

// A name ending in a star matches by plain prefix; any other matches the target itself or what
// lies below it. So "zorva*" takes in "zorvax", while "zorva" matches "zorva::app" but not
// "zorvax".
bool matches(std::string_view name, std::string_view target) {
    if (name.ends_with('*')) return target.starts_with(name.substr(0, name.size() - 1));
    return target == name || (target.starts_with(name) && target.substr(name.size()).starts_with("::"));
}

// Tests against the maximum before adding, since the sum itself would wrap round to a small number
// and pass the size cap.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Whole line or failure; the standard error copy ignores the answer.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        // A signal before anything was written is no failure, so the write is tried again. A short
        // write just goes round the loop with the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The newline belongs to the line, so it counts towards the cap and goes out with the text.
std::string line_of(Level level, std::string_view target, std::string_view message) {
    std::string line = base::log::format_line(std::chrono::system_clock::now(), level,
                                              base::current_thread_name(), target, message);
    line += '\n';
    return line;
}

std::optional<std::string> read_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace

// Reads a comma-separated list. "warn,zorva::app=debug,foo" sets the default to warn, zorva::app
// to debug and foo to trace. Empty pieces are skipped, and of several bare levels the last one
// stands.
Filter Filter::parse(std::string_view text) {
    Filter filter;
    while (true) {
        const auto comma = text.find(',');
        const std::string_view piece = trim(text.substr(0, comma));
        if (!piece.empty()) {
            if (const auto eq = piece.find('='); eq != std::string_view::npos) {
                const auto name = trim(piece.substr(0, eq));
                const auto level = level_named(trim(piece.substr(eq + 1)));
                // A piece with an empty name or an unknown level is dropped without a word; the
                // rest of the list still counts.
                if (!name.empty() && level) filter.directives.push_back({std::string(name), *level});
            } else if (const auto level = level_named(piece)) {
                filter.default_level = *level;
            } else {
                // A bare word that isn't a level is taken as a target, so a misspelt level such as
                // "warning" leaves the default as it was.
                filter.directives.push_back({std::string(piece), LevelFilter::trace});
            }
        }
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return filter;
}

// The most detailed level that the default or a directive asks for. It relies on the levels'
// values rising with detail; install sets it as the global limit, which must not lie below what a
// directive wants.
LevelFilter Filter::max_level() const {
    LevelFilter most = default_level;
    for (const auto& d : directives) most = std::max(most, d.level);
    return most;
}

// The longest matching name decides, not the most detailed level: with
// "zorva=debug,zorva::app=warn", a debug record from zorva::app::x is held back. The default
// counts only when no name matches.
bool Filter::enabled(Level level, std::string_view target) const {
    const Directive* best = nullptr;
    for (const auto& d : directives) {
        // The later of two equally long names wins.
        if (matches(d.name, target) && (!best || d.name.size() >= best->name.size())) best = &d;
    }
    return base::log::passes(level, best ? best->level : default_level);
}

// A ZORVA_LOG that isn't blank wins over the standard variable. Only "info" and "debug", in lower
// case, raise the app's own detail; another value, such as "trace", gives plain "warn". A blank
// variable counts as unset.
std::string directive_text(const std::function<std::optional<std::string>(const char*)>& env) {
    if (const auto zorva = env("ZORVA_LOG"); zorva && !trim(*zorva).empty()) {
        const auto value = trim(*zorva);
        if (value == "info") return "warn,zorva*=info";
        if (value == "debug") return "warn,zorva*=debug";
        return "warn";
    }
    if (const auto standard = env(DIRECTIVE_VARIABLE); standard && !trim(*standard).empty()) return *standard;
    return "warn,zorva*=info";
}

// ---- Sink ----

Sink::~Sink() { close_file(); }

// Resetting the descriptor makes a second call harmless, which the destructor relies on after an
// earlier close.
void Sink::close_file() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// With a file open the line goes there; before the decision it is buffered; once closed it is
// discarded. A full buffer refuses the new line and keeps the old ones, so the start of the run
// survives.
void Sink::write(std::string_view line) {
    if (fd_ >= 0) {
        append(line);
    } else if (!closed_) {
        if (buffer_.size() >= BUFFER_LINES)
            dropped_ = saturating_add(dropped_, 1);
        else
            buffer_.emplace_back(line);
    }
}

void Sink::append(std::string_view line) {
    if (closed_ || fd_ < 0) return;
    const std::uint64_t total = saturating_add(written_, line.size());
    bool ok;
    // A line that just reaches the cap is still written: with a cap of 100 and 90 written, 10 more
    // bytes fit. The first line beyond it is replaced by the notice, which isn't counted itself.
    if (total > cap_) {
        closed_ = true;
        ok = write_all(fd_, fmt::format("log file reached {} bytes; later records go to standard error only\n", cap_));
    } else {
        written_ = total;
        ok = write_all(fd_, line);
    }
    if (!ok) {
        // Silently: a message would come back into this failing file.
        closed_ = true;
    }
    if (closed_) close_file();
}

// Rotates the old logs, opens a new one and replays the buffer. On failure the sink ends up closed
// and emptied, so it doesn't go on buffering for a file that won't come.
std::expected<std::filesystem::path, std::string> Sink::attach_dir(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    const auto fail = [&](std::string_view error) -> std::expected<fs::path, std::string> {
        close_file();
        buffer_.clear();
        dropped_ = 0;
        closed_ = true;
        return std::unexpected(fmt::format("{}: {}", dir.string(), error));
    };
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail(ec.message());
    const auto rotate = [&](const char* from, const char* to) {
        // A missing file is fine: the first run has no earlier logs to move.
        if (::rename((dir / from).c_str(), (dir / to).c_str()) != 0 && errno != ENOENT) return false;
        return true;
    };
    // The older file moves first; the other way round, zorva.log would overwrite zorva.1.log
    // before that was kept.
    if (!rotate("zorva.1.log", "zorva.2.log") || !rotate("zorva.log", "zorva.1.log")) return fail(std::strerror(errno));
    const fs::path path = dir / "zorva.log";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(std::strerror(errno));

    close_file();
    // The descriptor and the cleared closed_ must be in place before the replay, because append
    // does nothing without them.
    fd_ = fd;
    written_ = 0;
    closed_ = false;
    std::deque<std::string> kept;
    kept.swap(buffer_);
    for (const auto& line : kept) append(line);
    if (dropped_ != 0) {
        // Follows the replayed lines because the dropped ones came after them.
        append(fmt::format("{} earlier log lines were dropped before the log file was opened\n", dropped_));
        dropped_ = 0;
    }
    return path;
}

// Ends the waiting for a file: the buffered lines go and later ones are no longer collected.
void Sink::no_file() {
    close_file();
    buffer_.clear();
    closed_ = true;
}

// ---- AppLogger ----

AppLogger::AppLogger(Filter filter, bool to_standard_error, std::uint64_t cap)
    : filter_(std::move(filter)), to_standard_error_(to_standard_error), sink_(cap) {}

std::expected<std::filesystem::path, std::string> AppLogger::attach_dir(const std::filesystem::path& dir) {
    std::lock_guard lock(mutex_);
    return sink_.attach_dir(dir);
}

void AppLogger::no_file() {
    std::lock_guard lock(mutex_);
    sink_.no_file();
}

// Takes no lock, as nothing here changes the filter after construction.
bool AppLogger::enabled(Level level, std::string_view target) const { return filter_.enabled(level, target); }

void AppLogger::log(const base::log::Record& record) {
    if (!enabled(record.level, record.target)) return;
    const std::string line = line_of(record.level, record.target, record.message);
    // Written before the mutex is taken, so a slow terminal doesn't hold up other threads' file
    // records. Lines of two threads may therefore stand in a different order in the two places.
    if (to_standard_error_) (void)write_all(STDERR_FILENO, line);
    std::lock_guard lock(mutex_);
    sink_.write(line);
}

// Gives up when another thread holds the mutex; the answer false means the line is lost.
bool AppLogger::try_write(std::string_view line) {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    sink_.write(line);
    return true;
}

// Only the first call can return the logger. Later calls get null, as does a first call whose
// logger was refused, so the caller must keep the pointer.
AppLogger* install() {
    static std::once_flag once;
    AppLogger* made = nullptr;
    std::call_once(once, [&] {
        auto filter = Filter::parse(directive_text(read_env));
        const auto most = filter.max_level();
        // Lives for the whole process: threads may log until the very end.
        auto* logger = new AppLogger(std::move(filter), true);
        if (!base::log::set_logger(*logger)) {
            delete logger;
            return;
        }
        base::log::set_max_level(most);
        made = logger;
    });
    return made;
}

std::string timestamp(std::chrono::system_clock::time_point now) { return base::log::timestamp(now); }

// The hook keeps a reference, so the logger must live as long as panics can happen; the one from
// install is never freed.
void record_panics(AppLogger& logger) {
    engine::guard::wrap_hook([&logger](engine::guard::Hook previous) {
        return [&logger, previous = std::move(previous)](const engine::guard::PanicInfo& info) {
            // The earlier hook runs first, so its report is out even if the record below fails.
            // The record goes to the sink alone, past the filter and without a copy to standard
            // error.
            previous(info);
            try {
                const std::string message = fmt::format("panic at {}:{}: {}", info.file, info.line, info.message);
                (void)logger.try_write(line_of(Level::error, "zorva", message));
            } catch (...) {
                // Out of memory inside a panic: the record is lost.
            }
        };
    });
}

}  // namespace zorva::app::logging
