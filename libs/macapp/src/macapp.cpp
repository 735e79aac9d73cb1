#include "zorva/macapp/macapp.h"

#include <csignal>
#include <mutex>
#include <optional>
#include <system_error>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "zorva/base/log.h"
#include "zorva/base/thread_name.h"

namespace zorva::macapp {

std::atomic<bool> QUIT_REQUESTED{false};

namespace {

constexpr std::string_view TARGET = "zorva::macapp::linux";
constexpr int QUIT_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT};

struct Opened {
    std::mutex lock;
    std::vector<std::string> paths;
};
Opened& opened() {
    static auto* o = new Opened;  // never destroyed: the hooks may run until the process ends
    return *o;
}

struct Waker {
    std::mutex lock;
    std::function<void()> call;
};
Waker& waker() {
    static auto* w = new Waker;
    return *w;
}

// Ends the process as `sig` would have without us.
void end_by(int sig) {
    std::signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    std::raise(sig);
    ::_exit(128 + sig);
}

void watch(int signals) {
    zorva::base::set_current_thread_name("zorva-quit-signal");
    signalfd_siginfo info{};
    while (true) {
        const ssize_t n = ::read(signals, &info, sizeof info);
        if (n == static_cast<ssize_t>(sizeof info)) {
            // Still untaken: the UI is not running its frames, so the signal ends the process.
            if (QUIT_REQUESTED.exchange(true)) end_by(static_cast<int>(info.ssi_signo));
            wake();
        } else if (n >= 0 || errno != EINTR) {
            return;
        }
    }
}

bool on_main_thread() { return ::syscall(SYS_gettid) == ::getpid(); }

// The quit signals are blocked in the calling thread, and so in every thread it starts from
// then on, and read from a descriptor by a thread of their own. A handler would run on
// whichever thread the kernel picks, in the middle of what it waits for; under the thread
// sanitizer a thread parked in a futex of a thread pool or the GL driver never ran it.
bool install_signals() {
    sigset_t quit;
    sigemptyset(&quit);
    for (const int sig : QUIT_SIGNALS) sigaddset(&quit, sig);
    sigset_t before;
    if (::pthread_sigmask(SIG_BLOCK, &quit, &before) != 0) return false;
    if (const int signals = ::signalfd(-1, &quit, SFD_CLOEXEC); signals >= 0) {
        try {
            std::thread([signals] { watch(signals); }).detach();
            return true;
        } catch (const std::system_error&) {
            ::close(signals);
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return false;
}

}  // namespace

void install() {
    if (!on_main_thread()) return;
    static std::once_flag once;
    std::call_once(once, [] {
        if (!install_signals())
            zorva::base::log::warn(TARGET, "linux: could not watch for quit signals; they end the program at once");
    });
}

void set_waker(std::function<void()> call) {
    std::function<void()> dropped;
    {
        std::lock_guard lock(waker().lock);
        dropped = std::exchange(waker().call, std::move(call));
    }
}

void wake() {
    std::lock_guard lock(waker().lock);
    if (waker().call) waker().call();
}

std::vector<std::string> take_opened_files() {
    std::lock_guard lock(opened().lock);
    return std::exchange(opened().paths, {});
}

void open_urls(std::span<const std::string> urls) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < urls.size() && i < MAX_OPENED; ++i) {
        auto path = file_url_path(urls[i]);
        if (!path.empty()) paths.push_back(std::move(path));
    }
    {
        std::lock_guard lock(opened().lock);
        auto& queue = opened().paths;
        for (auto& path : paths) {
            if (queue.size() >= MAX_OPENED) break;
            queue.push_back(std::move(path));
        }
    }
    wake();
}

std::string file_url_path(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (url.size() < scheme.size()) return {};
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        const char c = url[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != scheme[i]) return {};
    }
    url.remove_prefix(scheme.size());
    // "file:///path" or "file://localhost/path"; another host is not a file here.
    const auto slash = url.find('/');
    if (slash == std::string_view::npos) return {};
    const auto host = url.substr(0, slash);
    if (!host.empty() && host != "localhost") return {};
    url.remove_prefix(slash);
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string path;
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size() && hex(url[i + 1]) >= 0 && hex(url[i + 2]) >= 0) {
            path += static_cast<char>(hex(url[i + 1]) * 16 + hex(url[i + 2]));
            i += 2;
        } else if (url[i] == '?' || url[i] == '#') {
            break;
        } else {
            path += url[i];
        }
    }
    if (path.find('\0') != std::string::npos) return {};
    return path;
}

}  // namespace zorva::macapp
