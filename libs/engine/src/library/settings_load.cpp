/*
 * Reads one settings file at a time and turns a failure into a log line and a warning, so that
 * opening can go on with defaults. A file that can't be read, or is damaged and can't be copied
 * aside, has its name put in keep_unwritten, which marks it as not to be overwritten.
 */
#include "zorva/engine/library/settings_load.h"

#include <chrono>

#include <fmt/format.h>

#include "library/log_target.h"
#include "zorva/base/log.h"

namespace zorva::engine::library {

namespace {

void log_error(const std::string& text) {
    if (base::log::enabled(base::log::Level::error, LIBRARY_LOG)) base::log::error(LIBRARY_LOG, text);
}
}  // namespace

std::uint64_t SettingsLoad::system_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A clock set before 1970 gives 0 instead of wrapping to a huge number.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

void SettingsLoad::read_bytes(catalog::store::Store& store, std::string_view name, const Parse& parse) {
    auto read = store.read(name);
    if (!read) {
        const auto& e = read.error().message();
        log_error(fmt::format("library: {}: {}", name, e));
        keep_unwritten.emplace_back(name);
        warnings.push_back(fmt::format("{} couldn't be read ({}). Kelvara Zorva uses the defaults for now and won't "
                                       "overwrite the file; reopen the library to try again.",
                                       name, e));
        return;
    }
    // A file that doesn't exist is no error: the defaults apply without a warning.
    if (!*read) return;
    const std::string& bytes = **read;
    const auto damage = parse(bytes);
    if (!damage) return;

    const auto& p = damage->message();
    // With the clock at 1700000000, prefs.json is kept as prefs.json.corrupt-1700000000.
    const std::string copy = fmt::format("{}.corrupt-{}", name, clock_());
    log_error(fmt::format("library: {} is damaged: {}", name, p));
    // Once the copy is written, the name is left out of keep_unwritten, since the damaged bytes
    // survive when the file is replaced.
    if (auto written = store.write_atomic(copy, bytes); !written) {
        keep_unwritten.emplace_back(name);
        warnings.push_back(fmt::format("{} is damaged ({}) and couldn't be set aside ({}). Kelvara Zorva uses the "
                                       "defaults and won't overwrite the file.",
                                       name, p, written.error().message()));
        return;
    }
    warnings.push_back(
        fmt::format("{} is damaged ({}). It was kept as {}, and the defaults are used.", name, p, copy));
}

}  // namespace zorva::engine::library
