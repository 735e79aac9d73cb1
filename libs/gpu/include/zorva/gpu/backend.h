#pragma once
// Which graphics backends the GPU work may use and which renderers the window tries, both
// decided from the environment; and the start-up crash marker, a file that exists only while
// a GPU device or its kernels are being created, so that a driver crash in that time is
// noticed at the next start.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zorva/base/error.h"

namespace zorva::gpu::backend {

// The GPU API's name in messages.
inline constexpr std::string_view API_NAME = "Vulkan";

// The one-word names of the two renderers that draw the window outside the GPU API.
inline constexpr std::string_view DIRECT_GL_WORD = "glow";
inline constexpr std::string_view SOFTWARE_WORD = "software";

// The GPU API's backends: this build has Vulkan alone.
enum class Backend : std::uint8_t { vulkan = 1 };

struct Backends {
    std::uint8_t bits = 0;

    static constexpr Backends of(Backend b) { return {static_cast<std::uint8_t>(b)}; }
    constexpr bool empty() const { return bits == 0; }
    constexpr bool contains(Backend b) const { return bits & static_cast<std::uint8_t>(b); }
    constexpr bool within(Backends other) const { return (bits & ~other.bits) == 0; }
    constexpr Backends operator&(Backends o) const { return {static_cast<std::uint8_t>(bits & o.bits)}; }
    constexpr Backends operator|(Backends o) const { return {static_cast<std::uint8_t>(bits | o.bits)}; }
    constexpr bool operator==(const Backends&) const = default;
    // The single member, when there is exactly one.
    std::optional<Backend> single() const;
    // "{vulkan}"
    std::string text() const;
};

// The backends this build has: GPU compute runs on Vulkan here.
inline constexpr Backends BUILD_BACKENDS = Backends::of(Backend::vulkan);

std::string_view backend_name(Backend b);

// The environment's verdict.
struct Auto {
    bool operator==(const Auto&) const = default;
};
struct Off {
    bool operator==(const Off&) const = default;
};
struct Listed {
    Backends set;
    bool operator==(const Listed&) const = default;
};
using BackendChoice = std::variant<Auto, Off, Listed>;

// "off", "auto", "vulkan"…; none when the text names nothing known.
std::optional<BackendChoice> parse_backends(std::string_view text);

// Warnings found while choosing, in order (each also logged by the callers below).
struct Chosen {
    BackendChoice choice;
    std::vector<std::string> warnings;
};
// From ZORVA_GPU_BACKEND.
Chosen choose(std::optional<std::string_view> text);

// The process's choice and whether GPU rendering is switched off by the environment
// (ZORVA_GPU), worked out once on first use.
const BackendChoice& env_choice();
bool env_disabled();
// `ZORVA_GPU` alone: "0", "no", "off" or "false" after trimming, as written.
bool gpu_switched_off(std::optional<std::string_view> zorva_gpu);

// Where compute devices are made: none when off, else the build's set.
std::optional<Backends> compute_backends(const BackendChoice& choice);
std::optional<Backends> compute_backends();

// How the window draws itself: through the GPU API on one backend, through OpenGL directly
// ("glow"), or with the software painter ("software", Linux).
struct WindowRenderer {
    enum class Kind : std::uint8_t { gpu_api, direct_gl, software };
    Kind kind = Kind::direct_gl;
    Backends backends;  // for gpu_api

    static WindowRenderer gpu_api(Backends b) { return {Kind::gpu_api, b}; }
    static WindowRenderer direct_gl() { return {Kind::direct_gl, {}}; }
    static WindowRenderer software() { return {Kind::software, {}}; }
    bool operator==(const WindowRenderer&) const = default;

    // "glow", "software", or one backend's name; anything else is none.
    static std::optional<WindowRenderer> parse(std::string_view text);
    // "glow", "software", the single backend's name, or "gpuapi".
    std::string name() const;
};

// The window renderer ZORVA_GPU_BACKEND names, if it names one.
std::optional<WindowRenderer> forced_window_renderer(std::optional<std::string_view> text);

// The renderers to try, in order: the forced one, the GPU-API backends, the direct OpenGL
// renderer, the software painter where it is built, and the one that failed last time at the
// end; only usable ones, each once.
std::vector<WindowRenderer> window_renderer_order(std::optional<WindowRenderer> forced,
                                                  std::optional<WindowRenderer> failed, Backends available,
                                                  bool direct_gl_allowed, bool software_allowed = false);

// What a software rasteriser's OpenGL and the software painter each took to draw and put on
// screen the damaged part of the same frame, in milliseconds.
struct DamagedFrameTimes {
    double opengl_ms = 0;
    double painter_ms = 0;
};
// The window renderer for a software rasteriser: OpenGL while it is as fast with damage as the
// painter, else the painter; and why, for the log and System Info.
struct SoftwareRasteriserVerdict {
    WindowRenderer renderer;
    std::string reason;
};
SoftwareRasteriserVerdict software_rasteriser_choice(const DamagedFrameTimes& times);

// ---- marker files ----

// A marker holds a line or two; a larger file is not one of ours.
inline constexpr std::uint64_t MARKER_CAP = 4096;
// The file's text trimmed of white space (maybe empty); none when missing, unreadable,
// larger than MARKER_CAP, not a regular file or not UTF-8.
std::optional<std::string> read_marker(const std::filesystem::path& path);
// Replaces the file whole, its folder made first: a synced temporary file renamed over it,
// so that a crash leaves the old marker or the new one, and never writes through another
// name of the file. The error's text (naming the path) on failure.
std::expected<void, base::ErrorCause> write_marker(const std::filesystem::path& path, std::string_view text);

// ---- the start-up crash marker ----

// Where marked sections write the marker; none switches markers off.
void set_init_marker(std::optional<std::filesystem::path> path);
// read_marker of the start-up marker.
std::optional<std::string> read_init_marker(const std::filesystem::path& path);
// The same, and the file is deleted when it gave a text.
std::optional<std::string> take_init_marker(const std::filesystem::path& path);

// One marked section: the first of overlapping sections writes the marker, the last to end
// removes it, also when the work throws.
class Armed {
public:
    Armed(std::optional<std::filesystem::path> path, std::string_view label);
    ~Armed();
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;

private:
    std::optional<std::filesystem::path> path_;
};

// Arms a section at the marker path set now (nothing when none).
Armed arm(std::string_view label);

template <class Work>
auto with_marker(std::string_view label, Work&& work) {
    const Armed armed = arm(label);
    return std::forward<Work>(work)();
}

std::string init_label(Backends backends);

template <class Work>
auto with_init_marker(Backends backends, Work&& work) {
    return with_marker(init_label(backends), std::forward<Work>(work));
}

}  // namespace zorva::gpu::backend
