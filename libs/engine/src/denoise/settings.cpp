// Reading and writing "settings.json", and the whole-file helpers of the denoise steps.

#include "zorva/engine/denoise/settings.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "zorva/fsx/read.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/json/read.h"
#include "zorva/json/record_codec.h"
#include "zorva/json/write.h"

// Explicit instantiation: the codec's members for Settings are generated in this translation unit.
template struct zorva::json::Codec<zorva::engine::denoise::Settings>;

namespace zorva::engine::denoise {

namespace {

constexpr std::uint64_t GIB = 1ULL << 30;

}  // namespace

// Auto leaves the switch for the last return, as does a value outside the enum. run_on_choice
// compares the setting with these texts, so changing one changes which settings files are
// understood.
std::string_view run_on_text(RunOn run_on) {
    switch (run_on) {
        case RunOn::Gpu: return "gpu";
        case RunOn::Cpu: return "cpu";
        case RunOn::Auto: break;
    }
    return "auto";
}

// Clamped before multiplying, so the product cannot overflow: absent gives 20 GiB, 0 gives 1 GiB
// and 50000 gives 10000 GiB.
std::uint64_t Settings::cache_budget_bytes() const {
    return std::clamp<std::uint64_t>(cache_gb.value_or(20), 1, 10000) * GIB;
}

// A known text in run_on wins over gpu. An unknown one, such as "GPU" in capitals, is passed over,
// and then gpu decides: false means Cpu, otherwise Auto.
RunOn Settings::run_on_choice() const {
    if (run_on) {
        for (RunOn choice : {RunOn::Auto, RunOn::Gpu, RunOn::Cpu})
            if (*run_on == run_on_text(choice)) return choice;
    }
    return gpu == false ? RunOn::Cpu : RunOn::Auto;
}

// Never reports an error: a file that is missing, unreadable, over the cap, not an object or not
// parsed gives default settings.
Settings read_settings(const std::filesystem::path& models_dir) {
    auto bytes = read_capped(models_dir / "settings.json", SETTINGS_CAP);
    if (!bytes) return {};
    // The record reader also takes a positional array; only an object is a settings file.
    const auto first = bytes->find_first_not_of(" \t\r\n");
    // An empty or all-blank file has no first character and ends here as well.
    if (first == std::string::npos || (*bytes)[first] != '{') return {};
    auto settings = json::from_text<Settings>(*bytes, SETTINGS_CAP);
    if (!settings) return {};
    return std::move(*settings);
}

// A folder that already exists is no error, so this also serves the first write into a new models
// folder.
std::expected<void, base::ErrorCause> write_settings(const std::filesystem::path& models_dir,
                                                     const Settings& settings) {
    std::error_code ec;
    std::filesystem::create_directories(models_dir, ec);
    if (ec)
        return std::unexpected(base::ErrorCause::of_errno(
            ec.value(), fmt::format("could not create the denoise models folder: {}", ec.message())));
    return write_atomic(models_dir / "settings.json", json::to_pretty_text(settings));
}

std::expected<void, base::ErrorCause> write_atomic(const std::filesystem::path& target, std::string_view bytes) {
    auto written = fsx::replace(target, bytes);
    // The error keeps its kind, so callers can still tell causes apart, and the text gains the
    // path.
    if (!written)
        return std::unexpected(base::ErrorCause{
            written.error().kind(), fmt::format("could not write {}: {}", target.string(), written.error().message())});
    return {};
}

// Every failure, a file over the cap included, becomes an empty result; callers cannot tell why.
std::optional<std::string> read_capped(const std::filesystem::path& path, std::uint64_t cap) {
    auto bytes = fsx::read_regular(path, cap);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

}  // namespace zorva::engine::denoise
