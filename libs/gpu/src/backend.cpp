/*
 * Turns environment text into a choice of compute backends and an ordered list of window
 * renderers, and keeps a marker file on disk while an Armed object lives. The environment is read
 * once, at the first call of env_choice or env_disabled, and the result serves the whole process.
 * Text is trimmed and lowered, then parse_backends sorts it into off, automatic or a list, which
 * the compute and the window side each narrow in their own way. The marker is written by the first
 * Armed and removed by the last, so one found at a later start tells that a process ended in
 * between.
 */
#include "zorva/gpu/backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "zorva/base/log.h"
#include "zorva/base/trim.h"
#include "zorva/base/unicode.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/fsx/read.h"

namespace zorva::gpu::backend {
namespace {

constexpr std::string_view TARGET = "zorva_gpu::backend";

constexpr std::pair<std::string_view, Backend> NAMES[] = {{"vulkan", Backend::vulkan}};

using base::trim;

// Changes ASCII letters alone, by hand, so the locale has no say and the bytes of longer UTF-8
// characters stay as they are.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A comma-separated list; unknown names are passed over.
Backends parse_list(std::string_view text) {
    Backends set;
    while (true) {
        const auto comma = text.find(',');
        // Without a comma left, substr takes the whole rest, so the last name passes through the
        // same body before the loop ends. "vulkan, foo" sets the Vulkan bit and passes over "foo".
        const auto name = trim(text.substr(0, comma));
        for (const auto& [n, b] : NAMES)
            if (name == n) set = set | Backends::of(b);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return set;
}

// A variable set to nothing gives an empty string, not nullopt: choose warns about the first and
// is silent about the second. The text is copied because a later change of the environment may
// overwrite what getenv points to.
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

void log_all(const std::vector<std::string>& warnings) {
    for (const auto& w : warnings) base::log::warn(TARGET, w);
}

struct EnvState {
    Chosen chosen;
    bool disabled = false;
};

const EnvState& env_state() {
    // The static is initialised once even when several threads arrive together, so the warnings
    // are logged a single time.
    static const EnvState state = [] {
        EnvState s;
        s.chosen = choose(env("ZORVA_GPU_BACKEND"));
        log_all(s.chosen.warnings);
        // Either variable can switch the GPU off. The choice itself does not reflect ZORVA_GPU:
        // with ZORVA_GPU=0 alone env_choice still says Auto, and env_disabled is what tells.
        s.disabled = gpu_switched_off(env("ZORVA_GPU")) || std::holds_alternative<Off>(s.chosen.choice);
        return s;
    }();
    return state;
}


std::mutex marker_lock;
std::optional<std::filesystem::path> marker_path;
// Guards the count and also the writing and removing of the file, so that one thread's removal
// cannot fall between another's write and its count.
std::mutex active_lock;
std::uint32_t active = 0;

std::string marker_content(std::string_view label) {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const long long seconds =
        since.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return fmt::format("GPU {} started (unix time {})\n", label, seconds);
}

}  // namespace

std::optional<Backend> Backends::single() const {
    for (const auto& [n, b] : NAMES)
        if (bits == static_cast<std::uint8_t>(b)) return b;
    return std::nullopt;
}

std::string Backends::text() const {
    std::string out = "{";
    for (const auto& [n, b] : NAMES) {
        if (!contains(b)) continue;
        // A size above 1 means a name already follows the brace; an empty set comes out as "{}".
        if (out.size() > 1) out += ", ";
        out += n;
    }
    return out + "}";
}

std::string_view backend_name(Backend b) {
    for (const auto& [n, bb] : NAMES)
        if (bb == b) return n;
    return "?";
}

// Nothing means the text was not understood, which is different from Auto. Off words count only as
// the whole text: "off,vulkan" falls through to the list, where "off" is passed over and Vulkan
// remains.
std::optional<BackendChoice> parse_backends(std::string_view text) {
    const std::string t = lower(trim(text));
    if (t.empty()) return std::nullopt;
    for (const auto* off : {"0", "no", "off", "cpu", "none", "false"})
        if (t == off) return Off{};
    // The two window renderer words say nothing about compute, so here they leave the choice
    // automatic instead of failing as unknown.
    if (t == "auto" || t == "default" || t == DIRECT_GL_WORD || t == SOFTWARE_WORD) return Auto{};
    const Backends set = parse_list(t);
    if (set.empty()) return std::nullopt;
    return Listed{set};
}

Chosen choose(std::optional<std::string_view> text) {
    Chosen out{Auto{}, {}};
    if (!text) return out;
    if (auto c = parse_backends(*text)) {
        out.choice = *c;
        return out;
    }
    out.warnings.push_back(fmt::format("gpu: ZORVA_GPU_BACKEND={} names no known backend; ignored", *text));
    return out;
}

const BackendChoice& env_choice() { return env_state().chosen.choice; }
bool env_disabled() { return env_state().disabled; }

// Unset or empty text leaves the GPU on. The words are compared without lowering, so they count in
// lower case.
bool gpu_switched_off(std::optional<std::string_view> zorva_gpu) {
    if (!zorva_gpu) return false;
    const auto t = trim(*zorva_gpu);
    return t == "0" || t == "no" || t == "off" || t == "false";
}

// Off is the one choice that gives nothing; a Listed set does not narrow the result.
std::optional<Backends> compute_backends(const BackendChoice& choice) {
    if (std::holds_alternative<Off>(choice)) return std::nullopt;
    return BUILD_BACKENDS;
}

std::optional<Backends> compute_backends() { return compute_backends(env_choice()); }

std::optional<WindowRenderer> WindowRenderer::parse(std::string_view text) {
    const std::string t = lower(trim(text));
    // These two words must be tested before parse_backends, which would turn them into Auto and so
    // into no renderer.
    if (t == DIRECT_GL_WORD) return direct_gl();
    if (t == SOFTWARE_WORD) return software();
    const auto choice = parse_backends(t);
    if (!choice) return std::nullopt;
    const auto* listed = std::get_if<Listed>(&*choice);
    if (!listed) return std::nullopt;
    // A window needs one definite renderer, so a list of several backends forces none.
    if (!listed->set.single()) return std::nullopt;
    return gpu_api(listed->set);
}

std::string WindowRenderer::name() const {
    switch (kind) {
        case Kind::direct_gl: return std::string(DIRECT_GL_WORD);
        case Kind::software: return std::string(SOFTWARE_WORD);
        case Kind::gpu_api: break;
    }
    if (const auto one = backends.single()) return std::string(backend_name(*one));
    return "gpuapi";
}

std::optional<WindowRenderer> forced_window_renderer(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    return WindowRenderer::parse(*text);
}

// The order is the forced renderer, the known backends, OpenGL, the software painter and last the
// one that failed. With Vulkan failed, nothing forced and all usable, that gives OpenGL, software,
// Vulkan. A forced renderer stays first even when it is the failed one.
std::vector<WindowRenderer> window_renderer_order(std::optional<WindowRenderer> forced,
                                                  std::optional<WindowRenderer> failed, Backends available,
                                                  bool direct_gl_allowed, bool software_allowed) {
    std::vector<WindowRenderer> candidates;
    if (forced) candidates.push_back(*forced);
    for (const auto& [name, b] : NAMES) {
        const auto r = WindowRenderer::gpu_api(Backends::of(b));
        // An empty `failed` compares unequal to every renderer, so nothing is held back when none
        // has failed.
        if (r != failed) candidates.push_back(r);
    }
    if (failed != WindowRenderer::direct_gl()) candidates.push_back(WindowRenderer::direct_gl());
    if (failed != WindowRenderer::software()) candidates.push_back(WindowRenderer::software());
    if (failed) candidates.push_back(*failed);

    std::vector<WindowRenderer> kept;
    for (const auto& c : candidates) {
        const bool usable = c.kind == WindowRenderer::Kind::gpu_api
                                ? !c.backends.empty() && c.backends.within(available)
                                : (c.kind == WindowRenderer::Kind::direct_gl ? direct_gl_allowed : software_allowed);
        // The first occurrence wins, so a forced renderer that turns up again further down keeps
        // its early place.
        if (usable && std::find(kept.begin(), kept.end(), c) == kept.end()) kept.push_back(c);
    }
    // The result has at least one element, even when nothing is usable; the set of that element
    // may then be empty.
    if (kept.empty()) kept.push_back(WindowRenderer::gpu_api(BUILD_BACKENDS & available));
    return kept;
}

std::optional<std::string> read_marker(const std::filesystem::path& path) {
    const auto text = fsx::read_regular(path, MARKER_CAP);
    if (!text || !base::is_valid_utf8(*text)) return std::nullopt;
    return std::string(trim(*text));
}

std::expected<void, base::ErrorCause> write_marker(const std::filesystem::path& path, std::string_view text) {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (auto written = fsx::replace(path, text); !written)
        return std::unexpected(base::ErrorCause::of(written.error()));
    return {};
}

void set_init_marker(std::optional<std::filesystem::path> path) {
    std::lock_guard lock(marker_lock);
    marker_path = std::move(path);
}

std::optional<std::string> read_init_marker(const std::filesystem::path& path) { return read_marker(path); }

std::optional<std::string> take_init_marker(const std::filesystem::path& path) {
    auto text = read_init_marker(path);
    // A marker that could not be read as valid UTF-8 is left in place. A failed removal is
    // ignored, so the same text can be returned again.
    if (text) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    return text;
}

Armed::Armed(std::optional<std::filesystem::path> path, std::string_view label) : path_(std::move(path)) {
    if (!path_) return;
    std::lock_guard lock(active_lock);
    // Further objects keep the first one's label. The count rises even when the write failed, to
    // stay in step with the destructor.
    if (active == 0)
        if (auto written = write_marker(*path_, marker_content(label)); !written)
            base::log::warn(TARGET, "the marker was not written: " + written.error().message);
    ++active;
}

Armed::~Armed() {
    // An object without a path was not counted, so it must not lower the count.
    if (!path_) return;
    std::lock_guard lock(active_lock);
    if (active > 0) --active;
    if (active == 0) {
        std::error_code ec;
        std::filesystem::remove(*path_, ec);
    }
}

Armed arm(std::string_view label) {
    std::optional<std::filesystem::path> path;
    {
        // The path is copied and this lock released before Armed takes active_lock, so the two
        // locks are not nested and need no order.
        std::lock_guard lock(marker_lock);
        path = marker_path;
    }
    return Armed(std::move(path), label);
}

std::string init_label(Backends backends) {
    return fmt::format("device and kernel creation (backends {})", backends.text());
}

}  // namespace zorva::gpu::backend

namespace zorva::gpu::backend {

SoftwareRasteriserVerdict software_rasteriser_choice(const DamagedFrameTimes& times) {
    // NaN, infinite and negative times count as not measured, while 0 ms is a valid time. A tie
    // goes to OpenGL; 8.0 ms against 5.5 ms picks the software painter.
    const bool measured = std::isfinite(times.opengl_ms) && std::isfinite(times.painter_ms) && times.opengl_ms >= 0 &&
                          times.painter_ms >= 0;
    if (!measured) return {WindowRenderer::direct_gl(), "OpenGL: the two renderers could not be timed"};
    const std::string figures =
        fmt::format("{:.1f} ms a damaged frame by OpenGL, {:.1f} ms by the software painter", times.opengl_ms,
                    times.painter_ms);
    if (times.opengl_ms <= times.painter_ms)
        return {WindowRenderer::direct_gl(), "OpenGL, faster with damage than the software painter (" + figures + ")"};
    return {WindowRenderer::software(), "the software painter, faster than OpenGL with damage (" + figures + ")"};
}

}  // namespace zorva::gpu::backend
