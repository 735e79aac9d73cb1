#pragma once
// Where the session's machine-learning features find their models: the parts of the
// segmenter and of the denoise state that the session's set-up writes.

#include <chrono>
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
