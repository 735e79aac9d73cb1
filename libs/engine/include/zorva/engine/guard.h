#pragma once
// The panic guard that commands and background jobs share, and the process-wide panic
// hook. A "panic" here is an exception that escapes a piece of work: the guard turns it
// into the text "{job} failed unexpectedly: {message}", logs it and reports it to the
// hook, so a fault in one job never takes the program down. It stands on base's guarded
// entry, so a failed allocation is told as too large ("not enough memory") and a stop on
// request as cancelled (neither of which is reported as a panic), anything else internal.

#include <cstdint>
#include <exception>
#include <expected>
#include <filesystem>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "zorva/base/error.h"
#include "zorva/base/guard.h"

namespace zorva::engine::guard {

// What the hook learns of one panic. An exception carries no place of its own, so the
// place is where it was caught.
struct PanicInfo {
    std::string_view message;
    std::string_view file;
    std::uint32_t line = 0;
};

// The text of a caught exception: what() of a std::exception, a thrown string or C
// string as it is, otherwise "unknown panic".
std::string panic_message(const std::exception_ptr& payload);

// Runs the installed hook for one panic (the standard report on standard error when
// none was installed). Safe from any thread.
void report(const PanicInfo& info);

// Installs a hook that first runs the one installed before and then appends
// "{seconds} [{thread}] panic at {file}:{line}: {message}" to `path`, creating the file
// when missing. A file that cannot be opened or written is passed over silently. The
// first call also routes exceptions that escape a thread entirely to the hook, and makes
// the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) append the same line, with
// the signal as message, before the handler installed earlier runs and the process ends.
void install_hook(std::filesystem::path path);

// A panic hook; `wrap_hook` installs one made around the hook installed before it, which
// it may call (the logger adds its own record after the panic log's line this way).
using Hook = std::function<void(const PanicInfo&)>;
void wrap_hook(std::function<Hook(Hook previous)> make);

namespace detail {
// Within a catch block: reports and logs the caught panic (of `kind`, with base's text
// `what`), and returns its kind with the failure text.
base::ErrorCause caught(std::string_view job, base::ErrorKind kind, std::string_view what,
                        const std::source_location& where);
}  // namespace detail

// Runs `work`; its value, or the kind and failure text of its panic.
template <class F>
auto guarded(std::string_view job, F&& work, std::source_location where = std::source_location::current())
    -> std::expected<std::invoke_result_t<F&&>, base::ErrorCause> {
    using R = std::invoke_result_t<F&&>;
    using Out = std::expected<R, base::ErrorCause>;
    return base::guarded(
        [&]() -> Out {
            if constexpr (std::is_void_v<R>) {
                std::forward<F>(work)();
                return {};
            } else {
                return Out(std::in_place, std::forward<F>(work)());
            }
        },
        [&](base::ErrorKind kind, std::string_view what) { return detail::caught(job, kind, what, where); });
}

}  // namespace zorva::engine::guard
