#pragma once
// Where the session's machine-learning features find their models: the parts of the
// segmenter and of the denoise state that the session's set-up writes.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zorva::engine::segment {

struct Segmenter {
    std::optional<std::filesystem::path> model_dir;
    std::optional<std::filesystem::path> mirrors_file;
};

}  // namespace zorva::engine::segment

namespace zorva::engine::denoise {

// Where a photo stands with AI Denoise.
struct PhotoState {
    enum class Kind : std::uint8_t {
        notApplicable,  // no such photo, not a raw file, or otherwise not eligible
        noModel,        // no model is active, once the installed models were looked for
        ready,
        queued,
        running,
        failed,
        idle,  // also before the installed models were looked for
    };
    Kind kind = Kind::idle;
    std::uint64_t ahead = 0;            // queued: photos before it
    std::uint64_t done = 0, total = 0;  // running
    std::string reason;                 // failed
    friend bool operator==(const PhotoState&, const PhotoState&) = default;
};

struct State {
    std::optional<std::filesystem::path> models_dir;
    // When the active model was last refreshed; none forces the next refresh.
    std::optional<std::chrono::steady_clock::time_point> last_refresh;
    // The next pump rebuilds the index of denoised pictures.
    bool rescan = true;
    // The denoise model chosen in the settings; none until one is chosen.
    std::optional<std::string> chosen_model;

    // Drops what belongs to the library left; nothing is kept per library yet.
    void library_changed() {}
};

}  // namespace zorva::engine::denoise
