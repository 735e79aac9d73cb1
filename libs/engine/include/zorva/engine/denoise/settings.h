#pragma once
// The denoise settings kept in the models folder's "settings.json", and the two file helpers
// every denoise step shares. No state of their own: callable from any thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "zorva/base/error.h"
#include "zorva/json/describe.h"

namespace zorva::engine::denoise {

// Where the network runs.
enum class RunOn : std::uint8_t {
    Auto = 0,  // the graphics card where it is faster than the processor
    Gpu = 1,   // the card whenever it can run the model
    Cpu = 2,   // the processor only
};
std::string_view run_on_text(RunOn run_on);

inline constexpr std::uint64_t SETTINGS_CAP = 4096;

// Every member is absent when its key is missing or null.
struct Settings {
    std::optional<std::string> model;
    std::optional<bool> auto_make;
    std::optional<std::uint32_t> cache_gb;
    std::optional<std::uint32_t> threads;
    std::optional<std::string> run_on;
    std::optional<bool> gpu;  // the older form of the run-on choice, still read and written back

    // "cacheGb" (20 when absent) clamped to 1..10000 GiB.
    std::uint64_t cache_budget_bytes() const;
    // "runOn" when it is exactly one of the three texts; else Cpu when "gpu" is false, Auto otherwise.
    RunOn run_on_choice() const;

    friend bool operator==(const Settings&, const Settings&) = default;
};

constexpr auto json_record(std::type_identity<Settings>) {
    using json::field;
    return json::record("Settings", field("model", &Settings::model), field("auto", &Settings::auto_make),
                        field("cacheGb", &Settings::cache_gb), field("threads", &Settings::threads),
                        field("runOn", &Settings::run_on), field("gpu", &Settings::gpu));
}

// Anything wrong with the file (missing, too long, not an object of that shape, a key given
// twice) gives every key absent, so a damaged file is replaced by the next write.
Settings read_settings(const std::filesystem::path& models_dir);
// Creates the folder when missing; all six keys are written, absent ones as null.
std::expected<void, base::ErrorCause> write_settings(const std::filesystem::path& models_dir, const Settings& settings);

// Replaces `target` whole: "could not write {path}: {error}" on failure.
std::expected<void, base::ErrorCause> write_atomic(const std::filesystem::path& target, std::string_view bytes);
// The bytes of a regular file of at most `cap` bytes; none for anything else (a FIFO is never
// waited on).
std::optional<std::string> read_capped(const std::filesystem::path& path, std::uint64_t cap);

}  // namespace zorva::engine::denoise
