/*
 * Works out which folder holds the settings and, from it, where model files are looked for. An
 * environment variable comes first, then a portable folder beside the executable, then the XDG or
 * home location. Asking can have side effects: when a portable marker is found, the data folder is
 * created and a test file is briefly written there. Having no folder at all is a valid answer,
 * which the model lookups pass on.
 */
#include "zorva/engine/config.h"

#include <cstdlib>
#include <fstream>
#include <system_error>
#include <unistd.h>

#include <fmt/format.h>

#include "zorva/base/log.h"

namespace zorva::engine::config {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view TARGET = "zorva_engine::config";
constexpr std::string_view APP_FOLDER = "Kelvara Zorva";

// The variable's value; none when unset.
std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

// The variable's value is used as it stands, without checking that the folder exists. An empty
// value counts as unset here, unlike an empty ZORVA_CONFIG_DIR.
std::optional<fs::path> model_dir(const char* variable, const fs::path& inside_config) {
    if (auto value = env(variable); value && !value->empty()) return fs::path(*value);
    auto config = config_dir();
    if (!config) return std::nullopt;
    return *config / inside_config;
}

bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Writes and removes an empty file in `folder`; the system's error when it can't be written.
std::optional<base::ErrorCause> write_test(const fs::path& folder) {
    // The process id in the name keeps two running instances from removing each other's test file.
    const auto probe = folder / fmt::format(".write-test-{}", ::getpid());
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        if (!out) {
            const int err = errno;
            return base::ErrorCause::of_errno(err, std::error_code(err, std::generic_category()).message());
        }
        // Closing can still fail, and the stream's state is the only sign of it, hence the second
        // test.
        out.close();
        if (!out) return base::ErrorCause{base::ErrorKind::Io, "the test file could not be written"};
    }
    std::error_code ignored;
    fs::remove(probe, ignored);
    return std::nullopt;
}

std::optional<fs::path> exe_folder() {
    std::error_code ec;
    const auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path()) return std::nullopt;
    return exe.parent_path();
}

}  // namespace

// There are three outcomes: the data folder, none when neither marker file exists, and an error
// when a marker exists but the folder can't be used.
std::expected<std::optional<fs::path>, base::ErrorCause> portable_dir_in(const fs::path& exe_folder) {
    fs::path marker = exe_folder / "portable.txt";
    if (!is_file(marker)) {
        marker = exe_folder / "Kelvara Zorva.portable";
        if (!is_file(marker)) return std::nullopt;
    }
    const auto data = exe_folder / "Kelvara ZorvaData";
    const auto refuse = [&](base::ErrorCause error) {
        error.message = fmt::format(
            "portable mode ({} found) but {} isn't writable ({}); settings are kept in the usual folder instead",
            marker.string(), data.string(), error.message);
        return std::unexpected(std::move(error));
    };
    const auto system = [](std::error_code ec) { return base::ErrorCause::of_errno(ec.value(), ec.message()); };
    // Something other than a folder in the way is a refusal of the disk, not a missing path.
    const auto in_the_way = [](std::error_code ec) { return base::ErrorCause{base::ErrorKind::Io, ec.message()}; };
    std::error_code ec;
    fs::create_directories(data, ec);
    if (ec) return refuse(fs::exists(data) ? in_the_way(ec) : system(ec));
    if (!fs::is_directory(data, ec)) return refuse(in_the_way(std::make_error_code(std::errc::not_a_directory)));
    if (auto failure = write_test(data)) return refuse(std::move(*failure));
    return data;
}

namespace detail {

std::optional<fs::path> usable_portable_dir(const fs::path& exe_folder) {
    auto found = portable_dir_in(exe_folder);
    // `*found` may itself be empty, meaning no marker. That passes silently; only a refusal is
    // logged.
    if (found) return *found;
    if (base::log::enabled(base::log::Level::warn, TARGET)) base::log::warn(TARGET, found.error().message);
    return std::nullopt;
}

}  // namespace detail

std::optional<fs::path> portable_dir() {
    // Worked out once per process, so the disk is tested and a refusal logged at most once. A
    // marker added later takes effect at the next start.
    static const std::optional<fs::path> DIR = [] () -> std::optional<fs::path> {
        const auto folder = exe_folder();
        if (!folder) return std::nullopt;
        return detail::usable_portable_dir(*folder);
    }();
    return DIR;
}

std::optional<fs::path> config_dir() {
    if (auto value = env("ZORVA_CONFIG_DIR")) {
        // Set but empty means no settings folder at all: the portable, XDG and home places are not
        // tried.
        if (value->empty()) return std::nullopt;
        return fs::path(*value);
    }
    if (auto portable = portable_dir()) return portable;
    // The usual place on Linux follows the XDG rules; a relative XDG_CONFIG_HOME is ignored.
    if (auto xdg = env("XDG_CONFIG_HOME"); xdg && fs::path(*xdg).is_absolute()) return fs::path(*xdg) / APP_FOLDER;
    auto home = env("HOME");
    if (!home) return std::nullopt;
    return fs::path(*home) / ".config" / APP_FOLDER;
}

// By default this folder lies inside the one for face models: models/sam3 against models, both
// under the settings folder.
std::optional<fs::path> default_sam3_dir() { return model_dir("ZORVA_SAM3_DIR", fs::path("models") / "sam3"); }

std::optional<fs::path> default_face_models_dir() { return model_dir("ZORVA_FACE_MODELS", "models"); }

std::optional<fs::path> default_denoise_models_dir() { return model_dir("ZORVA_DENOISE_MODELS", "denoise-models"); }

}  // namespace zorva::engine::config
