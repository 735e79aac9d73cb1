// Everything here runs inside a signal handler, so it uses only async-signal-safe calls:
// open, write, close, clock_gettime, prctl, sigaction and raise; no allocation, no locks.

#include "guard_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

namespace zorva::engine::guard::signals {
namespace {

constexpr int SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t MAX_FILES = 8;
constexpr std::size_t MAX_PATH = 4096;

struct Text {
    const char* name;
    const char* what;
};

Text text_of(int sig) {
    switch (sig) {
        case SIGSEGV: return {"SIGSEGV", "segmentation fault"};
        case SIGBUS: return {"SIGBUS", "bus error"};
        case SIGFPE: return {"SIGFPE", "arithmetic fault"};
        case SIGILL: return {"SIGILL", "illegal instruction"};
        default: return {"SIGABRT", "aborted"};
    }
}

// Written once per file by install() before the handlers can read it; the count is
// published after the path.
std::array<std::array<char, MAX_PATH>, MAX_FILES> files{};
std::atomic<std::size_t> file_count{0};
std::array<struct sigaction, std::size(SIGNALS)> previous{};
std::atomic<bool> abort_reported{false};
std::once_flag installed;

// A line built in a fixed buffer.
struct Line {
    char text[512];
    std::size_t size = 0;

    void add(const char* s) {
        while (*s && size < sizeof text) text[size++] = *s++;
    }
    void add(unsigned long long n) {
        char digits[24];
        int i = 0;
        do {
            digits[i++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n);
        while (i > 0 && size < sizeof text) text[size++] = digits[--i];
    }
};

// "signal SIGSEGV (segmentation fault)" and the line feed: the panic's message.
void add_signal(Line& line, const Text& t) {
    line.add("signal ");
    line.add(t.name);
    line.add(" (");
    line.add(t.what);
    line.add(")\n");
}

void write_all(int fd, const Line& line) {
    std::size_t done = 0;
    while (done < line.size) {
        const ssize_t n = ::write(fd, line.text + done, line.size - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void on_signal(int sig, siginfo_t* info, void* context) {
    const Text t = text_of(sig);
    const bool skip = sig == SIGABRT && abort_reported.load();
    if (!skip) {
        char name[17] = {};
        if (::prctl(PR_GET_NAME, name, 0, 0, 0) != 0 || name[0] == '\0') std::strcpy(name, "unnamed");
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);

        Line report;  // the standard report, as for a caught panic
        report.add("thread '");
        report.add(name);
        report.add("' panicked at <unknown>:0:\n");
        add_signal(report, t);
        write_all(STDERR_FILENO, report);

        Line line;
        line.add(static_cast<unsigned long long>(now.tv_sec < 0 ? 0 : now.tv_sec));
        line.add(" [");
        line.add(name);
        line.add("] panic at <unknown>:0: ");
        add_signal(line, t);
        const std::size_t count = file_count.load();
        for (std::size_t i = 0; i < count; ++i) {
            const int fd = ::open(files[i].data(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0) continue;
            write_all(fd, line);
            ::close(fd);
        }
    }

    // Chain to the handler installed before ours; when it comes back, or there was none,
    // the signal takes its default course.
    std::size_t index = 0;
    while (SIGNALS[index] != sig) ++index;
    const struct sigaction& before = previous[index];
    if (before.sa_flags & SA_SIGINFO) {
        if (before.sa_sigaction) before.sa_sigaction(sig, info, context);
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN && before.sa_handler) {
        before.sa_handler(sig);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(sig, &fallback, nullptr);
    ::raise(sig);
}

}  // namespace

void install(const std::filesystem::path& path) {
    const std::string& text = path.native();
    const std::size_t slot = file_count.load();
    if (slot < MAX_FILES && text.size() < MAX_PATH) {
        std::memcpy(files[slot].data(), text.c_str(), text.size() + 1);
        file_count.store(slot + 1);
    }
    std::call_once(installed, [] {
        for (std::size_t i = 0; i < std::size(SIGNALS); ++i) {
            struct sigaction action {};
            action.sa_sigaction = on_signal;
            action.sa_flags = SA_SIGINFO;
            ::sigemptyset(&action.sa_mask);
            ::sigaction(SIGNALS[i], &action, &previous[i]);
        }
    });
}

void reported_before_abort() noexcept { abort_reported.store(true); }

}  // namespace zorva::engine::guard::signals
