#include "zorva/fsx/sweep.h"

#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "zorva/fsx/read.h"

namespace zorva::fsx {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view CURRENT_MARK = "zorva-";
constexpr std::string_view TEMP_SUFFIX = ".tmp";
constexpr std::string_view PARTIAL_MARK = ".bn-partial-";
constexpr std::uint64_t PROC_FILE_CAP = 4096;
// File times come from a coarse clock that may lag the precise one by a tick: a file made
// just after its process started can look older than the process by that much.
constexpr std::int64_t FILE_CLOCK_LAG_NS = 20'000'000;

bool digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "{pid}-{n}", both decimal.
std::optional<pid_t> owner_in(std::string_view tail) {
    const auto dash = tail.find('-');
    if (dash == std::string_view::npos || !digits(tail.substr(0, dash)) || !digits(tail.substr(dash + 1)))
        return std::nullopt;
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(tail.data(), tail.data() + dash, pid);
    if (ec != std::errc{} || end != tail.data() + dash || pid <= 0) return std::nullopt;
    return pid;
}

std::int64_t nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// When processes started, from the system's process table, on the clock of file times.
class Starts {
public:
    // When `pid` started (never later than it did), none when no process has the id; a
    // system without the table answers the id's existence alone, as a start at the epoch.
    std::optional<std::int64_t> of(pid_t pid) const {
        const auto stat = read_regular(fmt::format("/proc/{}/stat", pid), PROC_FILE_CAP);
        if (!stat) {
            if (stat.error().reason() == IoKind::NotFound && table_) return std::nullopt;
            if (::kill(pid, 0) == 0 || errno != ESRCH) return 0;
            return std::nullopt;
        }
        // The fields after the name, which may hold spaces and parentheses itself.
        const auto close = stat->rfind(')');
        if (close == std::string::npos) return 0;
        std::string_view rest = std::string_view(*stat).substr(close + 1);
        // The start is the 22nd field; the state, the 3rd, is the first after the name.
        for (int field = 3; field < 22; ++field) {
            rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
            rest.remove_prefix(std::min(rest.find(' '), rest.size()));
        }
        rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
        std::uint64_t ticks = 0;
        if (std::from_chars(rest.data(), rest.data() + rest.size(), ticks).ec != std::errc{}) return 0;
        // Ticks since the boot, rounded down: never later than the start was.
        const auto per_second = static_cast<std::uint64_t>(std::max(1L, ::sysconf(_SC_CLK_TCK)));
        return boot_ + static_cast<std::int64_t>(ticks / per_second) * 1'000'000'000 +
               static_cast<std::int64_t>(ticks % per_second * 1'000'000'000 / per_second);
    }

private:
    static std::int64_t now(clockid_t clock) {
        struct timespec t {};
        ::clock_gettime(clock, &t);
        return nanoseconds(t);
    }

    bool table_ = ::access("/proc/self/stat", R_OK) == 0;
    // The boot's moment on the wall clock that stamps files.
    std::int64_t boot_ = now(CLOCK_REALTIME) - now(CLOCK_BOOTTIME);
};

}  // namespace

std::optional<pid_t> temp_owner(std::string_view name) {
    if (name.size() < 2 || name.front() != '.') return std::nullopt;
    if (name.ends_with(TEMP_SUFFIX)) {
        const std::string_view core = name.substr(0, name.size() - TEMP_SUFFIX.size());
        const auto mark = core.rfind(CURRENT_MARK);
        // ".zorva-…", or ".{name}.zorva-…" with a name of its own.
        if (mark != std::string_view::npos && mark >= 1 && core[mark - 1] == '.' && (mark == 1 || mark >= 3))
            if (auto owner = owner_in(core.substr(mark + CURRENT_MARK.size()))) return owner;
    }
    const auto mark = name.rfind(PARTIAL_MARK);
    if (mark == std::string_view::npos || mark == 0) return std::nullopt;
    return owner_in(name.substr(mark + PARTIAL_MARK.size()));
}

std::vector<std::string> sweep_stale(const fs::path& folder, std::span<const std::string> names, const FileCalls& calls) {
    std::vector<std::string> removed;
    Starts starts;
    const pid_t self = ::getpid();
    for (const std::string& name : names) {
        const auto owner = temp_owner(name);
        // This process's own are being written now.
        if (!owner || *owner == self) continue;
        const fs::path path = folder / name;
        struct stat st {};
        if (calls.stat(path, st, false) != 0 || !S_ISREG(st.st_mode)) continue;
        // The change time, which no program can set back: a copy is given its original's
        // modification time while it is being written.
        const auto started = starts.of(*owner);
        if (started && *started <= nanoseconds(st.st_ctim) + FILE_CLOCK_LAG_NS) continue;
        if (calls.unlink(path) == 0) removed.push_back(name);
    }
    return removed;
}

std::vector<std::string> sweep_stale(const fs::path& folder, const FileCalls& calls) {
    const auto names = calls.list(folder);
    if (!names) return {};
    return sweep_stale(folder, *names, calls);
}

}  // namespace zorva::fsx
