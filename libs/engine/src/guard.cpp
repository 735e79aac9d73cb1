/*
 * Turns exceptions and std::terminate into panic reports. caught() and on_terminate() build a
 * PanicInfo, and report() passes it to the one current hook in slot(), which starts as the stderr
 * report. install_hook() and wrap_hook() replace that hook with a new one that is given the old,
 * so hooks form a chain. Changes to the slot happen under its lock, while the hook itself runs
 * outside it.
 */
#include "zorva/engine/guard.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <unistd.h>

#include <fmt/format.h>

#include "zorva/base/log.h"
#include "zorva/base/thread_name.h"
#include "guard_signals.h"

namespace zorva::engine::guard {
namespace {

constexpr std::string_view TARGET = "zorva_engine::guard";

std::string thread_label() {
    const auto name = base::current_thread_name();
    return name.empty() ? std::string("unnamed") : std::string(name);
}

void standard_report(const PanicInfo& info) {
    fmt::print(stderr, "thread '{}' panicked at {}:{}:\n{}\n", thread_label(), info.file, info.line, info.message);
    std::fflush(stderr);
}

struct HookSlot {
    std::mutex lock;
    std::shared_ptr<const Hook> hook = std::make_shared<const Hook>(standard_report);
    bool terminate_routed = false;
};

HookSlot& slot() {
    static HookSlot s;
    return s;
}

void append_line(const std::filesystem::path& path, const PanicInfo& info) {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before 1970 gives 0 instead of a negative number.
    const auto seconds = since.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::seconds>(since).count();
    const std::string line =
        fmt::format("{} [{}] panic at {}:{}: {}\n", seconds, thread_label(), info.file, info.line, info.message);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    std::string_view rest = line;
    // write() may take only part of the line, so the loop goes on with the rest; an error or a
    // zero count ends it.
    while (!rest.empty()) {
        const auto n = ::write(fd, rest.data(), rest.size());
        if (n <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fd);
}

std::terminate_handler previous_terminate = nullptr;

[[noreturn]] void on_terminate() {
    // A terminate without an exception, such as destroying a joinable thread, has no payload:
    // nothing is reported here, and the SIGABRT handler is left to write the line.
    if (auto payload = std::current_exception()) {
        const auto message = panic_message(payload);
        report({message, "<unknown>", 0});
        signals::reported_before_abort();
    }
    // The earlier handler normally does not return; abort() covers the case of none, or of one
    // that does.
    if (previous_terminate) previous_terminate();
    std::abort();
}

}  // namespace

std::string panic_message(const std::exception_ptr& payload) {
    if (!payload) return "unknown panic";
    try {
        std::rethrow_exception(payload);
    } catch (const std::exception& e) {
        return e.what();
    } catch (const std::string& s) {
        return s;
    } catch (const char* s) {
        // A thrown null pointer would be undefined behaviour as a std::string.
        return s ? std::string(s) : std::string("unknown panic");
    } catch (...) {
        return "unknown panic";
    }
}

void report(const PanicInfo& info) {
    std::shared_ptr<const Hook> hook;
    {
        // The hook is copied under the lock and called after it is released. A slow hook then
        // blocks nobody, and one that panics or changes the hook does not deadlock on this
        // non-recursive mutex.
        std::lock_guard guard(slot().lock);
        hook = slot().hook;
    }
    (*hook)(info);
}

void install_hook(std::filesystem::path path) {
    auto& s = slot();
    // The lock also keeps installs apart for signals::install(), which reads and raises its file
    // count without a lock of its own.
    std::lock_guard guard(s.lock);
    signals::install(path);
    auto previous = s.hook;
    s.hook = std::make_shared<const Hook>([path = std::move(path), previous](const PanicInfo& info) {
        (*previous)(info);
        append_line(path, info);
    });
    // Done once only: a second set_terminate() would return on_terminate itself as the previous
    // handler, which would then call itself without end.
    if (!s.terminate_routed) {
        s.terminate_routed = true;
        previous_terminate = std::set_terminate(on_terminate);
    }
}

void wrap_hook(std::function<Hook(Hook previous)> make) {
    auto& s = slot();
    // `make` runs under this lock, so it must not call report(), install_hook() or wrap_hook()
    // itself; the hook it returns may.
    std::lock_guard guard(s.lock);
    Hook previous = [hook = s.hook](const PanicInfo& info) { (*hook)(info); };
    s.hook = std::make_shared<const Hook>(make(std::move(previous)));
}

namespace detail {

// For an Internal error this must run inside the catch block, as the message comes from
// std::current_exception().
base::ErrorCause caught(std::string_view job, base::ErrorKind kind, std::string_view what,
                        const std::source_location& where) {
    // base names memory and cancelling in its own words; a thrown text is the panic's own.
    const std::string message = kind == base::ErrorKind::Internal ? panic_message(std::current_exception())
                                                                    : std::string(what);
    auto text = fmt::format("{} failed unexpectedly: {}", job, message);
    // Cancelling is an expected end: it returns its text but reaches neither the hook nor the log.
    if (kind == base::ErrorKind::Cancelled) return {kind, std::move(text)};
    report({message, where.file_name(), static_cast<std::uint32_t>(where.line())});
    if (base::log::enabled(base::log::Level::error, TARGET)) base::log::error(TARGET, text);
    return {kind, std::move(text)};
}

}  // namespace detail

}  // namespace zorva::engine::guard
